// ScopeExit: runs an action when the scope ends, however it ends, so the
// second half of a paired action (release a use, restore a state) is
// written once, next to the first.
#pragma once

#include <utility>

namespace core {

template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() {
        if (armed_) action_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    //! The action will not run: the scope succeeded and keeps what it took.
    void Dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};

}  // namespace core
