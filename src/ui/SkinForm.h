// Unit SkinForm: the base class of skinned windows.
//
// TSkinForm removes the window system's frame once the designed contents of
// the form exist (its BorderStyle becomes bsNone) and draws its own out of
// ordinary controls:
//
//   form (bsNone)
//     CaptionBar (alTop, CaptionHeight): CaptionIcon, CaptionLabel, caption buttons
//     FramePanel (alClient)
//       BottomBorder (alBottom), LeftBorder (alLeft), RightBorder (alRight)
//       ContentPanel (alClient): every control designed on the form
//
// The caption bar and borders take ActiveCaptionColor or InactiveCaptionColor
// as the window is activated or deactivated; the caption bar (left button)
// and the caption text (any button) move the window; the caption buttons
// send the system commands; a maximised window is shortened to the work area.
//
// The skin is built in AfterConstruction, before the inherited one fires
// OnCreate, so a descendant's OnCreate already sees bsNone and the skin (the
// form is created through CreateForm or NewForm, which call it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/Form.h"
#include "platform/gui/Image.h"
#include "platform/gui/Label.h"
#include "platform/gui/Panel.h"
#include "platform/gui/SystemMenu.h"

namespace gui {
class TCanvas;
class TIcon;
}  // namespace gui

namespace ui {

class TVnSpeedButton;

// Unit-wide defaults, copied into every TSkinForm when it is constructed.
extern gui::TColor DefaultActiveCaptionColor;
extern gui::TColor DefaultInactiveCaptionColor;
extern std::uint16_t DefaultSkinBorderWidth;
extern std::uint16_t DefaultCaptionHeight;

//! EnableMenuItem flags by "enabled": false greys the item, true enables it.
inline constexpr gui::UINT MenuEnableFlags[2] = {gui::MF_DISABLED | gui::MF_GRAYED, gui::MF_ENABLED};

//! The caption bar: a mouse press with the left button moves the window.
class TCaptionBar : public gui::TPanel {
public:
    using gui::TPanel::TPanel;

protected:
    void MouseDown(gui::TMouseButton button, gui::TShiftState shift, int x, int y) override;
};

// The border panels: plain panels (the window has no sizing frame at all).
class TLeftBorder : public gui::TPanel {
public:
    using gui::TPanel::TPanel;
};
class TRightBorder : public gui::TPanel {
public:
    using gui::TPanel::TPanel;
};
class TBottomBorder : public gui::TPanel {
public:
    using gui::TPanel::TPanel;
};

//! The caption text: transparent, sized to its text, in clCaptionText; a
//! press with any button moves the window.
class TCaptionLabel : public gui::TLabel {
public:
    explicit TCaptionLabel(core::TComponent* owner);

protected:
    void MouseDown(gui::TMouseButton button, gui::TShiftState shift, int x, int y) override;
};

class TSkinForm : public gui::TForm {
public:
    explicit TSkinForm(core::TComponent* owner);
    ~TSkinForm() override;

    //! Wraps the designed contents in the skin, then the inherited step
    //! (OnCreate). Runs once.
    void AfterConstruction() override;
    //! Frees the skin's parts (see ReleaseSkin), then the owned components.
    void BeforeDestruction() override;
    void WndProc(gui::TMessage& message) override;

    //! Called when the Help caption button is clicked: sends the form
    //! WM_SYSCOMMAND with SC_CONTEXTHELP.
    virtual void CaptionHelp();

    gui::TColor ActiveCaptionColor = DefaultActiveCaptionColor;
    gui::TColor InactiveCaptionColor = DefaultInactiveCaptionColor;
    std::uint16_t SkinBorderWidth = DefaultSkinBorderWidth;
    std::uint16_t CaptionHeight = DefaultCaptionHeight;
    //! A right click on the caption bar pops up the system menu, and
    //! WM_COMMAND is passed on as WM_SYSCOMMAND (what the popped-up menu sends).
    bool SystemMenuOnRightClick = false;

    TCaptionBar* CaptionBar() const { return captionBar_; }
    TLeftBorder* LeftBorder() const { return leftBorder_; }
    TRightBorder* RightBorder() const { return rightBorder_; }
    TBottomBorder* BottomBorder() const { return bottomBorder_; }
    gui::TImage* CaptionIcon() const { return captionIcon_; }
    TCaptionLabel* CaptionLabel() const { return captionLabel_; }
    TVnSpeedButton* CloseButton() const { return closeButton_; }
    TVnSpeedButton* MaximizeButton() const { return maximizeButton_; }
    TVnSpeedButton* MinimizeButton() const { return minimizeButton_; }
    TVnSpeedButton* HelpButton() const { return helpButton_; }
    //! All caption buttons in creation order: Close, Maximize, Minimize, Help.
    const std::vector<TVnSpeedButton*>& CaptionButtons() const { return captionButtons_; }
    std::uint16_t CaptionButtonCount() const { return static_cast<std::uint16_t>(captionButtons_.size()); }
    //! The panel holding the designed controls, and the one holding it and the borders.
    gui::TPanel* ContentPanel() const { return contentPanel_; }
    gui::TPanel* FramePanel() const { return framePanel_; }
    bool FirstActivation() const { return firstActivation_; }
    //! The border style the form was designed with.
    gui::TFormBorderStyle DesignBorderStyle() const { return designBorderStyle_; }

    //! Pops up the system menu at (x, y) in client coordinates, its items
    //! enabled as the window's state allows; the command chosen arrives as
    //! WM_COMMAND.
    void PopupSystemMenu(int x, int y);
    using gui::TCustomForm::PopupSystemMenu;

protected:
    void Activate() override;
    void Deactivate() override;
    void Dispatch(gui::TMessage& message) override;
    void WMSysCommand(gui::TMessage& message) override;
    void WMActivate(gui::TMessage& message) override;
    void CMFontChanged(gui::TMessage& message) override;

    //! Moves the designed controls into the content panel and builds the frame.
    void BuildSkin();
    //! Places the visible caption buttons from the right, touching each other.
    void ArrangeCaptionButtons();
    //! Restore glyph and hint while maximised, Maximize's otherwise.
    void UpdateMaximizeButton();
    //! Caption bar, borders and caption text in the active or inactive colours.
    void SetCaptionActive(bool active);
    //! Redraws the caption icon from the form's icon (or the application's).
    void RepaintCaptionIcon();

private:
    //! Frees the caption buttons from the last to the first, then the icon,
    //! the caption text, the caption bar and the three borders. Idempotent.
    void ReleaseSkin();
    TVnSpeedButton* AddCaptionButton(const std::string& hint, core::TNotifyEvent onClick);
    void CaptionMouseDown(core::TObject* sender, gui::TMouseButton button, gui::TShiftState shift, int x, int y);
    void CloseButtonClick(core::TObject* sender);
    void MaximizeButtonClick(core::TObject* sender);
    void MinimizeButtonClick(core::TObject* sender);
    void HelpButtonClick(core::TObject* sender);
    gui::TIcon& ShownIcon();

    TCaptionBar* captionBar_ = nullptr;
    TLeftBorder* leftBorder_ = nullptr;
    TRightBorder* rightBorder_ = nullptr;
    TBottomBorder* bottomBorder_ = nullptr;
    gui::TImage* captionIcon_ = nullptr;
    TCaptionLabel* captionLabel_ = nullptr;
    TVnSpeedButton* closeButton_ = nullptr;
    TVnSpeedButton* maximizeButton_ = nullptr;
    TVnSpeedButton* minimizeButton_ = nullptr;
    TVnSpeedButton* helpButton_ = nullptr;
    std::vector<TVnSpeedButton*> captionButtons_;
    gui::TPanel* contentPanel_ = nullptr;
    gui::TPanel* framePanel_ = nullptr;
    bool firstActivation_ = true;
    bool skinBuilt_ = false;
    gui::TFormBorderStyle designBorderStyle_ = gui::bsSizeable;
};

//! The first TForm among the control's parents, starting with its parent;
//! the control must lie on one (EInvalidOperation otherwise).
gui::TCustomForm* FindParentForm(const gui::TControl* control);

//! The height a maximised window may use: the screen less the taskbar's
//! height (whatever edge it stands at), plus one border line above and below.
int WorkAreaHeight();

//! Draws icon stretched over rect; with transparent, the colour of the
//! drawn icon's bottom-left pixel is left out. An empty icon draws nothing.
void DrawIconStretched(gui::TCanvas& canvas, const gui::TRect& rect, const gui::TIcon& icon, bool transparent);

}  // namespace ui
