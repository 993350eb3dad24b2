#include "capture/vcd_capture.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "capture/capture_file.h"
#include "capture/capture_signals.h"
#include "capture/sigpipe_block.h"
#include "protocol/wire.h"

namespace kld {

namespace {

// The identifier codes of the wires in the file, in the order of VcdCapture::Wire.
constexpr std::array<char, 4> kCodes{'C', 'L', 'D', 'O'};
constexpr char kLoadCsCode = kCodes[1];
constexpr std::size_t kBlockSize = 1 << 16;
// The longest time-stamp line: '#', 20 digits, a line feed. A block is written only when
// this much room stays below the limit, so that a file that reaches it can end at a time.
constexpr std::uint64_t kStampRoom = 22;
// The longest step between two accesses; longer pauses are shortened to it.
constexpr std::uint64_t kIdleStepMicroseconds = 100'000;

// A level an access leaves as the access before it left it.
constexpr char kAsBefore = '.';

char Level(bool high) { return high ? '1' : '0'; }

// "64 MiB (67108864 bytes)", or "1000000 bytes" for a size without a whole unit.
std::string SizeText(std::uint64_t bytes) {
    const std::string exact = std::to_string(bytes) + " bytes";
    for (const auto& [shift, unit] : {std::pair{30, " GiB"}, {20, " MiB"}, {10, " KiB"}}) {
        if (bytes % (std::uint64_t{1} << shift) == 0) {
            return std::to_string(bytes >> shift) + unit + " (" + exact + ")";
        }
    }
    return exact;
}

// What the user can do about a file that could not be written.
const char* FixFor(int error) {
    if (IsOutOfRoom(error)) {
        return "Free space on its disk, or give --capture a file on a disk with room.";
    }
    if (error == EPIPE) {
        return "Keep the program that reads the pipe running until the bench ends.";
    }
    return "Give --capture a file on a disk that can be written.";
}

// The largest start of `block`, at most `room` bytes, that ends right after a time-stamp
// line at which LOAD_CS is high: there every frame begun has been latched and the next
// has not begun, so a file cut there holds whole frames only. `loadCs` is the level at the
// start of the block. Zero when no such place fits.
std::size_t CutAtFrameBoundary(std::string_view block, std::uint64_t room, char loadCs) {
    std::size_t cut = 0;
    for (std::size_t line = 0; line < block.size();) {
        const std::size_t newline = block.find('\n', line);
        if (newline == std::string_view::npos || newline + 1 > room) {
            break;
        }
        const std::size_t end = newline + 1;
        if (block[line] == '#' && loadCs == '1') {
            cut = end;
        } else if (newline == line + 2 && block[line + 1] == kLoadCsCode) {
            loadCs = block[line];
        }
        line = end;
    }
    return cut;
}

}  // namespace

std::optional<std::uint64_t> ParseCaptureLimit(std::string_view text) {
    std::uint64_t count = 0;
    const char* const end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, count);
    if (error != std::errc() || rest == text.data()) {
        return std::nullopt;
    }
    int shift = 0;
    if (rest != end) {
        if (rest + 1 != end) {
            return std::nullopt;
        }
        switch (*rest) {
            case 'K':
            case 'k':
                shift = 10;
                break;
            case 'M':
            case 'm':
                shift = 20;
                break;
            case 'G':
            case 'g':
                shift = 30;
                break;
            default:
                return std::nullopt;
        }
    }
    if (count > (std::numeric_limits<std::uint64_t>::max() >> shift)) {
        return std::nullopt;
    }
    const std::uint64_t bytes = count << shift;
    if (bytes < kMinCaptureLimit) {
        return std::nullopt;
    }
    return bytes;
}

VcdCapture::VcdCapture(PortIo& inner, const std::string& path, const DoutProbe* probe,
                       std::uint64_t limitBytes)
    : VcdCapture(inner, path, probe, limitBytes, [] {
          return std::chrono::duration_cast<std::chrono::nanoseconds>(
              std::chrono::steady_clock::now().time_since_epoch());
      }) {}

VcdCapture::VcdCapture(PortIo& inner, const std::string& path, const DoutProbe* probe,
                       std::uint64_t limitBytes, Clock clock)
    : inner_(inner), probe_(probe), path_(path), limit_(limitBytes), clock_(std::move(clock)) {
    if (limit_ < kMinCaptureLimit) {
        throw std::invalid_argument("A capture limit of " + SizeText(limit_) +
                                    " is too small: give at least " + SizeText(kMinCaptureLimit) +
                                    ".");
    }
    file_.reset(OpenCaptureFile(path_));
    // The capture gathers its own blocks; stdio's buffer would only hide a failure.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    buffer_.reserve(kBlockSize + 256);
    buffer_ += "$version kld-testbench port capture $end\n";
    buffer_ +=
        "$comment one step of at least 1 us per port access; pauses longer than 100 ms "
        "are shown as 100 ms $end\n";
    buffer_ += "$timescale 1 us $end\n$scope module chain $end\n";
    for (int wire = 0; wire < kWireCount; ++wire) {
        buffer_ += "$var wire 1 ";
        buffer_ += kCodes[wire];
        buffer_ += ' ';
        buffer_ += kCaptureSignals[wire];
        buffer_ += " $end\n";
    }
    buffer_ += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    levels_ = {'0', '1', '0', Probed() ? Level(probe_->Dout()) : 'x'};
    for (int wire = 0; wire < kWireCount; ++wire) {
        buffer_ += levels_[wire];
        buffer_ += kCodes[wire];
        buffer_ += '\n';
    }
    buffer_ += "$end\n";
    stamped_ = true;
    lastAccess_ = clock_();
}

VcdCapture::~VcdCapture() { Close(); }

// Passes an access on to the inner port. An access it refuses ends a stream of samples
// that will never be completed: what was held for it is recorded with DOUT unknown.
template <typename Access>
decltype(auto) VcdCapture::Pass(Access access) {
    try {
        return access();
    } catch (...) {
        RecordHeld(nullptr);
        throw;
    }
}

void VcdCapture::Write(std::uint8_t value) {
    Pass([&] { inner_.Write(value); });
    if (file_ == nullptr) {
        return;
    }
    Step();
    Note({Level((value & wire::kClk) != 0), Level((value & wire::kLoadCs) != 0),
          Level((value & wire::kDin) != 0), Probed() ? Level(probe_->Dout()) : kAsBefore});
}

std::uint8_t VcdCapture::Read() {
    const std::uint8_t value = Pass([&] { return inner_.Read(); });
    if (file_ == nullptr) {
        return value;
    }
    Step();
    if (!Probed()) {
        Note({kAsBefore, kAsBefore, kAsBefore, Level((value & wire::kDoutStatus) != 0)});
    }
    return value;
}

void VcdCapture::Flush() {
    Pass([&] { inner_.Flush(); });
}

// A port that reads DOUT at once has put the level in place already, one that collects
// writes only at CompleteSamples: either way the sample is held until then.
void VcdCapture::SampleDout(std::vector<bool>& levels) {
    const std::size_t sample = levels.size();
    Pass([&] { inner_.SampleDout(levels); });
    if (file_ == nullptr) {
        return;
    }
    Step();
    if (!Probed()) {
        Note({kAsBefore, kAsBefore, kAsBefore, kAsBefore}, sample);
    }
}

void VcdCapture::CompleteSamples(std::vector<bool>& levels) {
    Pass([&] { inner_.CompleteSamples(levels); });
    RecordHeld(&levels);
}

void VcdCapture::SetProblemListener(ProblemListener listener) {
    listener_ = std::move(listener);
    if (problem_ && listener_) {
        listener_(*problem_);
    }
}

bool VcdCapture::Close() {
    RecordHeld(nullptr);
    if (file_ != nullptr) {
        // A last time stamp lets viewers show the final levels for a while.
        Step();
        Stamp();
        WriteBuffer(true);
    }
    if (file_ != nullptr && std::fclose(file_.release()) != 0) {
        const int error = errno;
        Stop("The capture file " + path_ + " could not be completed: " + std::strerror(error) +
             ". " + FixFor(error));
    }
    return !problem_;
}

// Records an access now, or holds it behind a sample that is not complete yet, so that the
// file keeps the order of the accesses.
void VcdCapture::Note(const Levels& next, std::optional<std::size_t> sample) {
    if (held_.empty() && !sample) {
        Record(next);
    } else {
        held_.push_back({time_, next, sample});
    }
}

// Records the accesses held since a stream's first sample at the times they were made,
// with the stream's levels, or with DOUT unknown when there are none.
void VcdCapture::RecordHeld(const std::vector<bool>* levels) {
    const std::uint64_t now = time_;
    const bool stamped = stamped_;
    for (Held& access : held_) {
        if (file_ == nullptr) {
            break;
        }
        if (access.sample) {
            const bool known = levels != nullptr && *access.sample < levels->size();
            access.next[kDout] = known ? Level((*levels)[*access.sample]) : 'x';
        }
        time_ = access.time;
        stamped_ = false;
        Record(access.next);
    }
    held_.clear();
    // An access after the last one held (a read the probe answered) took its step too.
    if (time_ != now) {
        time_ = now;
        stamped_ = stamped;
    }
}

void VcdCapture::Record(const Levels& next) {
    for (int wire = 0; wire < kWireCount; ++wire) {
        if (next[wire] == kAsBefore || next[wire] == levels_[wire]) {
            continue;
        }
        Stamp();
        buffer_ += next[wire];
        buffer_ += kCodes[wire];
        buffer_ += '\n';
        levels_[wire] = next[wire];
    }
    const std::uint64_t size = written_ + buffer_.size();
    if (size > limit_ || (buffer_.size() >= kBlockSize && size + kStampRoom <= limit_)) {
        WriteBuffer(false);
    }
}

void VcdCapture::Step() {
    using namespace std::chrono_literals;
    const std::chrono::nanoseconds now = clock_();
    const std::chrono::nanoseconds gap = now - lastAccess_;
    lastAccess_ = now;
    const auto micros = (gap + 500ns) / 1us;
    std::uint64_t step = 1;
    if (micros > 1) {
        step = std::min(static_cast<std::uint64_t>(micros), kIdleStepMicroseconds);
    }
    time_ += step;
    stamped_ = false;
}

void VcdCapture::Stamp() {
    if (stamped_) {
        return;
    }
    stamped_ = true;
    char text[24];
    text[0] = '#';
    char* end = std::to_chars(text + 1, text + sizeof text - 1, time_).ptr;
    *end++ = '\n';
    buffer_.append(text, end);
}

// Writes the buffer up to its last frame boundary and keeps the frame in progress for the
// next block, so that the file always ends between two frames: a capture that reaches its
// limit then stops after a latch, and a decoder finds every frame in it whole. Close
// writes everything.
void VcdCapture::WriteBuffer(bool final) {
    const std::string_view block = buffer_;
    const bool capped = written_ + block.size() > limit_;
    std::size_t cut = block.size();
    if (capped) {
        cut = CutAtFrameBoundary(block, limit_ - written_, bufferLoadCs_);
    } else if (!final) {
        // A buffer without a boundary (no link writes such frames) is written whole rather
        // than kept growing.
        cut = CutAtFrameBoundary(block, block.size(), bufferLoadCs_);
        if (cut == 0) {
            cut = block.size();
        }
    }
    const bool written = WriteOut(block.substr(0, cut));
    if (!written) {
        return;
    }
    if (capped) {
        Stop("The capture file " + path_ + " reached its limit of " + SizeText(limit_) +
             ". Recording stopped there, after the last whole frame; the file is a whole "
             "capture up to that point and the bench goes on without it. Give a larger "
             "--capture-limit (for example 256M) to record more.");
        return;
    }
    bufferLoadCs_ = cut == block.size() ? levels_[kLoadCs] : '1';
    buffer_.erase(0, cut);
}

bool VcdCapture::WriteOut(std::string_view bytes) {
    if (bytes.empty()) {
        return true;
    }
    int error = 0;
    std::size_t done = 0;
    {
        [[maybe_unused]] const SigpipeBlock block;
        errno = 0;
        done = std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
        if (done != bytes.size()) {
            error = errno != 0 ? errno : EIO;
        }
    }
    written_ += done;
    if (error != 0) {
        Stop("The capture file " + path_ + " could not be written: " + std::strerror(error) +
             ". Recording stopped there; the file holds what was written before and the bench "
             "goes on without it. " +
             FixFor(error));
        return false;
    }
    return true;
}

void VcdCapture::Stop(std::string message) {
    file_.reset();
    buffer_.clear();
    if (problem_) {
        return;
    }
    problem_ = std::move(message);
    if (listener_) {
        listener_(*problem_);
    }
}

}  // namespace kld
