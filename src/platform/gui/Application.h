// TApplication: the application object. It owns the toolkit application,
// the forms it creates, the main form and the message loop, and it is the
// application-services implementation of the layers without a window system
// (installed by its constructor, removed by its destructor).
//
// A program creates exactly one, first thing in main:
//
//     if (auto problem = gui::TApplication::DisplayProblem(); !problem.empty()) { ...exit 1 }
//     gui::TApplication app(argc, argv);
//     app.SetTitle("...");
//     app.CreateForm(frmMain);
//     app.Run();
//
// Without any display the constructor raises ENoDisplay instead of letting
// the toolkit abort; a display that is named but cannot be opened ends the
// process with one line on standard error and exit code 1.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/AppServices.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"

class QApplication;

namespace gui {

class TCustomForm;
class TIcon;

class ENoDisplay : public core::Exception {
public:
    using Exception::Exception;
};

using TExceptionEvent = std::function<void(core::TObject* sender, const std::exception& error)>;

class TApplication : public core::TComponent, public core::IAppServices {
public:
    //! Why no window can be opened (no display configured), or "" when one can.
    static std::string DisplayProblem();

    //! argc must outlive the object (the toolkit keeps a reference to it).
    TApplication(int& argc, char** argv);
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override;
    //! The application's icon; forms without their own show it.
    TIcon* Icon() { return icon_.get(); }

    TCustomForm* MainForm() const { return mainForm_; }
    bool ShowMainForm() const { return showMainForm_; }
    void SetShowMainForm(bool value) { showMainForm_ = value; }

    //! Creates a form owned by the application (constructor, then
    //! AfterConstruction); the first form created becomes the main form.
    //! reference is set before AfterConstruction runs, and back to nullptr
    //! when construction fails.
    template <typename T>
    void CreateForm(T*& reference) {
        reference = new T(this);
        FinishCreateForm(reference, [&reference] { reference = nullptr; });
    }
    //! The same with a factory that constructs the form with the given owner.
    TCustomForm* CreateForm(const std::function<TCustomForm*(core::TComponent* owner)>& factory);

    //! Shows the main form and runs the message loop until Terminate (closing
    //! the main form terminates).
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    void ProcessMessages() override;
    //! Posts into the toolkit's event loop, so the callback runs in Run's
    //! loop or the next ProcessMessages on the thread that made this object.
    void PostCallback(std::function<void()> callback) override;
    //! Handles an exception nobody else did: OnException, or the default
    //! report (ShowException). EAbort is silent.
    void HandleException(const std::exception& error) override;
    //! The default report: a message box with the message and MB_ICONSTOP,
    //! captioned with the title. A message whose last character is ASCII
    //! after '.' (a letter, a digit, ...) gets a full stop, as on the
    //! platform; one ending in a Chinese character or punctuation does not.
    void ShowException(const std::exception& error);
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password,
                     bool userNameEditable) override;

    TExceptionEvent OnException;

    // --- used inside the platform layer -----------------------------------------
    void FormDestroying(TCustomForm* form);

private:
    void FinishCreateForm(TCustomForm* form, const std::function<void()>& onFailure);
    //! The message loop is about to wait: update the actions of the showing forms.
    void Idle();

    std::unique_ptr<QApplication> qapp_;
    core::IAppServices* previousServices_ = nullptr;
    std::string title_;
    std::unique_ptr<TIcon> icon_;
    TCustomForm* mainForm_ = nullptr;
    bool showMainForm_ = true;
    bool terminated_ = false;
    bool inIdle_ = false;
};

//! The application object, while one exists.
extern TApplication* Application;

}  // namespace gui
