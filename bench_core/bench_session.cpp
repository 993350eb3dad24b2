#include "bench_core/bench_session.h"

#include "protocol/wire.h"

namespace kld {
namespace {

// The system's ports only where --port may lead to them.
std::unique_ptr<ParallelPorts> SystemPortsFor(const BenchOptions& options) {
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
    : BenchSession(options, SystemPortsFor(options), nullptr) {}

BenchSession::BenchSession(const BenchOptions& options, ParallelPorts* parallelPorts)
    : BenchSession(options, nullptr, parallelPorts) {}

BenchSession::BenchSession(const BenchOptions& options, std::unique_ptr<ParallelPorts> systemPorts,
                           ParallelPorts* parallelPorts)
    : options_(options),
      systemPorts_(std::move(systemPorts)),
      adapter_(AdapterFor(options)),
      router_(adapter_
                  ? PortRouter(*adapter_)
                  : PortRouter(options.port.choice,
                               systemPorts_ ? systemPorts_.get() : parallelPorts, simulatedPort_)),
      link_(router_, ticks_),
      setup_(link_) {
    chain_.SetWiring(options.port.simWiring);
    setup_.DriveChain(chain_);
}

BenchSession::~BenchSession() = default;

void BenchSession::OpenCapture() {
    if (options_.capturePath.empty() || capture_) {
        return;
    }
    capture_ =
        std::make_unique<VcdCapture>(router_, options_.capturePath, &dout_, options_.captureLimit);
    link_.SetPort(*capture_);
}

bool BenchSession::CloseCapture() { return !capture_ || capture_->Close(); }

const std::optional<std::string>& BenchSession::CaptureProblem() const {
    static const std::optional<std::string> kNone;
    return capture_ ? capture_->Problem() : kNone;
}

void BenchSession::SetCaptureProblemListener(VcdCapture::ProblemListener listener) {
    if (capture_) {
        capture_->SetProblemListener(std::move(listener));
    }
}

const PortDecision& BenchSession::Connect() {
    setup_.ConnectRouter(router_);
    return router_.Current();
}

std::optional<std::string> BenchSession::FixedPortName() const {
    if (!options_.port.adapter) {
        return std::nullopt;
    }
    return options_.port.adapter->name;
}

void BenchSession::Write(std::uint8_t address, std::uint8_t data) {
    link_.WriteRegister(address, data);
    setup_.AdvanceCurrentDriver();
}

std::uint8_t BenchSession::Read(std::uint8_t address) {
    const std::uint8_t value =
        link_.ReadRegister(static_cast<std::uint8_t>(address | wire::kReadRequest));
    setup_.AdvanceCurrentDriver();
    return value;
}

}  // namespace kld
