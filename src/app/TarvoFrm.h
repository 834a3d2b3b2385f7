// Unit TarvoFrm: the password window. It logs in to the SQL Server on this
// machine as sa, first by integrated security when it is created, otherwise
// with the old password typed into it, trying the local server names ".",
// "127.0.0.1" and "(local)" in turn (each with "\INSTANCE" when the registry
// names a non-default first instance).
//
// Once logged in, OK sends the password-change statement through the query
// component qryTarvo and reports the outcome. After a change the database is
// opened again with the new password, which confirms the change.
//
// The window is a skinned form: nothing here refers to the skin, which wraps
// the stored layout once the window is constructed (before OnCreate).
#pragma once

#include <string>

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

class TfrmTarvo : public ui::TSkinForm {
public:
    //! Creates the components of the stored form and loads their properties
    //! as the form reader does (BeginLoad, properties, EndLoad with Loaded).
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
    //! Logs in with the typed old password unless connected, then sets the
    //! typed new password. A failed login gets an error box, a change an
    //! information box followed by a fresh login that uses the new password.
    //! A failing statement or fresh login raises (the application reports
    //! it) and leaves the database closed.
    void btnOkClick(core::TObject* sender);
    void btnCloseClick(core::TObject* sender);

private:
    //! The stored form: properties of the window and of each component.
    void ReadStoredForm();
    //! Writes the credentials into dbTarvo.Params, then tries the local
    //! server names until one opens; every failure is discarded. True when
    //! dbTarvo is open afterwards.
    bool ConnectServer(bool integrated, const std::string& oldPassword);
};

//! The statement that sets sa's password: the password as a Unicode literal
//! with its quotes doubled, so the server gets exactly the text typed.
std::string PasswordChangeStatement(const std::string& newPassword);

//! The main window, once the program entry has created it.
extern TfrmTarvo* frmTarvo;

}  // namespace app
