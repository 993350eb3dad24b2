/*
 * Registers a mock parallel port with the testbed and answers the ioctls that the program under
 * test sends to it. A request reaches Handle, which checks for a vanished device, then deals with
 * claiming, then serves the registers. Data writes drive the simulated chain, and status reads
 * bring its DOUT back. The handler and the test's setters and getters share their state under one
 * mutex.
 */
#include "tests/support/emulated_parport.h"

#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace kld::testing {

namespace {

// Status inputs float high with nothing connected: pins 10, 12, 13 and 15 read as 1 in
// bits 6, 5, 4 and 3; BUSY (pin 11) reads inverted, as 0 in bit 7.
constexpr std::uint8_t kFloatingStatus = 0x78;

// Copies the value in the machine's own byte order; `size` must not exceed sizeof(unsigned), or
// the copy would read past `value`.
std::vector<std::uint8_t> Bytes(unsigned value, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::memcpy(bytes.data(), &value, size);
    return bytes;
}

}  // namespace

EmulatedParport::EmulatedParport(DeviceTestbed& testbed, int number, std::uint16_t base,
                                 int drivers, const sim::ChainWiring& chainWiring)
    : number_(number), chain_(drivers) {
    chain_.SetWiring(chainWiring);
    const std::string name = "parport" + std::to_string(number);
    testbed.AddDevice("P: /devices/platform/parport_pc." + std::to_string(base) + "/parport/" +
                      name + "\nN: " + name + "\nE: SUBSYSTEM=parport\nE: DEVNAME=" + Device() +
                      "\nE: MAJOR=99\nE: MINOR=" + std::to_string(number) + "\n");
    const std::string proc = "proc/sys/dev/parport/" + name + "/";
    // Both addresses are written in decimal with a tab between them: base 0x378 gives "888", then
    // "1912" for 0x778.
    testbed.AddFile(proc + "base-addr",
                    std::to_string(base) + "\t" + std::to_string(base + 0x400) + "\n");
    testbed.AddFile(proc + "irq", "-1\n");
    // The handler keeps `this`, so the object has to stay alive and in place for as long as the
    // testbed can deliver ioctls.
    testbed.AttachIoctl(Device(), [this](IoctlCall& call) { Handle(call); });
}

void EmulatedParport::SetDoutStatusBit(int bit) {
    std::lock_guard lock(mutex_);
    doutBit_ = bit;
}

void EmulatedParport::VanishAfterWrites(int writes) {
    std::lock_guard lock(mutex_);
    vanishAt_ = writes;
}

std::vector<std::uint8_t> EmulatedParport::LineWrites() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

int EmulatedParport::StatusReads() const {
    std::lock_guard lock(mutex_);
    return statusReads_;
}

std::vector<unsigned long> EmulatedParport::UnknownRequests() const {
    std::lock_guard lock(mutex_);
    return unknown_;
}

std::uint8_t EmulatedParport::Status() const {
    // The DOUT bit is cleared first so that the chain alone decides it. With bit 5, 0x78 becomes
    // 0x58, and a high DOUT makes it 0x78 again.
    std::uint8_t status = kFloatingStatus & ~(1u << doutBit_);
    if (chain_.Dout()) {
        status |= static_cast<std::uint8_t>(1u << doutBit_);
    }
    return status;
}

void EmulatedParport::Handle(IoctlCall& call) {
    std::lock_guard lock(mutex_);
    const unsigned long request = call.Request();
    // A negative limit means the port never vanishes. With a limit of 3 the third data write still
    // succeeds, and each later request fails, PPRELEASE included.
    if (vanishAt_ >= 0 && static_cast<int>(writes_.size()) >= vanishAt_) {
        call.Complete(-1, ENODEV);
        return;
    }
    switch (request) {
        case PPCLAIM:
        case PPRELEASE: {
            // ppdev refuses a second claim and a release of a port it does not hold.
            const bool claim = request == PPCLAIM;
            if (claimed_ == claim) {
                call.Complete(-1, EINVAL);
                return;
            }
            claimed_ = claim;
            call.Complete(0);
            return;
        }
        case PPGETMODES:
            call.Out(Bytes(PARPORT_MODE_PCSPP, sizeof(unsigned)));
            call.Complete(0);
            return;
        default:
            break;
    }
    // Every register access needs the port claimed first.
    if (!claimed_) {
        call.Complete(-1, EINVAL);
        return;
    }
    switch (request) {
        case PPWDATA:
            data_ = call.In().at(0);
            writes_.push_back(data_);
            chain_.Drive(data_);
            break;
        case PPRDATA:
            call.Out({data_});
            break;
        case PPRSTATUS:
            ++statusReads_;
            call.Out({Status()});
            break;
        case PPRCONTROL:
            call.Out({control_});
            break;
        case PPWCONTROL:
            control_ = call.In().at(0);
            break;
        case PPFCONTROL: {
            ppdev_frob_struct frob{};
            const std::vector<std::uint8_t> in = call.In();
            std::memcpy(&frob, in.data(), sizeof frob);
            // Bits in `mask` are cleared, then `val` is XORed in. From 0x0C, mask 0x04 with val 0
            // gives 0x08, while a val bit outside the mask toggles that bit.
            control_ = static_cast<std::uint8_t>((control_ & ~frob.mask) ^ frob.val);
            break;
        }
        default:
            unknown_.push_back(request);
            return;
    }
    call.Complete(0);
}

}  // namespace kld::testing
