#include "serial_link/serial_link.h"

#include <chrono>
#include <tuple>
#include <utility>

namespace kld {

namespace {

std::uint8_t Lines(std::int32_t masks) { return static_cast<std::uint8_t>(masks); }

// Unrolled, from a copy the calls cannot alter: at full speed a loop branch or a reload
// per write is a sizeable part of a write's cost.
template <std::size_t... k>
void WriteAll(SerialLink& link, std::int32_t port,
              const std::array<std::uint8_t, sizeof...(k)> values, std::index_sequence<k...>) {
    (link.PortOut(port, values[k]), ...);
}

}  // namespace

std::uint32_t SteadyTickCounter::Now() {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

SerialLink::SerialLink(PortIo& port, TickCounter& ticks, const FastModeSwitch& fastMode)
    : port_(port), ticks_(ticks), fastMode_(fastMode) {}

std::int32_t SerialLink::ReadTickCount() { return static_cast<std::int32_t>(ticks_.Now()); }

void SerialLink::WaitForTick() {
    // The counter only moves forward, so any other value than the last one is a later
    // step: this holds where it turns negative as an int32 (2^31) and where it wraps to 0
    // (2^32), and after a pause of any length. Comparing by size would make a write after
    // a pause of more than 2^31 ms wait for up to another 24.9 days.
    std::int32_t now = 0;
    do {
        now = ReadTickCount();
    } while (now == LastTick);
    LastTick = now;
}

SerialLink::TextWrites SerialLink::WritesFor(std::string_view text) const {
    TextWrites writes{};
    for (std::size_t k = 0; k < 8; ++k) {
        const bool one = k < text.size() && text[k] == '1';
        writes[2 * k] = one ? Lines(DinMask) : 0;
        writes[2 * k + 1] = one ? Lines(DinMask + ClkMask) : Lines(ClkMask);
    }
    return writes;
}

void SerialLink::Send(std::int32_t port, const TextWrites& writes) {
    WriteAll(*this, port, writes, std::make_index_sequence<std::tuple_size_v<TextWrites>>{});
}

void SerialLink::Latch(std::int32_t port, std::uint8_t load) {
    PortOut(port, 0);
    PortOut(port, load);
}

void SerialLink::WriteRegister(std::string_view address, std::string_view data) {
    const std::int32_t port = PortAddress;
    const std::uint8_t load = Lines(LoadMask);
    const int numDrivers = NumDrivers;
    const int currentDriver = CurrentDriver;
    const TextWrites realAddress = WritesFor(address);
    const TextWrites realData = WritesFor(data);
    const TextWrites noOpAddress = WritesFor(NoOpAddress);
    const TextWrites noOpData = WritesFor(NoOpData);
    PortOut(port, load);
    // The frame for the last driver goes first: it has the longest way down the chain.
    for (int d = numDrivers; d >= 1; --d) {
        const bool addressed = d == currentDriver || GlobalWrite;
        Send(port, addressed ? realAddress : noOpAddress);
        Send(port, addressed ? realData : noOpData);
    }
    Latch(port, load);
}

std::string SerialLink::ReadRegister(std::string_view address) {
    const std::int32_t port = PortAddress;
    const std::uint8_t load = Lines(LoadMask);
    const int numDrivers = NumDrivers;
    const int currentDriver = CurrentDriver;
    const TextWrites requestAddress = WritesFor(address);
    const TextWrites noOpAddress = WritesFor(NoOpAddress);
    const TextWrites noOpData = WritesFor(NoOpData);
    PortOut(port, load);
    for (int d = numDrivers; d >= 1; --d) {
        Send(port, requestAddress);
        Send(port, noOpData);
    }
    Latch(port, load);

    // DOUT shows the current driver's answer while its frame's data bits are clocked.
    std::string result(8, '0');
    const auto statusPort = static_cast<std::uint16_t>(port + 1);
    for (int d = numDrivers; d >= 1; --d) {
        Send(port, noOpAddress);
        if (d != currentDriver) {
            Send(port, noOpData);
            continue;
        }
        for (std::size_t i = 0; i < 8; ++i) {
            PortOut(port, noOpData[2 * i]);
            PortOut(port, noOpData[2 * i + 1]);
            if ((port_.Read(statusPort) & DoutMask) != 0) {
                result[i] = '1';
            }
        }
    }
    Latch(port, load);
    return result;
}

}  // namespace kld
