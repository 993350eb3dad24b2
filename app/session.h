#pragma once

#include <QMessageBox>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"

namespace kld {
class BenchSession;
class ChainSetup;
class ExitSignals;
class FormMain;
class SimWindow;

// One run of the bench: the bench core, the main window, and the simulated chain's window
// while that chain is driven. Needs a QApplication.
class Session {
public:
    explicit Session(CommandLine commandLine);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Builds the bench, opens the capture and the windows and selects the port the
    // settings chose. Returns the exit status when the bench cannot start; the user has
    // been told why.
    std::optional<int> Start();

    // Starts and runs the event loop until Exit; returns the program's exit status.
    int Run();
    // Runs the event loop of a started session until Exit; returns the exit status.
    int Exec();

    // Valid once Start has begun.
    FormMain& MainWindow() { return *form_; }
    ChainSetup& Setup();

private:
    // Shows what the latest port selection decided: its problem, and the simulated
    // chain's window whenever that chain is driven.
    void ShowSelection();
    void ShowSimulatedChain(bool shown);
    void Tell(QMessageBox::Icon icon, const std::string& message);
    // A stop signal ends the program as Exit does, whatever box is open, and never waits
    // for a click.
    void EndBySignal(std::string_view signal);
    void End();

    const CommandLine commandLine_;
    std::unique_ptr<BenchSession> bench_;
    std::unique_ptr<FormMain> form_;
    std::unique_ptr<SimWindow> simWindow_;
    std::unique_ptr<ExitSignals> exitSignals_;
    std::uint16_t shownBase_ = 0;
    int exitStatus_ = 0;
    bool signalled_ = false;
    bool ended_ = false;
};

}  // namespace kld
