#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <vector>

#include "bench_core/display_patterns.h"
#include "form_kit/notice.h"

class QSvgWidget;

namespace kld {
class BenchSession;
class PortError;
class FocusButton;
class LineBreakLabel;

// The connection help window: the wiring diagram, the instructions, the buttons that
// switch the No-Op test stream on and off, those that check the chain and identify its
// drivers, and the one that walks the segments and digits of every module. Modeless. While
// the stream or the walk is on, the event loop sends one frame per turn, so every window
// event is served between two frames and never inside one; the walk holds each of its steps
// by a timer, never by waiting. While both are off nothing runs.
class ConnectionHelp : public QDialog {
    Q_OBJECT
public:
    // The chain check compares what it finds with the setup's number of drivers, and offers
    // to set it to the count found. A port failure is told through `notify`, without one in
    // a notice box of the window's own: never in a box that holds the bench.
    explicit ConnectionHelp(BenchSession& bench, QWidget* parent = nullptr, NoticeSink notify = {});

    // Shows the help window kept in `window`, building one when none is open: however often
    // it is asked for, there is one help window, brought to the front. A new one opens
    // clear of `keepInReach` (the main window's Exit) where the screen leaves room.
    static void ShowOne(QPointer<ConnectionHelp>& window, BenchSession& bench,
                        const QWidget* keepInReach = nullptr, NoticeSink notify = {});

    // The instructions as the window shows them, paragraphs separated by 10, 13, 13.
    static QString InstructionText();

    bool TestStreamOn() const { return streamOn_; }
    bool WalkOn() const { return walkOn_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void cmdStartTestNoOps_Click();
    void cmdStopTestNoOps_Click();
    void cmdExit_Click();
    void cmdCheckChain_Click();
    void cmdIdentify_Click();
    void cmdWalkPatterns_Click();
    void SendNoOpFrame();
    void SendWalkFrame();
    void SetStreamOn(bool on);
    // Off, the walk ends with every digit dark, unless the port failed.
    void SetWalkOn(bool on, bool endDark = true);
    // Whether a modal window of the program holds the stream and the walk; it is then
    // waited for.
    bool HeldByModal();
    void ResumeAfterModal();
    // Back to the stopped state when a No-Op write could not reach the port.
    void StopAfterPortError(const PortError& error);

    BenchSession& bench_;
    Notice ownNotice_;
    NoticeSink notify_;
    QTimer streamTimer_;
    bool streamOn_ = false;
    // The walk: the segments' steps, then the digits', over and over; the writes of the step
    // shown that are still to go out; its timer turns once per write, then once more after
    // the step's hold.
    std::vector<const PatternStep*> walkSteps_;
    std::size_t walkStep_ = 0;
    std::deque<RegisterWrite> walkWrites_;
    QTimer walkTimer_;
    bool walkOn_ = false;
    // A modal window of the program holds the stream until it is hidden.
    QPointer<QWidget> heldBy_;
    LineBreakLabel* lblInstructions_;
    FocusButton* cmdStartTestNoOps_;
    FocusButton* cmdStopTestNoOps_;
    FocusButton* cmdExit_;
    FocusButton* cmdWalkPatterns_;
};

}  // namespace kld
