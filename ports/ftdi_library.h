#pragma once

#include <ftdi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kld {

// One FTDI chip on the USB, as the library lists it.
struct FtdiDevice {
    int vendor = 0;
    int product = 0;
    int bus = 0;
    int address = 0;
    std::string description;  // empty when the strings could not be read
    std::string serial;       // empty when the strings could not be read
};

// The libftdi1 calls that FtdiPort makes, behind one small interface so that a test can
// play a chip in synchronous bit-bang mode, one that is missing, refused, busy or pulled
// out. Results follow the library: negative values are its error codes, and ErrorString
// gives the library's text for the last one.
class FtdiLibrary {
public:
    virtual ~FtdiLibrary() = default;

    virtual ftdi_context* New() = 0;
    virtual void Free(ftdi_context* context) = 0;
    // ftdi_usb_find_all with each device's strings, bus and address; vendor and product 0
    // list the library's usual FTDI products. Returns the count or a negative error.
    virtual int FindAll(ftdi_context& context, int vendor, int product,
                        std::vector<FtdiDevice>& devices) = 0;
    virtual int SetInterface(ftdi_context& context, ftdi_interface interface) = 0;
    virtual int OpenBusAddress(ftdi_context& context, int bus, int address) = 0;
    virtual int Close(ftdi_context& context) = 0;
    virtual int SetLatencyTimer(ftdi_context& context, unsigned char milliseconds) = 0;
    virtual int SetBitmode(ftdi_context& context, unsigned char outputs, unsigned char mode) = 0;
    virtual int SetBaudrate(ftdi_context& context, int baudrate) = 0;
    // One round trip of synchronous bit-bang: size bytes out and the size samples the chip
    // takes, the read submitted with the write so that the chip never stalls on a full
    // read buffer. Sample i shows the pins just before byte i was put on them. Returns
    // size, kSamplesStopped when the bytes went out but the samples stopped coming, or
    // another negative error.
    virtual int Transfer(ftdi_context& context, const std::uint8_t* out, std::uint8_t* in,
                         int size) = 0;
    static constexpr int kSamplesStopped = -1000;
    // How long the system's library waits for the chip: a request fails after it, and a
    // transfer whose samples stop coming for this long gives kSamplesStopped.
    static constexpr int kUsbTimeoutMs = 1000;
    virtual std::string ErrorString(ftdi_context& context) = 0;
    // 0 when the device file can be read and written, otherwise the errno that says why
    // not; explains a refused open, which the library reports only as a failed open.
    virtual int DeviceAccess(const char* path) = 0;

    // The installed library itself.
    static FtdiLibrary& System();
};

}  // namespace kld
