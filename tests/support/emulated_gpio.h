#pragma once

#include <linux/gpio.h>
#include <sys/ioctl.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "tests/support/device_testbed.h"

namespace kld::testing {

// The kernel answers a line request with a new file descriptor, which an ioctl handler
// cannot create in the program. The companion preload opens the chip's node again for the
// request and binds that connection to the request's handle with this ioctl; the handle's
// number travels in the request's fd field until then.
inline constexpr unsigned long kBindLineHandle = _IOW(0xB4, 0xE0, std::uint32_t);
// umockdev does not tell of a closed connection; the preload says so before it closes a
// request's file, where the kernel gives the request's lines back.
inline constexpr unsigned long kCloseLineHandle = _IO(0xB4, 0xE1);

// A GPIO character device /dev/gpiochipN as the GPIO v1 ioctls of libgpiod 1.6 see it:
// chip and line info, line requests, and the values of requested lines. A simulated chain
// is wired to four of its lines, CLK, LOAD/CS and DIN in and DOUT out, as the bench wires a
// board's header. `chainWiring` wires the chain itself otherwise: a broken link, DOUT open,
// a length of its own.
class EmulatedGpioChip {
public:
    struct Wiring {
        unsigned clk = 11, load = 8, din = 10, dout = 9;
    };

    EmulatedGpioChip(DeviceTestbed& testbed, int number, std::string label, unsigned lines,
                     int drivers, Wiring wiring, const sim::ChainWiring& chainWiring = {});
    EmulatedGpioChip(const EmulatedGpioChip&) = delete;
    EmulatedGpioChip& operator=(const EmulatedGpioChip&) = delete;

    // Faults a test sets before the run.
    // Another driver holds `line`, as the kernel's SPI driver holds the header's SPI pins.
    void Hold(unsigned line, std::string consumer);
    // After `writes` changes of the output lines the chip is gone: every ioctl fails with
    // ENODEV, as for a USB GPIO expander that was unplugged.
    void VanishAfterWrites(int writes);

    // What the chip saw, read after the program has ended: the chain's three inputs after
    // every change of the output lines, as a data register would hold them.
    std::vector<std::uint8_t> LineWrites() const;
    int DoutReads() const;
    // Lines still requested: the program must give every line back.
    int HeldByProgram() const;
    std::vector<unsigned long> UnknownRequests() const;
    const sim::DriverChain& Chain() const { return chain_; }

private:
    struct LineHandle {
        std::vector<unsigned> offsets;
        bool output = false;
    };

    void Answer(IoctlCall& call);
    void LineInfo(IoctlCall& call);
    void RequestLines(IoctlCall& call);
    void SetValues(const LineHandle& handle, const std::uint8_t* values);
    void Close(UMockdevIoctlClient* client);

    const int number_;
    const std::string label_;
    const unsigned lines_;
    const Wiring wiring_;
    mutable std::mutex mutex_;
    sim::DriverChain chain_;
    std::map<unsigned, std::string> consumers_;  // lines held, and by whom
    std::map<std::uint32_t, LineHandle> handles_;
    std::map<UMockdevIoctlClient*, std::uint32_t> bound_;  // connection -> handle
    std::uint32_t nextHandle_ = 1;
    std::uint8_t levels_ = 0;
    int vanishAt_ = -1;
    std::vector<std::uint8_t> writes_;
    int doutReads_ = 0;
    std::vector<unsigned long> unknown_;
};

}  // namespace kld::testing
