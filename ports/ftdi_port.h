#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "ports/port_io.h"
#include "ports/port_spec.h"

namespace kld {

class FtdiLibrary;

// An FTDI chip in synchronous bit-bang mode through libftdi1, wired as the parallel port
// is: D0 CLK, D1 LOAD/CS and D2 DIN are outputs, D5 carries DOUT back. Every write goes to
// the data lines whatever its address; every read returns the status register with bit 5
// DOUT and the other bits 0.
//
// A USB round trip costs far more than a line change, so consecutive writes are collected
// and sent in one transfer: before a status read (whose DOUT comes from the samples the
// chip returns), when LOAD/CS rises (the latch that ends every frame, after which the
// program waits for the user), and before a write that comes long after the previous one
// (paced writes, each of which must reach the wire in its own tick).
class FtdiPort final : public PortIo {
public:
    // Nanoseconds of a monotonic clock; the gap between writes is judged by it.
    using Clock = std::function<std::chrono::nanoseconds()>;

    // Opens the chip at once. Throws PortError naming the adapter, the reason and the fix.
    explicit FtdiPort(const FtdiSelection& selection);
    // Through another library and clock than the system's (tests); the library must
    // outlive the port.
    FtdiPort(const FtdiSelection& selection, FtdiLibrary& library, Clock clock);
    // Sends what is still collected; a failure then can no longer be reported.
    ~FtdiPort() override;
    FtdiPort(const FtdiPort&) = delete;
    FtdiPort& operator=(const FtdiPort&) = delete;

    // Throws PortError when the chip cannot be reached: a chip that was pulled out is
    // closed, and the next access tries to open it again.
    void Write(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t Read(std::uint16_t address) override;
    // The samples come back with the writes they follow, in one transfer per stream.
    void SampleDout(std::uint16_t statusAddress, std::vector<bool>& levels) override;
    void CompleteSamples(std::vector<bool>& levels) override;

    // A write that comes at least this long after the previous one is taken as paced: what
    // was collected before it goes out first. Fast writes follow each other within
    // microseconds, paced ones a tick (1 ms) apart.
    static constexpr std::chrono::microseconds kPacedGap{250};

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kld
