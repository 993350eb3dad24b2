/*
 * Plays an FT232R for libusb: the constructor lists the device in the test bed, and Answer serves
 * its usbdevfs ioctls. Submit turns a URB into a control, bulk OUT or bulk IN transfer. Bytes sent
 * out drive the simulated chain and may leave pin samples in samples_, which ServeReads packs into
 * the bulk IN requests waiting in reads_. Finished URBs queue in done_ until the program reaps
 * them. One mutex guards this state, since ioctls arrive on umockdev's thread while the test sets
 * limits and reads results on its own.
 */
#include "tests/support/emulated_ftdi.h"

#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "protocol/wire.h"

namespace kld::testing {

namespace {

// Bit 7 of a USB endpoint address gives the direction: set towards the host, clear towards the
// device.
constexpr std::uint8_t kBulkIn = 0x81;
constexpr std::uint8_t kBulkOut = 0x02;
// The two status bytes count towards the packet, which leaves room for 62 samples.
constexpr std::size_t kPacket = 64;
// The modem and line status that start every bulk IN packet: CTS, DSR; transmitter empty.
constexpr std::uint8_t kModemStatus = 0x31;
constexpr std::uint8_t kLineStatus = 0x60;
constexpr std::uint8_t kDoutPin = wire::kDoutStatus;  // D5
constexpr std::uint8_t kOutputPins = wire::kClk | wire::kLoadCs | wire::kDin;
// FTDI vendor requests.
constexpr std::uint8_t kSetBitmode = 0x0B;
// Compared with the high byte of bitmode_; the low byte is the mask of output pins.
constexpr int kSynchronousBitbang = 0x04;

// Device descriptor of an FT232R (0403:6001, release 6.00, full speed), its one
// configuration with one vendor interface and the bulk endpoints 81h and 02h of 64 bytes.
constexpr const char* kDescriptors =
    "12011001000000080304016000060102030109022000010100803209040000"
    "02FFFFFF020705810240000007050202400000";

// Pads to the three digits used in usbfs paths: 7 becomes "007".
std::string Decimal3(int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", number);
    return text;
}

// USB strings are UTF-16LE behind a length byte and a type byte. Each character is widened with a
// zero byte, which is right for ASCII only. "FTDI" gives 2 + 2 * 4 = 10 bytes. The length must fit
// in one byte, so the text can have at most 126 characters.
std::vector<std::uint8_t> StringDescriptor(const std::string& text) {
    std::vector<std::uint8_t> descriptor{static_cast<std::uint8_t>(2 + 2 * text.size()),
                                         USB_DT_STRING};
    for (const char c : text) {
        descriptor.push_back(static_cast<std::uint8_t>(c));
        descriptor.push_back(0);
    }
    return descriptor;
}

}  // namespace

EmulatedFtdi::EmulatedFtdi(DeviceTestbed& testbed, int bus, int device, std::string serial,
                           int drivers, const sim::ChainWiring& chainWiring)
    : bus_(bus), device_(device), serial_(std::move(serial)), chain_(drivers) {
    chain_.SetWiring(chainWiring);
    const std::string node = "bus/usb/" + Decimal3(bus) + "/" + Decimal3(device);
    testbed.AddDevice("P: /devices/pci0000:00/0000:00:14.0/usb" + std::to_string(bus) + "/" +
                      std::to_string(bus) + "-" + std::to_string(device) + "\nN: " + node +
                      "\nE: DEVNAME=/dev/" + node +
                      "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: PRODUCT=403/6001/600\n"
                      "E: TYPE=0/0/0\nE: BUSNUM=" +
                      Decimal3(bus) + "\nE: DEVNUM=" + Decimal3(device) +
                      "\nE: MAJOR=189\nE: MINOR=" + std::to_string(device - 1) +
                      "\nE: SUBSYSTEM=usb\nA: busnum=" + std::to_string(bus) +
                      "\\n\nA: devnum=" + std::to_string(device) +
                      "\\n\nA: speed=12\\n\nA: bConfigurationValue=1\\n\nA: idVendor=0403\\n\n"
                      "A: idProduct=6001\\n\nA: serial=" +
                      serial_ + "\\n\nA: manufacturer=FTDI\\n\nA: product=FT232R USB UART\\n\n" +
                      "H: descriptors=" + kDescriptors + "\n");
    // The handler keeps a pointer to this object, so the emulated adapter has to stay alive while
    // a program can still reach the node.
    testbed.AttachIoctl(Device(), [this](IoctlCall& call) { Answer(call); });
}

// URBs the program left unreaped still hold the reference taken in Submit.
EmulatedFtdi::~EmulatedFtdi() {
    for (UMockdevIoctlData* urb : reads_) {
        umockdev_ioctl_data_unref(urb);
    }
    for (UMockdevIoctlData* urb : done_) {
        umockdev_ioctl_data_unref(urb);
    }
}

std::string EmulatedFtdi::Device() const {
    return "/dev/bus/usb/" + Decimal3(bus_) + "/" + Decimal3(device_);
}

void EmulatedFtdi::VanishAfterBytes(int bytes) {
    std::lock_guard lock(mutex_);
    vanishAt_ = bytes;
}

void EmulatedFtdi::StopSamplingAfterBytes(int bytes) {
    std::lock_guard lock(mutex_);
    stopSamplingAt_ = bytes;
}

std::vector<std::uint8_t> EmulatedFtdi::LineWrites() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

int EmulatedFtdi::Bitmode() const {
    std::lock_guard lock(mutex_);
    return bitmode_;
}

std::vector<unsigned long> EmulatedFtdi::UnknownRequests() const {
    std::lock_guard lock(mutex_);
    return unknown_;
}

// Runs with the mutex held, so the private methods it calls must not lock it again.
void EmulatedFtdi::Answer(IoctlCall& call) {
    std::lock_guard lock(mutex_);
    if (Gone()) {
        // Requests in flight come back failed, as the kernel hands them back on an unplug;
        // every other request finds no device.
        while (!reads_.empty()) {
            Finish(reads_.front(), -ESHUTDOWN, 0);
            reads_.pop_front();
        }
        const unsigned long request = call.Request();
        // Finished URBs can still be reaped after the unplug, so the program learns how each one
        // ended; once done_ is empty, reaping fails with ENODEV too.
        if ((request != USBDEVFS_REAPURB && request != USBDEVFS_REAPURBNDELAY) || done_.empty()) {
            call.Complete(-1, ENODEV);
            return;
        }
    }
    switch (call.Request()) {
        case USBDEVFS_GET_CAPABILITIES: {
            const std::uint32_t capabilities =
                USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
            call.Out({reinterpret_cast<const std::uint8_t*>(&capabilities),
                      reinterpret_cast<const std::uint8_t*>(&capabilities) + 4});
            call.Complete(0);
            return;
        }
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            // No kernel driver is bound to the interface, so none is detached.
            call.Complete(-1, ENODATA);
            return;
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
            call.Complete(0);
            return;
        case USBDEVFS_SUBMITURB:
            Submit(call);
            return;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY: {
            if (done_.empty()) {
                // The blocking form does not wait either: waiting here would hold the mutex and
                // umockdev's thread, and with them the submit that could finish a request.
                call.Complete(-1, EAGAIN);
                return;
            }
            UMockdevIoctlData* urb = done_.front();
            done_.pop_front();
            // The argument is the address of a pointer in the program, which is set to the URB
            // being handed back. Then the reference held since Submit is dropped.
            UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(
                umockdev_ioctl_client_get_arg(call.Client()), 0, sizeof(void*), nullptr);
            umockdev_ioctl_data_set_ptr(slot, 0, urb);
            umockdev_ioctl_data_unref(slot);
            umockdev_ioctl_data_unref(urb);
            call.Complete(0);
            return;
        }
        case USBDEVFS_DISCARDURB: {
            // Only a bulk IN waiting for samples is still in flight: it comes back cancelled,
            // as the kernel hands back a request the program gave up on after its timeout.
            // The argument is the URB's address in the program.
            gulong address = 0;
            // The address is read straight from the argument and not resolved, since it only
            // serves to identify the URB.
            std::memcpy(&address, umockdev_ioctl_client_get_arg(call.Client())->data,
                        sizeof address);
            const auto waiting = std::find_if(reads_.begin(), reads_.end(), [address](auto* urb) {
                return urb->client_addr == address;
            });
            if (waiting == reads_.end()) {
                call.Complete(-1, EINVAL);
                return;
            }
            // Queue first, erase second: the iterator is no longer valid after the erase. The
            // cancelled URB still has to be reaped.
            Finish(*waiting, -ENOENT, 0);
            reads_.erase(waiting);
            call.Complete(0);
            return;
        }
        default:
            // The call is left unanswered on purpose, so HandleIoctl fails it with ENOTTY.
            unknown_.push_back(call.Request());
    }
}

// The reference to the URB obtained here passes to reads_ or done_ and is released on reaping or
// in the destructor; the failing paths release it themselves.
void EmulatedFtdi::Submit(IoctlCall& call) {
    UMockdevIoctlData* urb = umockdev_ioctl_data_resolve(
        umockdev_ioctl_client_get_arg(call.Client()), 0, sizeof(usbdevfs_urb), nullptr);
    if (urb == nullptr) {
        call.Complete(-1, EFAULT);
        return;
    }
    auto* request = reinterpret_cast<usbdevfs_urb*>(urb->data);
    // Resolving points the URB's buffer at a copy that goes back with the URB.
    UMockdevIoctlData* buffer =
        umockdev_ioctl_data_resolve(urb, offsetof(usbdevfs_urb, buffer),
                                    static_cast<std::size_t>(request->buffer_length), nullptr);
    if (buffer == nullptr) {
        umockdev_ioctl_data_unref(urb);
        call.Complete(-1, EFAULT);
        return;
    }
    // The URB keeps the buffer alive, so its memory can still be used below.
    umockdev_ioctl_data_unref(buffer);
    auto* data = static_cast<std::uint8_t*>(request->buffer);
    // Submitting succeeds even if the transfer then fails: that outcome travels in the URB's
    // status and is seen on reaping.
    call.Complete(0);
    if (request->type == USBDEVFS_URB_TYPE_CONTROL) {
        // A control buffer starts with the 8-byte setup packet, with the data after it. The actual
        // length counts the data alone.
        const int actual = Control(data, data + sizeof(usb_ctrlrequest));
        Finish(urb, actual < 0 ? -EPIPE : 0, actual < 0 ? 0 : actual);
    } else if (request->type == USBDEVFS_URB_TYPE_BULK && request->endpoint == kBulkOut) {
        const int written = BulkOut(data, request->buffer_length);
        // A short write means the adapter went away midway, so the URB reports an error along with
        // the bytes that were taken.
        Finish(urb, written < request->buffer_length ? -EPROTO : 0, written);
    } else if (request->type == USBDEVFS_URB_TYPE_BULK && request->endpoint == kBulkIn) {
        reads_.push_back(urb);
    } else {
        Finish(urb, -EPIPE, 0);
    }
    // Needed after either direction: a bulk OUT may have made samples for a waiting read, and a
    // new read may find samples already there.
    ServeReads();
}

// Returns the number of data bytes, or -1 for a request it does not know, which Submit reports as
// a stall (EPIPE).
int EmulatedFtdi::Control(const std::uint8_t* setupBytes, std::uint8_t* data) {
    usb_ctrlrequest setup{};
    std::memcpy(&setup, setupBytes, sizeof setup);
    if (setup.bRequestType == USB_DIR_IN && setup.bRequest == USB_REQ_GET_DESCRIPTOR &&
        (setup.wValue >> 8) == USB_DT_STRING) {
        static const std::string texts[] = {"FTDI", "FT232R USB UART"};
        // The low byte of wValue picks the string: 0 the language list, 1 the maker, 2 the
        // product, and higher numbers the serial.
        const int index = setup.wValue & 0xFF;
        const std::vector<std::uint8_t> descriptor =
            index == 0   ? std::vector<std::uint8_t>{4, USB_DT_STRING, 0x09, 0x04}  // en-US
            : index <= 2 ? StringDescriptor(texts[index - 1])
                         : StringDescriptor(serial_);
        // The host may ask for less than the whole descriptor: with wLength 2 it gets just the
        // length and type bytes.
        const std::size_t length = std::min<std::size_t>(descriptor.size(), setup.wLength);
        std::memcpy(data, descriptor.data(), length);
        return static_cast<int>(length);
    }
    if (setup.bRequestType == (USB_TYPE_VENDOR | USB_DIR_OUT)) {
        if (setup.bRequest == kSetBitmode) {
            bitmode_ = setup.wValue;
        }
        // Reset, baud rate, latency and the rest change nothing the chain sees.
        return 0;
    }
    return -1;
}

int EmulatedFtdi::BulkOut(const std::uint8_t* data, int length) {
    const auto outputs = static_cast<std::uint8_t>(bitmode_ & 0xFF);
    for (int i = 0; i < length; ++i) {
        // Checked before each byte, with the count running over all transfers. With a limit of 3,
        // a first transfer of 5 bytes returns 3 and the last two reach neither the record nor the
        // chain.
        if (Gone()) {
            return i;
        }
        ++bytesWritten_;
        // The pins are sampled just before the byte goes out: the outputs as the last byte
        // left them, the inputs high through the chip's pull-ups and D5 at DOUT's level.
        const bool sampling = stopSamplingAt_ < 0 || bytesWritten_ <= stopSamplingAt_;
        if ((bitmode_ >> 8) == kSynchronousBitbang && sampling) {
            // With output mask 0x07, last byte 0x05 and DOUT low, the outputs give 0x05 and the
            // pulled-up inputs 0xD8, so the sample is 0xDD; with DOUT high it is 0xFD.
            samples_.push_back(static_cast<std::uint8_t>((outputs_ & outputs) |
                                                         (~outputs & ~kDoutPin & 0xFF) |
                                                         (chain_.Dout() ? kDoutPin : 0)));
        }
        // Updated after the sample is taken; the other way round, each sample would show its own
        // byte and not the one before.
        outputs_ = data[i];
        writes_.push_back(data[i] & kOutputPins);
        // Pins that the bit mode has not made outputs reach the chain as low.
        chain_.Drive(data[i] & outputs);
    }
    return length;
}

// A negative limit means the adapter stays; a limit of 0 means it is gone from the start.
bool EmulatedFtdi::Gone() const { return vanishAt_ >= 0 && bytesWritten_ >= vanishAt_; }

// Serves reads in the order they were submitted. A read finishes as soon as there are samples for
// it, without waiting for its buffer to fill.
void EmulatedFtdi::ServeReads() {
    while (!reads_.empty() && !samples_.empty()) {
        UMockdevIoctlData* urb = reads_.front();
        reads_.pop_front();
        auto* request = reinterpret_cast<usbdevfs_urb*>(urb->data);
        auto* data = static_cast<std::uint8_t*>(request->buffer);
        std::size_t filled = 0;
        const auto room = static_cast<std::size_t>(request->buffer_length);
        // Starts a packet only if a sample fits behind the two status bytes. 70 samples in a
        // 128-byte buffer make one packet of 2 + 62 bytes and one of 2 + 8, so 74 bytes in all.
        while (filled + 2 < room && !samples_.empty()) {
            data[filled++] = kModemStatus;
            data[filled++] = kLineStatus;
            for (std::size_t i = 2; i < kPacket && filled < room && !samples_.empty(); ++i) {
                data[filled++] = samples_.front();
                samples_.pop_front();
            }
        }
        Finish(urb, 0, static_cast<int>(filled));
    }
}

// Queues the URB for reaping in order of completion. Taking it out of reads_, if it was there, is
// the caller's job.
void EmulatedFtdi::Finish(UMockdevIoctlData* urb, int status, int actual) {
    auto* request = reinterpret_cast<usbdevfs_urb*>(urb->data);
    request->status = status;
    request->actual_length = actual;
    done_.push_back(urb);
}

}  // namespace kld::testing
