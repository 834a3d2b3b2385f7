// Work that may block (a login, a statement) run on a thread of its own while
// the GUI thread keeps handling its events, so the window stays responsive.
//
// The work must not touch a window object: it runs beside the GUI thread,
// which in turn must leave alone whatever the work uses until it has ended.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace gui {

class TBackgroundWork {
public:
    TBackgroundWork() = default;
    //! Waits for work that was given up on to end.
    ~TBackgroundWork();
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;

    //! Runs `work` on a worker thread and handles this thread's events until
    //! it has ended; then passes on what it threw. `giveUp` is asked after
    //! each batch of events: once it says yes, the wait ends at once with
    //! core::EAbort while the work goes on to its end on its thread (Running
    //! stays true until then). One work at a time: raises
    //! core::EInvalidOperation while one is still running.
    void Run(std::function<void()> work, const std::function<bool()>& giveUp);

    //! True from Run until the work has ended, also after giving up on it.
    bool Running() const;
    //! Blocks until work that was given up on has ended.
    void Wait();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace gui
