#include "ports/ftdi_port.h"

#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/ftdi_library.h"
#include "ports/port_message.h"
#include "protocol/wire.h"

namespace kld {

namespace {

constexpr std::uint8_t kOutputs = wire::kClk | wire::kLoadCs | wire::kDin;
// LOAD/CS high, CLK and DIN low: the level every frame starts and ends at, driven as soon
// as the chip takes the lines so that LOAD/CS never falls before the first frame.
constexpr std::uint8_t kIdle = wire::kLoadCs;
// The rate of the chip's bit-bang clock, which puts out and samples one byte per tick: modest,
// so that edges stay clean on long wires, and still far below the cost of a round trip.
constexpr int kBaudrate = 100'000;
constexpr unsigned char kLatencyMs = 1;
// Writes that are never flushed must not collect without end.
constexpr std::size_t kMostPending = 4096;
constexpr int kUsbTimeoutMs = 1000;

// The samples of one round trip, read through libusb itself. libftdi's own read submits its
// request again whenever a packet brings only the two status bytes, whatever became of the
// request, so a chip that takes the bytes and samples nothing would keep it waiting for
// ever. This read ends when the samples are in, when none has come for kUsbTimeoutMs, or at
// the first failed request.
class SampleRead {
public:
    SampleRead(ftdi_context& context, std::uint8_t* samples, int size)
        : context_(context), samples_(samples), size_(size) {}
    ~SampleRead() {
        if (transfer_ != nullptr) {
            libusb_free_transfer(transfer_);
        }
    }
    SampleRead(const SampleRead&) = delete;
    SampleRead& operator=(const SampleRead&) = delete;

    bool Submit() {
        const int payload = context_.max_packet_size - 2;
        transfer_ = payload > 0 ? libusb_alloc_transfer(0) : nullptr;
        if (transfer_ == nullptr) {
            return false;
        }
        // Room for every sample with the status bytes of each packet.
        buffer_.resize(static_cast<std::size_t>((size_ + payload - 1) / payload) *
                       static_cast<std::size_t>(context_.max_packet_size));
        libusb_fill_bulk_transfer(transfer_, context_.usb_dev,
                                  static_cast<unsigned char>(context_.out_ep), buffer_.data(),
                                  static_cast<int>(buffer_.size()), &SampleRead::Arrived, this,
                                  kUsbTimeoutMs);
        lastSample_ = std::chrono::steady_clock::now();
        finished_ = libusb_submit_transfer(transfer_) == 0 ? 0 : 1;
        return finished_ == 0;
    }
    // Serves USB events until the read has ended; returns the samples taken, or
    // FtdiLibrary::kSamplesStopped, or -1 when the device failed.
    int Wait() {
        while (finished_ == 0) {
            timeval tick{0, 100'000};
            const int result =
                libusb_handle_events_timeout_completed(context_.usb_ctx, &tick, &finished_);
            if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED) {
                Cancel();
                failed_ = true;
            }
        }
        if (failed_) {
            return -1;
        }
        return taken_ == size_ ? size_ : FtdiLibrary::kSamplesStopped;
    }
    // Gives up the read, for a write that failed.
    void Cancel() {
        if (finished_ == 0 && libusb_cancel_transfer(transfer_) == 0) {
            while (finished_ == 0 &&
                   libusb_handle_events_completed(context_.usb_ctx, &finished_) >= 0) {
            }
        }
        finished_ = 1;
    }

private:
    static void LIBUSB_CALL Arrived(libusb_transfer* transfer) {
        static_cast<SampleRead*>(transfer->user_data)->Take(*transfer);
    }

    void Take(libusb_transfer& transfer) {
        const int packet = context_.max_packet_size;
        const int takenBefore = taken_;
        for (int start = 0; start < transfer.actual_length; start += packet) {
            const int end = std::min(start + packet, transfer.actual_length);
            for (int i = start + 2; i < end && taken_ < size_; ++i) {
                samples_[taken_++] = transfer.buffer[i];
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (taken_ > takenBefore) {
            lastSample_ = now;
        }
        const bool waiting = taken_ < size_ && transfer.status == LIBUSB_TRANSFER_COMPLETED &&
                             now - lastSample_ < std::chrono::milliseconds(kUsbTimeoutMs);
        if (transfer.status == LIBUSB_TRANSFER_NO_DEVICE ||
            transfer.status == LIBUSB_TRANSFER_ERROR || transfer.status == LIBUSB_TRANSFER_STALL ||
            transfer.status == LIBUSB_TRANSFER_OVERFLOW) {
            failed_ = true;
        }
        if (!waiting || libusb_submit_transfer(&transfer) != 0) {
            finished_ = 1;
        }
    }

    ftdi_context& context_;
    std::uint8_t* const samples_;
    const int size_;
    libusb_transfer* transfer_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::chrono::steady_clock::time_point lastSample_;
    int taken_ = 0;
    int finished_ = 0;  // libusb's completion flag
    bool failed_ = false;
};

class SystemLibrary final : public FtdiLibrary {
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
            if (libusb_get_device_descriptor(entry->dev, &descriptor) == 0) {
                device.vendor = descriptor.idVendor;
                device.product = descriptor.idProduct;
            }
            device.bus = libusb_get_bus_number(entry->dev);
            device.address = libusb_get_device_address(entry->dev);
            char description[128] = {};
            char serial[128] = {};
            if (ftdi_usb_get_strings(&context, entry->dev, nullptr, 0, description,
                                     sizeof description, serial, sizeof serial) == 0) {
                device.description = description;
                device.serial = serial;
            }
            devices.push_back(std::move(device));
        }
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
        SampleRead read(context, in, size);
        if (!read.Submit()) {
            return -1;
        }
        // The library takes a non-const buffer but only sends from it.
        ftdi_transfer_control* write =
            ftdi_write_data_submit(&context, const_cast<std::uint8_t*>(out), size);
        if (write == nullptr) {
            read.Cancel();
            return -1;
        }
        const int written = ftdi_transfer_data_done(write);
        if (written < 0) {
            read.Cancel();
            return written;
        }
        return read.Wait();
    }
    std::string ErrorString(ftdi_context& context) override {
        const char* text = ftdi_get_error_string(&context);
        return text != nullptr ? text : "";
    }
    int DeviceAccess(const char* path) override {
        return ::access(path, R_OK | W_OK) == 0 ? 0 : errno;
    }
};

// Bit-bang channels of a chip, by its product id: the FT2232 has two, the FT4232H four.
unsigned Channels(const FtdiDevice& device) {
    switch (device.product) {
        case 0x6010:
            return 2;
        case 0x6011:
            return 4;
        default:
            return 1;
    }
}

std::string DeviceText(const FtdiDevice& device) {
    std::string text = device.description.empty() ? "FTDI chip" : device.description;
    text += " (" + UsbId(device.vendor, device.product);
    text += device.serial.empty() ? ", serial unreadable" : ", serial " + device.serial;
    text += ", USB bus " + std::to_string(device.bus) + " device " +
            std::to_string(device.address) + ")";
    return text;
}

std::string UsbPath(const FtdiDevice& device) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", device.bus, device.address);
    return path;
}

}  // namespace

FtdiLibrary& FtdiLibrary::System() {
    static SystemLibrary library;
    return library;
}

struct FtdiPort::Impl {
    Impl(const FtdiSelection& chosen, FtdiLibrary& library) : selection(chosen), lib(library) {}

    void Open();
    void Close();
    void Flush();
    [[noreturn]] void Fail(std::string_view reason, std::string_view fix);
    [[noreturn]] void FailAndClose(std::string_view what, int code);
    std::pair<const FtdiDevice*, unsigned> Choose(const std::vector<FtdiDevice>& devices) const;
    std::string NoDevice(const std::vector<FtdiDevice>& devices) const;

    FtdiSelection selection;
    FtdiLibrary& lib;
    ftdi_context* context = nullptr;
    // The adapter as messages name it: the selection until a chip is found.
    std::string name;
    std::vector<std::uint8_t> pending;
    std::vector<std::uint8_t> samples;
    // DOUT samples asked for: where each goes in the caller's levels, and the byte of
    // `pending` whose sample shows the pins as the write before it left them.
    struct Mark {
        std::size_t position;
        std::size_t byte;
    };
    std::vector<Mark> marks;
    // Samples that came back, waiting for CompleteSamples to put them in place.
    std::vector<std::pair<std::size_t, bool>> sampled;
    std::uint8_t level = kIdle;
    bool paced = false;
};

void FtdiPort::Impl::Fail(std::string_view reason, std::string_view fix) {
    throw PortError(CannotBeUsed(name, reason, fix));
}

void FtdiPort::Impl::FailAndClose(std::string_view what, int code) {
    std::string reason(what);
    reason += " (libftdi error " + std::to_string(code);
    const std::string text = lib.ErrorString(*context);
    reason += text.empty() ? ")" : ": " + text + ")";
    Close();
    Fail(reason, "unplug the adapter and plug it in again; the next port access opens it again");
}

std::string FtdiPort::Impl::NoDevice(const std::vector<FtdiDevice>& devices) const {
    if (devices.empty()) {
        return "no FTDI chip is connected (the system lists none" +
               std::string(selection.by == FtdiSelection::By::VidPid
                               ? " with the USB id " + UsbId(selection.vendor, selection.product)
                               : " with vendor 0403 and products 6001, 6010, 6011, 6014, 6015") +
               ")";
    }
    std::string text = "the chips connected are ";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        text += i == 0 ? "" : "; ";
        text += DeviceText(devices[i]);
        text += ", " + std::to_string(Channels(devices[i])) + " channel(s)";
    }
    return text;
}

std::pair<const FtdiDevice*, unsigned> FtdiPort::Impl::Choose(
    const std::vector<FtdiDevice>& devices) const {
    unsigned index = selection.index;
    for (const FtdiDevice& device : devices) {
        switch (selection.by) {
            case FtdiSelection::By::First:
                return {&device, 0};
            case FtdiSelection::By::Serial:
                // The channel of the chip with that serial; a channel it does not have
                // finds nothing.
                if (device.serial == selection.serial && selection.index < Channels(device)) {
                    return {&device, selection.index};
                }
                break;
            case FtdiSelection::By::VidPid:
                if (index < Channels(device)) {
                    return {&device, index};
                }
                index -= Channels(device);
                break;
        }
    }
    return {nullptr, 0};
}

void FtdiPort::Impl::Open() {
    name = "The FTDI adapter " + FtdiSelectionText(selection);
    context = lib.New();
    if (context == nullptr) {
        Fail("libftdi could not start (out of memory)", "close other programs and try again");
    }
    const bool byId = selection.by == FtdiSelection::By::VidPid;
    std::vector<FtdiDevice> devices;
    const int listed =
        lib.FindAll(*context, byId ? selection.vendor : 0, byId ? selection.product : 0, devices);
    if (listed < 0) {
        FailAndClose("the USB devices could not be listed", listed);
    }
    const auto [device, channel] = Choose(devices);
    if (device == nullptr) {
        const std::string reason = NoDevice(devices);
        Close();
        bool unreadable = false;
        for (const FtdiDevice& listedDevice : devices) {
            unreadable = unreadable || listedDevice.serial.empty();
        }
        if (unreadable && selection.by == FtdiSelection::By::Serial) {
            Fail("no connected chip has the serial " + selection.serial + ", and " + reason +
                     "; a serial is unreadable without permission to open the chip",
                 kUdevRuleFix);
        }
        Fail(reason,
             "plug in the adapter (lsusb lists it as Future Technology Devices), or "
             "name one that is connected: ftdi:SERIAL or ftdi:VID:PID:INDEX");
    }
    const FtdiDevice chosen = *device;
    name = "The FTDI adapter " + FtdiSelectionText(selection) + ", " + DeviceText(chosen) +
           ", channel " + static_cast<char>('A' + channel) + ",";
    lib.SetInterface(*context, static_cast<ftdi_interface>(INTERFACE_A + channel));
    const int opened = lib.OpenBusAddress(*context, chosen.bus, chosen.address);
    if (opened == -3) {
        Close();
        Fail("it was unplugged while it was being opened",
             "plug it in again; the next port access opens it again");
    }
    if (opened == -5) {
        Close();
        Fail(
            "it is busy: another program holds it (libftdi detaches the kernel's serial "
            "driver ftdi_sio by itself, so /dev/ttyUSB of this chip goes away while the "
            "bench uses it; a program that has claimed the chip through libusb keeps it)",
            "close the other program that uses the adapter (another bench, a flash or debug "
            "tool, a terminal on its /dev/ttyUSB port); if none does, unload the serial "
            "driver: sudo rmmod ftdi_sio");
    }
    if (opened == -4 || opened == -8) {
        const std::string path = UsbPath(chosen);
        const int error = lib.DeviceAccess(path.c_str());
        if (opened == -8 || error == EACCES || error == EPERM) {
            Close();
            Fail("no permission to use " + path,
                 std::string(kUdevRuleFix) + ", and plug the adapter in again");
        }
    }
    if (opened < 0) {
        FailAndClose("it could not be opened", opened);
    }
    if (lib.SetLatencyTimer(*context, kLatencyMs) < 0 ||
        lib.SetBitmode(*context, kOutputs, BITMODE_SYNCBB) < 0 ||
        lib.SetBaudrate(*context, kBaudrate) < 0) {
        FailAndClose("it could not be put into synchronous bit-bang mode", -1);
    }
    pending.assign(1, kIdle);
    level = kIdle;
    Flush();
}

void FtdiPort::Impl::Close() {
    if (context == nullptr) {
        return;
    }
    lib.Close(*context);
    lib.Free(context);
    context = nullptr;
    pending.clear();
    marks.clear();
    sampled.clear();
}

void FtdiPort::Impl::Flush() {
    // The sample after the last write shows only once another byte goes out: the same
    // levels once more, which moves no line.
    if (!marks.empty() && marks.back().byte == pending.size()) {
        pending.push_back(level);
    }
    if (pending.empty()) {
        return;
    }
    const int size = static_cast<int>(pending.size());
    samples.resize(pending.size());
    const int sent = lib.Transfer(*context, pending.data(), samples.data(), size);
    if (sent == FtdiLibrary::kSamplesStopped) {
        Close();
        Fail("it took the bytes but sent no samples back for " +
                 std::to_string(kUsbTimeoutMs / 1000) +
                 " s: another program may have switched it out of bit-bang mode",
             "close any other program that uses it; the next port access opens it again");
    }
    if (sent != size) {
        std::string reason = "it stopped answering (libftdi error " + std::to_string(sent);
        const std::string text = lib.ErrorString(*context);
        reason += text.empty() ? ")" : ": " + text + ")";
        reason += "; it was unplugged or lost power, and the write did not reach the chain";
        Close();
        Fail(reason, "plug it in again; the next port access opens it again");
    }
    for (const Mark& mark : marks) {
        sampled.emplace_back(mark.position, (samples[mark.byte] & wire::kDoutStatus) != 0);
    }
    marks.clear();
    pending.clear();
}

FtdiPort::FtdiPort(const FtdiSelection& selection) : FtdiPort(selection, FtdiLibrary::System()) {}

FtdiPort::FtdiPort(const FtdiSelection& selection, FtdiLibrary& library)
    : impl_(std::make_unique<Impl>(selection, library)) {
    impl_->Open();
}

FtdiPort::~FtdiPort() {
    try {
        if (impl_->context != nullptr) {
            impl_->Flush();
        }
    } catch (const PortError&) {
        // Nothing is left to report to: the chip is gone and the program is ending.
    }
    impl_->Close();
}

void FtdiPort::Write(std::uint8_t lines) {
    Impl& port = *impl_;
    if (port.context == nullptr) {
        port.Open();
    }
    const auto next = static_cast<std::uint8_t>(lines & kOutputs);
    port.pending.push_back(next);
    port.level = next;
    if (port.paced || port.pending.size() >= kMostPending) {
        port.Flush();
    }
}

void FtdiPort::SetPaced(bool paced) { impl_->paced = paced; }

void FtdiPort::Flush() {
    if (impl_->context != nullptr) {
        impl_->Flush();
    }
}

std::uint8_t FtdiPort::Read() {
    Impl& port = *impl_;
    if (port.context == nullptr) {
        port.Open();
    }
    // Each sample shows the pins before its byte goes out: the last level once more, which
    // changes no line, brings back DOUT as the last write left it.
    port.pending.push_back(port.level);
    port.Flush();
    return static_cast<std::uint8_t>(port.samples.back() & wire::kDoutStatus);
}

void FtdiPort::SampleDout(std::vector<bool>& levels) {
    Impl& port = *impl_;
    if (port.context == nullptr) {
        port.Open();
    }
    port.marks.push_back({levels.size(), port.pending.size()});
    levels.push_back(false);
}

void FtdiPort::CompleteSamples(std::vector<bool>& levels) {
    Impl& port = *impl_;
    if (!port.marks.empty()) {
        port.Flush();
    }
    for (const auto& [position, level] : port.sampled) {
        levels[position] = level;
    }
    port.sampled.clear();
}

std::vector<OfferedPort> ScanFtdi(FtdiLibrary& library, std::string& note) {
    ftdi_context* context = library.New();
    if (context == nullptr) {
        note = "the FTDI chips could not be listed: libftdi could not start (out of memory)";
        return {};
    }
    std::vector<FtdiDevice> devices;
    const int listed = library.FindAll(*context, 0, 0, devices);
    library.Free(context);
    if (listed < 0) {
        note = "the FTDI chips could not be listed (libftdi error " + std::to_string(listed) +
               "); " + std::string(kUdevRuleFix);
        return {};
    }
    std::vector<OfferedPort> offered;
    std::vector<std::pair<std::string, unsigned>> indexes;  // channels so far per USB id
    for (const FtdiDevice& device : devices) {
        const std::string id = UsbId(device.vendor, device.product);
        auto counted = std::find_if(indexes.begin(), indexes.end(),
                                    [&id](const auto& entry) { return entry.first == id; });
        if (counted == indexes.end()) {
            counted = indexes.insert(indexes.end(), {id, 0u});
        }
        for (unsigned channel = 0; channel < Channels(device); ++channel, ++counted->second) {
            // By serial where it can be read, else by USB id and the channel's count.
            FtdiSelection selection{FtdiSelection::By::Serial, device.serial, 0, 0, channel};
            if (device.serial.empty()) {
                selection = {FtdiSelection::By::VidPid, "", device.vendor, device.product,
                             counted->second};
            }
            offered.push_back({FtdiSelectionText(selection), DeviceText(device) + ", channel " +
                                                                 static_cast<char>('A' + channel)});
        }
    }
    return offered;
}

std::unique_ptr<PortIo> OpenFtdi(const FtdiSelection& selection) {
    return std::make_unique<FtdiPort>(selection);
}

std::vector<OfferedPort> ListFtdi(std::string& note) {
    return ScanFtdi(FtdiLibrary::System(), note);
}

}  // namespace kld
