#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace kld {

// Ends the program on SIGTERM, SIGINT and SIGHUP the way Exit does: the signal only wakes
// the event loop, which then calls `onSignal` between two port accesses, never inside one.
// One at a time; the previous handlers come back when it goes.
class ExitSignals : public QObject {
public:
    explicit ExitSignals(std::function<void()> onSignal);
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

private:
    void Drain();

    std::function<void()> onSignal_;
    int sockets_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kld
