#include "results/background_store.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace kld::results {
namespace {

// A write waits for this many tests, or this long, so that a store is asked a few times a
// run rather than once a test, and little is lost to a crash.
constexpr std::size_t kBatch = 256;
constexpr std::chrono::milliseconds kMostWait{250};

class BackgroundStore final : public ResultsStore {
public:
    explicit BackgroundStore(std::unique_ptr<ResultsStore> store) : store_(std::move(store)) {}
    ~BackgroundStore() override { StopWriting(); }
    BackgroundStore(const BackgroundStore&) = delete;
    BackgroundStore& operator=(const BackgroundStore&) = delete;

    std::string Name() const override { return store_->Name(); }

    std::int64_t Begin(const RunRecord& run) override {
        const std::int64_t key = store_->Begin(run);
        StopWriting();  // one run at a time
        {
            std::lock_guard lock(mutex_);
            key_ = key;
            ending_ = false;
            lost_.clear();
        }
        writer_ = std::thread([this] { Write(); });
        return key;
    }

    void AddTests(std::int64_t, const std::vector<TestRecord>& tests) override {
        std::lock_guard lock(mutex_);
        if (!lost_.empty()) {
            throw StoreError(lost_);
        }
        pending_.insert(pending_.end(), tests.begin(), tests.end());
        if (pending_.size() >= kBatch) {
            wake_.notify_one();
        }
    }

    // A store lost on the way is still asked for the run's end, as an error: the run is
    // never claimed whole when its tests are not.
    void Finish(std::int64_t key, const std::string& ended, const std::string& outcome) override {
        StopWriting();
        store_->Finish(key, ended, lost_.empty() ? outcome : "error");
        if (!lost_.empty()) {
            throw StoreError(lost_);
        }
    }

    std::vector<RunRecord> Runs(const RunFilter& filter) override { return store_->Runs(filter); }

private:
    void Write() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait_for(lock, kMostWait,
                           [this] { return pending_.size() >= kBatch || ending_; });
            if (!lost_.empty() || (pending_.empty() && ending_)) {
                return;
            }
            if (pending_.empty()) {
                continue;
            }
            std::vector<TestRecord> batch = std::move(pending_);
            pending_.clear();
            lock.unlock();
            std::string failure;
            try {
                store_->AddTests(key_, batch);
            } catch (const StoreError& error) {
                failure = error.what();
            }
            lock.lock();
            lost_ = failure;
        }
    }

    void StopWriting() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        if (writer_.joinable()) {
            writer_.join();
        }
    }

    std::unique_ptr<ResultsStore> store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<TestRecord> pending_;
    std::int64_t key_ = 0;
    bool ending_ = false;
    std::string lost_;
    std::thread writer_;
};

}  // namespace

std::unique_ptr<ResultsStore> InBackground(std::unique_ptr<ResultsStore> store) {
    return std::make_unique<BackgroundStore>(std::move(store));
}

}  // namespace kld::results
