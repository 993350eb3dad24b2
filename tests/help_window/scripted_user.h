#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace kld::testing {

// Acts as the user while a window runs its own loop: checks after every pass of the event
// loop whether the next step is due and then carries it out, one step after another.
// A step must not block: the timer does not fire again while a step runs, so a step that
// opens a modal window posts the opening (QTimer::singleShot) instead.
class ScriptedUser : public QObject {
public:
    struct Step {
        std::function<bool()> due;
        std::function<void()> act;
    };

    // `onStuck` ends the run when a step never comes due, so a fault fails the test
    // instead of hanging it.
    ScriptedUser(std::vector<Step> steps, std::function<void()> onStuck);

    // Due after this many further passes of the event loop.
    static std::function<bool()> AfterPasses(int passes);

    bool Finished() const { return next_ == steps_.size(); }

private:
    void Pass();

    std::vector<Step> steps_;
    std::function<void()> onStuck_;
    std::size_t next_ = 0;
    int passesWaiting_ = 0;
    QTimer timer_;
};

}  // namespace kld::testing
