#include "ports/recording_port.h"

namespace kld {

void RecordingPort::Write(std::uint16_t address, std::uint8_t value) {
    // Forwarded first, so that an access the inner port refuses is not recorded as made.
    if (inner_ != nullptr) {
        inner_->Write(address, value);
    }
    events_.push_back({PortEvent::Kind::Write, address, value});
}

std::uint8_t RecordingPort::Read(std::uint16_t address) {
    const std::uint8_t value = inner_ != nullptr ? inner_->Read(address) : StatusValue;
    events_.push_back({PortEvent::Kind::Read, address, value});
    return value;
}

std::vector<std::uint8_t> RecordingPort::WrittenValues() const {
    std::vector<std::uint8_t> values;
    for (const PortEvent& event : events_) {
        if (event.kind == PortEvent::Kind::Write) {
            values.push_back(event.value);
        }
    }
    return values;
}

}  // namespace kld
