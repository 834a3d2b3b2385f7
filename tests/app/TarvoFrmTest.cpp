// The password window: its stored layout, start-up, the login on OK with the
// local server names, the password change end to end, and closing. SQL Server is the TDS test server, reached
// through the real FreeTDS driver; the registry is a hive file of the test's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "ConfirmationAnswer.h"
#include "app/ConfirmPasswordForm.h"
#include "app/TarvoFrm.h"
#include "db/MSDataSets.h"
#include "platform/ado/ConnectionString.h"
#include "platform/core/AppServices.h"
#include "platform/core/Strings.h"
#include "platform/core/StringList.h"
#include "platform/gui/Application.h"
#include "platform/gui/Button.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Label.h"
#include "platform/gui/Picture.h"
#include "platform/gui/SystemMenu.h"
#include "RegHiveText.h"
#include "ScopedEnv.h"
#include "ServerEvents.h"
#include "tools/tdsserver/TdsServer.h"
#include "ui/VnButtons.h"

namespace {

namespace fs = std::filesystem;
using tdsserver::Event;

const std::string kTitle = "更改sa密码";
const std::string kSaPassword = "Right-1";

std::vector<std::string> Lines(const core::TStrings& strings) {
    std::vector<std::string> lines;
    for (int i = 0; i < strings.Count(); ++i) lines.push_back(strings.Strings(i));
    return lines;
}

std::vector<std::string> MenuTexts(gui::HMENU menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < gui::GetMenuItemCount(menu); ++i) {
        const gui::UINT state = gui::GetMenuState(menu, static_cast<gui::UINT>(i), gui::MF_BYPOSITION);
        texts.push_back((state & gui::MF_SEPARATOR)
                            ? "-"
                            : gui::GetMenuString(menu, static_cast<gui::UINT>(i), gui::MF_BYPOSITION));
    }
    return texts;
}

//! Runs the toolkit's events until cond holds or the time is up.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Every test gets a registry hive of its own (empty until written), the
// scripted application services (which record the message boxes) and, when
// it starts one, a TDS test server that the local server names reach.
class PasswordWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
            ("tarvo-app-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        registry_.emplace("TARVO_REGISTRY", (dir_ / "registry.reg").string());
        mssqlConf_.emplace("TARVO_MSSQL_CONF", (dir_ / "mssql.conf").string());
        // Without a server of the test's own, nothing may be reached.
        serverPort_.emplace("TARVO_SQLSERVER_PORT", "1");
        browserPort_.emplace("TARVO_SQLBROWSER_PORT", "1");
        services_.SetTitle(kTitle);
    }
    void TearDown() override {
        form_.reset();
        server_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    //! The server answers for the default instance, and through its browser
    //! for `instance` when one is named (then only the browser leads to it).
    void StartServer(const std::string& instance = "", tdsserver::TdsServer::Options options = {}) {
        options.saPassword = kSaPassword;
        options.browser = !instance.empty();
        if (!instance.empty()) options.instanceName = instance;
        server_ = std::make_unique<tdsserver::TdsServer>(options);
        server_->Start();
        serverPort_.reset();
        browserPort_.reset();
        serverPort_.emplace(
            "TARVO_SQLSERVER_PORT",
            instance.empty() ? std::optional<std::string>(std::to_string(server_->Port())) : std::nullopt);
        browserPort_.emplace("TARVO_SQLBROWSER_PORT",
                             instance.empty() ? std::string("1") : std::to_string(server_->BrowserPort()));
    }

    void WriteInstalledInstances(const std::vector<std::string>& names) {
        std::ofstream out(dir_ / "registry.reg", std::ios::binary | std::ios::trunc);
        out << reghive::InstalledInstancesHive(names);
    }

    //! Creates the window as CreateForm does; every open of dbTarvo records
    //! the server name it is about to use.
    app::TfrmTarvo& CreateWindow() {
        form_.reset(new app::TfrmTarvo(nullptr));
        form_->dbTarvo->BeforeConnect = [this](core::TObject*) {
            triedServers.push_back(form_->dbTarvo->Params().Values("Server Name"));
        };
        if (grantIntegratedLogin_) GrantIntegratedLogin();
        form_->AfterConstruction();
        return *form_;
    }

    //! Stands in for the domain that lets this machine's administrator in:
    //! an integrated login becomes sa's login with the server's current
    //! password, which the window itself never learns.
    void GrantIntegratedLoginAtEveryOpen() { grantIntegratedLogin_ = true; }

    //! Shows the window, types both passwords as key presses, clicks OK with
    //! the mouse and types the new password again into the confirmation box,
    //! as the user does; exceptions take the application's way to its report.
    void TypeAndClickOk(app::TfrmTarvo& form, const std::optional<std::string>& oldPassword,
                        const std::string& newPassword) {
        form.Show();
        QApplication::setActiveWindow(form.Widget());
        if (oldPassword) {
            form.edtOldTarvo->Clear();
            Type(form.edtOldTarvo->Widget(), *oldPassword);
            ASSERT_EQ(form.edtOldTarvo->Text(), *oldPassword);
        }
        form.edtNewTarvo->Clear();
        Type(form.edtNewTarvo->Widget(), newPassword);
        ASSERT_EQ(form.edtNewTarvo->Text(), newPassword);
        ConfirmationAnswer answer(form, newPassword);
        QTest::mouseClick(form.btnOk->Widget(), Qt::LeftButton);
        EXPECT_EQ(answer.Count(), 1);
    }

    //! OK as a click of the program's, with the new password confirmed.
    static void ClickOkConfirmed(app::TfrmTarvo& form) {
        ConfirmationAnswer answer(form, form.edtNewTarvo->Text());
        form.btnOk->Click();
        EXPECT_EQ(answer.Count(), 1);
    }

    static void Type(QWidget* widget, const std::string& text) { ConfirmationAnswer::Type(widget, text); }

    std::vector<Event> OfKind(Event::Kind kind) const { return EventsOfKind(*server_, kind); }

    //! The logins, batches and password changes the server saw, in order,
    //! each with the number of its connection.
    std::vector<std::string> Road() const {
        std::vector<std::string> road;
        for (const Event& e : server_->Events()) {
            const std::string at = " @" + std::to_string(e.connection);
            if (e.kind == Event::Kind::Login)
                road.push_back(std::string(e.success ? "login" : "refused") + at);
            else if (e.kind == Event::Kind::Batch)
                road.push_back("batch" + at);
            else if (e.kind == Event::Kind::PasswordChange)
                road.push_back(std::string(e.success ? "changed" : "unchanged") + at);
        }
        return road;
    }

    std::vector<Event> Logins() const { return OfKind(Event::Kind::Login); }

    //! The scripted services, also telling whether a box came while a step
    //! of the flow was still waiting on the server.
    struct WindowServices : core::ScriptedAppServices {
        std::function<bool()> stepRunning;
        int boxesDuringAStep = 0;
        int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
            if (stepRunning && stepRunning()) ++boxesDuringAStep;
            return ScriptedAppServices::MessageBox(text, caption, flags);
        }
    };

    WindowServices services_;
    core::ScopedAppServices scoped_{services_};
    std::unique_ptr<tdsserver::TdsServer> server_;
    core::ComponentPtr<app::TfrmTarvo> form_;
    std::vector<std::string> triedServers;

    int integratedGrants = 0;

private:
    void GrantIntegratedLogin() {
        form_->dbTarvo->OnWillConnect = [this](db::TMSConnection*, core::WideString& connectionString,
                                               core::WideString&, core::WideString&, db::TConnectOption&,
                                               db::TEventStatus&) {
            auto attributes = ado::ConnectionAttributes::Parse(core::WideToUtf8(connectionString));
            if (!core::SameText(attributes.Get("Integrated Security"), "SSPI")) return;
            attributes.Remove("Integrated Security");
            attributes.Set("Password", server_->Password("sa").value_or(""));
            connectionString = core::Utf8ToWide(attributes.ToString());
            ++integratedGrants;
        };
    }

    bool grantIntegratedLogin_ = false;
    fs::path dir_;
    std::optional<ScopedEnv> registry_;
    std::optional<ScopedEnv> mssqlConf_;
    std::optional<ScopedEnv> serverPort_;
    std::optional<ScopedEnv> browserPort_;
};

const std::vector<std::string> kLocalNames = {".", "127.0.0.1", "(local)"};

TEST_F(PasswordWindow, LoadsTheStoredLayout) {
    // Constructed only: the stored form as loaded, before OnCreate runs.
    core::ComponentPtr<app::TfrmTarvo> form(new app::TfrmTarvo(nullptr));
    EXPECT_EQ(form->Name(), "frmTarvo");
    EXPECT_EQ(form->Caption(), kTitle);
    EXPECT_EQ(form->ClientWidth(), 273);
    EXPECT_EQ(form->ClientHeight(), 145);
    EXPECT_EQ(form->BorderStyle(), gui::bsSingle);
    EXPECT_TRUE(form->BorderIcons() == (gui::TBorderIcons{gui::biSystemMenu, gui::biMinimize}));
    EXPECT_EQ(form->Position(), gui::poScreenCenter);
    EXPECT_EQ(form->Color(), gui::clBtnFace);
    EXPECT_EQ(form->Font()->Name(), "宋体");
    EXPECT_EQ(form->Font()->Height(), -12);
    EXPECT_EQ(form->Font()->Color(), gui::clWindowText);
    EXPECT_EQ(form->Font()->Charset(), gui::DEFAULT_CHARSET);
    EXPECT_TRUE(form->Font()->Style() == gui::TFontStyles{});
    EXPECT_FALSE(form->OldCreateOrder());
    EXPECT_TRUE(form->OnCreate && form->OnClose);
    EXPECT_FALSE(form->ComponentState().Contains(core::csLoading));

    struct Expected {
        const char* name;
        gui::TControl* control;
        int left, top, width, height;
        const char* caption;
        int tabOrder;  // -1: not a windowed control
    };
    const Expected controls[] = {
        {"lblOldTarvo", form->lblOldTarvo, 32, 24, 60, 12, "旧sa密码：", -1},
        {"lblNewTarvo", form->lblNewTarvo, 32, 60, 60, 12, "新sa密码：", -1},
        {"edtOldTarvo", form->edtOldTarvo, 91, 20, 145, 20, "", 0},
        {"edtNewTarvo", form->edtNewTarvo, 91, 56, 145, 20, "", 1},
        {"btnOk", form->btnOk, 108, 108, 75, 25, "确定(&O)", 2},
        {"btnClose", form->btnClose, 188, 108, 75, 25, "关闭(&C)", 3},
    };
    ASSERT_EQ(form->ComponentCount(), 8);
    for (int i = 0; i < 6; ++i) {
        const Expected& e = controls[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(form->Components(i), e.control);  // creation order
        EXPECT_EQ(e.control->Name(), e.name);
        EXPECT_EQ(e.control->Parent(), form.get());
        EXPECT_EQ(e.control->BoundsRect(), gui::Bounds(e.left, e.top, e.width, e.height));
        EXPECT_EQ(e.control->Caption(), e.caption);
        EXPECT_FALSE(e.control->ComponentState().Contains(core::csLoading));
        if (auto* win = dynamic_cast<gui::TWinControl*>(e.control))
            EXPECT_EQ(win->TabOrder(), e.tabOrder);
        else
            EXPECT_EQ(e.tabOrder, -1);
    }
    EXPECT_NE(dynamic_cast<gui::TLabel*>(form->Components(0)), nullptr);
    EXPECT_NE(dynamic_cast<gui::TEdit*>(form->Components(2)), nullptr);
    EXPECT_NE(dynamic_cast<gui::TButton*>(form->Components(4)), nullptr);
    std::vector<gui::TWinControl*> tabs;
    form->GetTabOrderList(tabs);
    EXPECT_EQ(tabs,
              (std::vector<gui::TWinControl*>{form->edtOldTarvo, form->edtNewTarvo, form->btnOk, form->btnClose}));
    for (gui::TButton* button : {form->btnOk, form->btnClose}) {
        EXPECT_FALSE(button->Default());
        EXPECT_FALSE(button->Cancel());
        EXPECT_TRUE(button->OnClick);
    }
    for (gui::TEdit* edit : {form->edtOldTarvo, form->edtNewTarvo}) EXPECT_EQ(edit->MaxLength(), 0);

    ASSERT_EQ(form->Components(6), form->dbTarvo);
    EXPECT_EQ(form->dbTarvo->Name(), "dbTarvo");
    EXPECT_EQ(form->dbTarvo->DatabaseName(), "dbTarvo");
    EXPECT_EQ(db::FindDatabase("DBTARVO"), form->dbTarvo);
    EXPECT_EQ(Lines(form->dbTarvo->Params()),
              (std::vector<std::string>{"Server Name=.", "Database Name=master", "User Name=sa", "Password="}));
    EXPECT_FALSE(form->dbTarvo->Connected());
    EXPECT_FALSE(form->dbTarvo->KeepConnection());
    ASSERT_EQ(form->Components(7), form->qryTarvo);
    EXPECT_EQ(form->qryTarvo->Name(), "qryTarvo");
    EXPECT_EQ(form->qryTarvo->DatabaseName(), "dbTarvo");
    EXPECT_EQ(form->qryTarvo->Database(), form->dbTarvo);
    EXPECT_FALSE(form->qryTarvo->Active());
    EXPECT_TRUE(triedServers.empty());
}

TEST_F(PasswordWindow, PasswordsAreMaskedAsTyped) {
    StartServer();
    app::TfrmTarvo& form = CreateWindow();
    form.Show();
    for (gui::TEdit* edit : {form.edtOldTarvo, form.edtNewTarvo}) {
        SCOPED_TRACE(edit->Name());
        EXPECT_EQ(edit->PasswordChar(), U'*');
        auto* line = qobject_cast<QLineEdit*>(edit->Widget());
        ASSERT_NE(line, nullptr);
        QTest::keyClicks(line, "s3cret");
        EXPECT_EQ(edit->Text(), "s3cret");
        EXPECT_EQ(edit->DisplayText(), "******");
        EXPECT_EQ(line->displayText().toStdString(), "******");
    }
}

// The skin has made the window borderless before OnCreate trims the menu:
// Size stays (it goes only for a single border), and with four items left
// the separator stays too.
TEST_F(PasswordWindow, CreateTrimsTheSystemMenuOfTheSkinnedWindow) {
    StartServer();
    app::TfrmTarvo& form = CreateWindow();
    const gui::HMENU menu = gui::GetSystemMenu(form.Handle(), false);
    EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"移动(&M)", "大小(&S)", "-", "关闭(&C)\tAlt+F4"}));
    EXPECT_EQ(gui::GetMenuItemID(menu, 0), gui::SC_MOVE);
    EXPECT_EQ(gui::GetMenuItemID(menu, 1), gui::SC_SIZE);
    EXPECT_EQ(gui::GetMenuItemID(menu, 3), gui::SC_CLOSE);
}

TEST_F(PasswordWindow, IsDrawnInItsSkin) {
    StartServer();
    // The program's icon, as its entry loads it (given back when the test ends).
    struct IconOfTheTest {
        IconOfTheTest() { gui::Application->Icon()->LoadFromResourceName("MAINICON"); }
        ~IconOfTheTest() { gui::Application->Icon()->Clear(); }
    } icon;
    app::TfrmTarvo& form = CreateWindow();
    EXPECT_EQ(form.BorderStyle(), gui::bsNone);
    EXPECT_EQ(form.DesignBorderStyle(), gui::bsSingle);
    EXPECT_EQ(form.BoundsRect().Width(), 279);
    EXPECT_EQ(form.BoundsRect().Height(), 176);
    EXPECT_EQ(form.Color(), gui::clWhite);
    EXPECT_EQ(form.CaptionBar()->BoundsRect(), gui::Bounds(0, 0, 279, 28));
    EXPECT_EQ(form.CaptionIcon()->BoundsRect(), gui::Bounds(4, 4, 20, 20));
    EXPECT_EQ(form.CaptionLabel()->Left(), 26);
    EXPECT_EQ(form.CaptionLabel()->Caption(), kTitle);
    EXPECT_EQ(form.LeftBorder()->Width(), 3);
    EXPECT_EQ(form.RightBorder()->Width(), 3);
    EXPECT_EQ(form.BottomBorder()->Height(), 3);
    EXPECT_EQ(form.ContentPanel()->BoundsRect(), gui::Bounds(3, 0, 273, 145));

    // The stored layout inside the content panel, tab order and all.
    struct Placed {
        gui::TControl* control;
        gui::TRect bounds;
    };
    const Placed placed[] = {
        {form.lblOldTarvo, gui::Bounds(32, 24, 60, 12)},  {form.lblNewTarvo, gui::Bounds(32, 60, 60, 12)},
        {form.edtOldTarvo, gui::Bounds(91, 20, 145, 20)}, {form.edtNewTarvo, gui::Bounds(91, 56, 145, 20)},
        {form.btnOk, gui::Bounds(108, 108, 75, 25)},      {form.btnClose, gui::Bounds(188, 108, 75, 25)}};
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.control->Name());
        EXPECT_EQ(p.control->Parent(), form.ContentPanel());
        EXPECT_EQ(p.control->BoundsRect(), p.bounds);
    }
    std::vector<gui::TWinControl*> tabs;
    form.ContentPanel()->GetTabOrderList(tabs);
    EXPECT_EQ(tabs, (std::vector<gui::TWinControl*>{form.edtOldTarvo, form.edtNewTarvo, form.btnOk, form.btnClose}));

    form.Show();
    QApplication::setActiveWindow(form.Widget());
    ASSERT_TRUE(WaitFor([&] { return form.Active(); }));
    // Designed with a single border and Minimize: Close and Minimize only.
    EXPECT_TRUE(form.CloseButton()->Visible());
    EXPECT_TRUE(form.MinimizeButton()->Visible());
    EXPECT_FALSE(form.MaximizeButton()->Visible());
    EXPECT_FALSE(form.HelpButton()->Visible());
    EXPECT_EQ(form.CloseButton()->BoundsRect(), gui::Bounds(254, 4, 20, 20));
    EXPECT_EQ(form.MinimizeButton()->BoundsRect(), gui::Bounds(234, 4, 20, 20));

    QApplication::processEvents();
    const QImage shot = form.Widget()->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(279, 176));
    auto at = [&](int x, int y) { return QColor(shot.pixel(x, y)); };
    const QColor active(219, 109, 0);
    for (const QPoint& p : {QPoint(150, 2), QPoint(1, 100), QPoint(277, 100), QPoint(140, 174)})
        EXPECT_EQ(at(p.x(), p.y()), active) << p.x() << "," << p.y();
    EXPECT_EQ(at(20, 160), QColor(Qt::white));
    // Drawn, not blank: the icon, the caption text and the two labels.
    auto differing = [&](const QRect& r, const QColor& background) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += at(x, y) != background;
        return n;
    };
    EXPECT_GT(differing(QRect(4, 4, 20, 20), active), 100);
    const gui::TRect caption = form.CaptionLabel()->BoundsRect();
    EXPECT_GT(differing(QRect(caption.Left, caption.Top, caption.Width(), caption.Height()), active), 60);
    EXPECT_GT(differing(QRect(3 + 32, 28 + 24, 60, 12), Qt::white), 60);
    EXPECT_GT(differing(QRect(3 + 32, 28 + 60, 60, 12), Qt::white), 60);
}

TEST_F(PasswordWindow, CaptionMinimizeButtonMinimisesTheWindow) {
    StartServer();
    app::TfrmTarvo& form = CreateWindow();
    form.Show();
    QApplication::setActiveWindow(form.Widget());
    ASSERT_TRUE(WaitFor([&] { return form.Active(); }));
    const gui::TControl& button = *form.MinimizeButton();
    QTest::mouseClick(form.CaptionBar()->Widget(), Qt::LeftButton, {}, QPoint(button.Left() + 10, button.Top() + 10));
    EXPECT_TRUE(WaitFor([&] { return form.WindowState() == gui::wsMinimized; }));
    EXPECT_TRUE(form.Widget()->windowState() & Qt::WindowMinimized);
}

// NOTE: FreeTDS built without Kerberos gives up an integrated login after
// the pre-login exchange, so the server sees three connections and no
// LOGIN7; a server would refuse it anyway for a login from an untrusted
// domain. Either way start-up falls back to the old password.
TEST_F(PasswordWindow, FailedIntegratedLoginLeavesTheOldPasswordToType) {
    StartServer();
    app::TfrmTarvo& form = CreateWindow();
    EXPECT_EQ(triedServers, kLocalNames);
    EXPECT_FALSE(form.dbTarvo->Connected());
    EXPECT_TRUE(form.edtOldTarvo->Enabled());
    EXPECT_EQ(form.edtOldTarvo->Text(), "");
    EXPECT_EQ(form.edtOldTarvo->PasswordChar(), U'*');
    EXPECT_TRUE(services_.messageBoxes.empty());
    EXPECT_TRUE(services_.handledExceptions.empty());
    EXPECT_EQ(Lines(form.dbTarvo->Params()),
              (std::vector<std::string>{"Server Name=(local)", "Database Name=master", "User Name=sa",
                                        "Password=", "SSPI=TRUE"}));
    auto ended = [](const std::vector<Event>& events) {
        int n = 0;
        for (const Event& e : events) n += e.kind == Event::Kind::Disconnect;
        return n;
    };
    EXPECT_TRUE(server_->WaitFor([&](const std::vector<Event>& events) { return ended(events) >= 3; },
                                 std::chrono::seconds(5)));
    EXPECT_EQ(ended(server_->Events()), 3);
    for (const Event& login : Logins()) {
        EXPECT_TRUE(login.integratedSecurity);
        EXPECT_FALSE(login.success);
    }
}

TEST_F(PasswordWindow, WrongOldPasswordTriesThreeNamesThenShowsTheFailure) {
    StartServer();
    app::TfrmTarvo& form = CreateWindow();
    server_->ClearEvents();
    triedServers.clear();

    form.edtOldTarvo->SetText("Wrong-2");
    form.edtNewTarvo->SetText("New-3");
    ClickOkConfirmed(form);

    EXPECT_EQ(triedServers, kLocalNames);
    const std::vector<Event> logins = Logins();
    ASSERT_EQ(logins.size(), 3u);
    for (const Event& login : logins) {
        EXPECT_EQ(login.user, "sa");
        EXPECT_EQ(login.database, "master");
        EXPECT_FALSE(login.integratedSecurity);
        EXPECT_FALSE(login.passwordMatched);
        EXPECT_FALSE(login.success);
    }
    // The failure's first line as it always was, the server's reason below it.
    ASSERT_EQ(services_.messageBoxes.size(), 1u);
    EXPECT_EQ(services_.messageBoxes[0].text, "更改sa密码失败。\nLogin failed for user 'sa'.");
    EXPECT_EQ(services_.messageBoxes[0].caption, kTitle);
    EXPECT_EQ(services_.messageBoxes[0].flags, core::MB_ICONSTOP | core::MB_OK);
    EXPECT_TRUE(services_.handledExceptions.empty());
    EXPECT_FALSE(form.dbTarvo->Connected());
    EXPECT_EQ(form.dbTarvo->Params().Values("SSPI"), "FALSE");
    EXPECT_EQ(form.dbTarvo->Params().Values("Password"), "Wrong-2");
    EXPECT_EQ(form.edtOldTarvo->Text(), "Wrong-2");
    // Nothing was sent beyond the logins.
    for (const Event& e : server_->Events()) EXPECT_NE(e.kind, Event::Kind::Batch) << e.text;
}

// The confirmation box comes after OK and before anything is sent: typed
// differently, a warning says so; Escape cancels without a word. Neither
// sends anything, not even a login; typed the same, the change goes through.
TEST_F(PasswordWindow, ConfirmationThatDiffersOrIsCancelledSendsNothing) {
    StartServer();
    app::TfrmTarvo& form = CreateWindow();
    server_->ClearEvents();
    form.Show();
    form.edtOldTarvo->SetText(kSaPassword);
    form.edtNewTarvo->SetText("New-3");

    {
        ConfirmationAnswer answer(form, "New-4");
        QTest::mouseClick(form.btnOk->Widget(), Qt::LeftButton);
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_EQ(answer.LastSeen().caption, "确认新sa密码");
        EXPECT_EQ(answer.LastSeen().mask, U'*');
        EXPECT_EQ(answer.LastSeen().text, "");
        EXPECT_TRUE(answer.LastSeen().fieldFocused);
    }
    EXPECT_EQ(form.ConfirmationBox(), nullptr);
    ASSERT_EQ(services_.messageBoxes.size(), 1u);
    EXPECT_EQ(services_.messageBoxes[0].text, "两次输入的新sa密码不一致，密码没有更改。");
    EXPECT_EQ(services_.messageBoxes[0].flags, core::MB_ICONWARNING | core::MB_OK);
    {
        ConfirmationAnswer answer(form, std::nullopt);
        QTest::mouseClick(form.btnOk->Widget(), Qt::LeftButton);
        EXPECT_EQ(answer.Count(), 1);
    }
    EXPECT_EQ(services_.messageBoxes.size(), 1u);
    // (The start-up's integrated attempts may still be ending meanwhile.)
    EXPECT_TRUE(Logins().empty());
    EXPECT_TRUE(OfKind(Event::Kind::Batch).empty());
    EXPECT_FALSE(form.dbTarvo->Connected());
    EXPECT_EQ(server_->Password("sa"), kSaPassword);

    TypeAndClickOk(form, kSaPassword, "New-3");
    ASSERT_EQ(services_.messageBoxes.size(), 2u);
    EXPECT_EQ(services_.messageBoxes[1].text, "更改sa密码成功。");
    EXPECT_EQ(OfKind(Event::Kind::Batch).size(), 1u);
    EXPECT_EQ(server_->Password("sa"), "New-3");
}

// What was typed into the confirmation box is gone once it has answered,
// as from the window's own password fields: not in the field, not in the
// toolkit's undo history; answered with OK or with Escape.
TEST_F(PasswordWindow, TheConfirmationBoxWipesWhatWasTyped) {
    core::ComponentPtr<app::TfrmConfirmPassword> box(new app::TfrmConfirmPassword(nullptr));
    box->AfterConstruction();
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Escape");
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (!box->Showing()) return;
            answer.stop();
            QWidget* field = box->edtConfirm->Widget();
            Type(field, "s3cret");
            QTest::keyClick(field, ok ? Qt::Key_Return : Qt::Key_Escape);
        });
        answer.start();
        const std::optional<std::string> typed = box->Ask();
        EXPECT_EQ(typed, ok ? std::optional<std::string>("s3cret") : std::nullopt);
        auto* line = qobject_cast<QLineEdit*>(box->edtConfirm->Widget());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(box->edtConfirm->Text(), "");
        EXPECT_EQ(line->text(), "");
        EXPECT_FALSE(line->isUndoAvailable());
        QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(line->text(), "");
    }
}

//! Whether this process's heap (its writable memory that maps no file)
//! holds `bytes` anywhere, freed memory included.
bool HeapHolds(std::string_view bytes) {
    std::ifstream maps("/proc/self/maps");
    const int mem = ::open("/proc/self/mem", O_RDONLY);
    if (mem < 0) throw std::runtime_error("cannot read /proc/self/mem");
    bool found = false;
    std::string line;
    std::vector<char> chunk;
    while (!found && std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode >> path;
        if (perms.rfind("rw", 0) != 0 || (!path.empty() && path != "[heap]")) continue;
        const std::size_t dash = range.find('-');
        std::uint64_t at = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        while (!found && at < end) {
            // Each read overlaps the last one, so no match is split.
            chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(end - at, 1u << 20)));
            const ssize_t n = ::pread(mem, chunk.data(), chunk.size(), static_cast<off_t>(at));
            if (n <= 0) break;
            found = std::search(chunk.begin(), chunk.begin() + n, bytes.begin(), bytes.end()) != chunk.begin() + n;
            at += static_cast<std::uint64_t>(n) > bytes.size() ? static_cast<std::uint64_t>(n) - bytes.size() + 1 : 1;
        }
    }
    ::close(mem);
    return found;
}

// The toolkit's own copy of what was typed into the confirmation box is
// overwritten, not only let go: once the box has answered, no byte of it is
// left in the heap, freed memory included.
TEST_F(PasswordWindow, TheConfirmationBoxLeavesNoCopyOfWhatWasTypedInMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow and allocator regions are terabytes of
    // anonymous memory, and its quarantine keeps freed blocks on purpose:
    // the scan means something only in the plain build.
    GTEST_SKIP() << "the heap scan needs the plain allocator";
#endif
    // Typed key by key and looked for as the toolkit keeps it (UTF-16), so
    // the test itself never holds the whole text on the heap.
    static constexpr char kTyped[] = "Zq7wipeMARK93";
    char16_t wide[sizeof kTyped - 1];
    std::copy(kTyped, kTyped + sizeof kTyped - 1, wide);
    const std::string_view needle(reinterpret_cast<const char*>(wide), sizeof wide);

    core::ComponentPtr<app::TfrmConfirmPassword> box(new app::TfrmConfirmPassword(nullptr));
    box->AfterConstruction();
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!box->Showing()) return;
        answer.stop();
        for (const char* c = kTyped; *c != '\0'; ++c) QTest::keyClick(box->edtConfirm->Widget(), *c);
        ASSERT_TRUE(HeapHolds(needle)) << "the search finds the field's own text";
        QTest::keyClick(box->edtConfirm->Widget(), Qt::Key_Return);
    });
    answer.start();
    std::optional<std::string> typed = box->Ask();
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(*typed, kTyped);
    EXPECT_FALSE(HeapHolds(needle));
}

TEST_F(PasswordWindow, FirstInstanceOfTheRegistryDecidesTheServerNames) {
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> installed;  // nullopt: no such value
        std::string suffix;  // "" = the default instance
        bool throughBrowser;  // the server is reached only through its browser
    };
    // NOTE: the provider, like the platform's, takes an instance named
    // MSSQLSERVER in any letter case for the default instance and goes to its
    // port without asking the browser; the window still appends the name.
    const Case cases[] = {
        {"no instance in the registry", std::nullopt, "", false},
        {"the default instance's name", std::vector<std::string>{"MSSQLSERVER", "SQLEXPRESS"}, "", false},
        {"the default instance's name in other letter case", std::vector<std::string>{"mssqlserver"}, "mssqlserver",
         false},
        {"a named first instance", std::vector<std::string>{"SQLEXPRESS", "MSSQLSERVER"}, "SQLEXPRESS", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.installed) WriteInstalledInstances(*c.installed);
        StartServer(c.throughBrowser ? c.suffix : "");
        app::TfrmTarvo& form = CreateWindow();
        server_->ClearEvents();
        triedServers.clear();
        form.edtOldTarvo->SetText("Wrong-2");
        ClickOkConfirmed(form);

        std::vector<std::string> expected;
        for (const std::string& name : kLocalNames)
            expected.push_back(c.suffix.empty() ? name : name + "\\" + c.suffix);
        EXPECT_EQ(triedServers, expected);
        // Each name reached the server.
        EXPECT_EQ(Logins().size(), 3u);
        int asked = 0;
        for (const Event& e : server_->Events()) asked += e.kind == Event::Kind::Browser && e.text == c.suffix;
        EXPECT_EQ(asked, c.throughBrowser ? 3 : 0);
        form_.reset();
        server_.reset();
    }
}

// Every open on the way, the window's and the query's, goes to the first name
// that answered, with the instance suffix.
TEST_F(PasswordWindow, RightOldPasswordConnectsAtTheFirstNameAndStaysThere) {
    WriteInstalledInstances({"SQLEXPRESS"});
    StartServer("SQLEXPRESS");
    app::TfrmTarvo& form = CreateWindow();
    server_->ClearEvents();
    triedServers.clear();

    form.edtOldTarvo->SetText(kSaPassword);
    form.edtNewTarvo->SetText("New-3");
    ClickOkConfirmed(form);

    EXPECT_TRUE(form.dbTarvo->Connected());
    EXPECT_EQ(triedServers, std::vector<std::string>(3, ".\\SQLEXPRESS"));
    const std::vector<Event> logins = Logins();
    ASSERT_EQ(logins.size(), 3u);
    for (const Event& login : logins) {
        EXPECT_TRUE(login.success);
        EXPECT_FALSE(login.integratedSecurity);
    }
    EXPECT_EQ(server_->Password("sa"), "New-3");
    EXPECT_TRUE(services_.handledExceptions.empty());
}

// The statement carries the new password exactly as typed, whatever it holds;
// the success box follows, then a login with the new password confirms it.
// The server's log shows the road: the login with the old password, the
// query's own login and its one batch, the change, the fresh login.
TEST_F(PasswordWindow, ChangesThePasswordExactlyAsTyped) {
    struct Case {
        const char* what;
        std::string typed;
        std::string literal;  // as it must stand in the statement
    };
    const Case cases[] = {
        {"single quotes", "O'Brien's 'x'", "N'O''Brien''s ''x'''"},
        {"double quotes", "say \"hi\"\"", "N'say \"hi\"\"'"},
        {"a statement after a semicolon", "a'; drop table t; --", "N'a''; drop table t; --'"},
        {"braces", "x{fn now()}}{", "N'x{fn now()}}{'"},
        {"percent signs, a marker and a question mark", "100% :x ? %s", "N'100% :x ? %s'"},
        {"Chinese", "新密码中文", "N'新密码中文'"},
        {"the empty password", "", "N''"},
        {"a space at the start", "  lead", "N'  lead'"},
        {"spaces at both ends", "  both ends  ", "N'  both ends  '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services_.messageBoxes.clear();
        services_.handledExceptions.clear();
        StartServer();
        app::TfrmTarvo& form = CreateWindow();
        server_->ClearEvents();
        triedServers.clear();

        TypeAndClickOk(form, kSaPassword, c.typed);

        const std::vector<Event> batches = OfKind(Event::Kind::Batch);
        ASSERT_EQ(batches.size(), 1u);
        // The query's SQL list ends its one line with a line break.
        EXPECT_EQ(batches[0].text, "exec sp_password null, " + c.literal + ", 'sa'\r\n");
        EXPECT_EQ(batches[0].handling, "sp_password");
        EXPECT_EQ(server_->Password("sa"), c.typed);

        ASSERT_EQ(services_.messageBoxes.size(), 1u);
        EXPECT_EQ(services_.messageBoxes[0].text, "更改sa密码成功。");
        EXPECT_EQ(services_.messageBoxes[0].caption, kTitle);
        EXPECT_EQ(services_.messageBoxes[0].flags, core::MB_ICONINFORMATION | core::MB_OK);

        const std::vector<Event> logins = Logins();
        ASSERT_EQ(logins.size(), 3u);
        // Logged in with the new password, which is no longer kept where
        // the database reports its settings.
        EXPECT_TRUE(form.dbTarvo->Connected());
        EXPECT_TRUE(logins[2].passwordMatched);
        EXPECT_EQ(form.dbTarvo->Params().IndexOfName("Password"), -1);
        if (!c.typed.empty()) {
            EXPECT_EQ(form.dbTarvo->ConnectionStr().find(c.typed), std::string::npos) << form.dbTarvo->ConnectionStr();
        }
        EXPECT_TRUE(services_.handledExceptions.empty());

        const std::string first = " @" + std::to_string(logins[0].connection);
        const std::string second = " @" + std::to_string(logins[1].connection);
        const std::string third = " @" + std::to_string(logins[2].connection);
        EXPECT_EQ(Road(),
                  (std::vector<std::string>{"login" + first, "login" + second, "batch" + second, "changed" + second,
                                            "login" + third}));
        EXPECT_NE(first, second);
        EXPECT_NE(second, third);
        EXPECT_EQ(triedServers, std::vector<std::string>(3, "."));
        form_.reset();
        server_.reset();
    }
}

// While connected, no password stays where the database keeps its settings
// (Params, the connection string it reports): the window's login and each
// fresh login wipe it once open. A second change in the connected state
// still logs in for its statement, with the password the first one set.
TEST_F(PasswordWindow, NoPasswordIsKeptInTheDatabaseWhileConnected) {
    StartServer();
    app::TfrmTarvo& form = CreateWindow();
    const auto holdsNone = [&form](const std::string& password) {
        EXPECT_TRUE(form.dbTarvo->Connected());
        EXPECT_EQ(form.dbTarvo->Params().IndexOfName("Password"), -1) << form.dbTarvo->Params().Text();
        const std::string reported = form.dbTarvo->ConnectionStr();
        EXPECT_NE(reported.find("Data Source"), std::string::npos) << reported;
        EXPECT_EQ(reported.find(password), std::string::npos) << reported;
    };
    form.edtOldTarvo->SetText(kSaPassword);
    form.edtNewTarvo->SetText("Second-4");
    ClickOkConfirmed(form);
    ASSERT_EQ(server_->Password("sa"), "Second-4");
    holdsNone(kSaPassword);
    holdsNone("Second-4");

    server_->ClearEvents();
    form.edtNewTarvo->SetText("Third-5");
    ClickOkConfirmed(form);
    EXPECT_EQ(server_->Password("sa"), "Third-5");
    const std::vector<Event> logins = Logins();
    ASSERT_EQ(logins.size(), 2u) << "the statement's login, then the fresh one";
    EXPECT_TRUE(logins[0].passwordMatched);
    EXPECT_TRUE(logins[1].passwordMatched);
    holdsNone("Second-4");
    holdsNone("Third-5");
    ASSERT_EQ(services_.messageBoxes.size(), 2u);
    EXPECT_EQ(services_.messageBoxes[1].text, "更改sa密码成功。");
}

TEST_F(PasswordWindow, IntegratedLoginAtStartNeedsNoOldPassword) {
    StartServer();
    GrantIntegratedLoginAtEveryOpen();
    app::TfrmTarvo& form = CreateWindow();
    EXPECT_TRUE(form.dbTarvo->Connected());
    EXPECT_EQ(triedServers, std::vector<std::string>{"."});
    EXPECT_FALSE(form.edtOldTarvo->Enabled());
    EXPECT_EQ(form.edtOldTarvo->Text(), "(不需要输入)");
    server_->ClearEvents();

    TypeAndClickOk(form, std::nullopt, "Fresh'1");

    EXPECT_EQ(server_->Password("sa"), "Fresh'1");
    ASSERT_EQ(services_.messageBoxes.size(), 1u);
    EXPECT_EQ(services_.messageBoxes[0].text, "更改sa密码成功。");
    EXPECT_TRUE(services_.handledExceptions.empty());
    // No login with a typed password: the query's login and the fresh one
    // are integrated again, and the Password line is left as it was.
    EXPECT_EQ(integratedGrants, 3);
    EXPECT_EQ(Logins().size(), 2u);
    for (const Event& login : Logins()) EXPECT_TRUE(login.success);
    EXPECT_TRUE(form.dbTarvo->Connected());
    EXPECT_EQ(form.dbTarvo->Params().Values("SSPI"), "TRUE");
    EXPECT_EQ(form.dbTarvo->Params().Values("Password"), "");
    EXPECT_EQ(OfKind(Event::Kind::Batch).size(), 1u);
}

// After a failed statement the database is closed; the next OK logs in with
// the old-password field, which after an integrated start holds only the
// note, so the login fails and says so.
TEST_F(PasswordWindow, IntegratedStartThenAFailedStatementNeedsTheOldPassword) {
    tdsserver::TdsServer::Options rejecting;
    rejecting.rejectBatchesWithError = 50123;
    StartServer("", rejecting);
    GrantIntegratedLoginAtEveryOpen();
    app::TfrmTarvo& form = CreateWindow();
    ASSERT_TRUE(form.dbTarvo->Connected());
    server_->ClearEvents();

    TypeAndClickOk(form, std::nullopt, "Fresh'1");
    EXPECT_TRUE(services_.handledExceptions.empty());
    ASSERT_EQ(services_.messageBoxes.size(), 1u);
    EXPECT_EQ(services_.messageBoxes[0].text, "更改sa密码失败。\nThe test server rejects every batch (error 50123).");
    EXPECT_FALSE(form.dbTarvo->Connected());

    triedServers.clear();
    services_.messageBoxes.clear();
    {
        ConfirmationAnswer answer(form, "Fresh'1");
        QTest::mouseClick(form.btnOk->Widget(), Qt::LeftButton);
    }
    EXPECT_EQ(triedServers, kLocalNames);
    ASSERT_EQ(services_.messageBoxes.size(), 1u);
    EXPECT_EQ(services_.messageBoxes[0].text, "更改sa密码失败。\nLogin failed for user 'sa'.");
    EXPECT_EQ(form.dbTarvo->Params().Values("SSPI"), "FALSE");
    EXPECT_EQ(form.dbTarvo->Params().Values("Password"), "(不需要输入)");
    std::vector<std::string> road;
    for (const std::string& step : Road()) road.push_back(step.substr(0, step.find(' ')));
    EXPECT_EQ(road, (std::vector<std::string>{"login", "batch", "refused", "refused", "refused"}));
    EXPECT_EQ(server_->Password("sa"), kSaPassword);
}

// A refused statement or a connection that breaks after the login: the
// failure box says why on its second line, the database is left closed,
// and the next OK logs in again with the old password.
TEST_F(PasswordWindow, FailedStatementShowsItsReasonAndTheNextOkLogsInAgain) {
    struct Case {
        const char* what;
        tdsserver::TdsServer::Options options;
        std::vector<std::string> roadOfOneClick;  // without connection numbers
        std::string reason;  // "": the driver's, whatever it is
    };
    tdsserver::TdsServer::Options rejecting;
    rejecting.rejectBatchesWithError = 50123;
    tdsserver::TdsServer::Options dropping;
    dropping.dropAfterLogin = true;
    const Case cases[] = {
        {"the server rejects the statement",
         rejecting,
         {"login", "login", "batch"},
         "The test server rejects every batch (error 50123)."},
        {"the server drops the connection after each login", dropping, {"login", "login"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services_.messageBoxes.clear();
        services_.handledExceptions.clear();
        StartServer("", c.options);
        app::TfrmTarvo& form = CreateWindow();
        server_->ClearEvents();

        std::vector<std::string> expectedRoad;
        for (int click = 1; click <= 2; ++click) {
            SCOPED_TRACE(click);
            const std::string typed = "Never'" + std::to_string(click);
            TypeAndClickOk(form, kSaPassword, typed);
            EXPECT_TRUE(services_.handledExceptions.empty());
            ASSERT_EQ(services_.messageBoxes.size(), static_cast<std::size_t>(click));
            const std::string& text = services_.messageBoxes.back().text;
            EXPECT_EQ(services_.messageBoxes.back().flags, core::MB_ICONSTOP | core::MB_OK);
            ASSERT_TRUE(text.starts_with("更改sa密码失败。\n")) << text;
            if (!c.reason.empty()) {
                EXPECT_EQ(text, "更改sa密码失败。\n" + c.reason);
            } else {
                EXPECT_GT(text.size(), std::string("更改sa密码失败。\n").size()) << "no reason";
            }
            EXPECT_EQ(text.find(typed), std::string::npos);
            EXPECT_FALSE(form.dbTarvo->Connected());
            EXPECT_EQ(server_->Password("sa"), kSaPassword);
            expectedRoad.insert(expectedRoad.end(), c.roadOfOneClick.begin(), c.roadOfOneClick.end());
            std::vector<std::string> road;
            for (const std::string& step : Road()) road.push_back(step.substr(0, step.find(' ')));
            EXPECT_EQ(road, expectedRoad);
        }
        form_.reset();
        server_.reset();
    }
}

// A login that waits on a server that never answers runs beside the window,
// which goes on handling its events meanwhile.
class HangingLogin : public PasswordWindow {
protected:
    //! A server that accepts and never answers.
    static tdsserver::TdsServer::Options NeverAnswering() {
        tdsserver::TdsServer::Options options;
        options.fault = tdsserver::TdsServer::Options::Fault::NeverAnswer;
        return options;
    }

    //! The window, made while nothing listens (its integrated attempts fail
    //! at once), then pointed at a server that behaves as `options` say
    //! (by default it never answers); each login gives up after
    //! `loginTimeout` seconds.
    app::TfrmTarvo& CreateWindowFacingAHang(int loginTimeout,
                                            const tdsserver::TdsServer::Options& options = NeverAnswering()) {
        app::TfrmTarvo& form = CreateWindow();
        StartServer("", options);
        form.dbTarvo->Params().SetValue("ConnectionTimeout", std::to_string(loginTimeout));
        form.Show();
        QApplication::setActiveWindow(form.Widget());
        form.edtOldTarvo->SetText(kSaPassword);
        form.edtNewTarvo->SetText("New-3");
        return form;
    }

    //! Calls `during` from the window's own event loop, every few
    //! milliseconds while a step waits on the server.
    std::unique_ptr<QTimer> WhileAStepRuns(app::TfrmTarvo& form, std::function<void()> during) {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(20);
        QObject::connect(timer.get(), &QTimer::timeout, [&form, during = std::move(during)] {
            if (form.StepRunning()) during();
        });
        timer->start();
        return timer;
    }
};

// Events keep coming while a step waits on the server (a login that never
// gets an answer, a statement answered late): a timer fires and typing
// reaches a field. OK is disabled, and neither its click nor Enter on it
// starts a second change. The result box comes once the step has ended,
// not before.
TEST_F(HangingLogin, TheWindowStaysResponsiveAndOkCannotBePressedAgain) {
    struct Case {
        const char* what;
        tdsserver::TdsServer::Options options;
        std::string box;
        std::size_t batches;
        bool connected;  //!< afterwards
    };
    tdsserver::TdsServer::Options lateStatement;
    lateStatement.batchDelay = std::chrono::milliseconds(1500);
    const Case cases[] = {
        {"the login never gets an answer", NeverAnswering(), "更改sa密码失败。\n服务器在 2 秒内没有应答", 0, false},
        {"the statement is answered late", lateStatement, "更改sa密码成功。", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services_.messageBoxes.clear();
        app::TfrmTarvo& form = CreateWindowFacingAHang(2, c.options);
        int ticks = 0;
        bool okEverEnabled = false;
        services_.boxesDuringAStep = 0;
        services_.stepRunning = [&form] { return form.StepRunning(); };
        const auto probe = WhileAStepRuns(form, [&] {
            ++ticks;
            okEverEnabled = okEverEnabled || form.btnOk->Enabled();
            if (ticks == 2) Type(form.edtOldTarvo->Widget(), "!");
            if (ticks == 3) {
                form.btnOk->Click();
                QTest::mouseClick(form.btnOk->Widget(), Qt::LeftButton);
                QWidget* focused = QApplication::focusWidget();
                QTest::keyClick(focused != nullptr ? focused : form.Widget(), Qt::Key_Return);
                QTest::keyClick(form.edtNewTarvo->Widget(), Qt::Key_O, Qt::AltModifier);
            }
        });

        ConfirmationAnswer answer(form, "New-3");
        QTest::mouseClick(form.btnOk->Widget(), Qt::LeftButton);

        EXPECT_GE(ticks, 3) << "the timer fired while the step waited";
        EXPECT_EQ(form.edtOldTarvo->Text(), kSaPassword + "!") << "typing reached the field meanwhile";
        EXPECT_FALSE(okEverEnabled);
        EXPECT_EQ(services_.boxesDuringAStep, 0) << "a box came while a step still waited";
        services_.stepRunning = nullptr;
        EXPECT_EQ(answer.Count(), 1) << "a second OK would have asked again";
        EXPECT_TRUE(form.Visible()) << "Enter meant for OK must not reach Close";
        ASSERT_EQ(services_.messageBoxes.size(), 1u);
        EXPECT_EQ(services_.messageBoxes[0].text, c.box);
        EXPECT_FALSE(form.StepRunning());
        EXPECT_TRUE(form.btnOk->Enabled());
        EXPECT_EQ(form.ActiveControl(), form.btnOk) << "the focus is back where the click left it";
        EXPECT_EQ(OfKind(Event::Kind::Batch).size(), c.batches);
        EXPECT_EQ(form.dbTarvo->Connected(), c.connected);
        // The next window's start-up then finds nothing listening, as the first did.
        form_.reset();
        server_.reset();
    }
}

// Closing the window gives the hanging login up at once: OK returns without
// a box, and the login ends on its own thread, which the window waits for
// before it goes (here the server's going ends it early).
TEST_F(HangingLogin, ClosingTheWindowGivesTheLoginUp) {
    constexpr int kLoginTimeout = 60;
    app::TfrmTarvo& form = CreateWindowFacingAHang(kLoginTimeout);
    bool closed = false;
    const auto probe = WhileAStepRuns(form, [&] {
        if (closed) return;
        closed = true;
        form.btnClose->Click();
    });

    const auto started = std::chrono::steady_clock::now();
    ClickOkConfirmed(form);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kLoginTimeout / 2))
        << "OK returned when the window closed, not after the login time-out";
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(services_.messageBoxes.empty());
    EXPECT_TRUE(services_.handledExceptions.empty());
    EXPECT_TRUE(form.StepRunning()) << "the login still waits on its own thread";

    server_->Stop();
    EXPECT_TRUE(WaitFor([&] { return !form.StepRunning(); }, kLoginTimeout * 1000));
    EXPECT_FALSE(form.dbTarvo->Connected());
    form_.reset();
}

// The program whose window is closed during a hanging login ends at once,
// with exit code 0, instead of waiting out the time-out.
TEST_F(HangingLogin, ClosingTheMainWindowEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kLoginTimeout = 60;
    tdsserver::TdsServer::Options options;
    options.fault = tdsserver::TdsServer::Options::Fault::NeverAnswer;
    StartServer("", options);
    const std::string port = std::to_string(server_->Port());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            // Integrated attempts at start find nothing listening; OK then
            // meets the server that never answers.
            ::setenv("TARVO_SQLSERVER_PORT", "1", 1);
            gui::Application->SetTitle(kTitle);
            gui::Application->CreateForm(app::frmTarvo);
            app::TfrmTarvo* form = app::frmTarvo;
            ::setenv("TARVO_SQLSERVER_PORT", port.c_str(), 1);
            form->dbTarvo->Params().SetValue("ConnectionTimeout", std::to_string(kLoginTimeout));
            const auto probe = WhileAStepRuns(*form, [form] { form->btnClose->Click(); });
            QTimer::singleShot(0, [form] {
                form->edtOldTarvo->SetText(kSaPassword);
                form->edtNewTarvo->SetText("New-3");
                ClickOkConfirmed(*form);
            });
            gui::Application->Run();
            app::EndIfStepRunning(form);
            std::exit(3);  // the step had ended: not the case under test
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kLoginTimeout / 2));
}

TEST_F(PasswordWindow, EveryWayOfClosingClosesTheDatabase) {
    enum class Way { Button, ButtonAccelerator, SystemMenuClose, AltF4, CaptionClose };
    const std::pair<Way, const char*> ways[] = {{Way::Button, "Close button"},
                                                {Way::ButtonAccelerator, "Alt+C"},
                                                {Way::SystemMenuClose, "system menu Close"},
                                                {Way::AltF4, "Alt+F4"},
                                                {Way::CaptionClose, "the caption's Close button"}};
    StartServer();
    for (const auto& [way, what] : ways) {
        SCOPED_TRACE(what);
        server_->SetPassword("sa", kSaPassword);  // OK changed it last time
        app::TfrmTarvo& form = CreateWindow();
        form.edtOldTarvo->SetText(kSaPassword);
        ClickOkConfirmed(form);
        ASSERT_TRUE(form.dbTarvo->Connected());
        form.Show();
        QApplication::setActiveWindow(form.Widget());
        ASSERT_TRUE(WaitFor([&] { return form.Active(); }));
        form.edtNewTarvo->SetFocus();

        switch (way) {
        case Way::Button:
            form.btnClose->Click();
            break;
        case Way::ButtonAccelerator:
            QTest::keyClick(form.edtNewTarvo->Widget(), Qt::Key_C, Qt::AltModifier);
            break;
        case Way::SystemMenuClose:
            form.Perform(gui::WM_SYSCOMMAND, gui::SC_CLOSE, 0);
            break;
        case Way::AltF4:
            QTest::keyClick(form.edtNewTarvo->Widget(), Qt::Key_F4, Qt::AltModifier);
            break;
        case Way::CaptionClose:
            QTest::mouseClick(form.CaptionBar()->Widget(), Qt::LeftButton, {},
                              QPoint(form.CloseButton()->Left() + 10, form.CloseButton()->Top() + 10));
            break;
        }

        EXPECT_FALSE(form.Visible());
        EXPECT_FALSE(form.dbTarvo->Connected());
        EXPECT_TRUE(server_->WaitFor(
            [](const std::vector<Event>& events) {
                return !events.empty() && events.back().kind == Event::Kind::Disconnect;
            },
            std::chrono::seconds(5)));
        form_.reset();
    }
}

// Closing the main window ends the message loop; that is for good, so each
// way runs in a child process of its own.
TEST_F(PasswordWindow, ClosingTheMainWindowEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartServer();
    for (int way = 0; way < 4; ++way) {
        SCOPED_TRACE(way);
        EXPECT_EXIT(
            {
                gui::Application->SetTitle(kTitle);
                gui::Application->CreateForm(app::frmTarvo);
                app::TfrmTarvo* form = app::frmTarvo;
                bool connected = false;
                QTimer::singleShot(0, [&] {
                    form->edtOldTarvo->SetText(kSaPassword);
                    ClickOkConfirmed(*form);
                    connected = form->dbTarvo->Connected();
                    QApplication::setActiveWindow(form->Widget());
                    WaitFor([&] { return form->Active(); });
                    if (way == 0) form->btnClose->Click();
                    if (way == 1) form->Perform(gui::WM_SYSCOMMAND, gui::SC_CLOSE, 0);
                    if (way == 2) QTest::keyClick(form->edtOldTarvo->Widget(), Qt::Key_F4, Qt::AltModifier);
                    if (way == 3)
                        QTest::mouseClick(form->CaptionBar()->Widget(), Qt::LeftButton, {},
                                          QPoint(form->CloseButton()->Left() + 10, form->CloseButton()->Top() + 10));
                });
                gui::Application->Run();
                std::exit(connected && !form->dbTarvo->Connected() && gui::Application->Terminated() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
