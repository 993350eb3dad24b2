#include "app/session.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "app/exit_signals.h"
#include "bench_core/bench_session.h"
#include "main_window/form_main.h"
#include "protocol/wire.h"
#include "sim_window/sim_window.h"
#include "text_util/printable_text.h"

namespace kld {
namespace {

const QString kTitle = QStringLiteral("KLD5310 & KLD5312 LED Driver Test Bench");

// Messages quote outside text (a capture's file name, a port), which must not drive the
// terminal; the message's own line breaks stay.
void ToTerminal(std::string_view message) {
    std::string shown = "kld-testbench: ";
    for (std::size_t start = 0; start <= message.size();) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        shown += ControlsEscaped(message.substr(start, end - start)) + '\n';
        start = end + 1;
    }
    std::cerr << shown;
}

void QStringToTerminal(const QString& message) { ToTerminal(message.toStdString()); }

}  // namespace

Session::Session(CommandLine commandLine) : commandLine_(std::move(commandLine)) {}

Session::~Session() = default;

ChainSetup& Session::Setup() { return bench_->Setup(); }

std::optional<int> Session::Start() {
    // Only Exit ends the bench; closing the help window last does not.
    QApplication::setQuitOnLastWindowClosed(false);
    // Ended from outside (kill, Ctrl+C, the terminal closing) as by Exit: the settings
    // are kept and the capture completed. In place before anything opens, so that no
    // signal finds the program in its start with the default handler that kills it; a
    // signal that comes before the window is there is served by the event loop once it is,
    // or by the loop of a message of the start-up, which it closes.
    exitSignals_ =
        std::make_unique<ExitSignals>([this](std::string_view signal) { EndBySignal(signal); });
    try {
        bench_ = std::make_unique<BenchSession>(commandLine_.bench);
        bench_->OpenCapture();
    } catch (const std::runtime_error& error) {
        // An adapter that cannot be opened, or a capture file that cannot be made.
        Tell(QMessageBox::Critical, error.what());
        return 1;
    }
    // Said once, from inside a port access: the message waits for the event loop.
    bench_->SetCaptureProblemListener([this](const std::string& message) {
        QMetaObject::invokeMethod(
            qApp, [this, message] { Tell(QMessageBox::Warning, message); }, Qt::QueuedConnection);
    });
    form_ = std::make_unique<FormMain>(*bench_, [this] { End(); });
    form_->SetNoticeLog(QStringToTerminal);
    if (signalled_) {  // while a message of the start-up was open
        form_->ExitUnattended(QStringToTerminal);
        return exitStatus_;
    }
    if (const std::optional<std::string> fixed = bench_->FixedPortName()) {
        form_->ShowFixedPort(QString::fromStdString(*fixed));
    }
    if (const std::string caution = bench_->FixedPortCaution(); !caution.empty()) {
        Tell(QMessageBox::Warning, caution + ".");
    }

    // The settings have selected the port by now; from here on each selection counts.
    bench_->Connect();
    ShowSelection();
    bench_->Setup().AddListener([this] { ShowSelection(); });
    form_->show();
    if (bench_->Simulated()) {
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

// Called at every change of the setup: a new port selection is told once, and the
// simulated chain's window follows what it shows.
void Session::ShowSelection() {
    const PortDecision& selection = bench_->Selection();
    const std::uint16_t base = bench_->Setup().PortBase();
    if (base != shownBase_ && !selection.message.empty()) {
        // Only the real port was asked for: the user can select another one.
        const bool realOnly = bench_->RequestedMode() == PortMode::Lpt;
        Tell(QMessageBox::Warning,
             selection.message + (realOnly ? "\n\nThe bench goes on without a chain: select "
                                             "another port, or fix this and write again."
                                           : ""));
    }
    shownBase_ = base;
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
        simWindow_ = std::make_unique<SimWindow>(bench_->SimulatedChain());
    }
    const ChainSetup& setup = bench_->Setup();
    simWindow_->SetPortName(wire::PortName(setup.PortBase()));
    simWindow_->SetCurrentDriver(setup.GlobalWrite() ? 0 : setup.CurrentDriver());
    if (simWindow_->isVisible()) {
        return;
    }
    simWindow_->show();
    simWindow_->PlaceBeside(*form_);
}

// On the terminal and in a message box, as a user may have started the bench either way.
// Once the main window is there, the bench runs on under the message, a notice the window
// prints; before it, the message is all there is, and the start waits until it has been
// read (or a signal ends the program).
void Session::Tell(QMessageBox::Icon icon, const std::string& message) {
    if (form_) {
        form_->Notify(QString::fromStdString(message));
        return;
    }
    ToTerminal(message);
    QMessageBox box(icon, kTitle, QString::fromStdString(message), QMessageBox::Ok);
    box.exec();
}

// Once the window is there, Exit; before it, the start-up's message that holds the start
// is closed, and the start-up ends as Exit does as soon as the window is built (or ends
// at once where it cannot start). What Exit has to say goes to the terminal alone.
void Session::EndBySignal(std::string_view signal) {
    ToTerminal("interrupted by " + std::string(signal) + "; the bench ends as Exit ends it.");
    signalled_ = true;
    if (form_) {
        form_->ExitUnattended(QStringToTerminal);
    } else if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        box->reject();
    }
}

// Exit has saved the settings; what is left is to complete the capture and leave the
// event loop. A capture that cannot be completed is said on the terminal the capture was
// asked for on, and in the status. Once only: a signal may end the program while the
// message of an Exit waits for its click.
void Session::End() {
    if (ended_) {
        return;
    }
    ended_ = true;
    if (!bench_->CloseCapture()) {
        ToTerminal(*bench_->CaptureProblem() +
                   " Part of the capture was lost: it ends before the program did.");
        exitStatus_ = 1;
    }
    if (simWindow_) {
        simWindow_->hide();
    }
    QApplication::exit(exitStatus_);
}

}  // namespace kld
