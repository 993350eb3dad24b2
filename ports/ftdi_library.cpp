/*
 * Carries out the FtdiLibrary calls with libftdi and libusb, mostly by passing them straight on.
 * What it adds is a time limit on each new context, the copying of the device list into plain
 * records, and the pairing of a read with each write in Transfer. The object behind System has no
 * data of its own: the state lies in the context, which the caller takes from New and gives back
 * through Free.
 */
#include "ports/ftdi_library.h"

#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "ports/ftdi_sample_read.h"

namespace kld {

namespace {

class SystemFtdi final : public FtdiLibrary {
public:
    ftdi_context* New() override {
        ftdi_context* context = ftdi_new();
        if (context != nullptr) {
            // A chip pulled out mid-transfer fails at once; one that stops answering fails
            // within this time instead of hanging the program.
            context->usb_read_timeout = kUsbTimeoutMs;
            context->usb_write_timeout = kUsbTimeoutMs;
        }
        return context;
    }
    void Free(ftdi_context* context) override { ftdi_free(context); }
    int FindAll(ftdi_context& context, int vendor, int product,
                std::vector<FtdiDevice>& devices) override {
        ftdi_device_list* list = nullptr;
        const int count = ftdi_usb_find_all(&context, &list, vendor, product);
        if (count < 0) {
            return count;
        }
        for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next) {
            FtdiDevice device;
            libusb_device_descriptor descriptor{};
            // A chip whose descriptor cannot be read is still listed, with vendor and product 0.
            if (libusb_get_device_descriptor(entry->dev, &descriptor) == 0) {
                device.vendor = descriptor.idVendor;
                device.product = descriptor.idProduct;
            }
            device.bus = libusb_get_bus_number(entry->dev);
            device.address = libusb_get_device_address(entry->dev);
            char description[128] = {};
            char serial[128] = {};
            // Both strings are taken or neither: after a failure they stay empty, and ScanFtdi
            // then offers the chip by USB id instead of by serial.
            if (ftdi_usb_get_strings(&context, entry->dev, nullptr, 0, description,
                                     sizeof description, serial, sizeof serial) == 0) {
                device.description = description;
                device.serial = serial;
            }
            devices.push_back(std::move(device));
        }
        // The records hold copies, so nothing in devices points into the list once it is freed.
        ftdi_list_free(&list);
        return count;
    }
    int SetInterface(ftdi_context& context, ftdi_interface interface) override {
        return ftdi_set_interface(&context, interface);
    }
    int OpenBusAddress(ftdi_context& context, int bus, int address) override {
        return ftdi_usb_open_bus_addr(&context, static_cast<std::uint8_t>(bus),
                                      static_cast<std::uint8_t>(address));
    }
    int Close(ftdi_context& context) override { return ftdi_usb_close(&context); }
    int SetLatencyTimer(ftdi_context& context, unsigned char milliseconds) override {
        return ftdi_set_latency_timer(&context, milliseconds);
    }
    int SetBitmode(ftdi_context& context, unsigned char outputs, unsigned char mode) override {
        return ftdi_set_bitmode(&context, outputs, mode);
    }
    int SetBaudrate(ftdi_context& context, int baudrate) override {
        return ftdi_set_baudrate(&context, baudrate);
    }
    int Transfer(ftdi_context& context, const std::uint8_t* out, std::uint8_t* in,
                 int size) override {
        FtdiSampleRead read(context, in, size);
        if (!read.Submit()) {
            return -1;
        }
        // The library takes a non-const buffer but only sends from it.
        ftdi_transfer_control* write =
            ftdi_write_data_submit(&context, const_cast<std::uint8_t*>(out), size);
        if (write == nullptr) {
            // The read is already under way with the caller's buffer, so it is called off before
            // returning.
            read.Cancel();
            return -1;
        }
        // Waits for the write to end and frees its control block, so write must not be used after
        // this.
        const int written = ftdi_transfer_data_done(write);
        if (written < 0) {
            read.Cancel();
            return written;
        }
        return read.Wait();
    }
    std::string ErrorString(ftdi_context& context) override {
        const char* text = ftdi_get_error_string(&context);
        // A std::string must not be built from a null pointer, so no text becomes an empty one.
        return text != nullptr ? text : "";
    }
    int DeviceAccess(const char* path) override {
        // errno is read only after a failure, since a successful call does not reset it.
        return ::access(path, R_OK | W_OK) == 0 ? 0 : errno;
    }
};

}  // namespace

FtdiLibrary& FtdiLibrary::System() {
    static SystemFtdi library;
    return library;
}

}  // namespace kld
