#pragma once

#include <QtGlobal>

namespace kld {

// Qt gives up on a missing display with a message of several lines about platform plugins
// and an abort, which leaves a core dump. While the application object starts, Qt's
// messages are held back: should it give up, the user reads one line saying there is no
// display and what drives the chain without one, and the program ends with status 1.
// Once the guard goes, the held messages are passed on as they came.
// One at a time: Qt's message handler is one plain function for the whole program.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

private:
    QtMessageHandler previous_;
};

// The line said when no display can be opened.
const char* NoDisplayMessage();

}  // namespace kld
