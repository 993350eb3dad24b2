/*
 * Keeps one status line current by returning to its start and writing over it. shownLength_ holds
 * how much text stands on the terminal, so that Update can pad a shorter line and Clear can blank
 * it; nextShow_ paces the updates.
 */
#include "cli/progress.h"

#include <ostream>

namespace kld::cli {
namespace {

constexpr auto kFirstShown = std::chrono::seconds(1);
constexpr auto kShownEvery = std::chrono::milliseconds(200);

}  // namespace

Progress::Progress(std::ostream& err, bool shown)
    : err_(err), shown_(shown), nextShow_(Clock::now() + kFirstShown) {}

Progress::~Progress() { Clear(); }

bool Progress::Due() const { return shown_ && Clock::now() >= nextShow_; }

void Progress::Update(const std::string& where, std::uint64_t frames, std::chrono::nanoseconds left,
                      bool now) {
    // `now` skips the wait but not shown_: without a terminal nothing is written.
    if (!shown_ || (!now && !Due())) {
        return;
    }
    nextShow_ = Clock::now() + kShownEvery;
    // Rounded up, so 1.2 s left reads as 2 s.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    std::string line = "kldctl: " + where + ": " + std::to_string(frames) +
                       (frames == 1 ? " frame" : " frames") + " sent, " + std::to_string(seconds) +
                       " s left";
    const std::size_t length = line.size();
    if (length < shownLength_) {
        line.append(shownLength_ - length, ' ');  // covers the end of a longer line
    }
    err_ << '\r' << line << std::flush;
    // The length without the padding, since blanks need no covering next time.
    shownLength_ = length;
}

void Progress::Clear() {
    if (shownLength_ > 0) {
        err_ << '\r' << std::string(shownLength_, ' ') << '\r' << std::flush;
        shownLength_ = 0;
    }
}

}  // namespace kld::cli
