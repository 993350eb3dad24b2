#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/port_io.h"

namespace kld {

// The size a capture file may reach unless the user asks for another: 64 MiB.
inline constexpr std::uint64_t kDefaultCaptureLimit = std::uint64_t{64} << 20;
// The smallest limit a capture accepts: room for the header and some frames.
inline constexpr std::uint64_t kMinCaptureLimit = std::uint64_t{1} << 10;
// What ParseCaptureLimit accepts, for the message that refuses anything else.
inline constexpr std::string_view kCaptureLimitForm =
    "a size in bytes of at least 1K, optionally followed by K, M or G for KiB, MiB or GiB "
    "(for example 256M)";

// "67108864", "65536K", "64M" or "64m" -> 67108864: a whole number of bytes with an
// optional suffix K, M or G (either case) that multiplies by 2^10, 2^20 or 2^30. Nothing
// else is accepted (no blanks, signs, fractions or "MB"); nor is a size below
// kMinCaptureLimit or beyond what 64 bits hold.
std::optional<std::uint64_t> ParseCaptureLimit(std::string_view text);

// Passes every access on to an inner port and records it in a Value Change Dump file:
// one-bit signals CLK, LOAD_CS, DIN and DOUT. DOUT comes from the probe after each write
// while it knows it (simulated chain), otherwise from each status read and DOUT sample
// (real port).
//
// A port that collects writes (USB) fills in a stream's DOUT samples only at
// CompleteSamples, so from a stream's first sample on the accesses are held and recorded
// then, each at the time it was made: the file is the same as with a port that reads
// DOUT at once. A stream the port breaks off with an error, or that the capture closes
// before it is complete, shows DOUT unknown (x) from its first sample.
//
// Time base: a timescale of 1 us, and every port access moves time on by one step. A
// step is the real time since the access before, rounded to whole microseconds, but at
// least 1 us, so that accesses faster than that stay apart and in order, and at most
// 100 ms: a longer pause (the user thinking between two clicks) is shortened to exactly
// 100 ms. So the paced mode's millisecond spacing and the real timing of a full-speed
// port show as they happened, while a decoder reads one sample per microsecond of
// activity instead of one per nanosecond of the whole session: 15 s of paced writes are
// 15 million samples, read in well under a second. Accesses that change no line get no
// time stamp of their own but still take their step.
//
// The file starts at time 0 with the lines idle as every write and read leaves them
// (LOAD_CS high, CLK and DIN low), so that the first frame's falling LOAD_CS is seen;
// DOUT starts as the probe's level, or unknown (x) until the first status read. The file
// is written in blocks of about 64 KiB, not per access, each ending between two frames.
//
// A capture is a recorder and never breaks the wire: once constructed, every access
// throws only what the inner port throws. When the file cannot be written (a full disk, a
// pipe whose reader quit) or reaches its size limit, recording stops, the access goes on
// to the port as always, and the problem is kept and told to the listener once. A file
// that reached its limit ends within it at the last time stamp between two frames (LOAD_CS
// high after a latch): a valid dump of every whole frame up to there. One that failed
// holds what the system took before the failure.
// Writing to a pipe whose reader quit gives a failure, never SIGPIPE, whatever the
// program's signal setup.
class VcdCapture final : public PortIo {
public:
    // Throws std::runtime_error naming the file, the reason and the fix when it cannot be
    // created or is a named pipe without a reader (never waits for one), and
    // std::invalid_argument for a limit below kMinCaptureLimit.
    VcdCapture(PortIo& inner, const std::string& path, const DoutProbe* probe = nullptr,
               std::uint64_t limitBytes = kDefaultCaptureLimit);
    // Times every access by the given clock instead of the monotonic one (tests).
    using Clock = std::function<std::chrono::nanoseconds()>;
    VcdCapture(PortIo& inner, const std::string& path, const DoutProbe* probe,
               std::uint64_t limitBytes, Clock clock);
    // Closes the file as Close does.
    ~VcdCapture() override;
    VcdCapture(const VcdCapture&) = delete;
    VcdCapture& operator=(const VcdCapture&) = delete;

    void Write(std::uint8_t lines) override;
    std::uint8_t Read() override;
    void SetPaced(bool paced) override { inner_.SetPaced(paced); }
    void Flush() override;
    void SampleDout(std::vector<bool>& levels) override;
    void CompleteSamples(std::vector<bool>& levels) override;

    // Called once with the message of the first problem (the file, the reason and the
    // fix), from inside the access, the Close or this call (when the problem came before
    // the listener) that met it. Often in the middle of a frame: the listener must not
    // throw, touch the port or run an event loop; it records the message or posts it.
    // The destructor closes the file and may call it too: it must outlive the capture,
    // or be replaced by an empty one first.
    using ProblemListener = std::function<void(const std::string& message)>;
    void SetProblemListener(ProblemListener listener);
    // The first problem's message; empty while the capture records everything.
    const std::optional<std::string>& Problem() const { return problem_; }

    // Writes out everything recorded so far with a last time stamp and closes the file;
    // later accesses still reach the inner port but are no longer recorded. Returns true
    // when the file holds the whole capture: nothing failed and the limit was not reached.
    // Never throws; safe to call more than once, and returns the same answer each time.
    bool Close();

private:
    enum Wire { kClk, kLoadCs, kDin, kDout, kWireCount };
    using Levels = std::array<char, kWireCount>;

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // An access held until its stream's samples are complete; `sample` is where its DOUT
    // level is in the stream's levels.
    struct Held {
        std::uint64_t time;
        Levels next;
        std::optional<std::size_t> sample;
    };

    bool Probed() const { return probe_ != nullptr && probe_->Known(); }
    template <typename Access>
    decltype(auto) Pass(Access access);
    void Note(const Levels& next, std::optional<std::size_t> sample = std::nullopt);
    void RecordHeld(const std::vector<bool>* levels);
    void Record(const Levels& next);
    void Step();
    void Stamp();
    void WriteBuffer(bool final);
    bool WriteOut(std::string_view bytes);
    void Stop(std::string message);

    PortIo& inner_;
    const DoutProbe* probe_;
    std::string path_;
    std::uint64_t limit_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string buffer_;
    char bufferLoadCs_ = '1';  // LOAD_CS at the start of buffer_
    std::uint64_t written_ = 0;
    Levels levels_{};
    std::vector<Held> held_;
    Clock clock_;
    std::chrono::nanoseconds lastAccess_{};
    std::uint64_t time_ = 0;  // of the latest access, in microseconds
    bool stamped_ = false;    // whether time_ has its stamp in the file
    std::optional<std::string> problem_;
    ProblemListener listener_;
};

}  // namespace kld
