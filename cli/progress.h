#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace kld::cli {

// A line on the terminal that says how far a long run has come, rewritten in place: the
// frames sent and the time left. Shown only on a terminal, and only once the run has lasted
// a second, so that quick commands and logs stay as they were.
class Progress {
public:
    using Clock = std::chrono::steady_clock;

    // `shown`: standard error is a terminal.
    Progress(std::ostream& err, bool shown);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Whether an Update would show something now; cheap, for callers that must compose
    // the text first.
    bool Due() const;
    // `where`: "line 12 (command 5 of 40)", or the command; `left`: the least time the run
    // still takes. Shows it when due, or at once with `now`.
    void Update(const std::string& where, std::uint64_t frames, std::chrono::nanoseconds left,
                bool now = false);
    // Takes the line off the terminal before something else is printed there.
    void Clear();

private:
    std::ostream& err_;
    const bool shown_;
    Clock::time_point nextShow_;
    std::size_t shownLength_ = 0;
};

}  // namespace kld::cli
