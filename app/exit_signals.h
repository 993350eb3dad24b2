#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string_view>

class QSocketNotifier;

namespace kld {

// Ends the program on SIGTERM, SIGINT and SIGHUP the way Exit does: the signal only wakes
// the event loop (the innermost one: a message box's too), which then calls `onSignal` with
// the signal's name ("SIGTERM") between two port accesses, never inside one. One at a time;
// the previous handlers come back when it goes.
class ExitSignals : public QObject {
public:
    using Handler = std::function<void(std::string_view signal)>;
    explicit ExitSignals(Handler onSignal);
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

private:
    void Drain();

    Handler onSignal_;
    int sockets_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kld
