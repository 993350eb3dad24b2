/*
 * Builds the chain of objects between the setup and a port, and keeps them in step. A change of
 * the setup runs PushSetup, which hands the values to the link and the simulated chain and, after
 * Connect, the port selection to the router. Register accesses go through the link, then let the
 * setup move its current driver on. An open capture sits between link and router, so Reroute
 * leaves the link alone while there is one.
 */
#include "bench_core/bench_session.h"

#include <vector>

#include "protocol/wire.h"

namespace kld {
namespace {

// The system's ports only where --port may lead to them.
std::unique_ptr<ParallelPorts> SystemPortsFor(const BenchOptions& options) {
    // An adapter or the simulated chain needs none of the system's ports, so they are not even
    // asked for.
    if (options.port.adapter || options.port.choice == PortMode::Sim) {
        return nullptr;
    }
    return SystemParallelPorts();
}

}  // namespace

std::unique_ptr<PortIo> BenchSession::AdapterFor(const BenchOptions& options) {
    return options.port.adapter ? options.port.adapter->open() : nullptr;
}

BenchSession::BenchSession(const BenchOptions& options)
    : BenchSession(options, SystemPortsFor(options), {}) {}

BenchSession::BenchSession(const BenchOptions& options, BenchMachine machine)
    : BenchSession(options, nullptr, machine) {}

// Members are built in the order the class declares them, and this relies on it: the router needs
// the ports and the adapter, and the link needs the router and the tick counter.
BenchSession::BenchSession(const BenchOptions& options, std::unique_ptr<ParallelPorts> systemPorts,
                           BenchMachine machine)
    : options_(options),
      systemPorts_(std::move(systemPorts)),
      adapter_(AdapterFor(options)),
      router_(adapter_ ? PortRouter(*adapter_)
                       : PortRouter(options.port.choice,
                                    systemPorts_ ? systemPorts_.get() : machine.parallelPorts,
                                    simulatedPort_)),
      link_(router_, machine.ticks != nullptr ? *machine.ticks : steadyTicks_) {
    chain_.SetWiring(options.port.simWiring);
    // The listener hears only later changes, so the setup's initial values are pushed once by
    // hand.
    PushSetup();
    setup_.AddListener([this] { PushSetup(); });
}

BenchSession::~BenchSession() = default;

void BenchSession::OpenCapture() {
    if (options_.capturePath.empty() || capture_) {
        return;
    }
    // The capture passes on to the router itself, not to the port selected now, so a later
    // selection still takes effect behind it.
    capture_ =
        std::make_unique<VcdCapture>(router_, options_.capturePath, &dout_, options_.captureLimit);
    link_.SetPort(*capture_);
}

bool BenchSession::CloseCapture() { return !capture_ || capture_->Close(); }

const std::optional<std::string>& BenchSession::CaptureProblem() const {
    // The result is a reference, so the empty answer has to outlive the call.
    static const std::optional<std::string> kNone;
    return capture_ ? capture_->Problem() : kNone;
}

// Without an open capture the listener is dropped, so call this after OpenCapture.
void BenchSession::SetCaptureProblemListener(VcdCapture::ProblemListener listener) {
    if (capture_) {
        capture_->SetProblemListener(std::move(listener));
    }
}

const PortDecision& BenchSession::Connect() {
    // From now on PushSetup also passes on the port; before this, changes of it stay in the setup.
    connected_ = true;
    router_.Select(setup_.PortBase());
    Reroute();
    return router_.Current();
}

// Every value is pushed at every change: each receiver does nothing when its value stays,
// and the router decides nothing new for the address it has.
void BenchSession::PushSetup() {
    link_.SetDrivers(setup_.Drivers());
    link_.SetCurrentDriver(setup_.CurrentDriver());
    link_.SetGlobalWrite(setup_.GlobalWrite());
    if (link_.Paced() != setup_.Paced()) {
        // The router keeps the pace for the port a later selection leads to.
        router_.SetPaced(setup_.Paced());
        link_.SetPaced(setup_.Paced());
    }
    chain_.FollowSetup(setup_.Drivers());
    if (connected_) {
        router_.Select(setup_.PortBase());
        // Must follow Select, since the route depends on what was just selected.
        Reroute();
    }
}

void BenchSession::Reroute() {
    if (!capture_) {
        link_.SetPort(router_.Route());
    }
}

std::optional<std::string> BenchSession::FixedPortName() const {
    if (!options_.port.adapter) {
        return std::nullopt;
    }
    return options_.port.adapter->name;
}

std::string BenchSession::FixedPortCaution() const {
    return options_.port.adapter ? options_.port.adapter->caution : std::string();
}

void BenchSession::Write(std::uint8_t address, std::uint8_t data) {
    link_.WriteRegister(address, data);
    // Not reached when the link throws, so a refused write leaves the current driver in place.
    setup_.AdvanceCurrentDriver();
}

std::uint8_t BenchSession::Read(std::uint8_t address) {
    const std::uint8_t value =
        link_.ReadRegister(static_cast<std::uint8_t>(address | wire::kReadRequest));
    setup_.AdvanceCurrentDriver();
    return value;
}

// Driver 3 turns global write off and makes 3 current; kAllDrivers turns it on and leaves the
// current driver as it was.
void BenchSession::PointAt(int driver) {
    setup_.SetGlobalWrite(driver == kAllDrivers);
    if (driver != kAllDrivers) {
        setup_.SetCurrentDriver(driver);
    }
}

void BenchSession::WriteTo(int driver, std::uint8_t address, std::uint8_t data) {
    PointAt(driver);
    Write(address, data);
}

std::uint8_t BenchSession::ReadFrom(int driver, std::uint8_t address) {
    PointAt(driver);
    return Read(address);
}

void BenchSession::WriteAll(const RegisterWrite& write) {
    // One equal frame per driver, so 16 drivers get 16 copies in one shift. Going past the setup
    // is what leaves its current driver alone.
    const std::vector<std::uint16_t> frames(static_cast<std::size_t>(link_.Drivers()),
                                            wire::Frame(write.address, write.data));
    link_.ShiftFrames(frames);
}

std::uint64_t BenchSession::StreamNoOps(std::chrono::nanoseconds duration,
                                        const StreamWatch& goOn) {
    const auto end = std::chrono::steady_clock::now() + duration;
    std::uint64_t sent = 0;
    // At least one frame goes out, even with a duration of zero. `goOn` is asked before the clock,
    // so it hears of the last frame too; it must hold a function, as calling an empty one throws.
    do {
        link_.WriteNoOp();
        ++sent;
    } while (goOn(sent) && std::chrono::steady_clock::now() < end);
    return sent;
}

}  // namespace kld
