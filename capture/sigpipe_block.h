#pragma once

#include <memory>

namespace kld {

// While it lives, a write into a pipe whose reader quit fails with EPIPE instead of ending
// the program with SIGPIPE; a SIGPIPE such a write raised is taken back before the old
// signal mask returns, and one that was pending before stays pending. Windows has no
// SIGPIPE: there a broken pipe is only an error of the write, and this does nothing.
class SigpipeBlock {
public:
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace kld
