// TApplication in the toolkit: starting and ending the toolkit's application
// object, its event loop (running, ending, processing, posting calls) and the
// message and login boxes. The application's own rules (idle updates, the main
// form, exceptions) are in Application.cpp.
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

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/gui/Bridge.h"
#include "platform/gui/Font.h"
#include "platform/gui/Form.h"
#include "platform/gui/Picture.h"

namespace gui {

namespace {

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

}  // namespace gui
