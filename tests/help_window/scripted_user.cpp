/*
 * Carries out scripted user steps from a zero-interval timer, at most one per firing, and fails
 * the test when a step never comes due.
 */
#include "tests/help_window/scripted_user.h"

#include <gtest/gtest.h>

#include <memory>

namespace kld::testing {

namespace {

// Far more passes than any step needs; only a step that never comes due gets there.
constexpr int kStuckAfterPasses = 20000;

}  // namespace

ScriptedUser::ScriptedUser(std::vector<Step> steps, std::function<void()> onStuck)
    : steps_(std::move(steps)), onStuck_(std::move(onStuck)) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ScriptedUser::Pass);
    timer_.start();
}

std::function<bool()> ScriptedUser::AfterPasses(int passes) {
    auto left = std::make_shared<int>(passes);
    // Copies of the function share one count. With 5 passes it answers false five times and true
    // on the sixth check.
    return [left] { return (*left)-- <= 0; };
}

void ScriptedUser::Pass() {
    if (Finished()) {
        timer_.stop();
        return;
    }
    if (!steps_[next_].due()) {
        if (++passesWaiting_ > kStuckAfterPasses) {
            ADD_FAILURE() << "step " << next_ << " never came due";
            timer_.stop();
            onStuck_();
        }
        return;
    }
    passesWaiting_ = 0;
    // Moved on before acting, so Finished is already true while the last step runs.
    ++next_;
    steps_[next_ - 1].act();
}

}  // namespace kld::testing
