#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ports/port_io.h"

namespace kld {

struct PortEvent {
    enum class Kind { Write, Read };
    Kind kind;
    std::uint8_t value;  // the lines written, or the status the read returned
    friend bool operator==(const PortEvent&, const PortEvent&) = default;
};

// Keeps every port write and read in order. Passes each access on to an inner port when
// it has one; without one, a read returns StatusValue. A DOUT sample is kept as a read of
// the status it stands for: with an inner port, DOUT alone, filled in when the samples
// are complete (a port that collects writes brings them back only then).
class RecordingPort final : public PortIo {
public:
    RecordingPort() = default;
    explicit RecordingPort(PortIo& inner) : inner_(&inner) {}

    void Write(std::uint8_t value) override;
    std::uint8_t Read() override;
    void SetPaced(bool paced) override;
    void Flush() override;
    void SampleDout(std::vector<bool>& levels) override;
    void CompleteSamples(std::vector<bool>& levels) override;

    const std::vector<PortEvent>& Events() const { return events_; }
    // The values of the writes only, in order.
    std::vector<std::uint8_t> WrittenValues() const;
    // How many frames the link said were complete.
    int Flushes() const { return flushes_; }
    bool Paced() const { return paced_; }
    void Clear() {
        events_.clear();
        samples_.clear();
        flushes_ = 0;
    }

    std::uint8_t StatusValue = 0;

private:
    PortIo* inner_ = nullptr;
    std::vector<PortEvent> events_;
    // The reads that stand for samples not complete yet: the event, and where its level is.
    struct Sample {
        std::size_t event;
        std::size_t level;
    };
    std::vector<Sample> samples_;
    int flushes_ = 0;
    bool paced_ = false;
};

}  // namespace kld
