#pragma once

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
// it has one; without one, a read returns StatusValue.
class RecordingPort final : public PortIo {
public:
    RecordingPort() = default;
    explicit RecordingPort(PortIo& inner) : inner_(&inner) {}

    void Write(std::uint8_t value) override;
    std::uint8_t Read() override;
    void SetPaced(bool paced) override;
    void Flush() override;

    const std::vector<PortEvent>& Events() const { return events_; }
    // The values of the writes only, in order.
    std::vector<std::uint8_t> WrittenValues() const;
    // How many frames the link said were complete.
    int Flushes() const { return flushes_; }
    bool Paced() const { return paced_; }
    void Clear() {
        events_.clear();
        flushes_ = 0;
    }

    std::uint8_t StatusValue = 0;

private:
    PortIo* inner_ = nullptr;
    std::vector<PortEvent> events_;
    int flushes_ = 0;
    bool paced_ = false;
};

}  // namespace kld
