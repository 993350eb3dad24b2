/*
 * Puts one run on record in the results store. Begin opens the record and keeps its key, Checked
 * files each test under that key and so needs Begin first, and Finish closes the record.
 */
#include "cli/run_record.h"

#include <utility>

#include "cli/system.h"

namespace kld::cli {

RunRecorder::RunRecorder(std::unique_ptr<results::ResultsStore> store, results::RunRecord run)
    : store_(std::move(store)), run_(std::move(run)) {}

void RunRecorder::Begin(const std::string& port) {
    run_.port = port;
    run_.started = UtcTimestamp();
    run_.outcome = "running";
    key_ = store_->Begin(run_);
}

void RunRecorder::Checked(const Command& command, const Check& check) {
    // A skip outranks the passed flag and also clears allPassed_, so one skipped test is enough to
    // make AllPassed false.
    const std::string outcome = !check.skipped.empty() ? "skip" : check.passed ? "pass" : "fail";
    allPassed_ = allPassed_ && outcome == "pass";
    try {
        store_->AddTests(*key_, {{command.testName, outcome, check.expected, check.got,
                                  command.line, check.note}});
    } catch (const results::StoreError& error) {
        lossSaid_ = true;
        throw RecordLost(error.what());
    }
}

std::string RunRecorder::Finish(const std::string& outcome) {
    try {
        if (!key_) {
            // A run that ended before Begin still gets a record to hold its outcome.
            Begin(run_.port);
        }
        store_->Finish(*key_, UtcTimestamp(), outcome);
    } catch (const results::StoreError& error) {
        return lossSaid_ ? "" : error.what();  // a loss is said once, when it happens
    }
    return {};
}

}  // namespace kld::cli
