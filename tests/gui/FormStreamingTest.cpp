// The window platform's components in stored forms: pictures and bitmaps
// carried as binary data, panels, menus with their nested items, image
// lists, and what hostile picture data does to a load.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "FormStreamingSupport.h"
#include "platform/core/Filer.h"
#include "platform/core/Streams.h"
#include "platform/gui/Form.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Image.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Panel.h"
#include "platform/gui/Picture.h"

using namespace gui;

namespace {

using guitest::NewRoot;
using guitest::ReadBack;

// Three distinct pixels in a row over a second row of grey.
QImage SmallImage() {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 200, 0));
    image.setPixel(2, 0, qRgb(10, 20, 250));
    return image;
}

std::vector<QRgb> Pixels(const QImage& image) {
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) out.push_back(image.pixel(x, y) & 0xFFFFFF);
    return out;
}

// A picture's data names its graphic class, then the bitmap's own data;
// the copy read from text and from binary has the same pixels.
TEST(FormStreaming, APictureIsStoredAsBitmapDataAndReadBackPixelForPixel) {
    std::string text;
    {
        auto root = NewRoot();
        auto* image = new TImage(root.get());
        image->SetName("imgLogo");
        image->SetParent(root.get());
        image->Picture()->SetImage(SmallImage());
        image->SetStretch(true);
        text = core::ComponentToText(*root);
    }
    // 7 "TBitmap", then the .bmp's size (32-bit, little-endian) and the .bmp.
    EXPECT_NE(text.find("Picture.Data = {\n      07544269746D6170"), std::string::npos) << text;
    EXPECT_NE(text.find("424D"), std::string::npos) << text;
    EXPECT_NE(text.find("Stretch = True"), std::string::npos) << text;
    for (const bool fromBinary : {false, true}) {
        SCOPED_TRACE(fromBinary ? "binary" : "text");
        auto copy = ReadBack(text, fromBinary, "logo");
        auto* image = dynamic_cast<TImage*>(copy->FindComponent("imgLogo"));
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->Stretch());
        EXPECT_EQ(Pixels(image->Picture()->Image()), Pixels(SmallImage()));
        EXPECT_EQ(core::ComponentToText(*copy), text);
    }
}

// A form's icon is stored as its data, alpha channel included, only when
// the form has one, and comes back pixel for pixel from text and binary.
TEST(FormStreaming, AFormKeepsItsIconWithItsTransparency) {
    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixel(1, 1, qRgba(255, 128, 0, 255));
    icon.setPixel(2, 2, qRgba(0, 0, 255, 128));
    std::string text;
    {
        auto root = NewRoot();
        EXPECT_EQ(core::ComponentToText(*root).find("Icon.Data"), std::string::npos);
        root->Icon()->SetImage(icon);
        text = core::ComponentToText(*root);
    }
    EXPECT_NE(text.find("Icon.Data = {"), std::string::npos) << text;
    const QImage expected = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const bool fromBinary : {false, true}) {
        SCOPED_TRACE(fromBinary ? "binary" : "text");
        auto copy = ReadBack(text, fromBinary, "icon");
        EXPECT_EQ(copy->Icon()->Image(), expected);
        EXPECT_EQ(core::ComponentToText(*copy), text);
    }
    // Icon data that is cut off or not an image fails naming the property.
    for (const char* hex : {"0400", "0400000001020304", "FF00000089504E47"}) {
        SCOPED_TRACE(hex);
        auto root = NewRoot();
        const std::string bad = std::string("object Root: TForm\n  Icon.Data = {\n    ") + hex + "}\nend\n";
        try {
            core::ReadComponentFromText(*root, bad, "bad.dfm");
            ADD_FAILURE() << "read without error";
        } catch (const core::Exception& e) {
            EXPECT_NE(e.Message().find("bad.dfm"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("Icon.Data"), std::string::npos) << e.Message();
        }
    }
}

// Bitmap data of its own (an image list's images) and of a picture: what is
// written when, as a table of the form's lines.
TEST(FormStreaming, StoredRulesOfThePlatformComponents) {
    struct Case {
        const char* what;
        std::function<void(TForm&)> build;
        const char* line;
        bool written;
    };
    const std::vector<Case> cases = {
        {"an empty picture", [](TForm& f) { (new TImage(&f))->SetName("img"); }, "Picture.Data", false},
        {"a picture",
         [](TForm& f) {
             auto* image = new TImage(&f);
             image->SetName("img");
             image->Picture()->SetImage(SmallImage());
         },
         "Picture.Data", true},
        {"a panel as created", [](TForm& f) { (new TPanel(&f))->SetName("pnl"); }, "BevelOuter", false},
        {"a panel without bevel",
         [](TForm& f) {
             auto* panel = new TPanel(&f);
             panel->SetName("pnl");
             panel->SetBevelOuter(bvNone);
         },
         "BevelOuter = bvNone", true},
        {"a panel's own colour", [](TForm& f) { (new TPanel(&f))->SetName("pnl"); }, "    Color = clBtnFace", true},
        {"a panel following its parent",
         [](TForm& f) {
             auto* panel = new TPanel(&f);
             panel->SetName("pnl");
             panel->SetParentColor(true);
         },
         "    Color =", false},
        {"an empty image list", [](TForm& f) { (new TImageList(&f))->SetName("il"); }, "Bitmap = {", false},
        {"an image list with an image",
         [](TForm& f) {
             auto* list = new TImageList(&f);
             list->SetName("il");
             TBitmap image;
             image.SetSize(16, 16);
             list->AddMasked(image, clNone);
         },
         "Bitmap = {", true},
        {"an image list of the default size", [](TForm& f) { (new TImageList(&f))->SetName("il"); },
         "\n    Width =", false},
        {"a menu as created", [](TForm& f) { (new TPopupMenu(&f))->SetName("pm"); }, "AutoPopup", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = NewRoot();
        c.build(*root);
        for (int i = 0; i < root->ComponentCount(); ++i)
            if (auto* control = dynamic_cast<TControl*>(root->Components(i))) control->SetParent(root.get());
        const std::string text = core::ComponentToText(*root);
        EXPECT_EQ(text.find(c.line) != std::string::npos, c.written) << text;
        // Whatever is written reads back to the same form.
        auto copy = NewRoot();
        core::ReadComponentFromText(*copy, text, "rules.dfm");
        EXPECT_EQ(core::ComponentToText(*copy), text);
    }
}

// An image list's images, masks included, come back from its stored form.
TEST(FormStreaming, AnImageListKeepsItsImagesAndMasks) {
    std::string text;
    {
        auto root = NewRoot();
        auto* list = new TImageList(root.get());
        list->SetName("ilGlyphs");
        list->SetSize(3, 2);
        TBitmap image;
        image.SetImage(SmallImage());
        list->AddMasked(image, static_cast<TColor>(0x808080));  // the grey row is transparent
        image.SetImage(SmallImage().mirrored(true, false));
        list->AddMasked(image, clNone);
        text = core::ComponentToText(*root);
    }
    EXPECT_NE(text.find("Width = 3"), std::string::npos) << text;
    auto copy = NewRoot();
    core::ReadComponentFromText(*copy, text, "glyphs.dfm");
    auto* list = dynamic_cast<TImageList*>(copy->FindComponent("ilGlyphs"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Width(), 3);
    EXPECT_EQ(list->Height(), 2);
    EXPECT_FALSE(list->IsMasked(0, 0, 0));
    EXPECT_TRUE(list->IsMasked(0, 1, 1));
    EXPECT_FALSE(list->IsMasked(1, 1, 1));
    TBitmap second;
    list->GetBitmap(1, second);
    EXPECT_EQ(Pixels(second.Image()), Pixels(SmallImage().mirrored(true, false)));
    EXPECT_EQ(core::ComponentToText(*copy), text);
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// A 3 x 2 bitmap's form data, as hex.
std::string BitmapDataHex() {
    TBitmap bitmap;
    bitmap.SetImage(SmallImage());
    core::TMemoryStream stream;
    bitmap.WriteData(stream);
    return Hex(std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())));
}

// Picture and image list data that is cut off, oversized, of an unknown
// graphic class or not of the list's size fails the load with the file,
// line and property, and nothing crashes or allocates by a count it read.
TEST(FormStreaming, BadImageDataFailsNamingWhereItIs) {
    struct Case {
        const char* what;
        const char* object;  // the object line and properties before the data
        const char* property;  // the data property
        std::string hex;
    };
    const char* const image = "  object img: TImage\n";
    const char* const list = "  object il: TImageList\n    Height = 2\n    Width = 3\n";
    const std::string bitmap = BitmapDataHex();
    const std::vector<Case> cases = {
        {"size beyond the data", image, "Picture.Data", "07544269746D6170FF000000424D"},
        {"no size", image, "Picture.Data", "07544269746D6170"},
        {"unknown graphic class", image, "Picture.Data", "0454474946000000"},
        {"class name cut off", image, "Picture.Data", "0F5442"},
        {"not a bitmap", image, "Picture.Data", "07544269746D61700400000001020304"},
        {"more images than the strip holds", list, "Bitmap", "05000000" + bitmap + bitmap},
        {"a count near 2^32", list, "Bitmap", "FFFFFFFF" + bitmap + bitmap},
        {"images without their masks", list, "Bitmap", "01000000" + bitmap},
        {"no image but a strip", list, "Bitmap", "00000000" + bitmap + bitmap},
        {"count cut off", list, "Bitmap", "0100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("object Root: TForm\n") + c.object + "    " + c.property + " = {\n      " +
            c.hex + "}\n  end\nend\n";
        auto root = NewRoot();
        try {
            core::ReadComponentFromText(*root, text, "bad.dfm");
            ADD_FAILURE() << "read without error";
        } catch (const core::Exception& e) {
            const std::string message = e.Message();
            EXPECT_NE(message.find("bad.dfm"), std::string::npos) << message;
            EXPECT_NE(message.find(c.property), std::string::npos) << message;
        }
    }
}

// Menu items are stored inside their menu, sub-items inside their item,
// and the tree comes back as it was, in order.
TEST(FormStreaming, MenuItemsNestInTheirMenu) {
    std::string text;
    {
        auto root = NewRoot();
        auto* menu = new TPopupMenu(root.get());
        menu->SetName("pmMain");
        menu->SetAutoPopup(false);
        auto* open = new TMenuItem(root.get());
        open->SetName("miOpen");
        open->SetCaption("打开(&O)");
        menu->Items()->Add(open);
        auto* line = new TMenuItem(root.get());
        line->SetName("miLine");
        line->SetCaption("-");
        menu->Items()->Add(line);
        auto* view = new TMenuItem(root.get());
        view->SetName("miView");
        view->SetCaption("View");
        menu->Items()->Add(view);
        auto* big = new TMenuItem(root.get());
        big->SetName("miBig");
        big->SetCaption("Big");
        big->SetRadioItem(true);
        big->SetGroupIndex(1);
        big->SetChecked(true);
        view->Add(big);
        auto* small = new TMenuItem(root.get());
        small->SetName("miSmall");
        small->SetCaption("Small");
        small->SetRadioItem(true);
        small->SetGroupIndex(1);
        small->SetEnabled(false);
        view->Add(small);
        text = core::ComponentToText(*root);
    }
    EXPECT_NE(text.find("  object pmMain: TPopupMenu\n    AutoPopup = False\n    object miOpen: TMenuItem\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("      object miBig: TMenuItem\n"), std::string::npos) << text;
    for (const bool fromBinary : {false, true}) {
        SCOPED_TRACE(fromBinary ? "binary" : "text");
        auto copy = ReadBack(text, fromBinary, "menu");
        auto* menu = dynamic_cast<TPopupMenu*>(copy->FindComponent("pmMain"));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(menu->AutoPopup());
        ASSERT_EQ(menu->Items()->Count(), 3);
        EXPECT_EQ(menu->Items()->Items(0)->Caption(), "打开(&O)");
        EXPECT_TRUE(menu->Items()->Items(1)->IsLine());
        TMenuItem* view = menu->Items()->Items(2);
        ASSERT_EQ(view->Count(), 2);
        EXPECT_EQ(view->Items(0)->Name(), "miBig");
        EXPECT_TRUE(view->Items(0)->Checked());
        EXPECT_FALSE(view->Items(1)->Checked());
        EXPECT_FALSE(view->Items(1)->Enabled());
        EXPECT_EQ(core::ComponentToText(*copy), text);
    }
}

// A menu item placed under something that is not a menu is refused.
TEST(FormStreaming, AMenuItemOutsideAMenuIsAnError) {
    auto root = NewRoot();
    EXPECT_THROW(core::ReadComponentFromText(*root,
                                             "object Root: TForm\n"
                                             "  object pnl: TPanel\n"
                                             "    object miStray: TMenuItem\n"
                                             "    end\n"
                                             "  end\n"
                                             "end\n",
                                             "stray.dfm"),
                 core::Exception);
}

}  // namespace
