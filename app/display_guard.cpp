/*
 * Collects Qt's messages while a DisplayGuard lives and replays them in order when it goes; a
 * fatal one ends the process at once with a single line instead. Constructor, handler and
 * destructor share one list, which lives as long as the guard.
 */
#include "app/display_guard.h"

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace kld {
namespace {

// Owns copies, as the handler's context and text need not outlive the call.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

// Qt's message handler is a plain function: what it keeps can only be reached from here.
std::vector<HeldMessage>* heldMessages = nullptr;

void HoldOrGiveUp(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::cerr << NoDisplayMessage() << '\n';
        // Leaves before Qt can abort, and runs no destructors or exit handlers.
        std::_Exit(1);
    }
    heldMessages->push_back({type, QByteArray(context.category), text});
}

}  // namespace

const char* NoDisplayMessage() {
    return "kld-testbench: there is no display to show the windows on (DISPLAY or "
           "WAYLAND_DISPLAY names none that answers); kldctl drives the chain from a shell "
           "without one, for example: kldctl --port sim write 1 digit0 3F";
}

DisplayGuard::DisplayGuard() {
    // The list comes first: the handler uses it without a null check.
    heldMessages = new std::vector<HeldMessage>;
    previous_ = qInstallMessageHandler(HoldOrGiveUp);
}

DisplayGuard::~DisplayGuard() {
    // Put back before the replay, so that a message logged meanwhile does not grow the list being
    // walked.
    qInstallMessageHandler(previous_);
    for (const HeldMessage& message : *heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        if (previous_ != nullptr) {
            previous_(message.type, context, message.text);
        } else {
            std::cerr << message.text.toStdString() << '\n';
        }
    }
    delete heldMessages;
    heldMessages = nullptr;
}

}  // namespace kld
