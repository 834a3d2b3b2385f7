// The rest of a client cursor's rows, read on a worker thread (adAsyncFetch,
// adAsyncFetchNonBlocking).
//
// Open reads the first rows itself; the statement, left on the rest of its
// result, then goes to one worker thread, which reads the rows in chunks,
// each into a RowStore of its own. The owning thread takes finished chunks
// and appends them to the cursor's store (RowStore::Append). So nothing the
// owning thread reads is ever written by the worker: the cursor's store,
// its row ids (bookmarks), clones and views are touched by the owning
// thread alone, and the two threads meet only at the queue of finished
// chunks.
//
// While the worker runs it alone uses the statement, and its diagnostic
// records go to an Errors collection of its own; the owning thread does not
// touch the statement until the worker has ended (Stop waits for it). When
// the owning thread takes the end, the records join the connection's
// Errors.
//
// The worker stays at most a few chunks ahead of what the owning thread has
// taken: memory ahead of the reader stays bounded, and rows nobody takes
// (an application that never processes its messages and never moves) stop
// the reading rather than pile up.
//
// After each chunk and at the end the worker posts `news` through the
// application services (core::IAppServices::PostCallback); it runs on the
// owning thread, where the Recordset takes the rows and fires FetchProgress
// and FetchComplete.
#pragma once

#include "platform/ado/Cursor.h"
#include "platform/ado/Errors.h"
#include "platform/core/AppServices.h"
#include "platform/core/Exceptions.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ado {

class RowStore;

namespace odbc {
class Statement;
}

class BackgroundFetch : public std::enable_shared_from_this<BackgroundFetch> {
public:
    //! Starts the worker on `statement`, which stands on a result after the
    //! `fetched` rows already read into a store of `columns`. `limit`: rows
    //! in all at most (0: every row). Statement records go to `errors` (the
    //! connection's) once the end has been taken.
    static std::shared_ptr<BackgroundFetch> Start(std::shared_ptr<odbc::Statement> statement,
                                                  std::vector<ColumnInfo> columns, std::size_t fetched,
                                                  std::int64_t limit, std::shared_ptr<Errors> errors,
                                                  std::function<void()> news);
    //! Stops the worker and waits for it.
    ~BackgroundFetch();
    BackgroundFetch(const BackgroundFetch&) = delete;
    BackgroundFetch& operator=(const BackgroundFetch&) = delete;

    // --- the owning thread --------------------------------------------------
    //! Appends the chunks the worker has finished to `store`; true when rows came.
    bool Take(RowStore& store);
    //! Waits until a chunk is finished or the worker has ended, then takes
    //! it; false when no more rows will come.
    bool Await(RowStore& store);
    //! True until the worker has ended and every row it read is taken.
    bool Running() const { return !over_; }
    //! Stops the worker after the chunk it is reading and waits for it;
    //! the chunks it finished are still there to Take. The end then counts
    //! as cancelled.
    void Stop() noexcept;
    //! Once over: why the rows stopped early (none: every row was read).
    const std::optional<core::EOleException>& Failure() const { return failure_; }
    bool Cancelled() const { return cancelled_; }
    //! The worker's statement records (in the connection's Errors too once over).
    const std::shared_ptr<Errors>& WorkerErrors() const { return workerErrors_; }
    //! Rows read in all, by Open and the worker, as far as taken.
    std::size_t RowsTaken() const { return taken_; }

private:
    BackgroundFetch() = default;
    void Work() noexcept;
    //! Appends `chunks` and, when the worker has ended and nothing is left,
    //! hands the statement back (records into the connection's Errors).
    bool Append(RowStore& store, std::deque<std::unique_ptr<RowStore>> chunks, bool ended);

    std::shared_ptr<odbc::Statement> statement_;
    std::vector<ColumnInfo> columns_;
    std::int64_t limit_ = 0;
    std::shared_ptr<Errors> errors_;
    std::function<void()> news_;
    core::IAppServices* services_ = nullptr;

    std::thread worker_;
    //! The worker's: rows it read, records of its statement calls, and
    //! (read by the owning thread only once ended_ is seen) its failure.
    std::size_t read_ = 0;
    std::shared_ptr<Errors> workerErrors_ = std::make_shared<Errors>();
    std::optional<core::EOleException> workerFailure_;

    std::mutex mutex_;
    std::condition_variable changed_;  //!< a chunk finished, one was taken, or stop
    std::deque<std::unique_ptr<RowStore>> ready_;
    bool ended_ = false;
    bool stop_ = false;

    // The owning thread's.
    bool over_ = false;
    bool cancelled_ = false;
    std::size_t taken_ = 0;
    std::optional<core::EOleException> failure_;
};

}  // namespace ado
