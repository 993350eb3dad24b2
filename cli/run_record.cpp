#include "cli/run_record.h"

#include <utility>

#include "cli/system.h"

namespace kld::cli {
namespace {

// Tests wait at most this long, or this many, before they are written: few round trips to
// a store, little lost to a crash.
constexpr std::chrono::seconds kFlushEvery{1};
constexpr std::size_t kMostPending = 500;

}  // namespace

RunRecorder::RunRecorder(std::unique_ptr<results::ResultsStore> store, results::RunRecord run)
    : store_(std::move(store)), storeName_(store_->Name()), run_(std::move(run)) {}

void RunRecorder::Begin(const std::string& port) {
    run_.port = port;
    run_.started = UtcTimestamp();
    run_.outcome = "running";
    key_ = store_->Begin(run_);
    lastFlush_ = std::chrono::steady_clock::now();
}

void RunRecorder::Checked(const Command& command, const Check& check) {
    const std::string outcome = !check.skipped.empty() ? "skip" : check.passed ? "pass" : "fail";
    allPassed_ = allPassed_ && outcome == "pass";
    pending_.push_back(
        {command.testName, outcome, check.expected, check.got, command.line, check.note});
    if (pending_.size() >= kMostPending ||
        std::chrono::steady_clock::now() - lastFlush_ >= kFlushEvery) {
        try {
            Flush();
        } catch (const results::StoreError& error) {
            lost_ = error.what();
            throw RecordLost(lost_);
        }
    }
}

void RunRecorder::Flush() {
    if (!pending_.empty()) {
        store_->AddTests(*key_, pending_);
        pending_.clear();
    }
    lastFlush_ = std::chrono::steady_clock::now();
}

std::string RunRecorder::Finish(const std::string& outcome) {
    try {
        if (!key_) {
            Begin(run_.port);
        }
        // The tests a lost store refused are not offered again; its end may still fit.
        if (lost_.empty()) {
            Flush();
        }
        store_->Finish(*key_, UtcTimestamp(), outcome);
    } catch (const results::StoreError& error) {
        return lost_.empty() ? error.what() : "";  // a loss is said once, when it happens
    }
    return {};
}

}  // namespace kld::cli
