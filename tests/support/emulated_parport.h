#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "tests/support/device_testbed.h"

namespace kld::testing {

// A PC parallel port as Linux offers it: /dev/parportN answering the ppdev ioctls, and
// /proc/sys/dev/parport/parportN/ with its base address and IRQ, through which the
// parallel-port library lists it. A simulated chain is wired to it as the bench wires
// a real one: data bits 0 to 2 drive CLK, LOAD/CS and DIN, and DOUT comes back on pin 12,
// which the status register shows in bit 5. The unconnected status inputs float high.
// `chainWiring` wires the chain otherwise: a broken link, DOUT open, a length of its own.
class EmulatedParport {
public:
    EmulatedParport(DeviceTestbed& testbed, int number, std::uint16_t base, int drivers,
                    const sim::ChainWiring& chainWiring = {});
    EmulatedParport(const EmulatedParport&) = delete;
    EmulatedParport& operator=(const EmulatedParport&) = delete;

    std::string Device() const { return "/dev/parport" + std::to_string(number_); }

    // Faults a test sets before the run.
    // DOUT wired to another status bit than 5: a cable or an emulation that is wrong.
    void SetDoutStatusBit(int bit);
    // After `writes` data writes the device is gone: every ioctl fails with ENODEV, as the
    // kernel answers for a port whose adapter was unplugged.
    void VanishAfterWrites(int writes);

    // What the port saw, read after the program has ended.
    std::vector<std::uint8_t> LineWrites() const;
    int StatusReads() const;
    // Requests the emulation does not know; a library that starts to use one shows here.
    std::vector<unsigned long> UnknownRequests() const;
    const sim::DriverChain& Chain() const { return chain_; }

private:
    void Handle(IoctlCall& call);
    std::uint8_t Status() const;

    const int number_;
    mutable std::mutex mutex_;
    sim::DriverChain chain_;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0x0C;
    bool claimed_ = false;
    int doutBit_ = 5;
    int vanishAt_ = -1;
    std::vector<std::uint8_t> writes_;
    int statusReads_ = 0;
    std::vector<unsigned long> unknown_;
};

}  // namespace kld::testing
