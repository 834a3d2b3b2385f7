// Answers the password window's confirmation box from an offscreen test, as
// the user does: the box is the window's real modal box, so OK blocks in its
// loop until someone types into it. Arm an answer before OK is pressed:
//
//     ConfirmationAnswer answer(form, "New-3");   // types it, then Enter
//     form.btnOk->Click();
//     EXPECT_EQ(answer.Count(), 1);
//
// nullopt presses Escape instead. The answer stays armed for every box that
// comes while the object lives.
#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

#include "app/ConfirmPasswordForm.h"
#include "app/TarvoFrm.h"
#include "platform/gui/Edit.h"

class ConfirmationAnswer {
public:
    ConfirmationAnswer(app::TfrmTarvo& form, std::optional<std::string> typed)
        : form_(form), typed_(std::move(typed)), timer_(std::make_unique<QTimer>()) {
        timer_->setInterval(5);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { AnswerWhenShown(); });
        timer_->start();
    }
    ConfirmationAnswer(const ConfirmationAnswer&) = delete;
    ConfirmationAnswer& operator=(const ConfirmationAnswer&) = delete;

    //! How many boxes were answered.
    int Count() const { return count_; }

    //! The last box as it came up, before the answer was typed.
    struct Seen {
        std::string caption;
        char32_t mask = 0;
        std::string text;
        bool fieldFocused = false;
    };
    const Seen& LastSeen() const { return seen_; }

    //! ASCII as key presses; other characters as the input method commits
    //! them, which is how Chinese text reaches an edit.
    static void Type(QWidget* widget, const std::string& text) {
        for (const QChar c : QString::fromStdString(text)) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(widget, static_cast<char>(c.unicode()));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(widget, &commit);
            }
        }
    }

private:
    void AnswerWhenShown() {
        app::TfrmConfirmPassword* box = form_.ConfirmationBox();
        if (box == nullptr || !box->Showing() || answering_) return;
        answering_ = true;
        QWidget* field = box->edtConfirm->Widget();
        seen_ = {box->Caption(), box->edtConfirm->PasswordChar(), box->edtConfirm->Text(),
                 box->ActiveControl() == box->edtConfirm};
        if (typed_) {
            Type(field, *typed_);
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QTest::keyClick(field, Qt::Key_Escape);
        }
        ++count_;
        answering_ = false;
    }

    app::TfrmTarvo& form_;
    std::optional<std::string> typed_;
    std::unique_ptr<QTimer> timer_;
    int count_ = 0;
    bool answering_ = false;
    Seen seen_;
};
