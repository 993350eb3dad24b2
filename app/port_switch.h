#pragma once

#include "ports/port_io.h"

namespace kld {

// The port the main window is built with. Which port it leads to is decided only after the
// window has loaded its settings (they select the port address), before the first access.
class PortSwitch final : public PortIo {
public:
    void SetTarget(PortIo& target) { target_ = &target; }

    void Write(std::uint16_t address, std::uint8_t value) override {
        Target().Write(address, value);
    }
    std::uint8_t Read(std::uint16_t address) override { return Target().Read(address); }

private:
    PortIo& Target() {
        if (target_ == nullptr) {
            throw PortError("No port has been chosen yet; this is a fault of the program.");
        }
        return *target_;
    }

    PortIo* target_ = nullptr;
};

}  // namespace kld
