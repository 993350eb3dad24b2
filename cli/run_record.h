#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

// One run of a script on record: put there before its first frame, each test handed to the
// store as it completes, and its end with the outcome that happened. A run is on record as
// passed only when every test passed.
class RunRecorder final : public RunListener {
public:
    // `run`: what is known of the run before it starts; its outcome and times are the
    // recorder's.
    RunRecorder(std::unique_ptr<results::ResultsStore> store, results::RunRecord run);

    // Puts the run on record, on the port it runs on. Throws results::StoreError.
    void Begin(const std::string& port);
    // Throws RecordLost when the store cannot take the test.
    void Checked(const Command& command, const Check& check) override;
    // Whether every test heard so far passed.
    bool AllPassed() const { return allPassed_; }
    // The run's end with `outcome`. Returns what went wrong, or empty; a loss said during
    // the run is not said again.
    std::string Finish(const std::string& outcome);

private:
    std::unique_ptr<results::ResultsStore> store_;
    results::RunRecord run_;
    std::optional<std::int64_t> key_;
    bool allPassed_ = true;
    bool lossSaid_ = false;
};

}  // namespace kld::cli
