#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ports/gpio_kind.h"
#include "ports/port_io.h"
#include "ports/port_scan.h"

namespace kld {

class GpioLibrary;

// Each GPIO chip, as --port names it: "gpio" for the Raspberry Pi header's, the chip by
// name with lines it has for any other. `note` says a chip that could not be opened.
std::vector<OfferedPort> ScanGpio(GpioLibrary& library, std::string& note);

// Four lines of a Linux GPIO chip through libgpiod, wired as the parallel port is: CLK,
// LOAD/CS and DIN are outputs, DOUT an input. The lines are requested once for the whole
// run; every write sets the three outputs in one bulk call, whatever its address, and
// every read returns the status register with bit 5 DOUT and the other bits 0.
class GpioPort final : public PortIo {
public:
    // Chip labels of the Raspberry Pi boards' header GPIO: BCM2835 (Pi 1 to 3, Zero),
    // BCM2711 (Pi 4, 400) and the RP1 of the Pi 5.
    static constexpr const char* kHeaderLabels[] = {"pinctrl-bcm2835", "pinctrl-bcm2711",
                                                    "pinctrl-rp1"};

    // Requests the lines at once, the outputs at the idle level (LOAD/CS high, CLK and DIN
    // low). Throws PortError naming the chip and lines, the reason and the fix.
    explicit GpioPort(const GpioSelection& selection);
    // Through another library than the installed one (tests); it must outlive the port.
    GpioPort(const GpioSelection& selection, GpioLibrary& library);
    ~GpioPort() override;
    GpioPort(const GpioPort&) = delete;
    GpioPort& operator=(const GpioPort&) = delete;

    // Throw PortError when the chip cannot be reached: a chip that went away is closed,
    // and the next access tries to request the lines again.
    void Write(std::uint8_t lines) override;
    std::uint8_t Read() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kld
