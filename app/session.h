#pragma once

#include <QMessageBox>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "chain_sim/driver_chain.h"
#include "chain_sim/simulated_port.h"
#include "ports/port_router.h"
#include "serial_link/serial_link.h"

namespace kld {
class ChainSetup;
class ExitSignals;
class FormMain;
class SimWindow;
class VcdCapture;

// Everything one run of the bench holds: the ports, the capture, the link, the chain
// setup, the main window, and the simulated chain's window while that chain is driven.
// Needs a QApplication.
class Session {
public:
    explicit Session(CommandLine commandLine);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the capture, builds the link and the windows and selects the port the
    // settings chose. Returns the exit status when the bench cannot start; the user has
    // been told why.
    std::optional<int> Start();

    // Starts and runs the event loop until Exit; returns the program's exit status.
    int Run();
    // Runs the event loop of a started session until Exit; returns the exit status.
    int Exec();

    // Valid once Start has begun.
    FormMain& MainWindow() { return *form_; }
    ChainSetup& Setup() { return *setup_; }

private:
    // Follows the port the user selected: the router decides what it drives, and the
    // simulated chain's window shows whenever that chain is driven.
    void SelectPort();
    void ShowSimulatedChain(bool shown);
    void Tell(QMessageBox::Icon icon, const std::string& message);
    void End();

    const CommandLine commandLine_;
    sim::DriverChain chain_;
    sim::SimulatedPort simulatedPort_{chain_};
    std::unique_ptr<ParallelPorts> parallelPorts_;
    std::unique_ptr<PortIo> adapter_;
    std::unique_ptr<PortRouter> router_;
    std::unique_ptr<VcdCapture> capture_;
    SteadyTickCounter ticks_;
    std::unique_ptr<SerialLink> link_;
    std::unique_ptr<ChainSetup> setup_;
    std::unique_ptr<FormMain> form_;
    std::unique_ptr<SimWindow> simWindow_;
    std::unique_ptr<ExitSignals> exitSignals_;
    int exitStatus_ = 0;
};

}  // namespace kld
