#include "serial_link.h"

#include <chrono>

namespace kld {

namespace {

std::uint8_t Lines(std::int32_t masks) { return static_cast<std::uint8_t>(masks); }

// Character k (from 0) of a frame text as a bit: only "1" is a 1, a missing one is a 0.
bool BitAt(std::string_view text, std::size_t k) { return k < text.size() && text[k] == '1'; }

}  // namespace

std::uint32_t SteadyTickCounter::Now() {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

SerialLink::SerialLink(PortIo& port, TickCounter& ticks, const FastModeSwitch& fastMode)
    : port_(port), ticks_(ticks), fastMode_(fastMode) {}

std::int32_t SerialLink::ReadTickCount() { return static_cast<std::int32_t>(ticks_.Now()); }

void SerialLink::PortOut(std::int32_t port, std::uint8_t value) {
    // Asked at every write: the user may switch modes while a test stream runs.
    if (!fastMode_.IsFast()) {
        WaitForTick();
    }
    port_.Write(static_cast<std::uint16_t>(port), value);
}

void SerialLink::WaitForTick() {
    // The signed difference of the unsigned values stays right where the counter passes
    // 2^31 (turns negative as an int32) and 2^32 (wraps to 0).
    std::int32_t now = 0;
    do {
        now = ReadTickCount();
    } while (static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                       static_cast<std::uint32_t>(LastTick)) <= 0);
    LastTick = now;
}

void SerialLink::SendBit(std::int32_t port, bool one) {
    if (one) {
        PortOut(port, Lines(DinMask));
        PortOut(port, Lines(DinMask + ClkMask));
    } else {
        PortOut(port, 0);
        PortOut(port, Lines(ClkMask));
    }
}

void SerialLink::SendText(std::int32_t port, std::string_view text) {
    for (std::size_t k = 0; k < 8; ++k) {
        SendBit(port, BitAt(text, k));
    }
}

void SerialLink::Latch(std::int32_t port) {
    PortOut(port, 0);
    PortOut(port, Lines(LoadMask));
}

void SerialLink::WriteRegister(std::string_view address, std::string_view data) {
    const std::int32_t port = PortAddress;
    const int numDrivers = NumDrivers;
    const int currentDriver = CurrentDriver;
    PortOut(port, Lines(LoadMask));
    // The frame for the last driver goes first: it has the longest way down the chain.
    for (int d = numDrivers; d >= 1; --d) {
        const bool addressed = d == currentDriver || GlobalWrite;
        SendText(port, addressed ? address : std::string_view(NoOpAddress));
        SendText(port, addressed ? data : std::string_view(NoOpData));
    }
    Latch(port);
}

std::string SerialLink::ReadRegister(std::string_view address) {
    const std::int32_t port = PortAddress;
    const int numDrivers = NumDrivers;
    const int currentDriver = CurrentDriver;
    PortOut(port, Lines(LoadMask));
    for (int d = numDrivers; d >= 1; --d) {
        SendText(port, address);
        SendText(port, NoOpData);
    }
    Latch(port);

    // DOUT shows the current driver's answer while its frame's data bits are clocked.
    std::string result(8, '0');
    const auto statusPort = static_cast<std::uint16_t>(port + 1);
    for (int d = numDrivers; d >= 1; --d) {
        SendText(port, NoOpAddress);
        for (std::size_t i = 0; i < 8; ++i) {
            SendBit(port, BitAt(NoOpData, i));
            if (d == currentDriver && (port_.Read(statusPort) & DoutMask) != 0) {
                result[i] = '1';
            }
        }
    }
    Latch(port);
    return result;
}

}  // namespace kld
