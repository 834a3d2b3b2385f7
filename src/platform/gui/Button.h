// TButton: a push button. '&' in the caption marks its accelerator: Alt and
// that letter click it. Default makes Enter click it while no other button
// has the focus; Cancel makes Escape click it. A click sets the form's
// ModalResult to the button's.
#pragma once

#include "platform/gui/WinControl.h"

namespace gui {

class TButton : public TWinControl {
public:
    explicit TButton(core::TComponent* owner);

    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }

    void Click() override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void InitializeWidget() override;
    void ApplyText() override;
    std::string DefaultAccessibleName() const override;
    void CMDialogChar(TMessage& message) override;
    void CMDialogKey(TMessage& message) override;

private:
    //! Enter clicks this button now: it has the focus, or it is the default
    //! button and no other button has the focus.
    bool IsActive() const;

    bool default_ = false;
    bool cancel_ = false;
    TModalResult modalResult_ = mrNone;
};

}  // namespace gui
