#pragma once

#include <filesystem>
#include <memory>

#include "results/results_store.h"

namespace kld::results {

// A station's own store: one SQLite file, in WAL mode with a busy timeout so that several
// kldctl processes write it at once and each waits its turn. The file is opened by the
// link rule every file kldctl writes follows.
std::unique_ptr<ResultsStore> OpenSqliteStore(const std::filesystem::path& file);

}  // namespace kld::results
