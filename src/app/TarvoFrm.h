// Unit TarvoFrm: the password window. It logs in to the SQL Server on this
// machine as sa, first by integrated security when it is created, otherwise
// with the old password typed into it, trying the local server names ".",
// "127.0.0.1" and "(local)" in turn (each with "\INSTANCE" when the registry
// names a non-default first instance).
//
// The password-change statement and its report travel through the query
// component qryTarvo, which the window gets together with the dataset engine;
// until then OK performs the login and reports only a failed one, and nothing
// claims that a password was changed.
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

    // --- event handlers the stored form binds --------------------------------
    //! Trims the system menu; an integrated login makes the old password
    //! unnecessary, so its field then says so and is disabled.
    void FormCreate(core::TObject* sender);
    //! Closes dbTarvo; the close action stays as it is.
    void FormClose(core::TObject* sender, gui::TCloseAction& action);
    //! Logs in with the typed old password unless connected; reports a
    //! failed login with an error box.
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

//! The main window, once the program entry has created it.
extern TfrmTarvo* frmTarvo;

}  // namespace app
