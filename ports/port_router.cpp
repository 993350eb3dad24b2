#include "ports/port_router.h"

namespace kld {

PortRouter::PortRouter(PortChoice choice, ParallelPorts* real, PortIo& simulated)
    : choice_(choice), real_(real), simulated_(&simulated) {}

PortRouter::PortRouter(PortIo& fixed) : fixed_(&fixed), target_(&fixed) {}

PortSelection PortRouter::Select(std::uint16_t base) {
    if (selected_ == base) {
        return {Simulated(), {}, {}};
    }
    const bool first = !selected_.has_value();
    selected_ = base;
    PortSelection selection = Decide(base);
    // With only the real port allowed, a missing port is said once at the start, with the
    // ports the system has; later selections are told at their first access.
    if (choice_ == PortChoice::Lpt && !first) {
        selection.message.clear();
    }
    if (selection.simulated) {
        target_ = simulated_;
    } else if (fixed_ != nullptr) {
        target_ = fixed_;
    } else if (real_ != nullptr) {
        target_ = &real_->Port();
    } else {
        // Only the real port was asked for, and this build cannot reach one.
        target_ = nullptr;
        unreachable_ = selection.message;
    }
    return selection;
}

PortSelection PortRouter::Decide(std::uint16_t base) {
    using Availability = PortProbe::Availability;
    if (!choice_ || *choice_ == PortChoice::Sim) {
        return {fixed_ == nullptr, {}, {}};
    }
    const PortProbe probe =
        real_ != nullptr
            ? real_->Probe(base)
            : PortProbe{Availability::Absent, "This build has no support for real parallel ports."};
    if (probe.availability == Availability::Usable) {
        return {false, {}, {}};
    }
    if (*choice_ == PortChoice::Lpt) {
        return {false, probe.reason, {}};
    }
    // Without any port the simulated chain is the expected case; a port that exists but
    // refuses us is worth a word, since the user probably meant to use it.
    if (probe.availability == Availability::Unusable) {
        return {true, probe.reason + "\n\nThe bench goes on with the simulated chain.", {}};
    }
    return {true, {}, probe.reason};
}

PortIo& PortRouter::Target() {
    if (target_ == nullptr) {
        throw PortError(unreachable_);
    }
    return *target_;
}

void PortRouter::Write(std::uint16_t address, std::uint8_t value) {
    Target().Write(address, value);
}

std::uint8_t PortRouter::Read(std::uint16_t address) { return Target().Read(address); }

}  // namespace kld
