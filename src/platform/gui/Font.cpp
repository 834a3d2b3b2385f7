/*
 * Holds a font description (face name, pixel height, colour, style and charset) whose setters fire
 * OnChange only when the value actually differs, while Assign copies all five fields and notifies
 * once. Size and SetSize convert between the stored pixel height and points at 96 pixels per inch.
 * The file also maps the Chinese face names to Qt font substitutes and registers TFont, its style
 * names and its charset idents with the streaming system.
 */
#include "platform/gui/Font.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

#include <cmath>

namespace gui {

void TFont::SetName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Changed();
}

int TFont::Size() const {
    // The height is negated, so an em height of -12 pixels gives 12 * 72 / 96 = 9 points; a
    // positive (cell) height gives a negative size. lround rounds halves away from zero.
    return static_cast<int>(std::lround(-static_cast<double>(height_) * 72.0 / DefaultPixelsPerInch));
}

void TFont::SetSize(int points) {
    // The reverse of Size: 9 points gives -(9 * 96 / 72) = -12. Going through SetHeight means
    // OnChange fires only if the height really changes.
    SetHeight(-static_cast<int>(std::lround(static_cast<double>(points) * DefaultPixelsPerInch / 72.0)));
}

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TFont::SetCharset(TFontCharset charset) {
    if (charset == charset_) return;
    charset_ = charset;
    Changed();
}

bool TFont::Equals(const TFont& other) const {
    return name_ == other.name_ && height_ == other.height_ && color_ == other.color_ && style_ == other.style_ &&
        charset_ == other.charset_;
}

void TFont::Assign(const core::TPersistent* source) {
    if (const auto* font = dynamic_cast<const TFont*>(source)) {
        // An identical source leaves the font alone and fires no OnChange; otherwise all five
        // fields are copied before a single Changed, so a listener never sees a half-copied font.
        if (Equals(*font)) return;
        name_ = font->name_;
        height_ = font->height_;
        color_ = font->color_;
        style_ = font->style_;
        charset_ = font->charset_;
        Changed();
        return;
    }
    // Any source that is not a TFont goes to the base class's Assign.
    core::TPersistent::Assign(source);
}

void TFont::Changed() {
    if (OnChange) OnChange(this);
}

void InstallFontSubstitutions() {
    // Song/Ming faces first for the serif names, then any installed face that
    // covers simplified Chinese; the toolkit takes the first one installed.
    const QStringList song = {"AR PL UMing CN",      "AR PL UMing TW",    "AR PL SungtiL GB", "Noto Serif CJK SC",
                              "Source Han Serif SC", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
    const QStringList hei = {"WenQuanYi Zen Hei", "Noto Sans CJK SC", "Source Han Sans SC", "AR PL UMing CN",
                             "Droid Sans Fallback"};
    // The Chinese and Latin spellings of each face get the same list, so either name in a stored
    // form resolves to the same installed face.
    for (const char* name : {"宋体", "SimSun", "新宋体", "NSimSun"})
        QFont::insertSubstitutions(QString::fromUtf8(name), song);
    for (const char* name : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei"})
        QFont::insertSubstitutions(QString::fromUtf8(name), hei);
}

}  // namespace gui

#include "platform/core/Strings.h"
#include "platform/core/IdentMap.h"
#include "platform/core/TypInfo.h"

namespace gui {

namespace {

// Only these three charsets have idents; the converters below report failure for any other value.
constexpr core::TIdentMapEntry kCharsetNames[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"},
    {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {GB2312_CHARSET, "GB2312_CHARSET"},
};

bool CharsetToIdent(std::int64_t charset, std::string& ident) {
    return core::IntToIdent(charset, ident, kCharsetNames);
}

bool IdentToCharset(std::string_view ident, std::int64_t& charset) {
    return core::IdentToInt(ident, charset, kCharsetNames);
}

// The names must stay in the order of the TFontStyle enumerators, from fsBold to fsStrikeOut.
const bool styleNames =
    core::RegisterEnum<TFontStyle>("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});

// A stored font always lists all five values, whatever they are.
const bool registered = core::RegisterClass<TFont>("TFont", "", [](auto& c) {
    // Charset and Color are streamed through ident converters, so known values are written as
    // names rather than numbers.
    c.Property("Charset", &TFont::Charset, &TFont::SetCharset).Idents(CharsetToIdent, IdentToCharset);
    c.Property("Color", &TFont::Color, &TFont::SetColor).Idents(ColorToIdent, IdentToColor);
    c.Property("Height", &TFont::Height, &TFont::SetHeight);
    c.Property("Name", &TFont::Name, &TFont::SetName);
    c.Property("Style", &TFont::Style, &TFont::SetStyle);
});

}  // namespace

}  // namespace gui
