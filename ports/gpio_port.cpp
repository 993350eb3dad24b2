#include "ports/gpio_port.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "ports/gpio_library.h"
#include "ports/port_message.h"
#include "protocol/wire.h"

namespace kld {

namespace {

constexpr const char* kConsumer = "kld-testbench";
constexpr const char* kGroupFix =
    "add your user to the gpio group: sudo adduser $USER gpio, then log in again; where the "
    "system has no gpio group, ";
constexpr std::string_view kLineNames[] = {"CLK", "LOAD/CS", "DIN", "DOUT"};
enum Line { kClkLine, kLoadLine, kDinLine, kDoutLine };

class SystemLibrary final : public GpioLibrary {
public:
    bool RunsAsRoot() const override { return ::geteuid() == 0; }
    std::vector<GpioChipInfo> Chips() override {
        std::vector<GpioChipInfo> chips;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("gpiochip")) {
                continue;
            }
            GpioChipInfo info;
            info.path = entry.path().string();
            if (gpiod_chip* chip = gpiod_chip_open(info.path.c_str())) {
                info.name = gpiod_chip_name(chip);
                info.label = gpiod_chip_label(chip);
                info.lines = gpiod_chip_num_lines(chip);
                gpiod_chip_close(chip);
            } else {
                info.error = errno;
            }
            chips.push_back(std::move(info));
        }
        // gpiochip2 before gpiochip10.
        std::sort(chips.begin(), chips.end(), [](const GpioChipInfo& a, const GpioChipInfo& b) {
            return a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path < b.path;
        });
        return chips;
    }
    gpiod_chip* OpenLookup(const char* description) override {
        return gpiod_chip_open_lookup(description);
    }
    void Close(gpiod_chip* chip) override { gpiod_chip_close(chip); }
    std::string Name(gpiod_chip* chip) override { return gpiod_chip_name(chip); }
    unsigned NumLines(gpiod_chip* chip) override { return gpiod_chip_num_lines(chip); }
    gpiod_line* GetLine(gpiod_chip* chip, unsigned offset) override {
        return gpiod_chip_get_line(chip, offset);
    }
    std::string Consumer(gpiod_line* line) override {
        gpiod_line_update(line);
        const char* consumer = gpiod_line_consumer(line);
        return consumer != nullptr ? consumer : "";
    }
    int RequestBulkOutput(gpiod_line_bulk& bulk, const char* consumer, const int* values) override {
        return gpiod_line_request_bulk_output(&bulk, consumer, values);
    }
    int RequestInput(gpiod_line* line, const char* consumer) override {
        return gpiod_line_request_input(line, consumer);
    }
    int SetValueBulk(gpiod_line_bulk& bulk, const int* values) override {
        return gpiod_line_set_value_bulk(&bulk, values);
    }
    int GetValue(gpiod_line* line) override { return gpiod_line_get_value(line); }
    void ReleaseBulk(gpiod_line_bulk& bulk) override { gpiod_line_release_bulk(&bulk); }
    void Release(gpiod_line* line) override { gpiod_line_release(line); }
};

std::string ChipText(const GpioChipInfo& chip) {
    if (chip.error != 0) {
        return chip.path + " (" + std::strerror(chip.error) + ")";
    }
    return chip.name + " [" + chip.label + "] with " + std::to_string(chip.lines) + " lines";
}

std::string ChipsText(const std::vector<GpioChipInfo>& chips) {
    if (chips.empty()) {
        return "this system has no GPIO chip";
    }
    std::string text = "the chips here are ";
    for (std::size_t i = 0; i < chips.size(); ++i) {
        text += i == 0 ? "" : ", ";
        text += ChipText(chips[i]);
    }
    return text;
}

}  // namespace

GpioLibrary& GpioLibrary::System() {
    static SystemLibrary library;
    return library;
}

struct GpioPort::Impl {
    Impl(const GpioSelection& chosen, GpioLibrary& library) : selection(chosen), lib(library) {}

    void Open();
    void Close();
    std::string FindHeaderChip();
    void RequestLines();
    [[noreturn]] void Fail(std::string_view reason, std::string_view fix);
    [[noreturn]] void Lost(std::string_view what);
    std::string PermissionFix() const;

    GpioSelection selection;
    GpioLibrary& lib;
    gpiod_chip* chip = nullptr;
    gpiod_line_bulk outputs{};
    gpiod_line* dout = nullptr;
    bool outputsHeld = false;
    std::string name;
};

void GpioPort::Impl::Fail(std::string_view reason, std::string_view fix) {
    Close();
    throw PortError(CannotBeUsed(name, reason, fix));
}

// Group and udev advice is for users; root is refused for other reasons.
std::string GpioPort::Impl::PermissionFix() const {
    if (lib.RunsAsRoot()) {
        return "check what denies root the chip: its device file's mode, the security policy";
    }
    return kGroupFix + std::string(kUdevRuleFix);
}

void GpioPort::Impl::Lost(std::string_view what) {
    const int error = errno;
    Fail(std::string(what) + " failed (" + std::strerror(error) +
             "); the chip went away, and the write did not reach the chain",
         "connect the GPIO chip again; the next port access requests the lines again");
}

std::string GpioPort::Impl::FindHeaderChip() {
    const std::vector<GpioChipInfo> chips = lib.Chips();
    for (const GpioChipInfo& info : chips) {
        for (const char* label : kHeaderLabels) {
            if (info.label == label) {
                return info.path;
            }
        }
    }
    for (const GpioChipInfo& info : chips) {
        if (info.error == EACCES || info.error == EPERM) {
            Fail("no permission to open " + info.path +
                     " to look for the Raspberry Pi "
                     "header's chip (" +
                     ChipsText(chips) + ")",
                 PermissionFix());
        }
    }
    Fail(
        "no chip is labelled as the Raspberry Pi header's (pinctrl-bcm2835, pinctrl-bcm2711 "
        "or pinctrl-rp1); " +
            ChipsText(chips),
        "name the chip and its lines: gpio:CHIP:CLK,LOAD,DIN,DOUT");
}

void GpioPort::Impl::Open() {
    name = "The GPIO lines " + GpioLinesText(selection) + " (CLK, LOAD/CS, DIN, DOUT) of " +
           (selection.chip.empty() ? std::string("the Raspberry Pi header")
                                   : "chip " + selection.chip);
    const std::string lookup = selection.chip.empty() ? FindHeaderChip() : selection.chip;
    chip = lib.OpenLookup(lookup.c_str());
    if (chip == nullptr) {
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            Fail("no permission to open the chip " + lookup, PermissionFix());
        }
        Fail("there is no GPIO chip " + lookup + " (" + std::strerror(error) + "); " +
                 ChipsText(lib.Chips()),
             "name a chip that exists, by name, path, label or number");
    }
    name = "The GPIO lines " + GpioLinesText(selection) + " (CLK, LOAD/CS, DIN, DOUT) of " +
           lib.Name(chip);
    const unsigned count = lib.NumLines(chip);
    for (const unsigned line : selection.lines) {
        if (line >= count) {
            Fail("the chip has lines 0 to " + std::to_string(count - 1) + " only, not " +
                     std::to_string(line),
                 "name lines the chip has");
        }
    }
    RequestLines();
}

void GpioPort::Impl::RequestLines() {
    gpiod_line* lines[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        lines[i] = lib.GetLine(chip, selection.lines[i]);
        if (lines[i] == nullptr) {
            Fail("line " + std::to_string(selection.lines[i]) + " could not be reached (" +
                     std::strerror(errno) + ")",
                 "name lines the chip has");
        }
    }
    gpiod_line_bulk_init(&outputs);
    for (std::size_t i = 0; i < 3; ++i) {
        gpiod_line_bulk_add(&outputs, lines[i]);
    }
    const int idle[3] = {0, 1, 0};
    const auto busy = [&](std::size_t first, std::size_t last) {
        std::string held;
        for (std::size_t i = first; i <= last; ++i) {
            const std::string consumer = lib.Consumer(lines[i]);
            if (!consumer.empty()) {
                held += held.empty() ? "" : ", ";
                held += std::string(kLineNames[i]) + " (line " +
                        std::to_string(selection.lines[i]) + ") by " + consumer;
            }
        }
        Fail("its lines are held elsewhere" + (held.empty() ? std::string() : ": " + held),
             "stop the program or driver that holds them (on a Raspberry Pi with the header "
             "SPI enabled, the kernel's SPI driver: set dtparam=spi=off in config.txt and "
             "reboot), or wire the chain to free lines and name them");
    };
    if (lib.RequestBulkOutput(outputs, kConsumer, idle) < 0) {
        if (errno == EBUSY) {
            busy(kClkLine, kDinLine);
        }
        Fail(std::string("its output lines could not be requested (") + std::strerror(errno) + ")",
             "name lines the chip can drive as outputs");
    }
    outputsHeld = true;
    if (lib.RequestInput(lines[kDoutLine], kConsumer) < 0) {
        if (errno == EBUSY) {
            busy(kDoutLine, kDoutLine);
        }
        Fail(std::string("its DOUT line could not be requested as an input (") +
                 std::strerror(errno) + ")",
             "name a line the chip can read");
    }
    dout = lines[kDoutLine];
}

void GpioPort::Impl::Close() {
    if (chip == nullptr) {
        return;
    }
    if (dout != nullptr) {
        lib.Release(dout);
        dout = nullptr;
    }
    if (outputsHeld) {
        lib.ReleaseBulk(outputs);
        outputsHeld = false;
    }
    lib.Close(chip);
    chip = nullptr;
}

GpioPort::GpioPort(const GpioSelection& selection) : GpioPort(selection, GpioLibrary::System()) {}

GpioPort::GpioPort(const GpioSelection& selection, GpioLibrary& library)
    : impl_(std::make_unique<Impl>(selection, library)) {
    impl_->Open();
}

GpioPort::~GpioPort() { impl_->Close(); }

void GpioPort::Write(std::uint8_t value) {
    Impl& port = *impl_;
    if (port.chip == nullptr) {
        port.Open();
    }
    const int values[3] = {(value & wire::kClk) != 0, (value & wire::kLoadCs) != 0,
                           (value & wire::kDin) != 0};
    if (port.lib.SetValueBulk(port.outputs, values) < 0) {
        port.Lost("setting the lines");
    }
}

std::uint8_t GpioPort::Read() {
    Impl& port = *impl_;
    if (port.chip == nullptr) {
        port.Open();
    }
    const int level = port.lib.GetValue(port.dout);
    if (level < 0) {
        port.Lost("reading DOUT");
    }
    return level != 0 ? wire::kDoutStatus : 0;
}

std::vector<OfferedPort> ScanGpio(GpioLibrary& library, std::string& note) {
    std::vector<OfferedPort> offered;
    for (const GpioChipInfo& chip : library.Chips()) {
        if (chip.error != 0) {
            note += (note.empty() ? "" : "; ") + chip.path + " could not be opened (" +
                    std::strerror(chip.error) + ")";
            continue;
        }
        const bool header =
            std::find_if(std::begin(GpioPort::kHeaderLabels), std::end(GpioPort::kHeaderLabels),
                         [&chip](const char* label) { return chip.label == label; }) !=
            std::end(GpioPort::kHeaderLabels);
        std::string description =
            chip.name + " \"" + chip.label + "\", " + std::to_string(chip.lines) + " lines";
        std::string text;
        if (header) {
            text = "gpio";
            description += ": the Raspberry Pi header, BCM 11 CLK, 8 LOAD/CS, 10 DIN, 9 DOUT";
        } else if (chip.lines >= 12) {
            text = "gpio:chip=" + chip.name;
            description +=
                ": lines 11 CLK, 8 LOAD/CS, 10 DIN, 9 DOUT unless clk=, load=, "
                "din=, dout= say others";
        } else if (chip.lines >= 4) {
            text = "gpio:chip=" + chip.name + ",clk=0,load=1,din=2,dout=3";
            description += ": name the four lines wired to the chain";
        } else {
            continue;  // fewer lines than the chain needs
        }
        offered.push_back({text, description});
    }
    if (!note.empty()) {
        note = "some GPIO chips could not be looked at: " + note;
    }
    return offered;
}

std::unique_ptr<PortIo> OpenGpio(const GpioSelection& selection) {
    return std::make_unique<GpioPort>(selection);
}

std::vector<OfferedPort> ListGpio(std::string& note) {
    return ScanGpio(GpioLibrary::System(), note);
}

}  // namespace kld
