// Component streaming: the text and binary form formats, the class
// registry's defaults and stored rules, events bound by method name,
// DefineProperties, inherited forms and the Loading/Loaded order.
#include "platform/core/Filer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamingSupport.h"
#include "platform/core/Collection.h"
#include "platform/core/StringList.h"
#include "platform/core/TypInfo.h"

namespace {

using core::TComponent;
using core::TObject;

enum TShape { shCircle, shSquare, shTriangle };
using TShapes = core::Set<TShape>;
// Initializing a namespace-scope constant runs the registration at program start. The names are
// the words that Shape and Shapes use in the text form, and they are matched in any case when
// read.
const bool shapeNames = core::RegisterEnum<TShape>("TShape", {"shCircle", "shSquare", "shTriangle"});

// A sub-object streamed in place ("Pen.Width").
class TPen : public core::TPersistent {
public:
    const std::string& Style() const { return style_; }
    void SetStyle(const std::string& v) { style_ = v; }
    int Width() const { return width_; }
    void SetWidth(int v) { width_ = v; }

private:
    std::string style_;
    int width_ = 1;
};
// TPen is registered with no parent name and is streamed inside its owner as "Pen.Style" and
// "Pen.Width". Width defaults to 1, so StoredRules expects a width of 1 to be left out and a width
// of 0 to be written.
const bool penRegistered = core::RegisterClass<TPen>("TPen", "", [](auto& c) {
    c.Property("Style", &TPen::Style, &TPen::SetStyle);
    c.Property("Width", &TPen::Width, &TPen::SetWidth).Default(1);
});

class TPoint : public core::TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    int X() const { return x_; }
    void SetX(int v) { x_ = v; }
    const std::string& Label() const { return label_; }
    void SetLabel(const std::string& v) { label_ = v; }

private:
    int x_ = 0;
    std::string label_;
};
// X defaults to 0, so the second, untouched point in Fill is written as an empty item.
const bool pointRegistered = core::RegisterClass<TPoint>("TPoint", "", [](auto& c) {
    c.Property("X", &TPoint::X, &TPoint::SetX).Default(0);
    c.Property("Label", &TPoint::Label, &TPoint::SetLabel);
});

// A component with a property of every kind the registry knows, plus data
// that is not a property ("Blob", through DefineBinaryProperty). It records
// what it sees of the loading order.
class TShapeBox : public TComponent {
public:
    // The collection gets this box as owner and TPoint as item class, so each "item" the reader
    // meets becomes a TPoint.
    explicit TShapeBox(TComponent* owner) : TComponent(owner), points_(this, core::ItemClassOf<TPoint>()) {}

    int Count() const { return count_; }
    // The setter records whether the component was loading when the value arrived. LoadingOrder
    // uses this to show that property setters run inside the loading state.
    void SetCount(int v) {
        count_ = v;
        loadingWhenSet_ = ComponentState().Contains(core::csLoading);
    }
    std::int64_t Big() const { return big_; }
    void SetBig(std::int64_t v) { big_ = v; }
    bool Flag() const { return flag_; }
    void SetFlag(bool v) { flag_ = v; }
    TShape Shape() const { return shape_; }
    void SetShape(TShape v) { shape_ = v; }
    TShapes Shapes() const { return shapes_; }
    void SetShapes(TShapes v) { shapes_ = v; }
    double Ratio() const { return ratio_; }
    void SetRatio(double v) { ratio_ = v; }
    const std::string& Text() const { return text_; }
    void SetText(const std::string& v) { text_ = v; }
    const std::u16string& Wide() const { return wide_; }
    void SetWide(const std::u16string& v) { wide_ = v; }
    core::Variant Value() const { return value_; }
    void SetValue(const core::Variant& v) { value_ = v; }
    core::TStringList& Lines() { return lines_; }
    TPen& Pen() { return pen_; }
    core::TOwnedCollection& Points() { return points_; }
    TShapeBox* Buddy() const { return buddy_; }
    // Records the buddy's name at the moment of assignment. LoadingOrder expects "BoxB" there,
    // which shows the reader hands over the named component, not a placeholder.
    void SetBuddy(TShapeBox* v) {
        buddy_ = v;
        buddyNameWhenSet_ = v != nullptr ? v->Name() : "";
    }
    const std::string& Blob() const { return blob_; }
    void SetBlob(const std::string& v) { blob_ = v; }

    core::TNotifyEvent OnChange;

    // Blob is not a registered property; it is added here as raw binary data. The reader sizes
    // blob_ from the stream and reads it whole, and the writer copies the bytes out. The final
    // argument stores Blob only when it is non-empty, as StoredRules checks for "" and "x".
    void DefineProperties(core::TFiler& filer) override {
        TComponent::DefineProperties(filer);
        filer.DefineBinaryProperty(
            "Blob",
            [this](core::TStream& s) {
                blob_.resize(static_cast<std::size_t>(s.Size()));
                s.ReadBuffer(blob_.data(), s.Size());
            },
            [this](core::TStream& s) { s.WriteBuffer(blob_.data(), static_cast<std::int64_t>(blob_.size())); },
            !blob_.empty());
    }

    // Copies the buddy as seen when Loaded runs, so a test can check that references were already
    // resolved. Only a component with log set records its name, which in LoadingOrder is only the
    // root.
    void Loaded() override {
        TComponent::Loaded();
        loadedBuddy_ = buddy_;
        if (log != nullptr) log->push_back(Name());
    }

    // These members are public so the loading-order tests can read what the component saw.
    std::vector<std::string>* log = nullptr;
    bool loadingWhenSet_ = false;
    std::string buddyNameWhenSet_;
    TShapeBox* loadedBuddy_ = nullptr;

private:
    int count_ = 0;
    std::int64_t big_ = 0;
    bool flag_ = false;
    TShape shape_ = shCircle;
    TShapes shapes_;
    double ratio_ = 0;
    std::string text_;
    std::u16string wide_;
    core::Variant value_;
    core::TStringList lines_;
    TPen pen_;
    core::TOwnedCollection points_;
    TShapeBox* buddy_ = nullptr;
    std::string blob_;
};
// The parent name "TComponent" links the box to TComponent's registration. Properties with Default
// are left out when equal to it, and StoredRules shows that zero, empty or unassigned values of
// Ratio, Text and Value are left out too. Lines, Pen and Points have only getters and are streamed
// as nested content. Buddy is written by component name and OnChange by method name.
const bool boxRegistered = core::RegisterClass<TShapeBox>("TShapeBox", "TComponent", [](auto& c) {
    c.Property("Count", &TShapeBox::Count, &TShapeBox::SetCount).Default(0);
    c.Property("Big", &TShapeBox::Big, &TShapeBox::SetBig).Default(0);
    c.Property("Flag", &TShapeBox::Flag, &TShapeBox::SetFlag).Default(false);
    c.Property("Shape", &TShapeBox::Shape, &TShapeBox::SetShape).Default(shCircle);
    c.Property("Shapes", &TShapeBox::Shapes, &TShapeBox::SetShapes).Default(TShapes{});
    c.Property("Ratio", &TShapeBox::Ratio, &TShapeBox::SetRatio);
    c.Property("Text", &TShapeBox::Text, &TShapeBox::SetText);
    c.Property("Wide", &TShapeBox::Wide, &TShapeBox::SetWide);
    c.Property("Value", &TShapeBox::Value, &TShapeBox::SetValue);
    c.Property("Lines", &TShapeBox::Lines);
    c.Property("Pen", &TShapeBox::Pen);
    c.Property("Points", &TShapeBox::Points);
    c.Property("Buddy", &TShapeBox::Buddy, &TShapeBox::SetBuddy);
    c.Event("OnChange", &TShapeBox::OnChange);
});

// A form class: the methods its stored events may name.
class TBoxForm : public TShapeBox {
public:
    using TShapeBox::TShapeBox;
    // BoxChanged matches the notify event signature, so "OnChange = BoxChanged" binds. Other takes
    // an extra int&, so naming it for OnChange fails with "does not match the event OnChange".
    void BoxChanged(TObject* sender) { changedBy.push_back(sender); }
    void Other(TObject*, int&) {}
    std::vector<TObject*> changedBy;
    // These pointers are filled by the reader through the Field registrations below, by matching
    // component names.
    TShapeBox* boxA = nullptr;
    TBoxForm* wrong = nullptr;
};
const bool formRegistered = core::RegisterClass<TBoxForm>("TBoxForm", "TShapeBox", [](auto& c) {
    c.Method("BoxChanged", &TBoxForm::BoxChanged);
    c.Method("Other", &TBoxForm::Other);
    // The reader assigns a read component to the field of the same name. Wrong is a TBoxForm*, so
    // FieldsReferToTheComponentsRead expects a TShapeBox named Wrong to be refused.
    c.Field("BoxA", &TBoxForm::boxA);
    c.Field("Wrong", &TBoxForm::wrong);
});

template <typename T>
core::ComponentPtr<T> Make(TComponent* owner = nullptr) {
    // Wraps the new component in a ComponentPtr so each test gets an owning handle.
    return core::ComponentPtr<T>(new T(owner));
}

// Fills a form with one value of every kind and two nested boxes.
void Fill(TBoxForm& form) {
    // Each value sits at an edge of its kind. The count is negative, 2^40 needs more than 32 bits,
    // and the ratio is tiny and negative. The text has Chinese, quotes, CRLF and 300 characters to
    // force line continuation. The wide string has a character beyond the BMP, and the list holds
    // an empty line.
    form.SetName("BoxForm1");
    form.SetCount(-7);
    form.SetBig(INT64_C(1) << 40);
    form.SetFlag(true);
    form.SetShape(shTriangle);
    form.SetShapes({shCircle, shTriangle});
    form.SetRatio(-2.5e-7);
    form.SetText("更改sa密码 'quoted'\r\n" + std::string(300, 'x'));
    form.SetWide(u"wide 文字 \U0001F600");
    form.SetValue(core::Variant(std::int32_t{42}));
    form.Lines().Add("Server Name=.");
    form.Lines().Add("");
    form.Lines().Add("Password=");
    form.Pen().SetStyle("dash");
    form.Pen().SetWidth(3);
    auto* p = static_cast<TPoint*>(form.Points().Add());
    p->SetX(5);
    p->SetLabel("first");
    form.Points().Add();
    // The explicit length of 10 keeps the embedded NUL bytes, which a plain C-string constructor
    // would stop at.
    form.SetBlob(std::string("\x00\x01\xFF binary", 10));
    auto* a = new TShapeBox(&form);
    a->SetName("BoxA");
    a->SetCount(1);
    auto* b = new TShapeBox(&form);
    b->SetName("BoxB");
    b->SetBuddy(a);
    a->SetBuddy(b);  // a reference forward, resolved after the whole form is read
    // A reference to the root itself must be written by the root's name and resolved back to the
    // new root.
    form.SetBuddy(&form);
    form.OnChange = [&form](TObject* s) { form.BoxChanged(s); };
    // The lambda only sets the handler in memory. The recorded method name is what lets the writer
    // store "OnChange = BoxChanged", and a handler without a name is not stored.
    form.SetEventMethodName("OnChange", "BoxChanged");
    b->OnChange = [&form](TObject* s) { form.BoxChanged(s); };
    b->SetEventMethodName("OnChange", "BoxChanged");
}

void ExpectSameForm(TBoxForm& a, TBoxForm& b) {
    // Blob is compared separately because it is not a registered property. Children are then
    // compared by position, so names and order must both match.
    streaming_test::ExpectSameProperties(a, b);
    EXPECT_EQ(a.Blob(), b.Blob());
    ASSERT_EQ(a.ComponentCount(), b.ComponentCount());
    for (int i = 0; i < a.ComponentCount(); ++i) {
        EXPECT_EQ(a.Components(i)->Name(), b.Components(i)->Name());
        streaming_test::ExpectSameProperties(*a.Components(i), *b.Components(i), a.Components(i)->Name() + ".");
    }
}

TEST(FormStreaming, EveryKindOfValueComesBackFromTextAndBinary) {
    auto form = Make<TBoxForm>();
    Fill(*form);
    const std::string binary = core::ComponentToBinary(*form);
    const std::string text = core::ComponentToText(*form);
    // Text converted to binary must match the directly written binary byte for byte, so both
    // writers produce the same content.
    EXPECT_EQ(core::ObjectTextToBinary(text), binary) << text;

    auto fromText = Make<TBoxForm>();
    core::ReadComponentFromText(*fromText, text, "box.dfm");
    ExpectSameForm(*form, *fromText);
    auto fromBinary = Make<TBoxForm>();
    core::ReadComponentFromBinary(*fromBinary, binary, "box.bin");
    ExpectSameForm(*form, *fromBinary);

    // References and events point into the new form, not the old one.
    auto* a = static_cast<TShapeBox*>(fromText->FindComponent("BoxA"));
    auto* b = static_cast<TShapeBox*>(fromText->FindComponent("BoxB"));
    EXPECT_EQ(a->Buddy(), b);
    EXPECT_EQ(b->Buddy(), a);
    EXPECT_EQ(fromText->Buddy(), fromText.get());
    // The read form's handler reaches fromText->BoxChanged, which shows the reader rebinds events
    // by method name to the new root. The original form must see no call.
    b->OnChange(b);
    ASSERT_EQ(fromText->changedBy.size(), 1U);
    EXPECT_EQ(fromText->changedBy[0], b);
    EXPECT_TRUE(form->changedBy.empty());
}

TEST(FormStreaming, DefaultsAreLeftOutOfTheFile) {
    auto form = Make<TBoxForm>();
    form->SetName("Empty");
    // Every property is at its default or empty, so only the header and the end line remain.
    EXPECT_EQ(core::ComponentToText(*form), "object Empty: TBoxForm\nend\n");
}

TEST(FormStreaming, TextHasThePlatformLayout) {
    auto form = Make<TBoxForm>();
    form->SetName("F");
    form->SetShapes({shSquare, shTriangle});
    form->SetText("ab'c\t");
    form->Lines().Add("x");
    form->Lines().Add("y");
    static_cast<TPoint*>(form->Points().Add())->SetX(2);
    form->Pen().SetWidth(2);
    form->SetBlob("\x01\xAB");
    auto* child = new TShapeBox(form.get());
    child->SetName("Child");
    child->SetFlag(true);
    // This fixes the layout: two spaces of indent per level and quotes doubled in strings. A tab
    // becomes #9, a list is in parentheses, and a collection is in angle brackets with item/end.
    // Binary is hex in braces, and child objects come after the properties in registration order.
    EXPECT_EQ(core::ComponentToText(*form),
              "object F: TBoxForm\n"
              "  Shapes = [shSquare, shTriangle]\n"
              "  Text = 'ab''c'#9\n"
              "  Lines.Strings = (\n"
              "    'x'\n"
              "    'y')\n"
              "  Pen.Width = 2\n"
              "  Points = <\n"
              "    item\n"
              "      X = 2\n"
              "    end>\n"
              "  Blob = {\n"
              "    01AB}\n"
              "  object Child: TShapeBox\n"
              "    Flag = True\n"
              "  end\n"
              "end\n");
}

// name becomes the test suffix through the name generator below; check is run on the form after
// each read.
struct ValueCase {
    const char* name;
    const char* text;  // one property line
    std::function<void(TShapeBox&)> check;
};

class FormValues : public ::testing::TestWithParam<ValueCase> {};

// Each case is read, checked, written to text, read into a second form and checked again. The two
// forms must then produce identical binary, so writing a value and reading it back is stable.
TEST_P(FormValues, ReadAndWrittenBackTheSame) {
    const ValueCase& c = GetParam();
    const std::string text = std::string("object B: TBoxForm\n  ") + c.text + "\nend\n";
    auto form = Make<TBoxForm>();
    core::ReadComponentFromText(*form, text, "values.dfm");
    c.check(*form);
    auto again = Make<TBoxForm>();
    core::ReadComponentFromText(*again, core::ComponentToText(*form), "again.dfm");
    c.check(*again);
    EXPECT_EQ(core::ComponentToBinary(*again), core::ComponentToBinary(*form));
}

const std::string kLong(1000, 'L');

INSTANTIATE_TEST_SUITE_P(
    Kinds, FormValues,
    ::testing::Values(
        ValueCase{"Int8", "Count = -128", [](TShapeBox& b) { EXPECT_EQ(b.Count(), -128); }},
        ValueCase{"Int16", "Count = 30000", [](TShapeBox& b) { EXPECT_EQ(b.Count(), 30000); }},
        ValueCase{"Int32", "Count = -2147483648", [](TShapeBox& b) { EXPECT_EQ(b.Count(), INT32_MIN); }},
        ValueCase{"Hex", "Count = $7F", [](TShapeBox& b) { EXPECT_EQ(b.Count(), 127); }},
        ValueCase{"Int64", "Big = 9223372036854775807",
                  [](TShapeBox& b) { EXPECT_EQ(b.Big(), INT64_MAX); }},
        ValueCase{"Float", "Ratio = 1.5E300", [](TShapeBox& b) { EXPECT_EQ(b.Ratio(), 1.5e300); }},
        ValueCase{"FloatFraction", "Ratio = 0.1", [](TShapeBox& b) { EXPECT_EQ(b.Ratio(), 0.1); }},
        ValueCase{"IntegerIntoFloat", "Ratio = 3", [](TShapeBox& b) { EXPECT_EQ(b.Ratio(), 3.0); }},
        ValueCase{"Boolean", "Flag = True", [](TShapeBox& b) { EXPECT_TRUE(b.Flag()); }},
        ValueCase{"Enum", "Shape = shSquare", [](TShapeBox& b) { EXPECT_EQ(b.Shape(), shSquare); }},
        ValueCase{"EnumAnyCase", "Shape = SHTRIANGLE", [](TShapeBox& b) { EXPECT_EQ(b.Shape(), shTriangle); }},
        ValueCase{"Set", "Shapes = [shCircle, shSquare, shTriangle]",
                  [](TShapeBox& b) { EXPECT_EQ(b.Shapes(), (TShapes{shCircle, shSquare, shTriangle})); }},
        ValueCase{"EmptySetOverDefault", "Shapes = []", [](TShapeBox& b) { EXPECT_TRUE(b.Shapes().Empty()); }},
        ValueCase{"CharacterCodes", "Text = 'a'#13#10'b'#$41",
                  [](TShapeBox& b) { EXPECT_EQ(b.Text(), "a\r\nbA"); }},
        ValueCase{"ChineseAsCodes", "Text = #26356#25913'sa'#23494#30721",
                  [](TShapeBox& b) { EXPECT_EQ(b.Text(), "更改sa密码"); }},
        ValueCase{"ChineseAsItself", "Text = '旧sa密码：'", [](TShapeBox& b) { EXPECT_EQ(b.Text(), "旧sa密码："); }},
        ValueCase{"QuoteInString", "Text = 'it''s'", [](TShapeBox& b) { EXPECT_EQ(b.Text(), "it's"); }},
        ValueCase{"EmptyString", "Text = ''", [](TShapeBox& b) { EXPECT_EQ(b.Text(), ""); }},
        ValueCase{"Continued", "Text = 'ab' +\n    'cd' +\n 'e'", [](TShapeBox& b) { EXPECT_EQ(b.Text(), "abcde"); }},
        ValueCase{"WideBeyondBmp", "Wide = #55357#56832'!'", [](TShapeBox& b) { EXPECT_EQ(b.Wide(), u"\U0001F600!"); }},
        ValueCase{"VariantString", "Value = 'v'", [](TShapeBox& b) { EXPECT_EQ(b.Value().AsString(), "v"); }},
        ValueCase{"VariantNull", "Value = Null", [](TShapeBox& b) { EXPECT_TRUE(b.Value().IsNull()); }},
        ValueCase{"VariantCurrency", "Value = -12.3456c",
                  [](TShapeBox& b) {
                      // The "c" suffix makes a currency variant, kept as a value scaled by 10000:
                      // -12.3456 becomes -123456.
                      EXPECT_EQ(b.Value().VType(), core::varCurrency);
                      EXPECT_EQ(b.Value().AsCurrency().value, -123456);
                  }},
        ValueCase{"VariantSingle", "Value = 0.25s",
                  [](TShapeBox& b) {
                      // The "s" suffix makes a single-precision variant, and 0.25 is exact in that
                      // precision.
                      EXPECT_EQ(b.Value().VType(), core::varSingle);
                      EXPECT_EQ(b.Value().AsDouble(), 0.25);
                  }},
        ValueCase{"VariantDate", "Value = 45000.5d",
                  [](TShapeBox& b) {
                      // The "d" suffix stores the number as a date variant, keeping its full
                      // value.
                      EXPECT_EQ(b.Value().VType(), core::varDate);
                      EXPECT_EQ(b.Value().AsDouble(), 45000.5);
                  }},
        ValueCase{"VariantBoolean", "Value = False",
                  [](TShapeBox& b) {
                      // A bare True or False inside a variant property reads as a boolean variant.
                      EXPECT_EQ(b.Value().VType(), core::varBoolean);
                      EXPECT_FALSE(b.Value().AsBoolean());
                  }},
        ValueCase{"List", "Lines.Strings = (\n 'one'\n '二'\n '')",
                  [](TShapeBox& b) { EXPECT_EQ(b.Lines().Text(), "one\r\n二\r\n\r\n"); }},
        ValueCase{"SubProperty", "Pen.Style = 'dot'", [](TShapeBox& b) { EXPECT_EQ(b.Pen().Style(), "dot"); }},
        ValueCase{"Collection", "Points = <\n item\n X = 4\n Label = 'p'\n end\n item\n end>",
                  [](TShapeBox& b) {
                      // The second item has no properties, so it keeps the TPoint defaults.
                      ASSERT_EQ(b.Points().Count(), 2);
                      EXPECT_EQ(static_cast<TPoint*>(b.Points().Items(0))->X(), 4);
                      EXPECT_EQ(static_cast<TPoint*>(b.Points().Items(0))->Label(), "p");
                  }},
        ValueCase{"EmptyCollection", "Points = <>", [](TShapeBox& b) { EXPECT_EQ(b.Points().Count(), 0); }},
        ValueCase{"Binary", "Blob = {\n 00FF 7e\n 41}",
                  [](TShapeBox& b) { EXPECT_EQ(b.Blob(), std::string("\x00\xFF\x7E\x41", 4)); }},
        ValueCase{"ReferenceToSelf", "Buddy = B", [](TShapeBox& b) { EXPECT_EQ(b.Buddy(), &b); }},
        ValueCase{"Event", "OnChange = BoxChanged", [](TShapeBox& b) {
                      // The event is bound by name, and the name is kept so it can be written
                      // again.
                      EXPECT_TRUE(static_cast<bool>(b.OnChange));
                      EXPECT_EQ(b.EventMethodName("OnChange"), "BoxChanged");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The long string case builds its text at run time.
TEST(FormStreaming, LongStringsContinueOverLines) {
    // The 1000-character value is in a single string literal. When written back, the writer must
    // split it into pieces joined by " +\n", and those pieces must read back to the same text.
    const std::string text = "object B: TBoxForm\n  Text = '" + kLong + "'\nend\n";
    auto form = Make<TBoxForm>();
    core::ReadComponentFromText(*form, text, "long.dfm");
    EXPECT_EQ(form->Text(), kLong);
    const std::string written = core::ComponentToText(*form);
    EXPECT_NE(written.find(" +\n"), std::string::npos);
    auto again = Make<TBoxForm>();
    core::ReadComponentFromText(*again, written, "long.dfm");
    EXPECT_EQ(again->Text(), kLong);
}

struct StoredCase {
    const char* property;
    std::function<void(TShapeBox&)> set;
    bool written;
};

TEST(FormStreaming, StoredRules) {
    // Each case starts from a fresh box named B and changes one thing. The check is only whether
    // the property line is written. An unassigned Variant is left out, but an explicit Null is
    // written.
    const StoredCase cases[] = {
        {"Count", [](TShapeBox& b) { b.SetCount(0); }, false},
        {"Count", [](TShapeBox& b) { b.SetCount(1); }, true},
        {"Flag", [](TShapeBox& b) { b.SetFlag(false); }, false},
        {"Shape", [](TShapeBox& b) { b.SetShape(shCircle); }, false},
        {"Shape", [](TShapeBox& b) { b.SetShape(shSquare); }, true},
        {"Shapes", [](TShapeBox& b) { b.SetShapes({}); }, false},
        {"Ratio", [](TShapeBox& b) { b.SetRatio(0); }, false},
        {"Ratio", [](TShapeBox& b) { b.SetRatio(0.5); }, true},
        {"Text", [](TShapeBox& b) { b.SetText(""); }, false},
        {"Value", [](TShapeBox& b) { b.SetValue(core::Variant()); }, false},
        {"Value", [](TShapeBox& b) { b.SetValue(core::Variant::Null()); }, true},
        {"Lines.Strings", [](TShapeBox& b) { b.Lines().Clear(); }, false},
        {"Pen.Width", [](TShapeBox& b) { b.Pen().SetWidth(1); }, false},
        {"Pen.Width", [](TShapeBox& b) { b.Pen().SetWidth(0); }, true},
        {"Points", [](TShapeBox& b) { b.Points().Clear(); }, false},
        {"Buddy", [](TShapeBox& b) { b.SetBuddy(nullptr); }, false},
        // A handler assigned in code has no method name: not stored.
        {"OnChange", [](TShapeBox& b) { b.OnChange = [](TObject*) {}; }, false},
        {"Blob", [](TShapeBox& b) { b.SetBlob(""); }, false},
        {"Blob", [](TShapeBox& b) { b.SetBlob("x"); }, true},
    };
    for (const StoredCase& c : cases) {
        auto box = Make<TShapeBox>();
        box->SetName("B");
        c.set(*box);
        const std::string text = core::ComponentToText(*box);
        // The two-space prefix matches only top-level property lines of B, so a name inside
        // another word does not count.
        EXPECT_EQ(text.find(std::string("  ") + c.property + " = ") != std::string::npos, c.written)
            << c.property << "\n"
            << text;
    }
}

TEST(FormStreaming, ErrorsNameTheFileLineAndProperty) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"object B: TBoxForm\n  Count = 1\n  Colour = 2\nend\n", "forms/b.dfm(3): Property Colour does not exist"},
        {"object B: TBoxForm\n  Pen.Colour = 2\nend\n", "forms/b.dfm(2): Property Pen.Colour does not exist"},
        {"object B: TBoxForm\n  object C: TNoSuchClass\n  end\nend\n", "forms/b.dfm(2): Class TNoSuchClass not found"},
        {"object B: TBoxForm\n  OnChange = NoSuchMethod\nend\n", "forms/b.dfm(2): Method NoSuchMethod not found"},
        {"object B: TBoxForm\n  OnChange = Other\nend\n", "does not match the event OnChange"},
        {"object B: TBoxForm\n  Shape = shHexagon\nend\n", "forms/b.dfm(2): Invalid property value (property Shape)"},
        {"object B: TBoxForm\n  Count = 'text'\nend\n", "forms/b.dfm(2): Invalid property value (property Count)"},
        {"object B: TBoxForm\n\n  Buddy = Nobody\nend\n", "forms/b.dfm(3): No component named Nobody"},
        {"object B: TBoxForm\n  Count =", "forms/b.dfm(2): Property value expected"},
        {"object B: TBoxForm\n  Text = 'open\nend\n", "forms/b.dfm(2): Unterminated string"},
        {"object B: TBoxForm\n  Count = 1\n", "forms/b.dfm(3): Identifier expected"},
        {"object B: TBoxForm\n  Blob = {0G}\nend\n", "forms/b.dfm(2): Invalid binary value"},
        {"object B: TBoxForm\n  object C: TShapeBox\n  end\n  object C: TShapeBox\n  end\nend\n",
         "forms/b.dfm(4): A component named C already exists"},
        {"object B: TPen\nend\n", "The form is of class TPen"},
    };
    for (const Case& c : cases) {
        auto form = Make<TBoxForm>();
        try {
            core::ReadComponentFromText(*form, c.text, "forms/b.dfm");
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const core::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        // Even when reading fails, the root must not be left in the loading state.
        EXPECT_FALSE(form->ComponentState().Contains(core::csLoading)) << c.text;
    }
}

// The form class's fields are set to the components of their names.
TEST(FormStreaming, FieldsReferToTheComponentsRead) {
    auto form = Make<TBoxForm>();
    core::ReadComponentFromText(*form, "object F: TBoxForm\n  object BoxA: TShapeBox\n  end\nend\n", "f.dfm");
    EXPECT_EQ(form->boxA, form->FindComponent("BoxA"));
    ASSERT_NE(form->boxA, nullptr);

    auto other = Make<TBoxForm>();
    try {
        core::ReadComponentFromText(*other, "object F: TBoxForm\n\n  object Wrong: TShapeBox\n  end\nend\n", "f.dfm");
        ADD_FAILURE() << "a field of another class must be refused";
    } catch (const core::EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("f.dfm(3): Field Wrong of TBoxForm is not of class TShapeBox"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(other->wrong, nullptr);
}

TEST(FormStreaming, ErrorKinds) {
    auto form = Make<TBoxForm>();
    // Each failure kind has its own exception class: an unknown class, an unknown method and a bad
    // text keyword.
    EXPECT_THROW(core::ReadComponentFromText(*form, "object B: TBoxForm\n object C: TNone\n end\nend", "f"),
                 core::EClassNotFound);
    EXPECT_THROW(core::ReadComponentFromText(*form, "object B: TBoxForm\n OnChange = X\nend", "f"),
                 core::EMethodNotFound);
    // Binary forms in these tests start with "TPF0", so any other signature raises EInvalidImage.
    EXPECT_THROW(core::ReadComponentFromBinary(*form, "TPF1", "f"), core::EInvalidImage);
    EXPECT_THROW(core::ReadComponentFromText(*form, "objet B: TBoxForm\nend", "f"), core::EParserError);
}

// Every cut of a valid form is refused with an error, never read past.
TEST(FormStreaming, TruncatedBinaryIsAnError) {
    auto form = Make<TBoxForm>();
    Fill(*form);
    const std::string binary = core::ComponentToBinary(*form);
    // Every prefix shorter than the full binary, including the empty one, must raise EReadError,
    // both when read into a form and when converted to text.
    for (std::size_t size = 0; size < binary.size(); ++size) {
        auto target = Make<TBoxForm>();
        EXPECT_THROW(core::ReadComponentFromBinary(*target, binary.substr(0, size), "cut"), core::EReadError) << size;
        EXPECT_THROW(core::ObjectBinaryToText(binary.substr(0, size)), core::EReadError) << size;
    }
}

TEST(FormStreaming, HostileSizesAreRefused) {
    // A wide string claiming two billion characters in a few bytes.
    std::string binary = "TPF0";
    // Each name is preceded by one length byte equal to its character count ("TBoxForm" is 8,
    // "Wide" is 4). The wide-string length then follows the value-type byte.
    binary += '\x08';
    binary += "TBoxForm";
    binary += '\x01';
    binary += 'B';
    binary += '\x04';
    binary += "Wide";
    binary += static_cast<char>(core::vaWString);
    binary += std::string("\xFF\xFF\xFF\x7F", 4);
    auto form = Make<TBoxForm>();
    EXPECT_THROW(core::ReadComponentFromBinary(*form, binary, "big"), core::EReadError);
    // Components nested deeper than any form: refused, not a stack overflow.
    std::string deep = "object B: TBoxForm\n";
    // 5000 nested object headers with no end, then 5000 open parentheses. The converter must
    // refuse both nestings with EParserError instead of recursing through them.
    for (int i = 0; i < 5000; ++i) deep += "object C" + std::to_string(i) + ": TShapeBox\n";
    EXPECT_THROW(core::ObjectTextToBinary(deep), core::EParserError);
    std::string lists = "object B: TBoxForm\n Value = ";
    lists += std::string(5000, '(');
    EXPECT_THROW(core::ObjectTextToBinary(lists), core::EParserError);
}

TEST(FormStreaming, LoadingOrder) {
    std::vector<std::string> log;
    auto form = Make<TBoxForm>();
    form->log = &log;
    // The reader creates BoxA and BoxB; their log pointer is set by the
    // root's Loaded time, so Loaded order is observed through the root and
    // the components' own record of what they saw.
    core::ReadComponentFromText(*form,
                                "object F: TBoxForm\n"
                                "  Count = 3\n"
                                "  object BoxA: TShapeBox\n"
                                "    Count = 1\n"
                                "    Buddy = BoxB\n"
                                "  end\n"
                                "  object BoxB: TShapeBox\n"
                                "  end\n"
                                "end\n",
                                "order.dfm");
    // Only the root has a log, so only "F" appears.
    EXPECT_EQ(log, std::vector<std::string>{"F"});
    // Both the root and the created BoxA received Count while csLoading was set.
    EXPECT_TRUE(form->loadingWhenSet_);
    auto* a = static_cast<TShapeBox*>(form->FindComponent("BoxA"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->loadingWhenSet_);
    // The forward reference was resolved before any Loaded ran.
    EXPECT_EQ(a->buddyNameWhenSet_, "BoxB");
    EXPECT_EQ(a->loadedBuddy_, form->FindComponent("BoxB"));
    // After reading, no child is left loading and the root is not left reading.
    for (int i = 0; i < form->ComponentCount(); ++i)
        EXPECT_FALSE(form->Components(i)->ComponentState().Contains(core::csLoading));
    EXPECT_FALSE(form->ComponentState().Contains(core::csReading));
}

// An inherited form stores only what differs from its ancestor; the
// components the ancestor has are written "inherited" and found, not created.
TEST(FormStreaming, InheritedFormStoresTheDifference) {
    auto ancestor = Make<TBoxForm>();
    ancestor->SetName("Base");
    ancestor->SetCount(5);
    ancestor->Lines().Add("same");
    auto* baseChild = new TShapeBox(ancestor.get());
    baseChild->SetName("Shared");
    baseChild->SetText("base");

    auto derived = Make<TBoxForm>();
    // The derived form starts as a binary copy of the ancestor read into a fresh form, and is then
    // changed in code.
    core::ReadComponentFromBinary(*derived, core::ComponentToBinary(*ancestor), "base");
    derived->SetName("Derived");
    static_cast<TShapeBox*>(derived->FindComponent("Shared"))->SetText("changed");
    auto* own = new TShapeBox(derived.get());
    own->SetName("Own");
    derived->SetFlag(true);

    // Passing the ancestor makes the writer store only the differences. Count and Lines match the
    // ancestor and are dropped, and Flag differs and is written. Shared becomes "inherited" with
    // only its changed Text, and Own is new, so it is a plain "object".
    const std::string text = core::ComponentToText(*derived, ancestor.get());
    EXPECT_EQ(text,
              "object Derived: TBoxForm\n"
              "  Flag = True\n"
              "  inherited Shared: TShapeBox\n"
              "    Text = 'changed'\n"
              "  end\n"
              "  object Own: TShapeBox\n"
              "  end\n"
              "end\n");

    // Read over a fresh copy of the ancestor, the result equals derived.
    auto copy = Make<TBoxForm>();
    // The copy gets the ancestor first and the derived text on top, so values left out of the
    // text, such as Count 5, come from the ancestor.
    core::ReadComponentFromBinary(*copy, core::ComponentToBinary(*ancestor), "base");
    core::ReadComponentFromText(*copy, text, "derived.dfm");
    ExpectSameForm(*derived, *copy);
    EXPECT_EQ(copy->Count(), 5);

    auto lonely = Make<TBoxForm>();
    // A fresh form has no Shared component for "inherited Shared" to find, so reading fails with
    // EReadError.
    EXPECT_THROW(core::ReadComponentFromText(*lonely, text, "derived.dfm"), core::EReadError);
}

TEST(FormStreaming, ConversionKeepsEveryValue) {
    auto form = Make<TBoxForm>();
    Fill(*form);
    const std::string binary = core::ComponentToBinary(*form);
    // Binary to text to binary must be lossless. The text must also be pure ASCII, so every
    // non-ASCII byte of Text, Wide and Blob is written as a #code or as hex.
    const std::string text = core::ObjectBinaryToText(binary);
    EXPECT_EQ(core::ObjectTextToBinary(text), binary);
    // The text is ASCII: every other character is a #code.
    for (char ch : text) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
    core::TMemoryStream in, out;
    in.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // Rewinds the input stream so the stream overload converts from the start. Its output must
    // equal the string version.
    in.SetPosition(0);
    core::ObjectTextToBinary(in, out);
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size())), binary);
}

// Binary forms of older writers store floats as 80-bit extended values.
TEST(FormStreaming, ReadsExtendedFloats) {
    std::string binary = "TPF0";
    binary += '\x08';
    binary += "TBoxForm";
    binary += '\x01';
    binary += 'B';
    binary += '\x05';
    binary += "Ratio";
    // The value is stored with the extended type tag and converted to double when read. 1.5 is
    // exact in both, so the equality and the text "Ratio = 1.5" both hold.
    binary += static_cast<char>(core::vaExtended);
    // 1.5 = 1.1b * 2^0: mantissa 0xC000000000000000, exponent 16383.
    binary += std::string("\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x3F", 10);
    binary += '\x00';
    binary += '\x00';
    auto form = Make<TBoxForm>();
    core::ReadComponentFromBinary(*form, binary, "ext");
    EXPECT_EQ(form->Ratio(), 1.5);
    EXPECT_NE(core::ObjectBinaryToText(binary).find("Ratio = 1.5\n"), std::string::npos);
}

}  // namespace
