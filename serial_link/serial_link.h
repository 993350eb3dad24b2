#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ports/port_io.h"
#include "protocol/wire.h"

namespace kld {

// The system's millisecond tick counter: 32 bits, wrapping after 2^32 ms.
class TickCounter {
public:
    virtual ~TickCounter() = default;
    virtual std::uint32_t Now() = 0;
};

// Milliseconds of a monotonic clock.
class SteadyTickCounter final : public TickCounter {
public:
    std::uint32_t Now() override;
};

// The serial link to a daisy chain of driver chips: the paced port write, the write frame
// and the register read-back. Its state is set through the setters, by whoever owns the
// chain setup; it owns nothing it talks to, and the port and the tick counter outlive it.
class SerialLink {
public:
    SerialLink(PortIo& port, TickCounter& ticks);

    // Another port from the next access on (a capture put in front of the port); it is
    // told the pace.
    void SetPort(PortIo& port) {
        port_ = &port;
        port.SetPaced(paced_);
    }

    // Paced: at most one port write per step of the tick counter. Never changes during a
    // write or read: the link handles no events inside one. The port hears of it too, so
    // that one that batches writes lets each paced one out alone.
    void SetPaced(bool paced) {
        paced_ = paced;
        port_->SetPaced(paced);
    }
    bool Paced() const { return paced_; }
    void SetDrivers(int drivers) { drivers_ = drivers; }
    int Drivers() const { return drivers_; }
    // Driver 1 is wired to the port. A driver outside the chain is addressed by no frame.
    void SetCurrentDriver(int driver) { currentDriver_ = driver; }
    int CurrentDriver() const { return currentDriver_; }
    void SetGlobalWrite(bool on) { globalWrite_ = on; }
    bool GlobalWrite() const { return globalWrite_; }
    // The tick of the last paced write.
    std::int32_t LastTick() const { return lastTick_; }

    void WriteRegister(std::uint8_t address, std::uint8_t data);
    // `address` as it is sent: a read request has the read-request bit set.
    std::uint8_t ReadRegister(std::uint8_t address);
    // The No-Op frame to every driver: the test stream's frame, which changes nothing.
    void WriteNoOp();
    // One chain stream of whole 16-bit frames (address in the high byte) in the order
    // given, the frame for the farthest driver first, however many the chain is set up
    // for; then the latch. With `dout`, the level of DOUT after each rising edge of CLK is
    // appended to it, one per bit.
    void ShiftFrames(std::span<const std::uint16_t> frames, std::vector<bool>* dout = nullptr);

    void PortOut(std::uint8_t lines);
    // Cold: only paced writes wait, and out of line it leaves the fast path its registers.
    [[gnu::cold]] void WaitForTick();

private:
    // The data-register values that shift one byte of a frame: per bit, DIN with CLK low,
    // then CLK raised with DIN unchanged.
    using ByteWrites = std::array<std::uint8_t, 16>;
    static ByteWrites WritesFor(std::uint8_t value);
    void Write(const ByteWrites& address, const ByteWrites& data);
    // The eight bits DOUT showed while the current driver's data bits were clocked out,
    // most significant first.
    std::array<bool, 8> Read(const ByteWrites& address);
    void Send(const ByteWrites& writes);
    // LOAD/CS rises with CLK and DIN low: every driver takes over its frame.
    void Latch();

    PortIo* port_;
    TickCounter& ticks_;
    bool paced_ = false;
    int drivers_ = 1;
    int currentDriver_ = 1;
    bool globalWrite_ = false;
    std::int32_t lastTick_ = 0;
};

// Inline: a frame makes two of these per bit, and the fast path is just a test and a call.
inline void SerialLink::PortOut(std::uint8_t lines) {
    if (paced_) [[unlikely]] {
        WaitForTick();
    }
    port_->Write(lines);
}

}  // namespace kld
