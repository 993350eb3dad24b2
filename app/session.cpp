#include "app/session.h"

#include <QApplication>
#include <QScreen>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "app/exit_signals.h"
#include "chain_setup/chain_setup.h"
#include "main_window/form_main.h"
#include "ports/vcd_capture.h"
#include "protocol/wire.h"
#include "sim_window/sim_window.h"

namespace kld {
namespace {

const QString kTitle = QStringLiteral("KLD5310 & KLD5312 LED Driver Test Bench");

}  // namespace

Session::Session(CommandLine commandLine) : commandLine_(std::move(commandLine)) {}

Session::~Session() = default;

std::optional<int> Session::Start() {
    // Only Exit ends the bench; closing the help window last does not.
    QApplication::setQuitOnLastWindowClosed(false);
    if (commandLine_.adapter) {
        try {
            adapter_ = OpenAdapter(*commandLine_.adapter);
        } catch (const PortError& error) {
            Tell(QMessageBox::Critical, error.what());
            return 1;
        }
        router_ = std::make_unique<PortRouter>(*adapter_);
    } else {
        if (commandLine_.port != PortChoice::Sim) {
            parallelPorts_ = SystemParallelPorts();
        }
        router_ =
            std::make_unique<PortRouter>(commandLine_.port, parallelPorts_.get(), simulatedPort_);
    }
    PortIo* port = router_.get();
    if (!commandLine_.capturePath.empty()) {
        try {
            // Only the simulated chain shows DOUT without a status read.
            const DoutProbe* probe =
                commandLine_.port == PortChoice::Sim ? &simulatedPort_ : nullptr;
            capture_ = std::make_unique<VcdCapture>(*router_, commandLine_.capturePath, probe,
                                                    commandLine_.captureLimit);
        } catch (const std::runtime_error& error) {
            Tell(QMessageBox::Critical, error.what());
            return 1;
        }
        // Said once, from inside a port access: the message waits for the event loop.
        capture_->SetProblemListener([this](const std::string& message) {
            QMetaObject::invokeMethod(
                qApp, [this, message] { Tell(QMessageBox::Warning, message); },
                Qt::QueuedConnection);
        });
        port = capture_.get();
    }
    link_ = std::make_unique<SerialLink>(*port, ticks_);
    setup_ = std::make_unique<ChainSetup>(*link_);
    setup_->AddListener([this] { chain_.FollowSetup(setup_->Drivers()); });
    form_ = std::make_unique<FormMain>(*link_, *setup_, [this] { End(); });
    if (commandLine_.adapter) {
        form_->ShowFixedPort(QString::fromStdString(SpecText(*commandLine_.adapter)));
    }
    chain_.FollowSetup(setup_->Drivers());

    // The settings have selected the port by now; from here on each selection counts.
    SelectPort();
    setup_->AddListener([this] { SelectPort(); });
    // Ended from outside (kill, Ctrl+C, the terminal closing) as by Exit: the settings
    // are kept and the capture completed.
    exitSignals_ = std::make_unique<ExitSignals>([this] { form_->cmdExit_Click(); });
    form_->show();
    if (router_->Simulated()) {
        ShowSimulatedChain(true);
    }
    return std::nullopt;
}

int Session::Run() {
    if (const auto status = Start()) {
        return *status;
    }
    return Exec();
}

int Session::Exec() {
    QApplication::exec();
    return exitStatus_;
}

// Called at every change of the setup: a new port selection decides anew, and the
// simulated chain's window follows what it shows.
void Session::SelectPort() {
    const PortSelection selection = router_->Select(setup_->PortBase());
    if (!selection.message.empty()) {
        // Only the real port was asked for: the user can select another one.
        const bool realOnly = commandLine_.port == PortChoice::Lpt;
        Tell(QMessageBox::Warning,
             selection.message + (realOnly ? "\n\nThe bench goes on without a chain: select "
                                             "another port, or fix this and write again."
                                           : ""));
    }
    if (form_->isVisible()) {
        ShowSimulatedChain(selection.simulated);
    }
}

void Session::ShowSimulatedChain(bool shown) {
    if (!shown) {
        if (simWindow_) {
            simWindow_->hide();
        }
        return;
    }
    if (!simWindow_) {
        simWindow_ = std::make_unique<SimWindow>(chain_);
    }
    simWindow_->SetPortName(wire::PortName(setup_->PortBase()));
    simWindow_->SetCurrentDriver(setup_->GlobalWrite() ? 0 : setup_->CurrentDriver());
    if (simWindow_->isVisible()) {
        return;
    }
    simWindow_->show();
    simWindow_->PlaceBeside(*form_);
}

// On the terminal and in a message box, as a user may have started the bench either way.
void Session::Tell(QMessageBox::Icon icon, const std::string& message) {
    std::cerr << "kld-testbench: " << message << '\n';
    QMessageBox box(icon, kTitle, QString::fromStdString(message), QMessageBox::Ok);
    box.exec();
}

// Exit has saved the settings; what is left is to complete the capture and leave the
// event loop. A capture that cannot be completed is said on the terminal the capture was
// asked for on, and in the status.
void Session::End() {
    if (capture_ && !capture_->Close()) {
        std::cerr << "kld-testbench: " << *capture_->Problem()
                  << " Part of the capture was lost: it ends before the program did.\n";
        exitStatus_ = 1;
    }
    if (simWindow_) {
        simWindow_->hide();
    }
    QApplication::exit(exitStatus_);
}

}  // namespace kld
