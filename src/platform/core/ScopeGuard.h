// ScopeExit: runs an action when the scope ends, however it ends, so the
// second half of a paired action (release a use, restore a state) is
// written once, next to the first.
#pragma once

#include <exception>
#include <utility>

namespace core {

template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)), unwinding_(std::uncaught_exceptions()) {}
    // A cleanup may fail (an event handler it fires raises): on the way out
    // of a scope that succeeded, its failure is the caller's, as if written
    // after the scope. While an exception already unwinds the scope, a second
    // one cannot leave a destructor; the first failure is the one reported.
    ~ScopeExit() noexcept(false) {
        if (!armed_) return;
        if (std::uncaught_exceptions() <= unwinding_) {
            action_();
            return;
        }
        try {
            action_();
        } catch (...) {  // NOLINT(bugprone-empty-catch): the failure being unwound wins
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    //! The action will not run: the scope succeeded and keeps what it took.
    void Dismiss() { armed_ = false; }

private:
    Action action_;
    int unwinding_;
    bool armed_ = true;
};

}  // namespace core
