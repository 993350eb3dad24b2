#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "ports/port_io.h"

namespace kld {

// Passes every access on to an inner port and records it in a Value Change Dump file
// (1 ns timescale, times from a monotonic clock): one-bit signals CLK, LOAD_CS, DIN and
// DOUT. DOUT comes from the probe after each write when there is one (simulated chain),
// otherwise from each status read (real port). Every write is taken as a write of the
// data register and every read as a read of the status register: the link makes no
// other accesses.
//
// The file starts at time 0 with the lines idle as every write and read leaves them
// (LOAD_CS high, CLK and DIN low), so that the first frame's falling LOAD_CS is seen;
// DOUT starts as the probe's level, or unknown (x) until the first status read.
// Each recorded access has its own time: two accesses within one nanosecond are 1 ns
// apart. The file is written in blocks, not per access.
class VcdCapture final : public PortIo {
public:
    // Throws std::runtime_error naming the file and the reason when it cannot be created.
    VcdCapture(PortIo& inner, const std::string& path, const DoutProbe* probe = nullptr);
    // Times every access by the given clock instead of the monotonic one (tests).
    using Clock = std::function<std::chrono::nanoseconds()>;
    VcdCapture(PortIo& inner, const std::string& path, const DoutProbe* probe, Clock clock);
    ~VcdCapture() override;
    VcdCapture(const VcdCapture&) = delete;
    VcdCapture& operator=(const VcdCapture&) = delete;

    void Write(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t Read(std::uint16_t address) override;

    // Writes out everything recorded so far and closes the file; later accesses still
    // reach the inner port but are no longer recorded. Safe to call more than once.
    // Throws PortError naming the file when it cannot be written completely; so do writes
    // that fill a block the file cannot take, after the inner port has taken the write.
    void Close();

private:
    enum Wire { kClk, kLoadCs, kDin, kDout, kWireCount };
    using Levels = std::array<char, kWireCount>;

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    void Record(const Levels& next);
    void Stamp();
    void Flush();
    [[noreturn]] void Fail(const char* what, int error);

    PortIo& inner_;
    const DoutProbe* probe_;
    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string buffer_;
    Levels levels_{};
    Clock clock_;
    std::chrono::nanoseconds start_{};
    std::uint64_t lastTime_ = 0;
};

}  // namespace kld
