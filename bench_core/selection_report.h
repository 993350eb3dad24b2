#pragma once

#include <string>

#include "bench_core/bench_session.h"

namespace kld {

// What a program must say of the port a bench's first selection reached.
struct SelectionReport {
    // Why nothing can be sent (--port lpt, and the real port cannot be used); empty: go on.
    std::string failure;
    // For a run's reports: what --port auto chose, or what an adapter's caution says.
    std::string note;
    // The whole sentence for the person running it; empty: nothing to say.
    std::string said;
};

// Auto is said by name, with why it chose the simulated chain and how to insist; an
// adapter's caution is said as the user insisted on it.
SelectionReport ReportSelection(const BenchSession& bench, const PortDecision& selection);

}  // namespace kld
