#pragma once

#include <QMessageBox>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "chain_sim/driver_chain.h"
#include "app/port_switch.h"
#include "serial_link/serial_link.h"
#include "chain_sim/simulated_port.h"

namespace kld {
class FormMain;
class SimWindow;
class VcdCapture;

// Everything one run of the bench holds: the ports, the capture, the main window, and the
// simulated chain's window when that chain is in use. Needs a QApplication.
class Session {
public:
    explicit Session(CommandLine commandLine);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Chooses the port, opens the capture and shows the windows. Returns the exit status
    // when the bench cannot start; the user has been told why.
    std::optional<int> Start();

    // Starts and runs the event loop. Exit ends the process from inside it.
    int Run();

    // Valid once Start has begun.
    FormMain& MainWindow() { return *form_; }

private:
    void ShowSimulatedChain();
    void Tell(QMessageBox::Icon icon, const std::string& message);
    [[noreturn]] void End();

    const CommandLine commandLine_;
    sim::DriverChain chain_;
    sim::SimulatedPort simulatedPort_{chain_};
    std::unique_ptr<PortIo> realPort_;
    std::unique_ptr<VcdCapture> capture_;
    PortSwitch port_;
    SteadyTickCounter ticks_;
    std::unique_ptr<FormMain> form_;
    std::unique_ptr<SimWindow> simWindow_;
};

}  // namespace kld
