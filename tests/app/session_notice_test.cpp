// What the bench tells while it runs: every port failure is a notice, printed on the
// terminal, open in front of the window it concerns and holding nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <iostream>
#include <string>

#include "help_window/connection_help.h"
#include "tests/app/session_run.h"

namespace kld::testing {
namespace {

class SessionNotice : public SessionTest {};

// A port failure as the terminal shows it.
constexpr char kPrinted[] = "kld-testbench: LPT1 378h cannot be used: [^\n]*Fix: ";

// The notice open over `window`, or the child fails.
void ExpectNoticeOver(const QWidget& window, const char* when) {
    auto* notice = window.findChild<QMessageBox*>();
    if (notice == nullptr || !notice->isVisible() || notice->parentWidget() != &window) {
        ChildFails(std::string("no notice over the window ") + when);
    }
    if (QApplication::activeModalWidget() != nullptr) {
        ChildFails(std::string("a modal window holds the bench ") + when);
    }
    std::cerr << "notice " << when << '\n';
}

// The real port on a computer without one: the start-up, a write of the main window and
// the help window's chain check each meet the port that cannot be used. Each time the
// message is printed and shown in front of its window, nothing waits for a click, and the
// main window's Exit ends the bench while the last notice is still open.
TEST_F(SessionNotice, PortFailuresArePrintedNoticesThatHoldNothing) {
    if (std::filesystem::exists("/dev/parport0")) {
        GTEST_SKIP() << "this computer has a parallel port: the real port does not fail here";
    }
    EXPECT_EXIT(RunBench(folder_, {"--port", "lpt"},
                         {{300,
                           [](FormMain& form) {
                               ExpectNoticeOver(form, "at the start");
                               Press(Find<QPushButton>(form, "cmdDigit(0)"));
                               ExpectNoticeOver(form, "after a write");
                               Press(Find<QPushButton>(form, "cmdTestStream"));
                           }},
                          {600,
                           [](FormMain& form) {
                               ConnectionHelp* help = OpenHelpWindow();
                               if (help == nullptr) {
                                   ChildFails("the help window is not open");
                               }
                               Press(Find<QPushButton>(*help, "cmdCheckChain"));
                               ExpectNoticeOver(*help, "after the chain check");
                               Press(Find<QPushButton>(form, "cmdExit"));
                           }}}),
                ::testing::ExitedWithCode(0),
                std::string(kPrinted) + ".*notice at the start.*" + kPrinted +
                    ".*notice after a write.*" + kPrinted + ".*notice after the chain check");
}

}  // namespace
}  // namespace kld::testing
