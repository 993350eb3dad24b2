#pragma once

#include <memory>
#include <string>

#include "results/results_store.h"

namespace kld::results {

// A line's shared store: a PostgreSQL database reached by a libpq connection URI, whose
// missing parts libpq takes from the PG* variables and ~/.pgpass. One transaction per
// write step; the tests of a step reach the server in one round trip.
std::unique_ptr<ResultsStore> OpenPostgresStore(const std::string& uri);

}  // namespace kld::results
