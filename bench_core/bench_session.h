#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench_core/bench_options.h"
#include "bench_core/display_patterns.h"
#include "capture/vcd_capture.h"
#include "chain_setup/chain_setup.h"
#include "chain_sim/driver_chain.h"
#include "ports/port_request.h"
#include "ports/port_router.h"
#include "ports/sim_port.h"
#include "serial_link/chain_check.h"
#include "serial_link/serial_link.h"

namespace kld {

// The driver number that writes every driver of the chain at once.
inline constexpr int kAllDrivers = 0;

// What a bench reaches of the machine it runs on, where a test gives its own: the real
// parallel ports (null: none) and the millisecond tick counter (null: the monotonic
// clock's). Both outlive the bench.
struct BenchMachine {
    ParallelPorts* parallelPorts = nullptr;
    TickCounter* ticks = nullptr;
};

// The one bench both programs build: the simulated chain, the real ports or the adapter
// and the router between them, the capture, the tick counter, the link and the chain
// setup. The setup drives the rest: each change of it is pushed down to the link, the
// router and the simulated chain before anyone else hears of it. Windows, scripts and
// Python change the setup and access the chain through this object, in bytes, and build
// nothing of it themselves.
class BenchSession {
public:
    // Opens the adapter --port names at once; throws PortError naming it, the reason and
    // the fix. The system's parallel ports are reached only when --port may lead to them.
    explicit BenchSession(const BenchOptions& options);
    // On the given machine instead of this one.
    BenchSession(const BenchOptions& options, BenchMachine machine);
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // Opens the capture the options ask for, before the first frame; nothing without one.
    // Throws std::runtime_error naming the file, the reason and the fix.
    void OpenCapture();
    // Writes out the capture and closes it. True when the file holds the whole capture, or
    // there is none; otherwise Problem() says what was lost.
    bool CloseCapture();
    // Nothing while there is no capture or it records everything.
    const std::optional<std::string>& CaptureProblem() const;
    // Told once of the capture's first problem, from inside the access that met it.
    void SetCaptureProblemListener(VcdCapture::ProblemListener listener);

    ChainSetup& Setup() { return setup_; }
    const ChainSetup& Setup() const { return setup_; }

    // From here on the setup's port selection reaches the router; what the first one
    // decided is returned. Call once the setup holds the port the user chose.
    const PortDecision& Connect();
    // What the latest selection decided, and what the user must hear about it.
    const PortDecision& Selection() const { return router_.Current(); }
    // Whether the simulated chain is what the selection drives now.
    bool Simulated() const { return router_.Simulated(); }
    // The simulated chain, for those who show it.
    sim::DriverChain& SimulatedChain() { return chain_; }
    // With an adapter the selection leads nowhere else: the adapter as --port names it.
    std::optional<std::string> FixedPortName() const;
    // What a run on the adapter must say of it (unlisted=yes); empty for the rest.
    std::string FixedPortCaution() const;
    // The port mode --port asked for.
    PortMode RequestedMode() const { return options_.port.choice; }

    // Every access below throws PortError when the port refuses it; an access that did
    // not happen moves nothing on.

    // The register write of a window: to the current driver, or every driver with global
    // write, and then the current driver moves on as auto-increment says.
    void Write(std::uint8_t address, std::uint8_t data);
    // The value of register `address` of the current driver, read back over DOUT (the
    // read-request bit is set here); then the current driver moves on as after a write.
    std::uint8_t Read(std::uint8_t address);
    // A write or read of a script, which names its driver: the setup is pointed at it (or
    // at global write for kAllDrivers) as a window's controls would be, then as above.
    void WriteTo(int driver, std::uint8_t address, std::uint8_t data);
    std::uint8_t ReadFrom(int driver, std::uint8_t address);
    // One register of every driver at once, the frames of a global write, while the setup's
    // global write and current driver stay as they are: what a pattern sends.
    void WriteAll(const RegisterWrite& write);
    // The No-Op frame to every driver.
    void WriteNoOp() { link_.WriteNoOp(); }
    // No-Op frames back to back, the first at once, until `duration` has passed or `goOn`,
    // asked after each frame with the number sent so far, says no. Returns the number sent.
    using StreamWatch = std::function<bool(std::uint64_t sent)>;
    std::uint64_t StreamNoOps(std::chrono::nanoseconds duration, const StreamWatch& goOn);
    // How many drivers pass a marker from DIN back to DOUT; changes no register.
    ChainCheckResult CheckChain() { return kld::CheckChain(link_); }
    // Each driver's number on its own digits; overwrites their display registers.
    void Identify() { IdentifyDrivers(link_); }

private:
    // DOUT for the capture while the selection drives the simulated chain; a real port's
    // DOUT comes from its status reads.
    class RoutedDout final : public DoutProbe {
    public:
        RoutedDout(const PortRouter& router, const sim::SimulatedPort& simulated)
            : router_(router), simulated_(simulated) {}
        bool Known() const override { return router_.Simulated(); }
        bool Dout() const override { return simulated_.Dout(); }

    private:
        const PortRouter& router_;
        const sim::SimulatedPort& simulated_;
    };

    BenchSession(const BenchOptions& options, std::unique_ptr<ParallelPorts> systemPorts,
                 BenchMachine machine);
    static std::unique_ptr<PortIo> AdapterFor(const BenchOptions& options);
    // The setup's first listener: what changed goes down to the link, the simulated chain
    // and, once connected, the router.
    void PushSetup();
    // The link writes straight to the port the router selected, unless a capture stands
    // in front of the router.
    void Reroute();
    void PointAt(int driver);

    const BenchOptions options_;
    sim::DriverChain chain_;
    sim::SimulatedPort simulatedPort_{chain_};
    std::unique_ptr<ParallelPorts> systemPorts_;
    std::unique_ptr<PortIo> adapter_;
    PortRouter router_;
    RoutedDout dout_{router_, simulatedPort_};
    std::unique_ptr<VcdCapture> capture_;
    SteadyTickCounter steadyTicks_;
    SerialLink link_;
    ChainSetup setup_;
    bool connected_ = false;
};

}  // namespace kld
