#include "ports/port_router.h"

namespace kld {

PortRouter::PortRouter(PortMode choice, ParallelPorts* real, PortIo& simulated)
    : choice_(choice), real_(real), simulated_(&simulated) {}

PortRouter::PortRouter(PortIo& fixed) : fixed_(&fixed), target_(&fixed) {}

PortDecision PortRouter::Select(std::uint16_t base) {
    if (selected_ == base) {
        return {Simulated(), {}, {}};
    }
    PortIo* const before = target_;
    const bool first = !selected_.has_value();
    selected_ = base;
    PortDecision selection = Decide(base);
    // With only the real port allowed, a missing port is said once at the start, with the
    // ports the system has; later selections are told at their first access.
    if (choice_ == PortMode::Lpt && !first) {
        selection.message.clear();
    }
    if (selection.simulated) {
        target_ = simulated_;
    } else if (fixed_ != nullptr) {
        target_ = fixed_;
    } else if (real_ != nullptr) {
        target_ = &real_->Port(base);
    } else {
        // Only the real port was asked for, and this build cannot reach one.
        target_ = nullptr;
        unreachable_ = selection.message;
    }
    if (target_ != nullptr && target_ != before) {
        target_->SetPaced(paced_);
    }
    current_ = selection;
    return selection;
}

void PortRouter::SetPaced(bool paced) {
    paced_ = paced;
    if (target_ != nullptr) {
        target_->SetPaced(paced);
    }
}

PortDecision PortRouter::Decide(std::uint16_t base) {
    using Availability = PortAvailability::Availability;
    if (!choice_ || *choice_ == PortMode::Sim) {
        return {fixed_ == nullptr, {}, {}};
    }
    const PortAvailability probe =
        real_ != nullptr ? real_->Probe(base)
                         : PortAvailability{Availability::Absent,
                                            "This build has no support for real parallel ports."};
    if (probe.availability == Availability::Usable) {
        return {false, {}, {}};
    }
    if (*choice_ == PortMode::Lpt) {
        return {false, probe.reason, {}};
    }
    // Without any port the simulated chain is the expected case; a port that exists but
    // refuses us is worth a word, since the user probably meant to use it.
    if (probe.availability == Availability::Unusable) {
        return {true, probe.reason + "\n\nThe bench goes on with the simulated chain.", {}};
    }
    return {true, {}, probe.reason};
}

void PortRouter::Unreachable() const { throw PortError(unreachable_); }

}  // namespace kld
