/*
 * Reads the rest of a result on a worker thread in growing chunks and hands them to the owning
 * thread through a bounded queue. Start hooks the statement's onFinished so that releasing it
 * stops the worker first, sends the diagnostics to the worker's own Errors, and launches Work.
 * Work waits for room in ready_, fetches a chunk into a new RowStore, queues it and posts news.
 * Take and Await swap the whole queue out under the mutex, and Append copies the rows into the
 * cursor's store. Once the end is seen, Append joins the worker and gives the statement and its
 * records back.
 */
#include "platform/ado/engine/BackgroundFetch.h"

#include "platform/ado/engine/RowStore.h"
#include "platform/ado/engine/Statement.h"

#include <algorithm>

namespace ado {

namespace {

//! Rows of the first chunk; each next one is twice as large, up to the
//! largest. Small first chunks reach a waiting reader soon; large later
//! ones keep the cost of setting up each read low.
constexpr std::int64_t kFirstChunkRows = 256;
// Sizes run 256, 512, 1024 … 16384, reached after six doublings, and stay there.
constexpr std::int64_t kLargestChunkRows = 16384;
//! Finished chunks the worker may hold before the owning thread takes them.
constexpr std::size_t kChunksAhead = 2;

}  // namespace

std::shared_ptr<BackgroundFetch> BackgroundFetch::Start(std::shared_ptr<odbc::Statement> statement,
                                                        std::vector<ColumnInfo> columns, std::size_t fetched,
                                                        std::int64_t limit, std::shared_ptr<Errors> errors,
                                                        std::function<void()> news) {
    std::shared_ptr<BackgroundFetch> fetch(new BackgroundFetch());
    fetch->statement_ = std::move(statement);
    fetch->columns_ = std::move(columns);
    // Both counts start at the rows Open already read, so the limit covers them: with a limit of
    // 1000 and 300 fetched, at most 700 more are read.
    fetch->read_ = fetched;
    fetch->taken_ = fetched;
    fetch->limit_ = limit;
    fetch->errors_ = std::move(errors);
    fetch->news_ = std::move(news);
    fetch->services_ = &core::AppServices();
    // Whoever releases the statement (its connection closing) stops the
    // worker first: the handle must not go while the worker uses it.
    fetch->statement_->onFinished = [weak = std::weak_ptr<BackgroundFetch>(fetch),
                                     previous = std::move(fetch->statement_->onFinished)](odbc::Statement& s,
                                                                                          bool complete) {
        if (const auto self = weak.lock()) self->Stop();
        if (previous) previous(s, complete);
    };
    fetch->statement_->SetErrors(fetch->workerErrors_);
    try {
        fetch->worker_ = std::thread([raw = fetch.get()] { raw->Work(); });
    } catch (const std::system_error& e) {
        fetch->statement_->SetErrors(fetch->errors_);
        throw core::EOleException(std::string("No thread could be started for the fetch: ") + e.what(), E_FAIL,
                                  "ADODB.Recordset");
    }
    return fetch;
}

BackgroundFetch::~BackgroundFetch() { Stop(); }

void BackgroundFetch::Work() noexcept {
    std::int64_t chunkRows = kFirstChunkRows;
    try {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // Sleeps while kChunksAhead finished chunks are waiting, or until Stop asks it to
                // end.
                changed_.wait(lock, [&] { return stop_ || ready_.size() < kChunksAhead; });
                if (stop_) break;
            }
            std::int64_t want = chunkRows;
            // With a limit of 1000, read_ at 900 and chunkRows at 512, want is 100; on the next
            // pass want is 0 and the loop ends.
            if (limit_ > 0) want = std::min<std::int64_t>(want, limit_ - static_cast<std::int64_t>(read_));
            if (want <= 0) break;
            auto chunk = std::make_unique<RowStore>(columns_);
            chunk->Fetch(*statement_, want);
            const auto got = static_cast<std::int64_t>(chunk->RowCount());
            read_ += chunk->RowCount();
            // An empty chunk is not queued, but the notify still wakes a waiting reader.
            if (got > 0) {
                std::lock_guard lock(mutex_);
                ready_.push_back(std::move(chunk));
            }
            changed_.notify_all();
            // Fewer rows than asked for means the result is exhausted.
            if (got < want) break;  // the end of the result
            services_->PostCallback(news_);
            chunkRows = std::min(chunkRows * 2, kLargestChunkRows);
        }
    } catch (const core::EOleException& e) {
        workerFailure_ = e;
    } catch (const std::exception& e) {
        workerFailure_ = core::EOleException(e.what(), E_FAIL, odbc::kProviderSource);
    }
    {
        // ended_ is set under the mutex so the waits in Await and Stop see it consistently.
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    services_->PostCallback(news_);
}

bool BackgroundFetch::Append(RowStore& store, std::deque<std::unique_ptr<RowStore>> chunks, bool ended) {
    bool any = false;
    for (auto& chunk : chunks) {
        taken_ += chunk->RowCount();
        any = any || chunk->RowCount() > 0;
        store.Append(*chunk);
    }
    if (ended && !over_) {
        over_ = true;
        // The worker sets ended_ before its final PostCallback, so it may still be running; the
        // join comes before workerFailure_ and workerErrors_ are read.
        if (worker_.joinable()) worker_.join();
        if (!failure_) failure_ = workerFailure_;
        // The statement is the owning thread's again, with its records.
        statement_->SetErrors(errors_);
        for (const auto& item : workerErrors_->Items()) errors_->Add(item);
    }
    return any;
}

bool BackgroundFetch::Take(RowStore& store) {
    if (over_) return false;
    std::deque<std::unique_ptr<RowStore>> chunks;
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        // One swap takes every finished chunk under a single lock.
        chunks.swap(ready_);
        ended = ended_;
    }
    if (!chunks.empty()) changed_.notify_all();  // room for the worker again
    return Append(store, std::move(chunks), ended);
}

bool BackgroundFetch::Await(RowStore& store) {
    if (over_) return false;
    std::deque<std::unique_ptr<RowStore>> chunks;
    bool ended = false;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_ || !ready_.empty(); });
        chunks.swap(ready_);
        ended = ended_;
    }
    changed_.notify_all();
    const bool any = Append(store, std::move(chunks), ended);
    // Await returns only with chunks or at the end, so false means this call reached the end
    // without new rows.
    return any || !over_;
}

void BackgroundFetch::Stop() noexcept {
    if (over_ || !worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // A worker that has already ended stops on its own; its end is not counted as cancelled.
        if (!ended_) {
            stop_ = true;
            cancelled_ = true;
        }
    }
    changed_.notify_all();
    // stop_ is checked only at the top of the loop, so the worker finishes the chunk it is reading
    // before it returns.
    worker_.join();
}

}  // namespace ado
