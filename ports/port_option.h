#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "chain_sim/chain_wiring.h"
#include "ports/port_io.h"
#include "ports/port_router.h"

namespace kld {

// Which FTDI chip, and which of its channels, drives the chain.
struct FtdiSelection {
    enum class By { First, Serial, VidPid };
    By by = By::First;
    std::string serial;  // By::Serial
    int vendor = 0;      // By::VidPid
    int product = 0;
    // By::VidPid: counts the bit-bang channels of the chips with that VID:PID in the
    // order the system lists them, so 1 is channel B of a first FT2232H, or the second
    // single-channel chip. By::Serial: the channel of that chip, 0 for A.
    unsigned index = 0;
};

// Which GPIO chip and lines drive the chain.
struct GpioSelection {
    // Empty: the chip that carries the Raspberry Pi header, found by its label.
    std::string chip;
    // Line offsets on the chip: CLK, LOAD/CS, DIN, then DOUT (an input). The default is
    // the header's SPI0 pins BCM 11, 8, 10 and 9.
    std::array<unsigned, 4> lines{11, 8, 10, 9};
};

// One parallel port the system lists, driven whatever base address the link writes to.
struct LptDevice {
    std::string device;  // "/dev/parport1"; empty when chosen by base address
    std::uint16_t base = 0;
};

// A parsed --port value. Auto, Sim and Lpt carry nothing more: the program's port choice
// serves them; the other kinds name one adapter that OpenAdapter opens.
struct PortOption {
    enum class Kind { Auto, Sim, Lpt, LptFixed, Ftdi, Gpio };
    Kind kind = Kind::Auto;
    LptDevice lpt;
    FtdiSelection ftdi;
    GpioSelection gpio;
    // Sim: the simulated chain's own wiring, sim:drivers=5,broken-after=3.
    sim::ChainWiring simWiring{};
};

// Throws std::invalid_argument whose text names the value, what is wrong and the forms
// that are accepted.
PortOption ParsePortOption(std::string_view text);

// What --port asks for: the port choice the router serves (auto, sim, lpt), or one adapter
// for the whole run (with the choice left at Auto, which it replaces).
struct PortRequest {
    PortMode choice = PortMode::Auto;
    std::optional<PortOption> adapter;
    // The simulated chain's own wiring, whatever drives the chain otherwise.
    sim::ChainWiring simWiring{};
};

// Throws std::invalid_argument as ParsePortOption does.
PortRequest ParsePortRequest(std::string_view text);

// The device a option names, for messages and window titles: "ftdi:A50285BI",
// "gpio:gpiochip0:11,8,10,9", "lpt:/dev/parport1"; the kind's name for the rest.
std::string PortOptionText(const PortOption& option);

// A USB id as "0403:6014".
std::string UsbId(int vendor, int product);

// The four line offsets of a GPIO selection as written in a option: "11,8,10,9".
std::string GpioLinesText(const GpioSelection& selection);

// The --help lines for the adapter kinds, each ending in a newline, indented by two.
std::string_view AdapterHelp();

// Opens the adapter a LptFixed, Ftdi or Gpio option names. Throws PortError naming the
// device kind and the device, the reason and the fix; std::logic_error for the kinds the
// program's own port choice serves.
std::unique_ptr<PortIo> OpenAdapter(const PortOption& option);

}  // namespace kld
