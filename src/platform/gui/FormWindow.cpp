// TCustomForm's window in the toolkit: the widget and its events, the
// window flags, geometry, title and icon as the form's properties ask, showing
// the window, and the move the layer performs itself. The form's own state
// (modal result, closing, focus, messages) is in Form.cpp.
#include "platform/gui/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include "platform/core/ScopeGuard.h"
#include "platform/gui/Edge.h"
#include "platform/gui/Picture.h"

namespace gui {

namespace {

class FormWidget : public ControlWidget {
public:
    FormWidget(Qt::WindowFlags flags) : ControlWidget(nullptr, flags) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // The window system asks; the form decides (OnCloseQuery, OnClose).
        event->ignore();
        if (control != nullptr) SafeCall([&] { control->Perform(WM_CLOSE); });
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && control != nullptr)
            SafeCall([&] { control->WidgetGeometryChanged(); });
        ControlWidget::changeEvent(event);
    }

    bool event(QEvent* event) override {
        if (control != nullptr) {
            if (event->type() == QEvent::WindowActivate) {
                SafeCall([&] {
                    control->Perform(WM_NCACTIVATE, 1);
                    control->Perform(WM_ACTIVATE, WA_ACTIVE);
                });
            } else if (event->type() == QEvent::WindowDeactivate) {
                SafeCall([&] {
                    control->Perform(WM_NCACTIVATE, 0);
                    control->Perform(WM_ACTIVATE, WA_INACTIVE);
                });
            }
        }
        return ControlWidget::event(event);
    }
};

// NOTE: the offscreen platform cannot raise windows and warns on every
// attempt; it has no stacking order to get wrong, so the call is skipped.
void RaiseWindow(QWidget* w) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
}

bool FixedSize(TFormBorderStyle style) { return style == bsSingle || style == bsDialog || style == bsToolWindow; }

// Moves a window with the mouse where the window system offers no move of
// its own: the window keeps its offset from the cursor until a button is
// released (or pressed, for a move begun without a button held); Escape puts
// it back. Sees every mouse event of the program, and lets each pass on.
// Once finished it stays idle until the form starts another move or goes.
class SelfMove : public QObject {
public:
    SelfMove(TCustomForm* form, QPoint anchor) : form_(form), anchor_(anchor), start_{form->Left(), form->Top()} {
        buttonHeld_ = QGuiApplication::mouseButtons() != Qt::NoButton;
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SelfMove() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            Place(start_.X + p.x() - anchor_.x(), start_.Y + p.y() - anchor_.y());
            return false;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonPress: {
            if (event->type() == QEvent::MouseButtonPress && buttonHeld_) return false;
            const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            Place(start_.X + p.x() - anchor_.x(), start_.Y + p.y() - anchor_.y());
            Finish();
            return false;
        }
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                Place(start_.X, start_.Y);
                Finish();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    void Place(int left, int top) {
        if (left == form_->Left() && top == form_->Top()) return;
        SafeCall([&] { form_->SetBounds(left, top, form_->Width(), form_->Height()); });
    }
    void Finish() { QCoreApplication::instance()->removeEventFilter(this); }

    TCustomForm* form_;
    QPoint anchor_;
    TPoint start_;
    bool buttonHeld_ = false;
};

}  // namespace

QWidget* TCustomForm::CreateWidget(QWidget*) { return new FormWidget(Qt::Window); }

TPoint TCustomForm::ClientOrigin() const {
    if (Widget() != nullptr) {
        const QPoint p = Widget()->mapToGlobal(QPoint(0, 0));
        return {p.x(), p.y()};
    }
    int border = 0, caption = 0;
    FrameMetrics(border, caption);
    return {Left() + border, Top() + border + caption};
}

bool TCustomForm::Showing() const { return Widget() != nullptr && Widget()->isVisible(); }

void TCustomForm::InitializeWidget() {
    ApplyWindowFlags();
    TWinControl::InitializeWidget();
    ApplyIcon();
}

void TCustomForm::ApplyWindowFlags() {
    QWidget* w = Widget();
    if (w == nullptr) return;
    const bool sys = borderIcons_.Contains(biSystemMenu);
    Qt::WindowFlags flags;
    switch (borderStyle_) {
    case bsNone:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsDialog:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (sys) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (sys && borderIcons_.Contains(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (sys) flags |= Qt::WindowCloseButtonHint;
        break;
    case bsSingle:
    case bsSizeable:
        flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (sys) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (borderIcons_.Contains(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
            if (borderIcons_.Contains(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
            // The help button shows only on a window without minimise and maximise.
            if (borderIcons_.Contains(biHelp) && !borderIcons_.Contains(biMinimize) &&
                !borderIcons_.Contains(biMaximize))
                flags |= Qt::WindowContextHelpButtonHint;
        }
        break;
    }
    if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    if (w->windowFlags() == flags) return;
    const bool wasVisible = w->isVisible();
    w->setWindowFlags(flags);  // hides the window
    if (wasVisible) ShowWindow();
}

void TCustomForm::ApplyBounds() {
    QWidget* w = Widget();
    if (w == nullptr) return;
    syncingGeometry_ = true;
    const TRect client = ClientRect();
    if (FixedSize(borderStyle_)) {
        w->setFixedSize(client.Width(), client.Height());
    } else {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (LayerPlaced()) w->resize(client.Width(), client.Height());
    }
    if (LayerPlaced()) w->move(Left(), Top());
    syncingGeometry_ = false;
}

void TCustomForm::WidgetGeometryChanged() {
    QWidget* w = Widget();
    if (w == nullptr || syncingGeometry_) return;
    const Qt::WindowStates qs = w->windowState();
    TWindowState state = (qs & Qt::WindowMinimized) ? wsMinimized : (qs & Qt::WindowMaximized) ? wsMaximized : wsNormal;
    // The toolkit knows nothing of a maximise the layer did itself.
    if (state == wsNormal && windowState_ == wsMaximized && borderStyle_ == bsNone) state = wsMaximized;
    windowState_ = state;
    if (state == wsMinimized) return;
    int border = 0, caption = 0;
    FrameMetrics(border, caption);
    const QPoint pos = w->pos();
    syncingGeometry_ = true;
    const core::ScopeExit done([&] { syncingGeometry_ = false; });
    UpdateBoundsFromParent(pos.x(), pos.y(), w->width() + 2 * border, w->height() + caption + 2 * border);
}

void TCustomForm::ApplyText() {
    if (Widget() != nullptr) Widget()->setWindowTitle(ToQString(Caption()));
}

void TCustomForm::ApplyIcon() {
    QWidget* w = Widget();
    if (w == nullptr) return;
    // A form without an icon of its own shows the application's icon.
    w->setWindowIcon(icon_->Empty() ? QApplication::windowIcon() : QIcon(QPixmap::fromImage(icon_->Image())));
}

void TCustomForm::DestroyHandle() {
    if (Widget() != nullptr && Widget()->isVisible()) Widget()->hide();
    active_ = false;
    TCustomControl::DestroyHandle();
}

void TCustomForm::ShowWindow() {
    QWidget* w = Widget();
    switch (windowState_) {
    case wsMinimized:
        w->showMinimized();
        break;
    case wsMaximized:
        if (borderStyle_ == bsNone)
            w->showNormal();
        else
            w->showMaximized();
        break;
    case wsNormal:
        w->showNormal();
        break;
    }
    RaiseWindow(w);
    w->activateWindow();
}

void TCustomForm::Show() {
    SetVisible(true);
    if (Widget() != nullptr) {
        RaiseWindow(Widget());
        Widget()->activateWindow();
    }
}

void TCustomForm::StartSelfMove() {
    EndSelfMove();
    const TPoint last = LastMouseScreenPos();
    selfMove_ = new SelfMove(this, QPoint(last.X, last.Y));
}

void TCustomForm::EndSelfMove() {
    delete selfMove_;
    selfMove_ = nullptr;
}

}  // namespace gui
