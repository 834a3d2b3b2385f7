// The skinned interface in stored forms: speed buttons with their glyphs
// and style faces, and the skin form's own colours and sizes, read before
// the skin is built.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../gui/FormStreamingSupport.h"
#include "platform/core/Filer.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Form.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Menus.h"
#include "ui/SkinForm.h"
#include "ui/VnButtons.h"

using namespace gui;
using namespace ui;

namespace {

using guitest::NewRoot;

// A strip of `count` 4 x 4 images in distinct colours.
std::unique_ptr<TBitmap> Strip(int count) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(4 * count, 4);
    for (int i = 0; i < count; ++i) {
        bitmap->Canvas()->Brush()->SetColor(static_cast<TColor>(0x102030 * (i + 1)));
        bitmap->Canvas()->FillRect(Rect(4 * i, 0, 4 * i + 4, 4));
    }
    return bitmap;
}

std::vector<TColor> Pixels(TBitmap& bitmap) {
    std::vector<TColor> out;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) out.push_back(bitmap.PixelColor(x, y));
    return out;
}

TVnSpeedButton* AddButton(TForm& root, const std::string& name) {
    auto* button = new TVnSpeedButton(&root);
    button->SetName(name);
    button->SetParent(&root);
    return button;
}

std::string Written(const std::function<void(TVnSpeedButton&)>& setUp) {
    auto root = NewRoot();
    setUp(*AddButton(*root, "btn"));
    return core::ComponentToText(*root);
}

// The face bitmap is stored only when the kind reads skCustom; a built-in
// kind is stored by name and its face comes from the program's skins.
TEST(SkinStreaming, StyleGlyphIsStoredOnlyForACustomKind) {
    struct Case {
        const char* what;
        std::function<void(TVnSpeedButton&)> setUp;
        bool glyphWritten;
        const char* kindLine;  // nullptr: no StyleKind line
        TVnStyleKind kindRead;
    };
    const std::vector<Case> cases = {
        {"plain", [](TVnSpeedButton&) {}, false, nullptr, skNormal},
        {"built-in", [](TVnSpeedButton& b) { b.SetStyleKind(skBlue); }, false, "StyleKind = skBlue", skBlue},
        {"custom", [](TVnSpeedButton& b) { b.SetStyleGlyph(Strip(5).get()); }, true, "StyleKind = skCustom", skCustom},
        {"built-in, then plain again",
         [](TVnSpeedButton& b) {
             b.SetStyleKind(skVista);
             b.SetStyleKind(skNormal);
         },
         false, nullptr, skNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = Written(c.setUp);
        EXPECT_EQ(text.find("StyleGlyph.Data") != std::string::npos, c.glyphWritten) << text;
        if (c.kindLine != nullptr)
            EXPECT_NE(text.find(c.kindLine), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("StyleKind"), std::string::npos) << text;
        auto copy = NewRoot();
        core::ReadComponentFromText(*copy, text, "buttons.dfm");
        auto* button = dynamic_cast<TVnSpeedButton*>(copy->FindComponent("btn"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->StyleKind(), c.kindRead);
        EXPECT_EQ(button->StyleGlyph()->Empty(), c.kindRead == skNormal);
        EXPECT_EQ(core::ComponentToText(*copy), text);
    }
}

// A face bitmap read without a StyleKind line still makes the kind custom:
// only a custom face can be stored.
TEST(SkinStreaming, AStoredFaceAloneMakesTheKindCustom) {
    std::string text = Written([](TVnSpeedButton& b) { b.SetStyleGlyph(Strip(5).get()); });
    const auto kind = text.find("    StyleKind = skCustom\n");
    ASSERT_NE(kind, std::string::npos) << text;
    text.erase(kind, std::string("    StyleKind = skCustom\n").size());
    auto copy = NewRoot();
    core::ReadComponentFromText(*copy, text, "face.dfm");
    auto* button = dynamic_cast<TVnSpeedButton*>(copy->FindComponent("btn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->StyleKind(), skCustom);
    EXPECT_EQ(Pixels(*button->StyleGlyph()), Pixels(*Strip(5)));
}

// The glyph strip comes back pixel for pixel and the button builds its
// state images from it; NumGlyphs beyond 4 is taken as 4.
TEST(SkinStreaming, GlyphAndButtonPropertiesReadBack) {
    const std::string text = Written([](TVnSpeedButton& b) {
        b.SetGlyph(Strip(4).get());
        b.SetNumGlyphs(4);
        b.SetGroupIndex(3);
        b.SetAllowAllUp(true);
        b.SetDown(true);
        b.SetFlat(true);
        b.SetLayout(blGlyphTop);
        b.SetMargin(2);
        b.SetSpacing(-1);
        b.SetTransparent(false);
        b.SetAlignment(taLeftJustify);
        b.SetComment("注释");
        b.SetCaption("确定");
    });
    for (const char* line :
         {"Glyph.Data = {", "NumGlyphs = 4", "GroupIndex = 3", "Down = True", "Flat = True", "Layout = blGlyphTop",
          "Margin = 2", "Spacing = -1", "Transparent = False", "Alignment = taLeftJustify"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    auto copy = NewRoot();
    core::ReadComponentFromBinary(*copy, core::ObjectTextToBinary(text), "glyph.bin");
    auto* button = dynamic_cast<TVnSpeedButton*>(copy->FindComponent("btn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Pixels(*button->Glyph()), Pixels(*Strip(4)));
    EXPECT_EQ(button->NumGlyphs(), 4);
    EXPECT_TRUE(button->Down());
    EXPECT_EQ(button->Comment(), "注释");
    EXPECT_EQ(button->Caption(), "确定");
    // The down image is the strip's third one.
    const int slot = button->ButtonGlyph()->StateImageIndex(bsDown);
    ASSERT_GE(slot, 0);
    TBitmap down;
    button->ButtonGlyph()->GlyphList()->GetBitmap(slot, down);
    EXPECT_EQ(down.PixelColor(1, 1), static_cast<TColor>(0x102030 * 3));
    EXPECT_EQ(core::ComponentToText(*copy), text);

    auto clamped = NewRoot();
    core::ReadComponentFromText(*clamped,
                                "object Root: TForm\n"
                                "  object btn: TVnSpeedButton\n"
                                "    NumGlyphs = 7\n"
                                "  end\n"
                                "end\n",
                                "clamped.dfm");
    auto* four = dynamic_cast<TVnSpeedButton*>(clamped->FindComponent("btn"));
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->NumGlyphs(), 4);
    EXPECT_NE(core::ComponentToText(*clamped).find("NumGlyphs = 4"), std::string::npos);
}

// A button that leaves its group while down keeps Down until released, but
// a form cannot hold that: Down is written only with a group, so what is
// written reads back to the same form.
TEST(SkinStreaming, DownIsStoredOnlyWithAGroup) {
    const std::string grouped = Written([](TVnSpeedButton& b) {
        b.SetGroupIndex(2);
        b.SetDown(true);
    });
    const std::string left = Written([](TVnSpeedButton& b) {
        b.SetGroupIndex(2);
        b.SetDown(true);
        b.SetGroupIndex(0);
    });
    EXPECT_NE(grouped.find("Down = True"), std::string::npos) << grouped;
    EXPECT_EQ(left.find("Down"), std::string::npos) << left;
    for (const std::string& text : {grouped, left}) {
        auto copy = NewRoot();
        core::ReadComponentFromText(*copy, text, "down.dfm");
        EXPECT_EQ(core::ComponentToText(*copy), text);
    }
}

// A drop-down menu stored after its button is found once the form is read.
TEST(SkinStreaming, ADropDownMenuStoredLaterIsFound) {
    auto root = NewRoot();
    core::ReadComponentFromText(*root,
                                "object Root: TForm\n"
                                "  object btn: TVnSpeedButton\n"
                                "    DropDownMenu = pmMore\n"
                                "    DropdownButton = True\n"
                                "  end\n"
                                "  object pmMore: TPopupMenu\n"
                                "    object miAbout: TMenuItem\n"
                                "      Caption = 'About'\n"
                                "    end\n"
                                "  end\n"
                                "end\n",
                                "dropdown.dfm");
    auto* button = dynamic_cast<TVnSpeedButton*>(root->FindComponent("btn"));
    auto* menu = dynamic_cast<TPopupMenu*>(root->FindComponent("pmMore"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(button->DropDownMenu(), menu);
    EXPECT_TRUE(button->DropdownButton());
    ASSERT_EQ(menu->Items()->Count(), 1);
}

// A skinned form class that reads its stored form in its constructor, as
// the password window does.
class TStoredSkinForm : public TSkinForm {
public:
    TStoredSkinForm(core::TComponent* owner, const std::string& text) : TSkinForm(owner) {
        core::ReadComponentFromText(*this, text, "skin.dfm");
    }
};

// The skin's colours and sizes are read before the skin is built, so the
// frame is made with them; values equal to the unit-wide defaults are not
// written.
TEST(SkinStreaming, TheSkinFormsOwnPropertiesShapeTheFrame) {
    const std::string stored =
        "object frmSkin: TSkinForm\n"
        "  ClientHeight = 100\n"
        "  ClientWidth = 200\n"
        "  ActiveCaptionColor = clRed\n"
        "  InactiveCaptionColor = clYellow\n"
        "  SkinBorderWidth = 5\n"
        "  CaptionHeight = 40\n"
        "  SystemMenuOnRightClick = True\n"
        "end\n";
    core::ComponentPtr<TStoredSkinForm> form(NewForm<TStoredSkinForm>(nullptr, stored));
    EXPECT_EQ(form->ActiveCaptionColor, clRed);
    EXPECT_EQ(form->InactiveCaptionColor, clYellow);
    EXPECT_TRUE(form->SystemMenuOnRightClick);
    EXPECT_EQ(form->CaptionBar()->Height(), 40);
    EXPECT_EQ(form->CaptionBar()->Color(), clRed);
    EXPECT_EQ(form->LeftBorder()->Width(), 5);
    EXPECT_EQ(form->BottomBorder()->Height(), 5);
    EXPECT_EQ(form->Width(), 200 + 2 * 5);

    // Written as stored: a form not yet wrapped in its skin.
    core::ComponentPtr<TStoredSkinForm> unwrapped(new TStoredSkinForm(nullptr, stored));
    const std::string text = core::ComponentToText(*unwrapped);
    for (const char* line : {"  ActiveCaptionColor = clRed\n", "  InactiveCaptionColor = clYellow\n",
                             "  SkinBorderWidth = 5\n", "  CaptionHeight = 40\n", "  SystemMenuOnRightClick = True\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    core::ComponentPtr<TSkinForm> plain(new TSkinForm(nullptr));
    const std::string plainText = core::ComponentToText(*plain);
    for (const char* name :
         {"ActiveCaptionColor", "InactiveCaptionColor", "SkinBorderWidth", "CaptionHeight", "SystemMenuOnRightClick"})
        EXPECT_EQ(plainText.find(name), std::string::npos) << name << "\n" << plainText;
}

}  // namespace
