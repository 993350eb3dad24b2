#pragma once

#include <cstdint>
#include <vector>

#include "ports/port_io.h"
#include "tests/support/recording_port.h"

namespace kld::testing {

// An inner port that keeps what reached it, answers reads from a queue of status values
// (0 once the queue is empty), and can refuse every access with a PortError.
class FakePort final : public PortIo {
public:
    void Write(std::uint8_t value) override {
        if (refuse) {
            throw PortError("refused");
        }
        seen.push_back({PortEvent::Kind::Write, value});
    }
    std::uint8_t Read() override {
        if (refuse) {
            throw PortError("refused");
        }
        std::uint8_t value = 0;
        if (next < statuses.size()) {
            value = statuses[next++];
        }
        seen.push_back({PortEvent::Kind::Read, value});
        return value;
    }

    std::vector<std::uint8_t> statuses;
    std::size_t next = 0;
    std::vector<PortEvent> seen;
    bool refuse = false;
};

}  // namespace kld::testing
