#pragma once

namespace kld {

// Prints the cost of recording a run into each results store, as a ratio to a run that
// records nothing: "results store overhead: 1.02 (SQLite)".
void PrintResultsOverhead();

}  // namespace kld
