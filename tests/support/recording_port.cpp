/*
 * Records port traffic in order while passing it to an inner port when there is one. With an inner
 * port, samples go in two phases: SampleDout logs a provisional read and notes its place, and
 * CompleteSamples corrects those reads from the final levels, so both need the same vector.
 */
#include "tests/support/recording_port.h"

#include "protocol/wire.h"

namespace kld {

namespace {

std::uint8_t StatusFor(bool dout) { return dout ? wire::kDoutStatus : 0; }

}  // namespace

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

void RecordingPort::SampleDout(std::vector<bool>& levels) {
    if (inner_ == nullptr) {
        PortIo::SampleDout(levels);
        return;
    }
    inner_->SampleDout(levels);
    // Noted before the push below, so the size is the index of the event about to be added: after
    // one write, a first sample into empty `levels` is event 1, level 0.
    samples_.push_back({events_.size(), levels.size() - 1});
    events_.push_back({PortEvent::Kind::Read, StatusFor(levels.back())});
}

void RecordingPort::CompleteSamples(std::vector<bool>& levels) {
    if (inner_ != nullptr) {
        inner_->CompleteSamples(levels);
    }
    for (const Sample& sample : samples_) {
        events_[sample.event].value = StatusFor(levels[sample.level]);
    }
    // Forgotten once filled in, so that a later batch does not rewrite these events.
    samples_.clear();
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
