#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "tests/support/device_testbed.h"

typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace kld::testing {

// An FT232R USB adapter as libusb sees it on Linux: the sysfs attributes and descriptors
// through which it is listed, and /dev/bus/usb/BBB/DDD answering the usbdevfs ioctls.
// Requests travel as URBs, answered when submitted and handed back when reaped: the
// string descriptors, the vendor requests for reset, baud rate, latency and bit mode, and
// bulk OUT and IN. In synchronous bit-bang mode every byte written drives the pins and
// samples them just before; the samples come back on bulk IN after the two modem status
// bytes of each 64-byte packet. A simulated chain is wired to D0 (CLK), D1 (LOAD/CS) and
// D2 (DIN), and its DOUT to D5; the other inputs are pulled high inside the chip.
// `chainWiring` wires the chain otherwise: a broken link, DOUT open, a length of its own.
class EmulatedFtdi {
public:
    EmulatedFtdi(DeviceTestbed& testbed, int bus, int device, std::string serial, int drivers,
                 const sim::ChainWiring& chainWiring = {});
    ~EmulatedFtdi();
    EmulatedFtdi(const EmulatedFtdi&) = delete;
    EmulatedFtdi& operator=(const EmulatedFtdi&) = delete;

    std::string Device() const;

    // After `bytes` bytes written the adapter is unplugged: every ioctl fails with ENODEV.
    void VanishAfterBytes(int bytes);
    // After `bytes` bytes written the chip takes bytes but samples nothing more, as one that
    // another program switched out of bit-bang mode: its reads bring no samples back.
    void StopSamplingAfterBytes(int bytes);

    // What the adapter saw, read after the program has ended.
    // Every byte written in synchronous bit-bang mode, its three output pins only.
    std::vector<std::uint8_t> LineWrites() const;
    // The last bit mode set: the mode in the high byte, the output pins in the low one.
    int Bitmode() const;
    std::vector<unsigned long> UnknownRequests() const;
    const sim::DriverChain& Chain() const { return chain_; }

private:
    void Answer(IoctlCall& call);
    void Submit(IoctlCall& call);
    int Control(const std::uint8_t* setup, std::uint8_t* data);
    // Returns the bytes taken before the adapter went.
    int BulkOut(const std::uint8_t* data, int length);
    bool Gone() const;
    void ServeReads();
    void Finish(UMockdevIoctlData* urb, int status, int actual);

    const int bus_;
    const int device_;
    const std::string serial_;
    mutable std::mutex mutex_;
    sim::DriverChain chain_;
    std::uint8_t outputs_ = 0xFF;  // the last byte written
    int bitmode_ = 0;
    int vanishAt_ = -1;
    int stopSamplingAt_ = -1;
    int bytesWritten_ = 0;
    std::vector<std::uint8_t> writes_;
    std::deque<std::uint8_t> samples_;
    std::deque<UMockdevIoctlData*> reads_;  // bulk IN waiting for samples
    std::deque<UMockdevIoctlData*> done_;   // answered, to be reaped
    std::vector<unsigned long> unknown_;
};

}  // namespace kld::testing
