// Unit TarvoFrm: the password window. It logs in to the SQL Server on this
// machine as sa, first by integrated security when it is created, otherwise
// with the old password typed into it, trying the local server names ".",
// "127.0.0.1" and "(local)" in turn (each with "\INSTANCE" when the registry
// names a non-default first instance, else with the port mssql.conf gives).
//
// Once logged in, OK asks for the new password again in a modal box, sends
// the password-change statement through the query component qryTarvo and
// reports the outcome with its reason. After a change the database is opened
// again with the new password, which confirms the change. The steps are the
// password flow's (PasswordFlow.h), which the terminal front-end runs too;
// the window is the flow's user: it confirms and shows.
//
// The window is a skinned form: nothing here refers to the skin, which wraps
// the stored layout once the window is constructed (before OnCreate).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/PasswordFlow.h"
#include "platform/core/Classes.h"
#include "ui/SkinForm.h"

namespace gui {
class TButton;
class TEdit;
class TLabel;
}  // namespace gui

namespace db {
class TMSDatabase;
class TMSQuery;
}

namespace app {

class TfrmConfirmPassword;

class TfrmTarvo : public ui::TSkinForm, private IPasswordFlowUser {
public:
    //! Reads the stored form (res/TarvoFrm.dfm): creates its components and
    //! loads their properties, then Loaded runs on each.
    explicit TfrmTarvo(core::TComponent* owner);
    ~TfrmTarvo() override;

    // --- components of the stored form (owned by the window) ---------------
    gui::TLabel* lblOldTarvo = nullptr;
    gui::TLabel* lblNewTarvo = nullptr;
    gui::TEdit* edtOldTarvo = nullptr;
    gui::TEdit* edtNewTarvo = nullptr;
    gui::TButton* btnOk = nullptr;
    gui::TButton* btnClose = nullptr;
    db::TMSDatabase* dbTarvo = nullptr;
    //! Bound to dbTarvo by its DatabaseName.
    db::TMSQuery* qryTarvo = nullptr;

    // --- event handlers the stored form binds --------------------------------
    //! Trims the system menu; an integrated login makes the old password
    //! unnecessary, so its field then says so and is disabled.
    void FormCreate(core::TObject* sender);
    //! Closes dbTarvo; the close action stays as it is.
    void FormClose(core::TObject* sender, gui::TCloseAction& action);
    //! Asks for the new password again (a mismatch says so and sends
    //! nothing; Escape cancels), logs in with the typed old password unless
    //! connected, then sets the typed new password. A failed login or
    //! statement gets an error box with the reason on its second line, a
    //! change an information box followed by a fresh login that uses the
    //! new password; a failing fresh login raises (the application reports
    //! it) and leaves the database closed.
    void btnOkClick(core::TObject* sender);
    void btnCloseClick(core::TObject* sender);

    //! The confirmation box while OK asks (created on first use), else nullptr.
    TfrmConfirmPassword* ConfirmationBox() const;

private:
    //! Reads the stored form into this window.
    void ReadStoredForm();

    // The window as the flow's user: the modal box and the message boxes.
    std::optional<std::string> ConfirmNewPassword() override;
    void ConfirmationMismatch() override;
    void ShowResult(bool succeeded, const std::string& text) override;

    std::unique_ptr<TPasswordFlow> flow_;
    core::ComponentPtr<TfrmConfirmPassword> confirmBox_;
    bool confirming_ = false;
};

//! The main window, once the program entry has created it.
extern TfrmTarvo* frmTarvo;

}  // namespace app
