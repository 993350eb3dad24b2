#pragma once

#include <cstdint>
#include <vector>

#include "ports/port_io.h"

namespace kld {

struct PortEvent {
    enum class Kind { Write, Read };
    Kind kind;
    std::uint16_t address;
    std::uint8_t value;  // the byte written, or the byte the read returned
    friend bool operator==(const PortEvent&, const PortEvent&) = default;
};

// Keeps every port write and read in order. Passes each access on to an inner port when
// it has one; without one, a read returns StatusValue.
class RecordingPort final : public PortIo {
public:
    RecordingPort() = default;
    explicit RecordingPort(PortIo& inner) : inner_(&inner) {}

    void Write(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t Read(std::uint16_t address) override;

    const std::vector<PortEvent>& Events() const { return events_; }
    // The values of the writes only, in order.
    std::vector<std::uint8_t> WrittenValues() const;
    void Clear() { events_.clear(); }

    std::uint8_t StatusValue = 0;

private:
    PortIo* inner_ = nullptr;
    std::vector<PortEvent> events_;
};

}  // namespace kld
