#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ports/port_availability.h"
#include "ports/port_io.h"

namespace kld {

// Which port the bench drives: the real parallel port when the system has the selected
// one (Auto), the simulated chain only (Sim), or the real port and nothing else (Lpt).
enum class PortMode { Auto, Sim, Lpt };

// The real parallel ports this build can reach, found by base address.
class ParallelPorts {
public:
    virtual ~ParallelPorts() = default;
    // Whether the port at this base address exists and may be opened now.
    virtual PortAvailability Probe(std::uint16_t base) = 0;
    // The port at this base address: writes go to its data register, reads to its status
    // register. A port that cannot be reached throws PortError at the access, and the next
    // access tries again.
    virtual PortIo& Port(std::uint16_t base) = 0;
};

// The parallel ports of the system through what the build provides (libieee1284, or the
// port-I/O DLL on Windows); nothing when the build has none.
std::unique_ptr<ParallelPorts> SystemParallelPorts();

// What a selected port address leads to, and what the user must hear about it.
struct PortDecision {
    bool simulated = false;
    // Set when the user must be told: why the selected real port is not used, and the fix.
    std::string message;
    // With Auto, when the system has no port at the address: what the system said. A window
    // keeps quiet about it (no port is the usual case); a script run says it.
    std::string absence;
};

// The port the link writes to. It passes every access to the real port or to the
// simulated chain, as decided by the last selection: a choice of Auto decides per
// selected address, Sim always takes the chain, Lpt always the real port (a port that
// cannot be opened fails at the access, and the user can select another). A fixed port
// (an adapter named on the command line) takes every access whatever is selected.
class PortRouter final : public PortIo {
public:
    // `real` may be null when the build has no real ports; both must outlive the router.
    PortRouter(PortMode choice, ParallelPorts* real, PortIo& simulated);
    explicit PortRouter(PortIo& fixed);

    // Decides what the port at `base` is; a repeated selection of the same address
    // decides nothing new and has nothing to tell.
    PortDecision Select(std::uint16_t base);
    // What the last selection decided; nothing was selected before the first.
    const PortDecision& Current() const { return current_; }
    bool Simulated() const { return target_ != nullptr && target_ == simulated_; }
    // Where the accesses go since the last selection: its port, or the router itself while
    // none can be reached (its accesses then fail with the reason). A link that writes
    // there saves a call per write; it asks again after every selection.
    PortIo& Route() { return target_ != nullptr ? *target_ : *this; }

    // Inline: a frame makes two writes per bit through here.
    void Write(std::uint8_t lines) override { Target().Write(lines); }
    std::uint8_t Read() override { return Target().Read(); }
    // Kept and passed on, also to a port a later selection leads to.
    void SetPaced(bool paced) override;
    void Flush() override { Target().Flush(); }
    void SampleDout(std::vector<bool>& levels) override { Target().SampleDout(levels); }
    void CompleteSamples(std::vector<bool>& levels) override { Target().CompleteSamples(levels); }

private:
    PortDecision Decide(std::uint16_t base);
    PortIo& Target() {
        if (target_ == nullptr) [[unlikely]] {
            Unreachable();
        }
        return *target_;
    }
    [[noreturn]] void Unreachable() const;

    const std::optional<PortMode> choice_;  // nothing for a fixed port
    ParallelPorts* real_ = nullptr;
    PortIo* simulated_ = nullptr;
    PortIo* fixed_ = nullptr;
    PortIo* target_ = nullptr;
    std::optional<std::uint16_t> selected_;
    PortDecision current_;
    bool paced_ = false;
    std::string unreachable_ = "No port has been selected yet; this is a fault of the program.";
};

}  // namespace kld
