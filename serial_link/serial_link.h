#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "port_io.h"

namespace kld {

// The state of the main window's "Fast serial interface" box, asked at every port write.
class FastModeSwitch {
public:
    virtual ~FastModeSwitch() = default;
    virtual bool IsFast() const = 0;
};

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

// The serial link to a daisy chain of driver chips on a parallel port: the link's state,
// the paced port write, the write frame and the register read-back. It owns nothing it
// talks to; the port, the tick counter and the fast-mode switch outlive it.
class SerialLink {
public:
    SerialLink(PortIo& port, TickCounter& ticks, const FastModeSwitch& fastMode);

    std::int16_t PortAddress = 888;
    std::int16_t ClkMask = 1;
    std::int16_t LoadMask = 2;
    std::int16_t DinMask = 4;
    std::int16_t DoutMask = 32;
    std::int32_t LastTick = 0;
    std::string NoOpAddress = "00000000";
    std::string NoOpData = "11111111";
    std::int16_t NumDrivers = 1;
    std::int16_t CurrentDriver = 1;
    bool GlobalWrite = false;
    bool TestStreamOn = false;

    // The tick counter's present value, as the link holds ticks.
    std::int32_t ReadTickCount();

    void PortOut(std::int32_t port, std::uint8_t value);
    void WaitForTick();
    void WriteRegister(std::string_view address, std::string_view data);
    std::string ReadRegister(std::string_view address);

private:
    // One bit as two writes: DIN with CLK low, then CLK raised with DIN unchanged.
    void SendBit(std::int32_t port, bool one);
    // Characters 1 to 8 of a text; only "1" is a 1 bit, missing characters are 0 bits.
    void SendText(std::int32_t port, std::string_view text);
    // LOAD/CS rises with CLK and DIN low: every driver takes over its frame.
    void Latch(std::int32_t port);

    PortIo& port_;
    TickCounter& ticks_;
    const FastModeSwitch& fastMode_;
};

}  // namespace kld
