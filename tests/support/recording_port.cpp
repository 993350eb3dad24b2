#include "tests/support/recording_port.h"

namespace kld {

void RecordingPort::Write(std::uint8_t value) {
    // Forwarded first, so that an access the inner port refuses is not recorded as made.
    if (inner_ != nullptr) {
        inner_->Write(value);
    }
    events_.push_back({PortEvent::Kind::Write, value});
}

std::uint8_t RecordingPort::Read() {
    const std::uint8_t value = inner_ != nullptr ? inner_->Read() : StatusValue;
    events_.push_back({PortEvent::Kind::Read, value});
    return value;
}

void RecordingPort::SetPaced(bool paced) {
    paced_ = paced;
    if (inner_ != nullptr) {
        inner_->SetPaced(paced);
    }
}

void RecordingPort::Flush() {
    if (inner_ != nullptr) {
        inner_->Flush();
    }
    ++flushes_;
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
