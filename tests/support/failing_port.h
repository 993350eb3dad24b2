/*
 * Wraps another port and passes accesses through until a set number of writes is used up, then
 * throws PortError.
 */
#pragma once

#include <cstdint>

#include "ports/port_io.h"

namespace kld::testing {

inline constexpr const char* kUnplugged =
    "LPT1 (378h) cannot be used: the device was removed. Fix: plug the adapter in again.";

// Takes `writesBeforeFailing` writes, then refuses every access as a vanished port does.
class FailingPort final : public PortIo {
public:
    explicit FailingPort(PortIo& inner) : inner_(inner) {}
    void Write(std::uint8_t value) override {
        // With a limit of 2, the third write throws.
        if (writes_++ >= writesBeforeFailing) {
            throw PortError(kUnplugged);
        }
        inner_.Write(value);
    }
    std::uint8_t Read() override {
        // Reads still work after the last good write; only a refused write makes them fail.
        if (writes_ > writesBeforeFailing) {
            throw PortError(kUnplugged);
        }
        return inner_.Read();
    }
    int writesBeforeFailing = 0;

private:
    PortIo& inner_;
    int writes_ = 0;
};

}  // namespace kld::testing
