#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/runner.h"
#include "ports/port_io.h"
#include "results/results_store.h"

namespace kld::cli {

// The results store lost during a run: the run ends as at a port failure, and its reports
// name the store.
class RecordLost final : public PortError {
public:
    explicit RecordLost(const std::string& reason) : PortError(reason) {}
};

// One run of a script on record: put there before its first frame, its tests added as they
// come (a few at a time, so that a long script costs the store little), and its end with
// the outcome that happened. A run is on record as passed only when every test passed.
class RunRecorder final : public RunListener {
public:
    // `run`: what is known of the run before it starts; its outcome and times are the
    // recorder's.
    RunRecorder(std::unique_ptr<results::ResultsStore> store, results::RunRecord run);

    const std::string& StoreName() const { return storeName_; }
    // Puts the run on record, on the port it runs on. Throws results::StoreError.
    void Begin(const std::string& port);
    // Throws RecordLost when the tests cannot be written.
    void Checked(const Command& command, const Check& check) override;
    // Whether every test heard so far passed.
    bool AllPassed() const { return allPassed_; }
    // The run's end with `outcome`. Returns what went wrong, or empty; a store lost during
    // the run is asked for the end only, and its failure is not said again.
    std::string Finish(const std::string& outcome);

private:
    void Flush();

    std::unique_ptr<results::ResultsStore> store_;
    std::string storeName_;
    results::RunRecord run_;
    std::optional<std::int64_t> key_;
    std::vector<results::TestRecord> pending_;
    std::chrono::steady_clock::time_point lastFlush_;
    bool allPassed_ = true;
    std::string lost_;
};

}  // namespace kld::cli
