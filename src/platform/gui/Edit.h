// TEdit: a single-line text field. PasswordChar other than 0 shows that
// character for every character typed (the text itself is unchanged). A
// disabled edit keeps its text readable (grey on the button face).
#pragma once

#include "platform/gui/WinControl.h"

namespace gui {

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(core::TComponent* owner);
    //! A masked edit wipes what it held (see WipeText).
    ~TCustomEdit() override;

    char32_t PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char32_t value);
    //! Characters allowed; 0 means no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    //! What the field shows (the password characters when PasswordChar is set).
    std::string DisplayText() const;

    void SelectAll();
    void Clear() { SetText(std::string()); }
    //! Empties the edit and overwrites the memory its text was kept in, the
    //! toolkit's copy included, so a password does not stay behind in freed
    //! memory. No change event is raised.
    void WipeText();

    core::TNotifyEvent OnChange;

    //! Typed text arrived from the window.
    void WidgetTextChanged(const std::string& text);

protected:
    virtual void Change();
    QWidget* CreateWidget(QWidget* parent) override;
    void InitializeWidget() override;
    void ApplyText() override;
    void ApplyFontAndColor() override;
    void CMTextChanged(TMessage& message) override;

private:
    void ApplyEditState();

    char32_t passwordChar_ = 0;
    int maxLength_ = 0;
    bool readOnly_ = false;
    bool applying_ = false;
};

class TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
};

}  // namespace gui
