/*
 * Stands in for the FTDI library so that port code can run against a simulated chain without
 * hardware. A transfer reaches the chain only after the wired device was opened, interface A
 * chosen and synchronous bit-bang mode set; otherwise it is just recorded and sampled. Public
 * fields are the test's controls and its record of what the code did. Failing calls go through
 * Fail, which keeps the text that ErrorString returns.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "ports/ftdi_library.h"
#include "protocol/wire.h"

namespace kld::testing {

// Plays libftdi on a USB bus with FTDI chips. The chip `wired` has the simulated chain on
// its pins (D0 CLK, D1 LOAD/CS, D2 DIN, D5 DOUT) and answers transfers the way a chip in
// synchronous bit-bang mode does: each sample shows the pins just before its byte goes
// out. Every transfer is kept with the time it happened.
class FakeFtdi final : public FtdiLibrary {
public:
    struct Sent {
        std::chrono::nanoseconds time;
        std::vector<std::uint8_t> bytes;
    };

    // Opening goes by bus and address, and these helpers put their devices on bus 1, so two
    // devices in one test need different addresses.
    static FtdiDevice Ft232r(std::string serial, int address = 5) {
        return {0x0403, 0x6001, 1, address, "FT232R USB UART", std::move(serial)};
    }
    static FtdiDevice Ft2232h(std::string serial, int address = 6) {
        return {0x0403, 0x6010, 1, address, "Dual RS232-HS", std::move(serial)};
    }

    FakeFtdi(sim::DriverChain& chain, std::function<std::chrono::nanoseconds()> clock)
        : chain_(chain), clock_(std::move(clock)) {}

    // Pulls the chip out: the chain's pull-ups take the lines high, and every call fails.
    void Unplug() {
        plugged = false;
        chain_.Drive(0x07);
    }
    void Plug() { plugged = true; }

    ftdi_context* New() override {
        ++contexts;
        // The same context is handed out each time; `contexts` returns to 0 once each New has had
        // its Free.
        return &context_;
    }
    void Free(ftdi_context*) override { --contexts; }
    int FindAll(ftdi_context&, int vendor, int product, std::vector<FtdiDevice>& found) override {
        if (findResult < 0) {
            return Fail(findResult, "libusb_get_device_list() failed");
        }
        for (const FtdiDevice& device : devices) {
            // Unplugging hides only the wired device from the list. Vendor 0 matches any device,
            // whatever the product.
            if ((plugged || &device != &devices.at(wired)) &&
                (vendor == 0 || (device.vendor == vendor && device.product == product))) {
                found.push_back(device);
            }
        }
        // Matches are appended without clearing `found`, so the count covers entries that were
        // there before.
        return static_cast<int>(found.size());
    }
    int SetInterface(ftdi_context&, ftdi_interface chosen) override {
        interface = chosen;
        return 0;
    }
    int OpenBusAddress(ftdi_context&, int bus, int address) override {
        if (!plugged) {
            return Fail(-3, "device not found");
        }
        if (openResult < 0) {
            return Fail(openResult, "unable to claim usb device");
        }
        opened = nullptr;
        for (const FtdiDevice& device : devices) {
            if (device.bus == bus && device.address == address) {
                // Points into `devices`, so that vector must not be changed while a device is
                // open.
                opened = &device;
            }
        }
        if (opened == nullptr) {
            return Fail(-3, "device not found");
        }
        ++opens;
        return 0;
    }
    int Close(ftdi_context&) override {
        // A Close without an open device leaves the count alone, so `opens` cannot go negative.
        if (opened != nullptr) {
            --opens;
        }
        opened = nullptr;
        // Dropping the mode cuts the chain off: after reopening, transfers do not drive it until
        // SetBitmode is called again.
        mode = 0;
        return 0;
    }
    int SetLatencyTimer(ftdi_context&, unsigned char milliseconds) override {
        latency = milliseconds;
        return plugged ? 0 : Fail(-3, "USB device unavailable");
    }
    int SetBitmode(ftdi_context&, unsigned char mask, unsigned char chosen) override {
        outputs = mask;
        mode = chosen;
        return plugged ? 0 : Fail(-2, "USB device unavailable");
    }
    int SetBaudrate(ftdi_context&, int) override {
        return plugged ? 0 : Fail(-3, "USB device unavailable");
    }
    int Transfer(ftdi_context&, const std::uint8_t* out, std::uint8_t* in, int size) override {
        // Counts successful transfers from 0: a value of 2 lets two through and pulls the chip out
        // at the third call.
        if (unplugAtTransfer == transfers.size()) {
            // Disarmed before unplugging, because the failed call adds no transfer. After Plug()
            // the count would still match and the chip would be pulled out again.
            unplugAtTransfer = SIZE_MAX;
            Unplug();
        }
        if (!plugged) {
            return Fail(-4, "usb bulk write failed");
        }
        const bool wiredChip =
            opened == &devices.at(wired) && interface == INTERFACE_A && mode == BITMODE_SYNCBB;
        transfers.push_back({clock_(), std::vector<std::uint8_t>(out, out + size)});
        for (int i = 0; i < size; ++i) {
            // Inputs that nothing drives float high; only D5 carries DOUT.
            const std::uint8_t floating = static_cast<std::uint8_t>(~outputs & ~wire::kDoutStatus);
            // The sample has to be taken before `pins_` changes and the chain is driven. It is
            // also stored before out[i] is read, so `in` and `out` must be separate buffers.
            in[i] = static_cast<std::uint8_t>((pins_ & outputs) | floating |
                                              (chain_.Dout() ? wire::kDoutStatus : 0));
            pins_ = out[i];
            if (wiredChip) {
                chain_.Drive(static_cast<std::uint8_t>(pins_ & outputs));
            }
        }
        return size;
    }
    std::string ErrorString(ftdi_context&) override { return error_; }
    int DeviceAccess(const char* path) override {
        accessed = path;
        return accessError;
    }

    // Line changes that went out in one transfer, counted against the level before it.
    static int Changes(const std::vector<std::uint8_t>& bytes, std::uint8_t& level) {
        int changes = 0;
        for (const std::uint8_t byte : bytes) {
            changes += byte != level;
            level = byte;
        }
        return changes;
    }

    std::vector<FtdiDevice> devices{Ft232r("A50285BI")};
    std::size_t wired = 0;
    bool plugged = true;
    int findResult = 0;
    int openResult = 0;
    int accessError = 0;
    std::size_t unplugAtTransfer = SIZE_MAX;

    std::vector<Sent> transfers;
    ftdi_interface interface = INTERFACE_ANY;
    const FtdiDevice* opened = nullptr;
    int opens = 0;
    int contexts = 0;
    unsigned char outputs = 0;
    unsigned char mode = 0;
    unsigned char latency = 0;
    std::string accessed;

private:
    int Fail(int code, std::string text) {
        error_ = std::move(text);
        return code;
    }

    sim::DriverChain& chain_;
    std::function<std::chrono::nanoseconds()> clock_;
    ftdi_context context_{};
    // The lines start high, so the first sample shows the output pins as 1 before any byte has
    // gone out.
    std::uint8_t pins_ = 0x07;
    std::string error_;
};

}  // namespace kld::testing
