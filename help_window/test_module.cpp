#include "help_window/test_module.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "ports/port_io.h"
#include "serial_link/serial_link.h"
#include "help_window/test_help.h"

namespace kld {

TestModule::TestModule(SerialLink& link) : link_(link) {}

void TestModule::RunTestStream() {
    // A closed window may still wait for its deletion; each opening builds a fresh one.
    if (!window_ || !window_->isVisible()) {
        window_ = new Test_Help(link_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
    }
    // The window this loop serves; a call made from inside the loop serves the same one.
    const QPointer<Test_Help> window = window_;
    window->show();
    window->raise();
    window->activateWindow();

    for (;;) {
        // Every event is handled between two writes, never inside one. With the stream
        // off there is nothing to send, so the loop sleeps until the next event.
        QCoreApplication::processEvents(link_.TestStreamOn ? QEventLoop::AllEvents
                                                           : QEventLoop::WaitForMoreEvents);
        if (!window || !window->isVisible()) {
            return;
        }
        if (link_.TestStreamOn) {
            try {
                link_.WriteRegister(link_.NoOpAddress, link_.NoOpData);
            } catch (const PortError& error) {
                window->StopAfterPortError(error);
            }
        }
    }
}

}  // namespace kld
