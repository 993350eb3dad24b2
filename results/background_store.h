#pragma once

#include <memory>

#include "results/results_store.h"

namespace kld::results {

// `store` with its tests written by a thread of their own, so that a run never waits for
// the disk or the server: AddTests only queues them (and throws once an earlier write
// failed), the tests that queue while one write is under way go in the next, and Finish
// waits for every one before the run's end is written. Begin and Runs are the store's own.
std::unique_ptr<ResultsStore> InBackground(std::unique_ptr<ResultsStore> store);

}  // namespace kld::results
