#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "driver_chain.h"
#include "form_main.h"
#include "port_switch.h"
#include "serial_link.h"
#include "sim_window.h"
#include "simulated_port.h"
#include "vcd_capture.h"

#if defined(KLD_HAVE_IEEE1284)
#include "ieee1284_port.h"
#elif defined(KLD_HAVE_DLPORTIO)
#include "windows_dll_port.h"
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

// Everything one run of the bench holds: the ports, the main window, and the simulated
// chain's window when that chain is in use.
class Bench {
public:
    explicit Bench(const CommandLine& commandLine) : commandLine_(commandLine) {}

    int Run() {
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
        return QApplication::exec();
    }

private:
    void ShowSimulatedChain() {
        chain_.SetLength(form_->Link().NumDrivers);
        QObject::connect(form_.get(), &FormMain::numDriversChanged,
                         [this](int count) { chain_.SetLength(count); });
        simWindow_ = std::make_unique<SimWindow>(chain_, form_->Link());
        simWindow_->show();
        // At the left edge when it fits beside the main window, otherwise below it.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect mainFrame = form_->frameGeometry();
        if (simWindow_->frameGeometry().width() <= mainFrame.left() - screen.left()) {
            simWindow_->move(screen.left(), screen.top());
        } else {
            simWindow_->move(screen.left(), mainFrame.bottom() + 1);
        }
    }

    // On the terminal and in a message box, as a user may have started the bench either way.
    void Tell(QMessageBox::Icon icon, const std::string& message) {
        std::cerr << "kld-testbench: " << message << '\n';
        QMessageBox box(icon, kTitle, QString::fromStdString(message), QMessageBox::Ok);
        box.exec();
    }

    // Exit ends the program from wherever it is pressed, also from inside the test
    // stream's loop, so nothing may unwind: close what must be closed and leave.
    [[noreturn]] void End() {
        if (capture_) {
            capture_->Close();
        }
        realPort_.reset();
        std::fflush(nullptr);
        std::_Exit(0);
    }

    const CommandLine& commandLine_;
    sim::DriverChain chain_;
    sim::SimulatedPort simulatedPort_{chain_};
    std::unique_ptr<PortIo> realPort_;
    std::unique_ptr<VcdCapture> capture_;
    PortSwitch port_;
    SteadyTickCounter ticks_;
    std::unique_ptr<FormMain> form_;
    std::unique_ptr<SimWindow> simWindow_;
};

}  // namespace
}  // namespace kld

int main(int argc, char* argv[]) {
    // Answered before Qt starts, so --help and --version work without a display.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const kld::CommandLine commandLine = kld::ParseCommandLine(arguments);
    if (const auto status = kld::AnswerWithoutStarting(commandLine, std::cout, std::cerr)) {
        return *status;
    }
    QApplication application(argc, argv);
    kld::Bench bench(commandLine);
    return bench.Run();
}
