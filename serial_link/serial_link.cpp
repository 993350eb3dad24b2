#include "serial_link/serial_link.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <utility>

namespace kld {

namespace {

// Unrolled, from a copy the calls cannot alter: at full speed a loop branch or a reload
// per write is a sizeable part of a write's cost.
template <std::size_t... k>
void WriteAll(SerialLink& link, const std::array<std::uint8_t, sizeof...(k)> values,
              std::index_sequence<k...>) {
    (link.PortOut(values[k]), ...);
}

constexpr std::uint8_t kZeroBit[2] = {0, wire::kClk};
constexpr std::uint8_t kOneBit[2] = {wire::kDin, wire::kDin | wire::kClk};

}  // namespace

std::uint32_t SteadyTickCounter::Now() {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

SerialLink::SerialLink(PortIo& port, TickCounter& ticks)
    : port_(&port), ticks_(ticks), lastTick_(static_cast<std::int32_t>(ticks.Now())) {}

void SerialLink::WaitForTick() {
    // The counter only moves forward, so any other value than the last one is a later
    // step: this holds where it turns negative as an int32 (2^31) and where it wraps to 0
    // (2^32), and after a pause of any length. Comparing by size would make a write after
    // a pause of more than 2^31 ms wait for up to another 24.9 days.
    std::int32_t now = 0;
    do {
        now = static_cast<std::int32_t>(ticks_.Now());
    } while (now == lastTick_);
    lastTick_ = now;
}

SerialLink::ByteWrites SerialLink::WritesFor(std::uint8_t value) {
    ByteWrites writes{};
    for (std::size_t k = 0; k < 8; ++k) {
        const auto& bit = (value & (0x80u >> k)) != 0 ? kOneBit : kZeroBit;
        writes[2 * k] = bit[0];
        writes[2 * k + 1] = bit[1];
    }
    return writes;
}

void SerialLink::Send(const ByteWrites& writes) {
    WriteAll(*this, writes, std::make_index_sequence<std::tuple_size_v<ByteWrites>>{});
}

void SerialLink::Latch() {
    PortOut(0);
    PortOut(wire::kLoadCs);
}

void SerialLink::WriteRegister(std::uint8_t address, std::uint8_t data) {
    Write(WritesFor(address), WritesFor(data));
}

void SerialLink::WriteNoOp() { WriteRegister(wire::kNoOpAddress, wire::kNoOpData); }

void SerialLink::Write(const ByteWrites& realAddress, const ByteWrites& realData) {
    const int drivers = drivers_;
    const int currentDriver = currentDriver_;
    const bool globalWrite = globalWrite_;
    const ByteWrites noOpAddress = WritesFor(wire::kNoOpAddress);
    const ByteWrites noOpData = WritesFor(wire::kNoOpData);
    PortOut(wire::kLoadCs);
    // The frame for the last driver goes first: it has the longest way down the chain.
    for (int d = drivers; d >= 1; --d) {
        const bool addressed = d == currentDriver || globalWrite;
        Send(addressed ? realAddress : noOpAddress);
        Send(addressed ? realData : noOpData);
    }
    Latch();
    port_->Flush();
}

void SerialLink::ShiftFrames(std::span<const std::uint16_t> frames, std::vector<bool>* dout) {
    PortOut(wire::kLoadCs);
    for (const std::uint16_t frame : frames) {
        for (int bit = wire::kFrameBits - 1; bit >= 0; --bit) {
            const auto& levels = ((frame >> bit) & 1) != 0 ? kOneBit : kZeroBit;
            PortOut(levels[0]);
            PortOut(levels[1]);
            if (dout != nullptr) {
                port_->SampleDout(*dout);
            }
        }
    }
    Latch();
    port_->Flush();
    if (dout != nullptr) {
        port_->CompleteSamples(*dout);
    }
}

std::uint8_t SerialLink::ReadRegister(std::uint8_t address) {
    std::uint8_t result = 0;
    const std::array<bool, 8> bits = Read(WritesFor(address));
    for (std::size_t i = 0; i < 8; ++i) {
        if (bits[i]) {
            result = static_cast<std::uint8_t>(result | (0x80u >> i));
        }
    }
    return result;
}

std::array<bool, 8> SerialLink::Read(const ByteWrites& requestAddress) {
    const int drivers = drivers_;
    const int currentDriver = currentDriver_;
    const ByteWrites noOpAddress = WritesFor(wire::kNoOpAddress);
    const ByteWrites noOpData = WritesFor(wire::kNoOpData);
    PortOut(wire::kLoadCs);
    for (int d = drivers; d >= 1; --d) {
        Send(requestAddress);
        Send(noOpData);
    }
    Latch();

    // DOUT shows the current driver's answer while its frame's data bits are clocked.
    std::vector<bool> levels;
    for (int d = drivers; d >= 1; --d) {
        Send(noOpAddress);
        if (d != currentDriver) {
            Send(noOpData);
            continue;
        }
        for (std::size_t i = 0; i < 8; ++i) {
            PortOut(noOpData[2 * i]);
            PortOut(noOpData[2 * i + 1]);
            port_->SampleDout(levels);
        }
    }
    Latch();
    port_->Flush();
    port_->CompleteSamples(levels);
    std::array<bool, 8> result{};
    std::copy(levels.begin(), levels.end(), result.begin());
    return result;
}

}  // namespace kld
