#include "platform/gui/Application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/Bridge.h"
#include "platform/gui/Font.h"
#include "platform/gui/Form.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Screen.h"

namespace gui {

TApplication* Application = nullptr;

namespace {

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// While the toolkit starts, its warnings are held back (and dropped once it
// has started, like its note on a missing runtime directory): when it cannot open
// the display it warns and then aborts. Instead of that (and a core dump)
// the program says in one line what went wrong and exits with code 1.
bool g_starting = false;
QString g_startWarning;

void MessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        const QString why = !g_startWarning.isEmpty() ? g_startWarning : message.simplified();
        std::fprintf(stderr, "无法打开窗口：%s\n", why.toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // NOTE: the offscreen platform reports each window operation it cannot
    // do (raising, grabbing the keyboard); nothing is wrong then.
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (g_starting) {
        if (g_startWarning.isEmpty()) g_startWarning = message.simplified();
        return;
    }
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

const char* ButtonText(int id) {
    switch (id) {
    case core::IDOK:
        return "确定";
    case core::IDCANCEL:
        return "取消";
    case core::IDABORT:
        return "中止";
    case core::IDRETRY:
        return "重试";
    case core::IDIGNORE:
        return "忽略";
    case core::IDYES:
        return "是";
    case core::IDNO:
        return "否";
    case core::IDTRYAGAIN:
        return "重试";
    case core::IDCONTINUE:
        return "继续";
    default:
        return "确定";
    }
}

QMessageBox::ButtonRole ButtonRole(int id) {
    switch (id) {
    case core::IDOK:
    case core::IDCONTINUE:
        return QMessageBox::AcceptRole;
    case core::IDCANCEL:
    case core::IDABORT:
        return QMessageBox::RejectRole;
    case core::IDYES:
        return QMessageBox::YesRole;
    case core::IDNO:
        return QMessageBox::NoRole;
    default:
        return QMessageBox::ActionRole;
    }
}

QWidget* DialogParent() {
    if (QWidget* w = QApplication::activeWindow()) return w;
    if (Application != nullptr && Application->MainForm() != nullptr && Application->MainForm()->HandleAllocated() &&
        Application->MainForm()->Showing())
        return Application->MainForm()->Widget();
    return nullptr;
}

}  // namespace

std::string TApplication::DisplayProblem() {
    if (EnvSet("QT_QPA_PLATFORM") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")) return {};
    return "无法打开窗口：没有可用的显示（DISPLAY、WAYLAND_DISPLAY 和 QT_QPA_PLATFORM 均未设置）";
}

TApplication::TApplication(int& argc, char** argv) : core::TComponent(nullptr), icon_(std::make_unique<TIcon>()) {
    if (Application != nullptr) throw core::EInvalidOperation("An application object exists already");
    if (std::string problem = DisplayProblem(); !problem.empty()) throw ENoDisplay(problem);
    qInstallMessageHandler(MessageHandler);
    g_starting = true;
    qapp_ = std::make_unique<QApplication>(argc, argv);
    g_starting = false;
    g_startWarning.clear();
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutions();
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
        std::string name = argv[0];
        const auto slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        title_ = name;
    }
    icon_->OnChange = [](core::TObject* sender) {
        const auto* icon = static_cast<TIcon*>(sender);
        QApplication::setWindowIcon(icon->Empty() ? QIcon() : QIcon(QPixmap::fromImage(icon->Image())));
    };
    Application = this;
    previousServices_ = core::SetAppServices(this);
    // Idle time: actions update themselves (OnUpdate) for the forms on screen.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qapp_.get(),
                     [this] { SafeCall([this] { Idle(); }); });
}

void TApplication::Idle() {
    if (inIdle_ || Screen == nullptr) return;
    inIdle_ = true;
    const core::ScopeExit done([&] { inIdle_ = false; });
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        if (form->HandleAllocated() && form->Showing()) form->UpdateActions();
    }
}

TApplication::~TApplication() {
    core::SetAppServices(previousServices_);
    // Forms first, while the toolkit still runs; then the windows they left
    // for deferred deletion.
    DestroyComponents();
    mainForm_ = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Application = nullptr;
    icon_->OnChange = nullptr;
    qapp_.reset();
    qInstallMessageHandler(nullptr);
}

void TApplication::SetTitle(const std::string& title) { title_ = title; }

void TApplication::FinishCreateForm(TCustomForm* form, const std::function<void()>& onFailure) {
    // Only a form that failed to construct is freed; a made one is kept below.
    try {
        form->AfterConstruction();
    } catch (...) {
        onFailure();
        core::TComponent::Free(form);
        throw;
    }
    if (mainForm_ == nullptr) {
        form->HandleNeeded();
        mainForm_ = form;
    }
}

TCustomForm* TApplication::CreateForm(const std::function<TCustomForm*(core::TComponent* owner)>& factory) {
    TCustomForm* form = factory(this);
    FinishCreateForm(form, [] {});
    return form;
}

void TApplication::Run() {
    if (mainForm_ != nullptr && showMainForm_ && !terminated_) mainForm_->Show();
    if (terminated_) return;
    QApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::PostCallback(std::function<void()> callback) {
    // A queued call with the application object as context is delivered by
    // the event loop of the thread that object lives in, whoever posts it.
    QMetaObject::invokeMethod(
        qapp_.get(),
        [this, callback = std::move(callback)] {
            try {
                callback();
            } catch (const std::exception& e) {
                HandleException(e);
            }
        },
        Qt::QueuedConnection);
}

void TApplication::HandleException(const std::exception& error) {
    if (dynamic_cast<const core::EAbort*>(&error) != nullptr) return;
    if (OnException) {
        OnException(this, error);
        return;
    }
    ShowException(error);
}

void TApplication::ShowException(const std::exception& error) {
    std::string message = error.what();
    if (!message.empty()) {
        const unsigned char last = static_cast<unsigned char>(message.back());
        if (last > '.' && last < 0x80) message += '.';
    }
    MessageBox(message, title_, core::MB_OK | core::MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    if (QApplication::instance() == nullptr) return 0;
    QMessageBox box(DialogParent());
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    box.setTextFormat(Qt::PlainText);
    switch (flags & core::MB_ICONMASK) {
    case core::MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
    case core::MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case core::MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case core::MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    const std::vector<int> ids = core::MessageBoxButtons(flags);
    std::map<QAbstractButton*, int> result;
    QPushButton* defaultButton = nullptr;
    QPushButton* escapeButton = nullptr;
    const int defaultId = core::MessageBoxDefaultResult(flags);
    for (int id : ids) {
        QPushButton* b = box.addButton(QString::fromUtf8(ButtonText(id)), ButtonRole(id));
        result[b] = id;
        if (id == defaultId && defaultButton == nullptr) defaultButton = b;
        if (id == core::IDCANCEL) escapeButton = b;
    }
    // Escape means Cancel, or OK when OK is the only button; otherwise the
    // box must be answered with one of its buttons.
    if (escapeButton == nullptr && ids.size() == 1) escapeButton = static_cast<QPushButton*>(result.begin()->first);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    box.exec();
    const auto it = result.find(box.clickedButton());
    return it != result.end() ? it->second : 0;
}

bool TApplication::LoginDialog(const std::string& databaseName, std::string& userName, std::string& password,
                               bool userNameEditable) {
    if (QApplication::instance() == nullptr) return false;
    QDialog dialog(DialogParent());
    dialog.setWindowTitle(QString::fromUtf8("数据库登录"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromUtf8("数据库：") + ToQString(databaseName), &dialog));
    auto* form = new QFormLayout;
    auto* user = new QLineEdit(ToQString(userName), &dialog);
    user->setReadOnly(!userNameEditable);
    auto* pass = new QLineEdit(&dialog);
    pass->setEchoMode(QLineEdit::Password);
    form->addRow(QString::fromUtf8("用户名(&U)："), user);
    form->addRow(QString::fromUtf8("密码(&P)："), pass);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    (userNameEditable && userName.empty() ? user : pass)->setFocus();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
        if (userNameEditable) userName = FromQString(user->text());
        password = FromQString(pass->text());
    }
    pass->clear();
    return accepted;
}

void TApplication::FormDestroying(TCustomForm* form) {
    if (form == mainForm_) mainForm_ = nullptr;
}

}  // namespace gui
