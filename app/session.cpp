#include "app/session.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "main_window/form_main.h"
#include "sim_window/sim_window.h"
#include "ports/vcd_capture.h"
#include "protocol/wire.h"

#if defined(KLD_HAVE_IEEE1284)
#include "ports/ieee1284_port.h"
#elif defined(KLD_HAVE_DLPORTIO)
#include "ports/windows_dll_port.h"
#endif

namespace kld {
namespace {

const QString kTitle = QStringLiteral("KLD5310 & KLD5312 LED Driver Test Bench");

// The real parallel port if the system offers one at this base address, and what it said.
std::unique_ptr<PortIo> OpenRealPort(std::uint16_t baseAddress, PortProbe& probe) {
#if defined(KLD_HAVE_IEEE1284)
    probe = Ieee1284Port::Probe(baseAddress);
    if (probe.availability == PortProbe::Availability::Usable) {
        return std::make_unique<Ieee1284Port>();
    }
#elif defined(KLD_HAVE_DLPORTIO)
    (void)baseAddress;
    try {
        auto port = std::make_unique<WindowsDllPort>();
        probe = {PortProbe::Availability::Usable, {}};
        return port;
    } catch (const PortError& error) {
        // Without the port-I/O library there is no port to speak of.
        probe = {PortProbe::Availability::Absent, error.what()};
    }
#else
    (void)baseAddress;
    probe = {PortProbe::Availability::Absent, "This build has no support for real parallel ports."};
#endif
    return nullptr;
}

}  // namespace

Session::Session(CommandLine commandLine) : commandLine_(std::move(commandLine)) {}

Session::~Session() = default;

std::optional<int> Session::Start() {
    form_ = std::make_unique<FormMain>(port_, ticks_, [this] { End(); });

    // The settings have chosen the port address by now.
    PortProbe probe;
    realPort_ = OpenRealPort(static_cast<std::uint16_t>(form_->Link().PortAddress), probe);
    const PortDecision decision = ChoosePort(commandLine_.port, probe);
    if (decision.use == PortDecision::Use::None) {
        Tell(QMessageBox::Critical, decision.message);
        return 1;
    }
    if (!decision.message.empty()) {
        Tell(QMessageBox::Warning, decision.message);
    }
    const bool simulated = decision.use == PortDecision::Use::Simulated;
    PortIo* chosen = simulated ? static_cast<PortIo*>(&simulatedPort_) : realPort_.get();
    if (!commandLine_.capturePath.empty()) {
        try {
            capture_ = std::make_unique<VcdCapture>(*chosen, commandLine_.capturePath,
                                                    simulated ? &simulatedPort_ : nullptr);
        } catch (const std::runtime_error& error) {
            Tell(QMessageBox::Critical,
                 std::string(error.what()) + "\n\nChoose a file in a writable folder.");
            return 1;
        }
        chosen = capture_.get();
    }
    port_.SetTarget(*chosen);

    form_->show();
    if (simulated) {
        ShowSimulatedChain();
    }
    return std::nullopt;
}

int Session::Run() {
    if (const auto status = Start()) {
        return *status;
    }
    return QApplication::exec();
}

void Session::ShowSimulatedChain() {
    chain_.SetLength(form_->Link().NumDrivers);
    QObject::connect(form_.get(), &FormMain::numDriversChanged,
                     [this](int count) { chain_.SetLength(count); });
    simWindow_ = std::make_unique<SimWindow>(chain_);
    simWindow_->SetPortName(wire::PortName(static_cast<std::uint16_t>(form_->Link().PortAddress)));
    simWindow_->SetCurrentDriver(form_->Link().CurrentDriver);
    simWindow_->PlaceBeside(*form_);
    simWindow_->show();
}

// On the terminal and in a message box, as a user may have started the bench either way.
void Session::Tell(QMessageBox::Icon icon, const std::string& message) {
    std::cerr << "kld-testbench: " << message << '\n';
    QMessageBox box(icon, kTitle, QString::fromStdString(message), QMessageBox::Ok);
    box.exec();
}

// Exit ends the program from wherever it is pressed, also from inside the test stream's
// loop, so nothing may unwind: close what must be closed and leave. A capture that cannot
// be completed is said on the terminal the capture was asked for on, and in the status.
void Session::End() {
    int status = 0;
    if (capture_) {
        try {
            capture_->Close();
        } catch (const std::runtime_error& error) {
            std::cerr << "kld-testbench: " << error.what()
                      << " The capture ends before the program did.\n";
            status = 1;
        }
    }
    realPort_.reset();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace kld
