/*
 * Turns the outcome of a port selection into a failure, a note for reports and a sentence for the
 * user. A fixed port is handled first, whatever mode was requested; then come lpt and auto, and
 * another mode leaves the whole report empty.
 */
#include "bench_core/selection_report.h"

#include "protocol/wire.h"

namespace kld {

SelectionReport ReportSelection(const BenchSession& bench, const PortDecision& selection) {
    SelectionReport report;
    if (bench.FixedPortName()) {
        report.note = bench.FixedPortCaution();
        if (!report.note.empty()) {
            report.said = report.note + ".";
        }
        return report;
    }
    if (bench.RequestedMode() == PortMode::Lpt) {
        // An empty message leaves `failure` empty, which callers read as go on.
        report.failure = selection.message;
        return report;
    }
    if (bench.RequestedMode() == PortMode::Auto) {
        const std::string base = wire::PortName(bench.Setup().PortBase());
        report.note =
            "--port auto chose " + (selection.simulated ? std::string("the simulated chain")
                                                        : "the parallel port " + base);
        std::string why;
        if (selection.simulated) {
            // The first reason that is not empty wins, from the selection's message down to a
            // general sentence.
            why = !selection.message.empty()   ? selection.message
                  : !selection.absence.empty() ? selection.absence
                                               : "There is no parallel port at " + base + ".";
            why +=
                " Give --port lpt to insist on the real port, or --port sim to choose the "
                "simulated chain.";
        }
        report.said = report.note + (why.empty() ? "." : ": " + why);
    }
    return report;
}

}  // namespace kld
