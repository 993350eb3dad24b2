#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ports/port_io.h"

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
    // Cold: only paced writes wait, and out of line it leaves the fast path its registers.
    [[gnu::cold]] void WaitForTick();
    void WriteRegister(std::string_view address, std::string_view data);
    std::string ReadRegister(std::string_view address);

private:
    // The data-register values that shift one text of a frame: per character, DIN with
    // CLK low, then CLK raised with DIN unchanged.
    using TextWrites = std::array<std::uint8_t, 16>;
    // Characters 1 to 8 of a text; only "1" is a 1 bit, a missing character is a 0 bit.
    TextWrites WritesFor(std::string_view text) const;
    void Send(std::int32_t port, const TextWrites& writes);
    // LOAD/CS rises with CLK and DIN low: every driver takes over its frame.
    void Latch(std::int32_t port, std::uint8_t load);

    PortIo& port_;
    TickCounter& ticks_;
    const FastModeSwitch& fastMode_;
};

// Inline: a frame makes two of these per bit, and the fast path is just two calls.
inline void SerialLink::PortOut(std::int32_t port, std::uint8_t value) {
    // Asked at every write: the user may switch modes while a test stream runs.
    if (!fastMode_.IsFast()) [[unlikely]] {
        WaitForTick();
    }
    port_.Write(static_cast<std::uint16_t>(port), value);
}

}  // namespace kld
