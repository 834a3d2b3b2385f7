// TMSParams and TMSParam without a database: names and lookup, the value
// setter's type and size rules, assignment to and from the platform's
// parameters, lists and graphics, streams, and pushing into the ADO Command.
#include "db/MSDB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ado/Command.h"
#include "platform/ado/Parameters.h"
#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StringList.h"
#include "platform/core/Streams.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Params.h"

namespace {

using data::TFieldType;

// Converts UTF-8 test text into the wide strings the parameter API takes, so names with non-ASCII
// letters can be written as ordinary literals.
std::u16string W(const std::string& s) { return core::Utf8ToWide(s); }

//! A command of its own, whose collection the test fills.
class ParamsTest : public ::testing::Test {
protected:
    // Returns the collection of the fixture's own command, so Count() in a test only sees the
    // items that test added.
    db::TMSParams& Params() { return *command_.Parameters(); }
    // Appends a fresh item through NewParam and names it exactly as given, a leading '@' included,
    // so the tests can check how lookup treats the name.
    db::TMSParam* Add(const std::string& name) {
        db::TMSParam* param = Params().NewParam();
        param->SetName(W(name));
        return param;
    }

    // Built with a null owner, so the command stands alone and GetByName's error message is
    // prefixed with the command's own name.
    db::TMSCommand command_{nullptr};
};

// ---- names -------------------------------------------------------------------

TEST_F(ParamsTest, FindByNameIgnoresOneAtSignAndAsciiCaseOnly) {
    // One leading '@' is dropped and ASCII letters compare without case, so '@@id' keeps one '@'
    // and misses. Full-width letters only match themselves exactly: 'ｉｄ' finds its own item, but
    // 'ＩＤ' finds nothing. An empty name matches no item.
    db::TMSParam* id = Add("ID");
    db::TMSParam* custNo = Add("@CustNo");
    db::TMSParam* wide = Add("ｉｄ");  // full-width letters
    const struct {
        const char* name;
        db::TMSParam* found;
    } cases[] = {
        {"ID", id},         {"id", id},          {"@id", id},        {"@@id", nullptr},
        {"custno", custNo}, {"@CUSTNO", custNo}, {"CustNo", custNo}, {"ｉｄ", wide},
        {"ＩＤ", nullptr},  {"i d", nullptr},    {"", nullptr},
    };
    // The streamed name labels the failing row of the table.
    for (const auto& c : cases) EXPECT_EQ(Params().FindByName(W(c.name)), c.found) << c.name;
}

TEST_F(ParamsTest, FindByNameReturnsTheFirstOfEqualNames) {
    // Both names are equal under the case rule, and the item added first is the one returned.
    db::TMSParam* first = Add("a");
    Add("A");
    EXPECT_EQ(Params().FindByName(u"a"), first);
}

TEST_F(ParamsTest, FindByNameInCodePage936LeavesTrailBytesAlone) {
    // The system code page is global state; it is saved here and set back at the end so later
    // tests run under the original page.
    const unsigned saved = core::SystemCodePage();
    core::SetSystemCodePage(core::CP_GBK);
    // B0 41 and B0 61: the same lead byte, trail bytes "A" and "a".
    const std::u16string upper = core::AnsiToWide("\xB0\x41", core::CP_GBK);
    const std::u16string lower = core::AnsiToWide("\xB0\x61", core::CP_GBK);
    // The item is named by the double-byte character whose trail byte is 'A', so lookup must treat
    // both bytes as one character.
    db::TMSParam* param = Add(core::WideToUtf8(upper));
    // The one-'@' rule still applies in front of a multibyte name.
    EXPECT_EQ(Params().FindByName(u"@" + upper), param);
    // Folding the trail byte's case would make this match, so the null result shows the comparison
    // leaves trail bytes unchanged.
    EXPECT_EQ(Params().FindByName(lower), nullptr);
    core::SetSystemCodePage(saved);
}

TEST_F(ParamsTest, GetByNameNamesTheCommandOrItsDataSet) {
    Add("a");
    // With no dataset owner, the command's name is the prefix of the not-found message.
    command_.SetName("cmdOrders");
    // GetByName follows the same '@' and case rules as FindByName, but a miss throws
    // EDatabaseError instead of returning null.
    EXPECT_EQ(Params().GetByName(u"@A")->Name(), u"a");
    try {
        Params().GetByName(u"missing");
        FAIL() << "no error";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "cmdOrders: Parameter 'missing' not found");
    }

    // A minimal dataset whose open and close do nothing; it only supplies a named owner for the
    // command below.
    class OwnerDataSet : public data::TDataSet {
    public:
        OwnerDataSet() : TDataSet(nullptr) { SetName("qryOrders"); }

    protected:
        void InternalOpen() override {}
        void InternalClose() override {}
    } dataSet;
    // Created with the dataset as owner, so the error names the dataset 'qryOrders' and not the
    // command's own name 'inner'.
    auto* owned = new db::TMSCommand(&dataSet);
    owned->SetName("inner");
    try {
        // A missing non-ASCII name appears unchanged in the message.
        owned->Parameters()->GetByName(u"参数");
        FAIL() << "no error";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "qryOrders: Parameter '参数' not found");
    }
}

TEST_F(ParamsTest, CopyValuesFromAssignsMatchingNamesOnly) {
    // Only 'a' has a counterpart in the source collection; 'b' shows what happens to an item with
    // no match.
    db::TMSParam* a = Add("a");
    db::TMSParam* b = Add("b");
    db::TMSCommand other(nullptr);
    db::TMSParam* source = other.Parameters()->NewParam();
    // '@A' matches the target 'a' once the '@' is dropped and case is ignored.
    source->SetName(u"@A");
    source->SetDataType(data::ftInteger);
    source->SetValue(42);
    // 'z' matches nothing here, and the count check below shows no item is added for it.
    db::TMSParam* unrelated = other.Parameters()->NewParam();
    unrelated->SetName(u"z");
    unrelated->SetValue(1);

    Params().CopyValuesFrom(*other.Parameters());
    EXPECT_EQ(a->Name(), u"@A");  // the whole definition is copied, name included
    EXPECT_EQ(a->DataType(), data::ftInteger);
    EXPECT_EQ(a->Value().AsInteger(), 42);
    // With no match, 'b' keeps the unknown type of a fresh item.
    EXPECT_EQ(b->DataType(), data::ftUnknown);
    EXPECT_EQ(Params().Count(), 2);
}

TEST_F(ParamsTest, ExtractParamsCreatesNullItemsOfUnknownType) {
    // An item the statement does not mention, to show which call replaces the list.
    Add("old");
    // Each ':name' marker becomes '?' either way; with creation off the collection stays as it
    // was.
    EXPECT_EQ(Params().ExtractParams("update t set a = :a where id = :id", false), "update t set a = ? where id = ?");
    ASSERT_EQ(Params().Count(), 1) << "without creation the items stay";

    // With creation on, the list is rebuilt from the markers: the old item is gone, and one item
    // per marker appears in marker order.
    EXPECT_EQ(Params().ExtractParams("update t set a = :a where id = :id", true), "update t set a = ? where id = ?");
    ASSERT_EQ(Params().Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const db::TMSParam* param = Params().Items(i);
        EXPECT_EQ(param->DataType(), data::ftUnknown);
        EXPECT_TRUE(param->Value().IsNull());
        // A fresh item's ADO Parameter size is -1, the same size an untyped Null value gives in
        // the setter table below.
        EXPECT_EQ(param->AdoParameter()->Size(), -1);
    }
    EXPECT_EQ(Params().Items(1)->Name(), u"id");

    // A statement without markers, with creation on, leaves the collection empty.
    EXPECT_EQ(Params().ExtractParams("select 1", true), "select 1");
    EXPECT_EQ(Params().Count(), 0);
}

// ---- the value setter ----------------------------------------------------------

struct ValueCase {
    const char* what;
    core::Variant value;
    // The field type the fresh item takes from its first value.
    TFieldType type;
    // The size expected after that first value, both on the item and on its ADO Parameter.
    int size;
};

TEST_F(ParamsTest, FirstValueTypesAFreshItemAndSizesText) {
    // Text is sized at two bytes per character: "abc" gives 6 and u"abcd" gives 8, and an empty
    // string gets 1 rather than 0. Null and Empty leave the item untyped with size -1, and other
    // scalar kinds take a field type with size 0; note that bytes become ftSmallint, singles
    // ftFloat and currency ftBCD.
    const ValueCase cases[] = {
        {"8-bit string", core::Variant("abc"), data::ftString, 6},
        {"wide string", core::Variant(u"abcd"), data::ftString, 8},
        {"empty string", core::Variant(""), data::ftString, 1},
        {"Null", core::Null(), data::ftUnknown, -1},
        {"Empty", core::Variant(), data::ftUnknown, -1},
        {"integer", core::Variant(5), data::ftInteger, 0},
        {"small integer", core::Variant(std::int16_t{5}), data::ftSmallint, 0},
        {"byte", core::Variant(std::uint8_t{5}), data::ftSmallint, 0},
        {"double", core::Variant(1.5), data::ftFloat, 0},
        {"single", core::Variant(1.5f), data::ftFloat, 0},
        {"currency", core::Variant(core::Currency::FromScaled(12345)), data::ftBCD, 0},
        {"date", core::Variant::FromDateTime(45000.5), data::ftDateTime, 0},
        {"boolean", core::Variant(true), data::ftBoolean, 0},
        // A kind without a field type leaves the item untyped, and untyped
        // items are sized like text: 16 for a scalar.
        {"64-bit integer", core::Variant(std::int64_t{7}), data::ftUnknown, 16},
    };
    // Every case gets its own fresh item, because only a first value on an untyped item sets the
    // type.
    for (const auto& c : cases) {
        db::TMSParam* param = Add(c.what);
        param->SetValue(c.value);
        EXPECT_EQ(param->DataType(), c.type) << c.what;
        EXPECT_EQ(param->Size(), c.size) << c.what;
        // The size lives in the ADO Parameter too, so both reads must agree.
        EXPECT_EQ(param->AdoParameter()->Size(), c.size) << c.what;
    }
}

TEST_F(ParamsTest, SizeOnlyGrows) {
    // The size rises to fit longer text but never drops: six characters give 12, then two
    // characters and Null both keep 12, and eight characters raise it to 16.
    db::TMSParam* param = Add("s");
    param->SetValue("abcdef");
    EXPECT_EQ(param->Size(), 12);
    param->SetValue("ab");
    EXPECT_EQ(param->Size(), 12);
    param->SetValue(core::Null());
    EXPECT_EQ(param->Size(), 12);
    param->SetValue("abcdefgh");
    EXPECT_EQ(param->Size(), 16);
    // An 8-bit literal is stored as an OLE wide string, not in the string kind it arrived as.
    EXPECT_EQ(param->Value().VType(), core::varOleStr) << "ADO keeps the OLE form";
    EXPECT_EQ(param->Value().AsWideString(), u"abcdefgh");
}

TEST_F(ParamsTest, SizeFollowsOnlyTextAndBinaryTypes) {
    // An item already typed ftInteger keeps that type and size 0 when it is given text.
    db::TMSParam* integer = Add("i");
    integer->SetDataType(data::ftInteger);
    integer->SetValue("12345");
    EXPECT_EQ(integer->Size(), 0);
    EXPECT_EQ(integer->DataType(), data::ftInteger);

    // A memo item sized 100 keeps 100 when given five characters, following the only-grow rule.
    db::TMSParam* memo = Add("m");
    memo->SetDataType(data::ftMemo);
    memo->SetSize(100);
    memo->SetValue("short");
    EXPECT_EQ(memo->Size(), 100);
}

TEST_F(ParamsTest, BlobTakesAnsiTextAsBytes) {
    // For a blob, an 8-bit string becomes a zero-based byte array holding the same bytes, the zero
    // and 0xFF bytes included, and Size is the byte count, here 4.
    db::TMSParam* blob = Add("b");
    blob->SetDataType(data::ftBlob);
    // The explicit length keeps the embedded zero byte from ending the string.
    const std::string bytes("a\0\xFFz", 4);
    blob->SetValue(core::Variant(bytes));
    const core::Variant value = blob->Value();
    ASSERT_TRUE(value.IsArray());
    EXPECT_EQ(value.VType(), core::varArray | core::varByte);
    EXPECT_EQ(core::VarArrayLowBound(value, 1), 0);
    EXPECT_EQ(core::VarArrayHighBound(value, 1), 3);
    EXPECT_EQ(std::memcmp(value.ArrayRef().Data(), bytes.data(), 4), 0);
    EXPECT_EQ(blob->Size(), 4);

    // Wide text is not turned into bytes.
    db::TMSParam* other = Add("w");
    other->SetDataType(data::ftBlob);
    // Wide text is stored as an OLE string even in a blob item.
    other->SetValue(u"xy");
    EXPECT_EQ(other->Value().VType(), core::varOleStr);
}

// ---- properties and the ADO Parameter ------------------------------------------

TEST_F(ParamsTest, PropertiesLiveInTheAdoParameter) {
    // Every property set on the item is read back from its ADO Parameter, so the ADO object holds
    // them.
    db::TMSParam* param = Add("p");
    param->SetDataType(data::ftString);
    param->SetParamType(data::ptInputOutput);
    // The attribute set arrives as the matching ADO flag bits or-ed together.
    param->SetAttributes({db::paSigned, db::paLong});
    param->SetPrecision(12);
    param->SetNumericScale(3);
    param->SetSize(40);
    const auto& ado = *param->AdoParameter();
    EXPECT_EQ(ado.Name(), u"p");
    EXPECT_EQ(ado.Type(), ado::adVarChar);
    EXPECT_EQ(ado.Direction(), ado::adParamInputOutput);
    EXPECT_EQ(ado.Attributes(), ado::adParamSigned | ado::adParamLong);
    EXPECT_EQ(ado.Precision(), 12);
    EXPECT_EQ(ado.NumericScale(), 3);
    EXPECT_EQ(ado.Size(), 40);
    EXPECT_EQ(param->Attributes(), (db::TParamAttributes{db::paSigned, db::paLong}));

    // ptUnknown maps to adParamUnknown and reads back unchanged; NewAdoParameter below sends the
    // same direction as input instead.
    param->SetParamType(data::ptUnknown);
    EXPECT_EQ(ado.Direction(), ado::adParamUnknown);
    EXPECT_EQ(param->ParamType(), data::ptUnknown);
}

TEST_F(ParamsTest, DataTypeTravelsThroughTheAdoTypeTable) {
    // Each row gives the field type set, the ADO type it maps to, and the field type read back
    // from that ADO type. Several trips change the type: ftAutoInc returns as ftInteger,
    // ftCurrency goes to adDouble and returns as ftFloat, ftTime returns as ftDateTime, ftGraphic
    // as ftBlob, ftWideString goes to adChar and returns as ftFixedChar, and the dataset and
    // cursor types fall to adEmpty and ftUnknown.
    const struct {
        TFieldType set;
        int ado;
        TFieldType readBack;
    } cases[] = {
        {data::ftString, ado::adVarChar, data::ftString},
        {data::ftWord, ado::adUnsignedSmallInt, data::ftWord},
        {data::ftAutoInc, ado::adInteger, data::ftInteger},
        {data::ftCurrency, ado::adDouble, data::ftFloat},
        {data::ftBCD, ado::adCurrency, data::ftBCD},
        {data::ftTime, ado::adDate, data::ftDateTime},
        {data::ftBytes, ado::adBinary, data::ftBytes},
        {data::ftVarBytes, ado::adVarBinary, data::ftVarBytes},
        {data::ftGraphic, ado::adLongVarBinary, data::ftBlob},
        {data::ftMemo, ado::adLongVarChar, data::ftMemo},
        {data::ftWideString, ado::adChar, data::ftFixedChar},
        {data::ftLargeint, ado::adBigInt, data::ftLargeint},
        {data::ftGuid, ado::adGUID, data::ftGuid},
        {data::ftDataSet, ado::adEmpty, data::ftUnknown},
        {data::ftCursor, ado::adEmpty, data::ftUnknown},
    };
    // One item serves every row, so each SetDataType must fully replace the previous type.
    db::TMSParam* param = Add("t");
    for (const auto& c : cases) {
        param->SetDataType(c.set);
        EXPECT_EQ(param->AdoParameter()->Type(), c.ado) << c.set;
        EXPECT_EQ(param->DataType(), c.readBack) << c.set;
    }
}

TEST_F(ParamsTest, NewAdoParameterSendsUnknownDirectionAsInput) {
    // NewAdoParameter builds an ADO Parameter from name, type, direction and size with a Null
    // value; ptUnknown becomes input, and ptResult becomes the return-value direction.
    const auto unknown = Params().NewAdoParameter(u"x", data::ftInteger, data::ptUnknown, 4);
    EXPECT_EQ(unknown->Direction(), ado::adParamInput);
    EXPECT_EQ(unknown->Type(), ado::adInteger);
    EXPECT_EQ(unknown->Size(), 4);
    EXPECT_TRUE(unknown->Value().IsNull());
    EXPECT_EQ(Params().NewAdoParameter(u"r", data::ftInteger, data::ptResult, 0)->Direction(), ado::adParamReturnValue);
    // The new object is only returned; the command's ADO collection stays empty.
    EXPECT_EQ(command_.AdoCommand()->Parameters()->Count(), 0) << "not appended anywhere";
}

TEST(MSParams, CollectionWithoutCommandIsAnInvalidCast) {
    // Without a command, Command() throws EInvalidCast, and so does reading the name of an item
    // created in the collection.
    db::TMSParams params(nullptr);
    EXPECT_THROW(params.Command(), core::EInvalidCast);
    EXPECT_THROW(params.NewParam()->Name(), core::EInvalidCast);
}

TEST_F(ParamsTest, EditorColumnsShowNameOrIndexAndValue) {
    // Attribute 0 is the name, or the item's index when the name is empty ("1" for the second
    // item); attribute 1 is the value as text, empty for an item with no value. An attribute index
    // past the last column gives an empty string.
    Add("a")->SetValue(12);
    Add("");
    EXPECT_EQ(Params().GetAttrCount(), 2);
    EXPECT_EQ(Params().GetAttr(0), "Name");
    EXPECT_EQ(Params().GetAttr(1), "Value");
    EXPECT_EQ(Params().GetItemAttr(0, 0), "a");
    EXPECT_EQ(Params().GetItemAttr(1, 0), "12");
    EXPECT_EQ(Params().GetItemAttr(0, 1), "1");
    EXPECT_EQ(Params().GetItemAttr(1, 1), "");
    EXPECT_EQ(Params().GetItemAttr(2, 0), "");
}

// ---- assignment ----------------------------------------------------------------

TEST_F(ParamsTest, AssignFromPlatformParam) {
    // A platform parameter list supplying a typed Null and an untyped value as sources.
    data::TParams platform;
    data::TParam* typedNull = platform.CreateParam(data::ftInteger, "n", data::ptUnknown);
    typedNull->SetValue(core::Null());
    data::TParam* untyped = platform.CreateParam(data::ftUnknown, "v", data::ptOutput);
    untyped->SetValue(5);
    // Resetting the type after the value leaves an integer value with no field type.
    untyped->SetDataType(data::ftUnknown);

    db::TMSParam* fromNull = Add("x");
    // These properties are set so the checks below can show that Assign from a platform parameter
    // clears them: attributes empty, precision and scale 0.
    fromNull->SetAttributes({db::paNullable});
    fromNull->SetPrecision(9);
    fromNull->SetNumericScale(2);
    fromNull->SetSize(30);
    fromNull->Assign(typedNull);
    EXPECT_EQ(fromNull->Name(), u"n");
    // A ptUnknown direction on the source arrives as ptInput.
    EXPECT_EQ(fromNull->ParamType(), data::ptInput);
    EXPECT_EQ(fromNull->DataType(), data::ftInteger);
    EXPECT_TRUE(fromNull->Value().IsNull());
    EXPECT_TRUE(fromNull->Attributes().Empty());
    EXPECT_EQ(fromNull->Precision(), 0);
    EXPECT_EQ(fromNull->NumericScale(), 0);

    db::TMSParam* fromValue = Add("y");
    fromValue->Assign(untyped);
    // From an untyped source the item takes its type from the value's kind.
    EXPECT_EQ(fromValue->DataType(), data::ftInteger) << "the type follows the value";
    EXPECT_EQ(fromValue->ParamType(), data::ptOutput);
    EXPECT_EQ(fromValue->Value().AsInteger(), 5);

    db::TMSParam* typed = Add("z");
    typed->SetDataType(data::ftString);
    // The target already has a type, so the source's ftInteger does not replace it.
    typed->Assign(typedNull);
    EXPECT_EQ(typed->DataType(), data::ftString) << "a typed item keeps its type";
}

TEST_F(ParamsTest, AssignToPlatformParam) {
    // Assigning the other way turns the wide name back into the same UTF-8 text, non-ASCII letters
    // included.
    db::TMSParam* param = Add("名");
    param->SetDataType(data::ftFloat);
    param->SetParamType(data::ptInputOutput);
    param->SetValue(2.5);
    data::TParams platform;
    data::TParam* target = platform.Add();
    target->Assign(param);
    EXPECT_EQ(target->Name(), "名");
    EXPECT_EQ(target->ParamType(), data::ptInputOutput);
    EXPECT_EQ(target->DataType(), data::ftFloat);
    EXPECT_EQ(target->AsFloat(), 2.5);
}

TEST_F(ParamsTest, AssignFromAnotherItemCopiesTheDefinition) {
    // The Null value leaves this source untyped, which is why its type is not carried over while
    // name, direction, attributes, precision, scale and size are.
    db::TMSParam* source = Add("src");
    source->SetAttributes({db::paNullable});
    source->SetParamType(data::ptOutput);
    source->SetPrecision(7);
    source->SetNumericScale(1);
    source->SetSize(3);
    source->SetValue(core::Null());
    db::TMSParam* target = Add("dst");
    target->SetDataType(data::ftMemo);
    target->Assign(source);
    EXPECT_EQ(target->Name(), u"src");
    EXPECT_EQ(target->DataType(), data::ftMemo) << "an unknown source type is not copied";
    EXPECT_EQ(target->ParamType(), data::ptOutput);
    EXPECT_EQ(target->Attributes(), db::TParamAttributes{db::paNullable});
    EXPECT_EQ(target->Precision(), 7);
    EXPECT_EQ(target->NumericScale(), 1);
    EXPECT_EQ(target->Size(), 3);
    // Each item keeps its own ADO Parameter; assignment copies the settings into the target's
    // object.
    EXPECT_NE(target->AdoParameter(), source->AdoParameter()) << "items never share ADO objects";
}

TEST_F(ParamsTest, AssignFromStringListTakesItsText) {
    core::TStringList lines;
    lines.Add("第一行");
    lines.Add("line 2");
    db::TMSParam* param = Add("text");
    // The string list's Text becomes one string value, and the type is forced to ftString even
    // over ftInteger.
    param->SetDataType(data::ftInteger);
    param->Assign(&lines);
    EXPECT_EQ(param->DataType(), data::ftString);
    EXPECT_EQ(param->Value().AsString(), lines.Text());
}

//! A graphic that saves itself as fixed bytes, as a bitmap would.
class StreamedGraphic : public core::TPersistent, public core::IStreamPersist {
public:
    // The bytes are kept as given and written whole on each save; loading does nothing because the
    // test only saves.
    explicit StreamedGraphic(std::string bytes) : bytes_(std::move(bytes)) {}
    void LoadFromStream(core::TStream&) override {}
    void SaveToStream(core::TStream& stream) override {
        stream.WriteBuffer(bytes_.data(), static_cast<std::int64_t>(bytes_.size()));
    }

private:
    std::string bytes_;
};

TEST_F(ParamsTest, AssignFromGraphicStoresItsStreamAsBytes) {
    const std::string bytes("BM\x00\x01\x02", 5);
    StreamedGraphic bitmap(bytes);
    db::TMSParam* param = Add("img");
    // The streamable source is saved and stored as a byte array typed adLongVarBinary; the five
    // bytes give high bound 4 and Size 5.
    param->Assign(&bitmap);
    EXPECT_EQ(param->AdoParameter()->Type(), ado::adLongVarBinary);
    const core::Variant value = param->Value();
    ASSERT_TRUE(value.IsArray());
    EXPECT_EQ(core::VarArrayHighBound(value, 1), 4);
    EXPECT_EQ(std::memcmp(value.ArrayRef().Data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(param->Size(), 5);
}

TEST_F(ParamsTest, AssignFromAnythingElseIsRefused) {
    // A TParams collection is none of the sources Assign accepts, so it throws EConvertError.
    data::TParams notAParam;
    EXPECT_THROW(Add("x")->Assign(&notAParam), core::EConvertError);
}

TEST_F(ParamsTest, LoadValueFromStreamReadsFromTheStart) {
    const struct {
        TFieldType type;
        core::Variant expected;
        TFieldType readBack;
    } cases[] = {
        {data::ftString, core::Variant(u"ab名"), data::ftString},
        {data::ftMemo, core::Variant(u"ab名"), data::ftMemo},
        {data::ftFixedChar, core::Variant(u"ab名"), data::ftFixedChar},
    };
    const std::string text = "ab名";
    // String, memo and fixed-char loads all yield the same wide value decoded from the UTF-8
    // bytes, and each keeps the type asked for.
    for (const auto& c : cases) {
        core::TMemoryStream stream;
        // The load still reads all the bytes from the end position, so it starts from the
        // beginning of the stream.
        stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));  // position at the end
        db::TMSParam* param = Add("s");
        param->LoadValueFromStream(stream, c.type);
        EXPECT_EQ(param->DataType(), c.readBack);
        EXPECT_EQ(param->Value(), c.expected);
    }

    core::TMemoryStream wide;
    const char16_t chars[] = u"xy";
    wide.WriteBuffer(chars, 5);  // an odd byte count: the last byte is dropped
    db::TMSParam* param = Add("w");
    param->LoadValueFromStream(wide, data::ftWideString);
    // The two whole characters survive, and Size 4 is their byte count.
    EXPECT_EQ(param->Value().AsWideString(), u"xy");
    EXPECT_EQ(param->Size(), 4);

    core::TMemoryStream empty;
    db::TMSParam* bytes = Add("b");
    // An empty stream gives an empty byte array with high bound -1, not Null.
    bytes->LoadValueFromStream(empty, data::ftVarBytes);
    EXPECT_TRUE(bytes->Value().IsArray());
    EXPECT_EQ(core::VarArrayHighBound(bytes->Value(), 1), -1);
}

// ---- pushing into the ADO Command ----------------------------------------------

TEST_F(ParamsTest, PushOnlyWhenModified) {
    // A new collection starts unmodified; adding items marks it as changed.
    EXPECT_FALSE(Params().Modified());
    db::TMSParam* a = Add("a");
    db::TMSParam* b = Add("b");
    EXPECT_TRUE(Params().Modified());
    const auto adoParams = command_.AdoCommand()->Parameters();
    // A parameter appended straight to the ADO collection, which the push must replace.
    adoParams->Append(command_.AdoCommand()->CreateParameter(u"stale"));

    // The push rebuilds the ADO collection from the items in order, dropping 'stale', and clears
    // the modified flag.
    Params().PushToCommand();
    EXPECT_FALSE(Params().Modified());
    ASSERT_EQ(adoParams->Count(), 2);
    EXPECT_EQ(adoParams->Item(0), a->AdoParameter());
    EXPECT_EQ(adoParams->Item(1), b->AdoParameter());

    // A value goes into the shared ADO object without marking a change.
    a->SetDataType(data::ftInteger);
    Params().PushToCommand();
    a->SetValue(9);
    EXPECT_FALSE(Params().Modified());
    EXPECT_EQ(adoParams->Item(0)->Value().AsInteger(), 9);

    // With the flag clear, the push below is skipped and this direct append survives.
    adoParams->Append(command_.AdoCommand()->CreateParameter(u"extra"));
    Params().PushToCommand();
    EXPECT_EQ(adoParams->Count(), 3) << "an unchanged collection is not pushed again";

    // A size change marks the collection again, and this push drops 'extra'.
    b->SetSize(10);
    Params().PushToCommand();
    EXPECT_EQ(adoParams->Count(), 2);

    // Deleting the first item marks the collection too; after the push only b's ADO object
    // remains.
    Params().Delete(0);
    Params().PushToCommand();
    ASSERT_EQ(adoParams->Count(), 1);
    EXPECT_EQ(adoParams->Item(0), b->AdoParameter());
}

}  // namespace
