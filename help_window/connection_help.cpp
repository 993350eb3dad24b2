/*
 * Builds the connection help window and drives a bench from it, one frame at a time, with two
 * timers instead of loops. SetStreamOn and SetWalkOn keep what the user asked for in streamOn_ and
 * walkOn_, and starting either the stream or the walk stops the other. On each timeout
 * SendNoOpFrame or SendWalkFrame first asks HeldByModal, which parks both timers while a modal
 * window is open; ResumeAfterModal restarts them from the two flags. A PortError thrown in a
 * button slot or a timer slot goes to StopAfterPortError, which stops both before it tells the
 * user.
 */
#include "help_window/connection_help.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMessageBox>
#include <QSvgWidget>
#include <utility>

#include "bench_core/bench_session.h"
#include "form_kit/dialog_window.h"
#include "form_kit/fonts.h"
#include "form_kit/form_controls.h"
#include "form_kit/line_break_label.h"
#include "form_kit/twips.h"
#include "help_window/help_resources.h"
#include "ports/port_io.h"
#include "protocol/wire.h"

namespace kld {

namespace {

const QString kWalkCaption = QStringLiteral("Walk segments");
// The button's caption follows walkOn_; SetWalkOn swaps the two texts.
const QString kStopWalkCaption = QStringLiteral("Stop the walk");

// The diagram is drawn in black; the window draws it in the window-text colour.
QByteArray WiringDiagram(const QColor& ink) {
    QFile file(QStringLiteral(":/help_window/wiring_diagram.svg"));
    file.open(QIODevice::ReadOnly);
    // QColor::name() gives the #rrggbb form that SVG uses, so a plain text replacement recolours
    // the drawing: with white ink, each "#000000" becomes "#ffffff". Black written in another
    // form, such as "black" or "#000", would stay black.
    return file.readAll().replace("#000000", ink.name().toLatin1());
}

}  // namespace

// ownNotice_ is declared before notify_ in the class, so it is already constructed when SinkOrOwn
// receives it here. Keep that order of the members.
ConnectionHelp::ConnectionHelp(BenchSession& bench, QWidget* parent, NoticeSink notify)
    : QDialog(parent), bench_(bench), notify_(SinkOrOwn(std::move(notify), ownNotice_)) {
    LoadHelpWindowResources();
    setWindowTitle(
        QStringLiteral("KLD5310 and KLD5312 Utility Instructions and Test Stream facility"));
    FixDialogWindow(*this, 11724, 6312);
    setFont(FormDefaultFont());
    CentreOnScreen(*this);

    AddLabel(*this, "lblConnections", QStringLiteral("Parallel Port Connections"),
             {120, 120, 2652, 252}, ArialFont(10.2, true, true));

    auto* picConnector = new QSvgWidget(this);
    picConnector->setObjectName(QStringLiteral("picConnector"));
    picConnector->setGeometry(TwipsRect({120, 408, 6900, 5832}));
    picConnector->setBackgroundRole(QPalette::Window);
    picConnector->setAutoFillBackground(true);
    // A picture box takes the focus like any control, last in the window's order.
    picConnector->setFocusPolicy(Qt::StrongFocus);
    // A QByteArray is loaded as the SVG's content, where a QString would be taken as a file name.
    // The colour is read once, here, so a later change of palette does not redraw the diagram.
    picConnector->load(WiringDiagram(palette().color(QPalette::WindowText)));

    // The text given here is a placeholder until Form_Load sets the instructions at the end of the
    // constructor.
    lblInstructions_ = new LineBreakLabel(QStringLiteral("Label1"), this);
    lblInstructions_->setObjectName(QStringLiteral("lblInstructions"));
    lblInstructions_->setGeometry(TwipsRect({7200, 240, 4428, 5532}));
    lblInstructions_->setFont(ArialFont(10.2));
    lblInstructions_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblInstructions_->setWordWrap(true);

    cmdStartTestNoOps_ = AddButton(
        *this, "cmdStartTestNoOps", QStringLiteral("Start test stream"), {7080, 5880, 1452, 372},
        QStringLiteral("Sends test stream to help debug parallel port connection"));
    cmdStopTestNoOps_ =
        AddButton(*this, "cmdStopTestNoOps", QStringLiteral("Stop test stream"),
                  {8760, 5880, 1332, 372}, QStringLiteral("Stops test stream transmission"));
    // Matches streamOn_, which starts false: just one of Start and Stop is enabled at a time.
    cmdStopTestNoOps_->setEnabled(false);
    cmdExit_ = AddButton(*this, "cmdExit", QStringLiteral("E&xit"), {10320, 5880, 1212, 372},
                         QStringLiteral("Stops test stream, then exits to main window"));
    cmdExit_->setFont(MsSansSerifFont(12, true));
    cmdExit_->MakeCancelButton();

    // In the row of the stream's buttons, over the diagram's empty lower right corner, so
    // that nothing else in the window moves.
    auto* cmdCheckChain = AddButton(
        *this, "cmdCheckChain", QStringLiteral("Check chain"), {3720, 5880, 1452, 372},
        QStringLiteral("Counts the drivers that pass a No-Op pattern from DIN back to DOUT; "
                       "changes no register"));
    auto* cmdIdentify = AddButton(
        *this, "cmdIdentify", QStringLiteral("Identify drivers"), {5400, 5880, 1452, 372},
        QStringLiteral("Shows each driver's number on its digits; overwrites their display "
                       "registers"));

    // Left of them, over the diagram's empty lower left corner.
    cmdWalkPatterns_ = AddButton(
        *this, "cmdWalkPatterns", kWalkCaption, {2040, 5880, 1452, 372},
        QStringLiteral("Lights each segment, then each digit, of every driver in turn, half a "
                       "second a step, until pressed again; overwrites their display registers "
                       "and leaves every digit dark"));

    // Each call places its second widget right after its first, so the calls have to form a chain
    // in this order. A new control needs its own link in it.
    setTabOrder(cmdStartTestNoOps_, cmdStopTestNoOps_);
    setTabOrder(cmdStopTestNoOps_, cmdExit_);
    setTabOrder(cmdExit_, picConnector);
    setTabOrder(picConnector, cmdWalkPatterns_);
    setTabOrder(cmdWalkPatterns_, cmdCheckChain);
    setTabOrder(cmdCheckChain, cmdIdentify);
    cmdStartTestNoOps_->setFocus();

    connect(cmdStartTestNoOps_, &QPushButton::clicked, this,
            &ConnectionHelp::cmdStartTestNoOps_Click);
    connect(cmdStopTestNoOps_, &QPushButton::clicked, this,
            &ConnectionHelp::cmdStopTestNoOps_Click);
    connect(cmdExit_, &QPushButton::clicked, this, &ConnectionHelp::cmdExit_Click);
    connect(cmdCheckChain, &QPushButton::clicked, this, &ConnectionHelp::cmdCheckChain_Click);
    connect(cmdIdentify, &QPushButton::clicked, this, &ConnectionHelp::cmdIdentify_Click);
    connect(cmdWalkPatterns_, &QPushButton::clicked, this, &ConnectionHelp::cmdWalkPatterns_Click);
    // A zero interval: one frame each time the event loop has nothing else to do.
    streamTimer_.setInterval(0);
    connect(&streamTimer_, &QTimer::timeout, this, &ConnectionHelp::SendNoOpFrame);
    // walkSteps_ keeps pointers to the steps, not copies, so the patterns have to outlive the
    // window. Both names must be known to FindDisplayPattern, and together they must give at least
    // one step, because SetWalkOn reads walkSteps_[0].
    for (const char* pattern : {"segments", "digits"}) {
        for (const PatternStep& step : FindDisplayPattern(pattern)->steps) {
            walkSteps_.push_back(&step);
        }
    }
    connect(&walkTimer_, &QTimer::timeout, this, &ConnectionHelp::SendWalkFrame);

    Form_Load();
}

// WA_DeleteOnClose deletes the closed window and the QPointer then turns null, which is what makes
// the next call build a new one. While a window is open, `bench`, `keepInReach` and `notify` go
// unused: it keeps those it was built with.
void ConnectionHelp::ShowOne(QPointer<ConnectionHelp>& window, BenchSession& bench,
                             const QWidget* keepInReach, NoticeSink notify) {
    if (!window) {
        window = new ConnectionHelp(bench, nullptr, std::move(notify));
        window->setAttribute(Qt::WA_DeleteOnClose);
        CentreOnScreen(*window, keepInReach);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QString ConnectionHelp::InstructionText() {
    const QString paragraphBreak = QStringLiteral("\n\r\r");
    return QStringLiteral(
               "This utility uses the PC parallel port (LPT1 or LPT2) data and control lines to "
               "control the KLD5312 ") +
           QStringLiteral("LED driver. The port can be standard, ECP, or EPP type. ") +
           QStringLiteral(
               "The utility will drive the KLD5310 3-wire interface or the KLD5312's SPI "
               "interface. ") +
           QStringLiteral(
               "Up to 16 KLD5310s or KLD5312s may be operated at once, provided they are "
               "cascaded. ") +
           paragraphBreak + QStringLiteral("The generic connection diagram is shown at the left.") +
           QStringLiteral(
               "V+ is the supply to the LED driver(s), which can be 4V to 5.5V. The DOUT "
               "connection is ") +
           QStringLiteral(
               "optional, and is only needed if reading back registers using the Utility.") +
           paragraphBreak +
           QStringLiteral(
               "The Test button below sends repeated groups of No-Op command to the 3-wire or "
               "SPI connection.") +
           QStringLiteral(
               "This test facility allows the interface connections to be checked out. ") +
           QStringLiteral(
               "The test sequence will not affect any of the register settings of a correctly "
               "connected driver ") +
           QStringLiteral("and so can be used safely at any time.");
}

// Both timers are stopped before the notice is shown, so no further frame meets the failed port
// while the user reads it. The walk ends without its dark writes, since they would go to the same
// port.
void ConnectionHelp::StopAfterPortError(const PortError& error) {
    cmdStopTestNoOps_Click();
    SetWalkOn(false, false);
    notify_(*this, QString::fromStdString(error.what()));
}

void ConnectionHelp::closeEvent(QCloseEvent* event) {
    // However the window closes, a stream or a walk left on would start again, unseen, at
    // the next opening.
    SetStreamOn(false);
    // If the walk is on, this also sends the writes that darken the digits before the window goes;
    // if it is off, nothing is written.
    SetWalkOn(false);
    QDialog::closeEvent(event);
}

// Watches the modal window that HeldByModal recorded. The event is passed on, so that window still
// handles its own hiding.
bool ConnectionHelp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == heldBy_ && event->type() == QEvent::Hide) {
        ResumeAfterModal();
    }
    return QDialog::eventFilter(watched, event);
}

// Runs when the modal window is hidden and again when it is destroyed; by then heldBy_ can already
// be null, hence the check. Restarting too early does no harm: if another modal window is still
// open, the next timeout holds the timers for that one.
void ConnectionHelp::ResumeAfterModal() {
    if (heldBy_) {
        heldBy_->removeEventFilter(this);
    }
    heldBy_ = nullptr;
    // Passing the flag its own value changes no state; it only starts or stops the timer to match,
    // now that nothing holds it.
    SetStreamOn(streamOn_);
    if (walkOn_) {
        // Started without an interval, the timer reuses its last one: a walk held at the end of a
        // step's hold waits that hold once more before moving on.
        walkTimer_.start();
    }
}

void ConnectionHelp::Form_Load() { lblInstructions_->setText(InstructionText()); }

void ConnectionHelp::cmdStartTestNoOps_Click() {
    // Ends the walk first, so its dark writes go out before the first No-Op frame.
    SetWalkOn(false);
    SetStreamOn(true);
    // The other button is enabled first, so the focus moves to it rather than on to Exit.
    cmdStopTestNoOps_->setEnabled(true);
    cmdStartTestNoOps_->setEnabled(false);
}

// Also called by StopAfterPortError and SetWalkOn; harmless when the stream is already off.
void ConnectionHelp::cmdStopTestNoOps_Click() {
    SetStreamOn(false);
    cmdStartTestNoOps_->setEnabled(true);
    cmdStopTestNoOps_->setEnabled(false);
}

void ConnectionHelp::cmdExit_Click() {
    SetStreamOn(false);
    // close() leads to closeEvent, which ends the walk too.
    close();
}

void ConnectionHelp::cmdCheckChain_Click() {
    ChainCheckResult result;
    try {
        result = bench_.CheckChain();
    } catch (const PortError& error) {
        StopAfterPortError(error);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Chain check"),
                    QString::fromStdString(ChainCheckText(result, bench_.Setup().Drivers())),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("msgChainCheck"));
    // The count is offered only when the chain answered, differs from the setup and is one the
    // setup can hold. With 4 drivers set and 6 found, the box offers "Set 6 drivers" and "Keep 4";
    // with 4 found it has just OK.
    const bool offer = result.outcome == ChainCheckResult::Outcome::Answer &&
                       result.drivers != bench_.Setup().Drivers() &&
                       result.drivers <= wire::kMaxDrivers;
    QPushButton* setCount = nullptr;
    if (offer) {
        setCount = box.addButton(QStringLiteral("&Set %1 drivers").arg(result.drivers),
                                 QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("&Keep %1").arg(bench_.Setup().Drivers()),
                      QMessageBox::RejectRole);
    } else {
        box.addButton(QMessageBox::Ok);
    }
    box.exec();
    // clickedButton() can be null when a box is dismissed without a button, so a null setCount is
    // ruled out before the two are compared.
    if (setCount != nullptr && box.clickedButton() == setCount) {
        bench_.Setup().SetDrivers(result.drivers);
    }
}

void ConnectionHelp::cmdIdentify_Click() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Identify drivers"),
                    QString::fromStdString(IdentifyNote()), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("msgIdentify"));
    QPushButton* identify = box.addButton(QStringLiteral("&Identify"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    // Cancelling or dismissing the box returns here, before any display register is overwritten.
    if (box.clickedButton() != identify) {
        return;
    }
    try {
        bench_.Identify();
    } catch (const PortError& error) {
        StopAfterPortError(error);
    }
}

// streamOn_ records the wish even while a modal window holds the stream; the timer then waits for
// ResumeAfterModal.
void ConnectionHelp::SetStreamOn(bool on) {
    streamOn_ = on;
    if (on && !heldBy_) {
        streamTimer_.start();
    } else {
        streamTimer_.stop();
    }
}

// Called first in both timer slots; on true the slot must return without sending. Only the timers
// stop: streamOn_ and walkOn_ stay as they are, so that ResumeAfterModal knows what to restart.
bool ConnectionHelp::HeldByModal() {
    // A modal window (the utility, About, a message) holds the stream and the walk until it
    // closes, without their timers turning over meanwhile.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == this) {
        return false;
    }
    streamTimer_.stop();
    walkTimer_.stop();
    heldBy_ = modal;
    modal->installEventFilter(this);
    // Covers a modal window that is destroyed without a Hide event reaching the filter. The unique
    // connection keeps a window that holds the timers several times from being connected more than
    // once.
    connect(modal, &QObject::destroyed, this, &ConnectionHelp::ResumeAfterModal,
            Qt::UniqueConnection);
    return true;
}

void ConnectionHelp::SendNoOpFrame() {
    if (HeldByModal()) {
        return;
    }
    try {
        bench_.WriteNoOp();
    } catch (const PortError& error) {
        StopAfterPortError(error);
    }
}

void ConnectionHelp::cmdWalkPatterns_Click() { SetWalkOn(!walkOn_); }

void ConnectionHelp::SetWalkOn(bool on, bool endDark) {
    // Without this return, a call with false while the walk is off would send the dark writes and
    // overwrite the display registers, for instance each time the test stream starts.
    if (on == walkOn_) {
        return;
    }
    walkOn_ = on;
    walkTimer_.stop();
    cmdWalkPatterns_->setText(on ? kStopWalkCaption : kWalkCaption);
    // Drops what is left of the interrupted step, so a new walk begins with the whole of step 0.
    walkWrites_.clear();
    if (on) {
        if (streamOn_) {
            cmdStopTestNoOps_Click();
        }
        walkStep_ = 0;
        walkWrites_.assign(walkSteps_[0]->writes.begin(), walkSteps_[0]->writes.end());
        if (!heldBy_) {
            walkTimer_.start(0);
        }
        return;
    }
    if (!endDark) {
        return;
    }
    try {
        for (const RegisterWrite& write : PatternEnd()) {
            bench_.WriteAll(write);
        }
    } catch (const PortError& error) {
        // The walk is already off here, so a failure needs only telling.
        notify_(*this, QString::fromStdString(error.what()));
    }
}

// Sends one write per timeout. For a step of two writes, the first goes out and the timer restarts
// at 0; the second empties the queue and the timer restarts with the step's hold; the next timeout
// finds the queue empty, loads the next step and sends its first write at once. Each step
// therefore needs at least one write, or front() would read an empty queue.
void ConnectionHelp::SendWalkFrame() {
    if (HeldByModal()) {
        return;
    }
    if (walkWrites_.empty()) {  // the step's hold is over: the next step
        // Wraps from the last step to the first: with 10 steps, (9 + 1) % 10 is 0.
        walkStep_ = (walkStep_ + 1) % walkSteps_.size();
        const std::vector<RegisterWrite>& writes = walkSteps_[walkStep_]->writes;
        walkWrites_.assign(writes.begin(), writes.end());
    }
    try {
        bench_.WriteAll(walkWrites_.front());
    } catch (const PortError& error) {
        StopAfterPortError(error);
        // StopAfterPortError has emptied walkWrites_ and stopped the timer; going on would pop
        // from an empty queue and start the timer again.
        return;
    }
    walkWrites_.pop_front();
    walkTimer_.start(walkWrites_.empty() ? kDefaultStepHold : std::chrono::milliseconds(0));
}

}  // namespace kld
