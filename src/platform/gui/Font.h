// TFont: the font of a control or canvas, as the platform describes it.
//
// Height is in pixels: negative means the height of the characters (the em),
// positive the height of the whole cell including internal leading. Size is
// in points at Screen.PixelsPerInch (96). Chinese face names the system uses
// ("宋体"/"SimSun", "新宋体"/"NSimSun", "黑体"/"SimHei", "微软雅黑") resolve to
// installed faces of the same kind through the toolkit's font substitution
// (see InstallFontSubstitutions), because the font configuration alone maps
// them to a Latin face without Chinese glyphs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Classes.h"
#include "platform/gui/Colors.h"

namespace gui {

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = core::Set<TFontStyle>;

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset GB2312_CHARSET = 134;

inline constexpr int DefaultPixelsPerInch = 96;

class TFont : public core::TPersistent {
public:
    TFont() = default;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    //! Points: -Height * 72 / PixelsPerInch, rounded.
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);

    void Assign(const core::TPersistent* source) override;
    using core::TPersistent::Assign;
    //! Same face, height, colour, style and charset.
    bool Equals(const TFont& other) const;

    //! Fired after every change.
    core::TNotifyEvent OnChange;

private:
    void Changed();

    std::string name_ = "宋体";
    int height_ = -12;
    TColor color_ = clWindowText;
    TFontStyles style_;
    TFontCharset charset_ = DEFAULT_CHARSET;
};

//! Registers the substitutes of the Chinese face names with the toolkit;
//! called by the application object, harmless to call again.
void InstallFontSubstitutions();

}  // namespace gui
