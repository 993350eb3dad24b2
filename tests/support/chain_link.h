#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ports/port_io.h"
#include "serial_link/serial_link.h"

namespace kld::testing {

// Time as a test lets it pass: still unless something moves it.
struct FakeTime {
    std::chrono::nanoseconds now{};
    std::chrono::nanoseconds Now() const { return now; }
};

// A millisecond tick counter on a FakeTime that moves time on by a step at every read,
// the way the real clock runs while the link spins on it. Throws when read far more often
// than any frame needs, so that a wait that never ends fails instead of hanging.
class SteppingTicks final : public TickCounter {
public:
    static constexpr std::chrono::microseconds kStep{50};

    explicit SteppingTicks(FakeTime& time) : time_(time) {}
    std::uint32_t Now() override {
        if (++reads_ > 10'000'000) {
            throw std::logic_error("the tick counter was read ten million times");
        }
        time_.now += kStep;
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(time_.now).count());
    }

private:
    FakeTime& time_;
    long reads_ = 0;
};

class FastSwitch final : public FastModeSwitch {
public:
    bool IsFast() const override { return fast; }
    bool fast = true;
};

// The serial link over a port, set up the way the program sets it, writing and reading
// registers by number.
class ChainLink {
public:
    ChainLink(PortIo& port, FakeTime& time) : ticks_(time), link_(port, ticks_, fast_) {}

    void SetUp(int drivers, int current, bool fast) {
        link_.NumDrivers = static_cast<std::int16_t>(drivers);
        link_.CurrentDriver = static_cast<std::int16_t>(current);
        fast_.fast = fast;
    }
    void Write(std::uint8_t address, std::uint8_t data) {
        link_.WriteRegister(Bin(address), Bin(data));
    }
    std::uint8_t Read(std::uint8_t address) {
        const std::string bits = link_.ReadRegister(Bin(address | 0x80));
        return static_cast<std::uint8_t>(std::bitset<8>(bits).to_ulong());
    }

private:
    static std::string Bin(unsigned value) { return std::bitset<8>(value).to_string(); }

    SteppingTicks ticks_;
    FastSwitch fast_;
    SerialLink link_;
};

}  // namespace kld::testing
