/*
 * Blocks SIGPIPE in the calling thread for an object's lifetime. The signal mask belongs to a
 * thread, so the same thread must construct and destroy the object.
 */
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

#include "capture/sigpipe_block.h"

namespace kld {

struct SigpipeBlock::Saved {
    sigset_t pipe;
    sigset_t old;
    bool pendingBefore = false;
};

SigpipeBlock::SigpipeBlock() : saved_(std::make_unique<Saved>()) {
    sigemptyset(&saved_->pipe);
    sigaddset(&saved_->pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    saved_->pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &saved_->pipe, &saved_->old);
}

SigpipeBlock::~SigpipeBlock() {
    if (!saved_->pendingBefore) {
        sigset_t pending;
        sigemptyset(&pending);
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            // The zero timeout takes the pending signal without waiting; an interrupted call is
            // repeated.
            const timespec now{};
            while (sigtimedwait(&saved_->pipe, nullptr, &now) == -1 && errno == EINTR) {
            }
        }
    }
    // Comes last, because unblocking while SIGPIPE is pending would deliver it.
    pthread_sigmask(SIG_SETMASK, &saved_->old, nullptr);
}

}  // namespace kld
