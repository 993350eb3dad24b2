#include "ports/ftdi_port.h"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/ftdi_devices.h"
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

std::string UsbPath(const FtdiDevice& device) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", device.bus, device.address);
    return path;
}

}  // namespace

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
                 std::to_string(FtdiLibrary::kUsbTimeoutMs / 1000) +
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

std::unique_ptr<PortIo> OpenFtdi(const FtdiSelection& selection) {
    return std::make_unique<FtdiPort>(selection);
}

}  // namespace kld
