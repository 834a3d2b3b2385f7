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
// Each step that waits on the server (a login, the statement, the fresh
// login) runs on a worker thread while the window goes on handling its
// events; OK is disabled meanwhile. The window leaves dbTarvo and qryTarvo
// alone until the step has ended. Closing the window gives up on the step:
// the flow ends at once and the step finishes on its own thread, which the
// window waits for when it is destroyed (the program ends sooner, see
// StepRunning).
//
// The window is a skinned form: nothing here refers to the skin, which wraps
// the stored layout once the window is constructed (before OnCreate).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/PasswordFlow.h"
#include "platform/core/Classes.h"
#include "platform/gui/BackgroundWork.h"
#include "ui/SkinForm.h"

namespace gui {
class TButton;
class TEdit;
class TLabel;
}  // namespace gui

namespace db {
class TMSDatabase;
class TMSQuery;
}  // namespace db

namespace app {

class TfrmConfirmPassword;

class TfrmTarvo : public ui::TSkinForm, private IPasswordFlowUser {
public:
    //! Reads the stored form (res/TarvoFrm.dfm): creates its components and
    //! loads their properties, then Loaded runs on each.
    explicit TfrmTarvo(core::TComponent* owner);
    ~TfrmTarvo() override;
    //! Waits for a step given up on: it still works on dbTarvo, which goes
    //! with the window's components.
    void BeforeDestruction() override;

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
    //! Closes dbTarvo; the close action stays as it is. While a step is
    //! running, gives it up instead and leaves dbTarvo to it.
    void FormClose(core::TObject* sender, gui::TCloseAction& action);
    //! Asks for the new password again (a mismatch says so and sends
    //! nothing; Escape cancels), logs in with the typed old password unless
    //! connected, then sets the typed new password. A failed login or
    //! statement gets an error box with the reason on its second line, a
    //! change an information box followed by a fresh login that uses the
    //! new password; a failing fresh login raises (the application reports
    //! it) and leaves the database closed. OK is disabled until it ends; a
    //! second OK meanwhile does nothing.
    void btnOkClick(core::TObject* sender);
    void btnCloseClick(core::TObject* sender);

    //! The confirmation box while OK asks (created on first use), else nullptr.
    TfrmConfirmPassword* ConfirmationBox() const;

    //! A step that waits on the server is still running, possibly one the
    //! window gave up on when it was closed; dbTarvo is then in its hands.
    bool StepRunning() const { return step_.Running(); }

private:
    //! Reads the stored form into this window.
    void ReadStoredForm();

    // The window as the flow's user: the modal box and the message boxes.
    std::optional<std::string> ConfirmNewPassword() override;
    void ConfirmationMismatch() override;
    void ShowResult(bool succeeded, const std::string& text) override;
    //! The flow's runner: the step on the worker, this thread's events meanwhile.
    void RunStep(const std::function<void()>& step);

    //! Declared before flow_ so that it is destroyed after it, and waited
    //! for before the components it works on.
    gui::TBackgroundWork step_;
    //! Set when the window is closed while a step runs: the step is given up.
    bool givingUp_ = false;
    bool busy_ = false;
    std::unique_ptr<TPasswordFlow> flow_;
    core::ComponentPtr<TfrmConfirmPassword> confirmBox_;
    bool confirming_ = false;
};

//! The main window, once the program entry has created it.
extern TfrmTarvo* frmTarvo;

//! After the message loop: when the window was closed while a step still
//! waits on the server, ends the process at once with exit code 0, since the
//! driver call cannot be broken off and the window would have to outlive it
//! (up to the login time-out). Otherwise returns.
void EndIfStepRunning(const TfrmTarvo* form);

}  // namespace app
