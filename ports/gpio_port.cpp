/*
 * Drives the chain through four lines of a Linux GPIO chip with libgpiod, and lists the chips that
 * could do so. Opening finds the chip among those the system lists, by header label, name or
 * device file, checks the offsets, then requests three outputs together and DOUT as an input. A
 * null `chip` means closed: failures close the port before they throw, and the next Write or Read
 * opens it again. All library calls go through GpioLibrary, whose system version also decides
 * which device nodes count as GPIO chips.
 */
#include "ports/gpio_port.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "ports/gpio_library.h"
#include "ports/port_message.h"
#include "protocol/wire.h"

namespace kld {

namespace {

// The name under which the lines are requested, which other programs see as their holder.
constexpr const char* kConsumer = "kld-testbench";
// Ends in a comma on purpose: PermissionFix appends the udev advice to it.
constexpr const char* kGroupFix =
    "add your user to the gpio group: sudo adduser $USER gpio, then log in again; where the "
    "system has no gpio group, ";
// Indexed by Line and in the order of GpioSelection::lines; the three must change together.
constexpr std::string_view kLineNames[] = {"CLK", "LOAD/CS", "DIN", "DOUT"};
// The outputs come first and side by side, so that kClkLine to kDinLine is the range of all three.
enum Line { kClkLine, kLoadLine, kDinLine, kDoutLine };
constexpr const char* kNameChipFix =
    "name a GPIO chip the system lists (kldctl ports shows them) by its name (gpiochipN), "
    "label or number, or by its device file (/dev/gpiochipN)";

// "254:0", as sysfs writes a device number.
std::string DeviceNumberText(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// Whether the kernel's GPIO bus has a chip of this name with this device number: the test
// libgpiod itself makes, but after it has opened the file; made here before.
bool OnGpioBus(const std::string& name, dev_t device) {
    // A missing attribute file makes getline fail, so a name the bus does not know counts as no
    // chip. Both sides are text such as "254:0".
    std::ifstream attribute("/sys/bus/gpio/devices/" + name + "/dev");
    std::string number;
    return std::getline(attribute, number) && number == DeviceNumberText(device);
}

// Mostly passes calls straight to libgpiod. The exceptions are Chips, which filters device nodes
// before opening them, and Consumer, which refreshes the line first.
class SystemGpio final : public GpioLibrary {
public:
    bool RunsAsRoot() const override { return ::geteuid() == 0; }
    std::vector<GpioChipInfo> Chips() override {
        std::vector<GpioChipInfo> chips;
        std::error_code error;
        // With the error code given, a /dev that cannot be opened yields an empty list instead of
        // an exception.
        for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
            const std::string name = entry.path().filename().string();
            struct stat status {};
            // A link or a file of another kind under that name is not the kernel's node.
            if (!name.starts_with("gpiochip") || ::lstat(entry.path().c_str(), &status) != 0 ||
                !S_ISCHR(status.st_mode)) {
                continue;
            }
            GpioChipInfo info;
            info.path = entry.path().string();
            info.device = status.st_rdev;
            // Checked before the open, since merely opening an unrelated device can have effects.
            // The node stays in the list with ENODEV, so that messages can still show it.
            if (!OnGpioBus(name, status.st_rdev)) {
                info.error = ENODEV;
            } else if (gpiod_chip* chip = gpiod_chip_open(info.path.c_str())) {
                info.name = gpiod_chip_name(chip);
                info.label = gpiod_chip_label(chip);
                info.lines = gpiod_chip_num_lines(chip);
                gpiod_chip_close(chip);
            } else {
                // Read at once, before another call can change errno. Name and label stay empty
                // and `lines` stays 0 for such a chip.
                info.error = errno;
            }
            chips.push_back(std::move(info));
        }
        // gpiochip2 before gpiochip10.
        std::sort(chips.begin(), chips.end(), [](const GpioChipInfo& a, const GpioChipInfo& b) {
            // Comparing lengths first puts numbers in numeric order, because the paths differ only
            // in their digits; plain text order would put 10 before 2.
            return a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path < b.path;
        });
        return chips;
    }
    int Stat(const char* path, struct stat& status) override {
        return ::stat(path, &status) == 0 ? 0 : errno;
    }
    gpiod_chip* Open(const char* path) override { return gpiod_chip_open(path); }
    void Close(gpiod_chip* chip) override { gpiod_chip_close(chip); }
    std::string Name(gpiod_chip* chip) override { return gpiod_chip_name(chip); }
    unsigned NumLines(gpiod_chip* chip) override { return gpiod_chip_num_lines(chip); }
    gpiod_line* GetLine(gpiod_chip* chip, unsigned offset) override {
        return gpiod_chip_get_line(chip, offset);
    }
    std::string Consumer(gpiod_line* line) override {
        // libgpiod keeps a line's holder from when it last looked, so the information is renewed
        // before it is read.
        gpiod_line_update(line);
        const char* consumer = gpiod_line_consumer(line);
        // The library gives null for a line without a named holder, and a std::string must not be
        // built from null.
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

// A chip that could not be opened has no name or label to show, so its path and the error stand in
// for them.
std::string ChipText(const GpioChipInfo& chip) {
    if (chip.error != 0) {
        return chip.path + " (" + std::strerror(chip.error) + ")";
    }
    return chip.name + " [" + chip.label + "] with " + std::to_string(chip.lines) + " lines";
}

// A node that the kernel's GPIO bus does not list is no GPIO chip, whatever its name.
bool OnBus(const GpioChipInfo& chip) { return chip.error != ENODEV; }

// "a regular file", as a refusal names what a path is instead of a chip.
std::string FileKind(mode_t mode) {
    // Expects a mode from stat, which follows links, and one that is not a character device; the
    // caller has dealt with those.
    if (S_ISREG(mode)) {
        return "a regular file";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    return S_ISSOCK(mode) ? "a socket" : "no device";
}

// Reads, for example, "the chips here are gpiochip0 [pinctrl-bcm2711] with 58 lines,
// /dev/gpiochip1 (Permission denied)".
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
    // Built at the first call and kept until the program ends, so ports can hold a reference to
    // it.
    static SystemGpio library;
    return library;
}

// The state behind a port. `dout` and `outputsHeld` are set only while `chip` is open, and Close
// resets all three; the selection outlives a close, which is what makes opening again possible.
struct GpioPort::Impl {
    Impl(const GpioSelection& chosen, GpioLibrary& library) : selection(chosen), lib(library) {}

    void Open();
    void Close();
    GpioChipInfo FindHeaderChip(const std::vector<GpioChipInfo>& chips);
    GpioChipInfo FindNamedChip(const std::vector<GpioChipInfo>& chips);
    GpioChipInfo FindChipFile(const std::vector<GpioChipInfo>& chips);
    void RequestLines();
    [[noreturn]] void Fail(std::string_view reason, std::string_view fix);
    [[noreturn]] void Refuse(std::string_view reason);
    [[noreturn]] void Lost(std::string_view what);
    std::string PermissionFix() const;

    GpioSelection selection;
    GpioLibrary& lib;
    gpiod_chip* chip = nullptr;
    // CLK, LOAD/CS and DIN in that order; every array of values passed with it must follow the
    // same order.
    gpiod_line_bulk outputs{};
    gpiod_line* dout = nullptr;
    // Tells Close whether the request for `outputs` succeeded; a filled bulk alone does not show
    // that.
    bool outputsHeld = false;
    // The port as messages name it. Open sets it before anything can fail, then again with the
    // chip's own name.
    std::string name;
};

void GpioPort::Impl::Fail(std::string_view reason, std::string_view fix) {
    // Closing comes before the throw for two reasons: a null `chip` makes the next access open
    // again, and when the constructor fails no GpioPort destructor runs to release the lines.
    Close();
    throw PortError(CannotBeUsed(name, reason, fix));
}

// The chip named is none the system lists: a fault of the port text.
void GpioPort::Impl::Refuse(std::string_view reason) {
    Close();
    throw PortTextError(CannotBeUsed(name, reason, kNameChipFix));
}

// Group and udev advice is for users; root is refused for other reasons.
std::string GpioPort::Impl::PermissionFix() const {
    if (lib.RunsAsRoot()) {
        return "check what denies root the chip: its device file's mode, the security policy";
    }
    return kGroupFix + std::string(kUdevRuleFix);
}

void GpioPort::Impl::Lost(std::string_view what) {
    // Saved first, because building the message and closing the chip may both overwrite errno.
    const int error = errno;
    Fail(std::string(what) + " failed (" + std::strerror(error) +
             "); the chip went away, and the write did not reach the chain",
         "connect the GPIO chip again; the next port access requests the lines again");
}

GpioChipInfo GpioPort::Impl::FindHeaderChip(const std::vector<GpioChipInfo>& chips) {
    // The chips are walked in list order, so the first one that bears any of the header's labels
    // wins.
    for (const GpioChipInfo& info : chips) {
        for (const char* label : kHeaderLabels) {
            if (info.label == label) {
                return info;
            }
        }
    }
    // Reached when no readable label matched. A chip that was refused has an empty label and might
    // be the header's, so permission is reported ahead of a missing chip.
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

// A chip by its name (gpiochip0), number (0) or label, among those the system lists.
GpioChipInfo GpioPort::Impl::FindNamedChip(const std::vector<GpioChipInfo>& chips) {
    const std::string& wanted = selection.chip;
    if (wanted.find('/') != std::string::npos) {
        return FindChipFile(chips);
    }
    // For "0" this allows a match with gpiochip0. An empty text would pass as a number too, but
    // Open sends an empty chip to FindHeaderChip.
    const bool number = std::all_of(wanted.begin(), wanted.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    // File names are compared as well as chip names because a chip that could not be opened has no
    // name. It is still found here, and Open then reports why it cannot be used, not that it is
    // missing.
    for (const GpioChipInfo& info : chips) {
        const std::string file = std::filesystem::path(info.path).filename().string();
        if (OnBus(info) &&
            (file == wanted || info.name == wanted || (number && file == "gpiochip" + wanted))) {
            return info;
        }
    }
    // Labels get a pass of their own after all names and numbers, so a label that equals another
    // chip's name cannot take its place.
    for (const GpioChipInfo& info : chips) {
        if (OnBus(info) && !info.label.empty() && info.label == wanted) {
            return info;
        }
    }
    Refuse("there is no GPIO chip " + wanted + "; " + ChipsText(chips));
}

// A chip by a path (/dev/gpiochip0, or a link to it). The path is only looked at, never
// opened: it must be a character device with the number of a chip the system lists, and
// what is opened is that chip's own node. So a file that is no GPIO chip (a password file
// reached through /dev/../, a watchdog that a mere open arms, a terminal) is never opened,
// and no file swapped in after the look is opened in its place. The device number is the
// check rather than the name: any name can be given to any file, a number only by the
// kernel, and the listed chips' numbers are those the kernel's GPIO bus gives its chips.
GpioChipInfo GpioPort::Impl::FindChipFile(const std::vector<GpioChipInfo>& chips) {
    const std::string& path = selection.chip;
    struct stat status {};
    if (const int error = lib.Stat(path.c_str(), status); error != 0) {
        Refuse("there is no GPIO chip " + path + " (" + std::strerror(error) + "); " +
               ChipsText(chips));
    }
    if (!S_ISCHR(status.st_mode)) {
        Refuse(path + " is " + FileKind(status.st_mode) + ", not a GPIO chip; " + ChipsText(chips));
    }
    for (const GpioChipInfo& info : chips) {
        // A chip that refused permission still matches, as its number was read without opening it;
        // Open then gives the permission advice.
        if (OnBus(info) && info.device == status.st_rdev) {
            return info;
        }
    }
    Refuse(path + " is a character device (" + DeviceNumberText(status.st_rdev) +
           ") that is not a GPIO chip; " + ChipsText(chips));
}

// Expects the port to be closed: an open `chip` would be overwritten without being released. On
// return the chip is open and its four lines are held; on any failure nothing is held.
void GpioPort::Impl::Open() {
    name = "The GPIO lines " + GpioLinesText(selection) + " (CLK, LOAD/CS, DIN, DOUT) of " +
           (selection.chip.empty() ? std::string("the Raspberry Pi header")
                                   : "chip " + selection.chip);
    const std::vector<GpioChipInfo> chips = lib.Chips();
    const GpioChipInfo listed =
        selection.chip.empty() ? FindHeaderChip(chips) : FindNamedChip(chips);
    // Chips closed every chip it looked at, so this opens the node anew. It may have vanished or
    // changed its permissions since, hence the full error handling below.
    chip = lib.Open(listed.path.c_str());
    if (chip == nullptr) {
        const int error = errno;
        // Repeats the user's own wording where there is one; the header's chip was never named, so
        // its path is shown.
        const std::string named = selection.chip.empty() ? listed.path : selection.chip;
        if (error == EACCES || error == EPERM) {
            Fail("no permission to open the chip " + named, PermissionFix());
        }
        Fail("the chip " + named + " could not be opened (" + std::strerror(error) + ")",
             "connect the GPIO chip again, or name another one");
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

// Looks up all four lines before requesting any, so an unreachable one is reported before a pin
// has changed.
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
    // Clears what an earlier opening left in the bulk: those line pointers ended with the chip
    // that was closed.
    gpiod_line_bulk_init(&outputs);
    for (std::size_t i = 0; i < 3; ++i) {
        gpiod_line_bulk_add(&outputs, lines[i]);
    }
    // CLK low, LOAD/CS high, DIN low, given with the request itself so that the lines become
    // outputs at these levels and LOAD/CS does not fall before the first frame.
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
    // One request covers all three outputs, so EBUSY does not say which line is taken; the whole
    // range is asked for its holders.
    if (lib.RequestBulkOutput(outputs, kConsumer, idle) < 0) {
        if (errno == EBUSY) {
            busy(kClkLine, kDinLine);
        }
        Fail(std::string("its output lines could not be requested (") + std::strerror(errno) + ")",
             "name lines the chip can drive as outputs");
    }
    // Set before DOUT is requested: if that fails, Close must already know that the outputs are to
    // be released.
    outputsHeld = true;
    if (lib.RequestInput(lines[kDoutLine], kConsumer) < 0) {
        if (errno == EBUSY) {
            busy(kDoutLine, kDoutLine);
        }
        Fail(std::string("its DOUT line could not be requested as an input (") +
                 std::strerror(errno) + ")",
             "name a line the chip can read");
    }
    // Stored only once the request has succeeded, so Close does not release a line that was never
    // held.
    dout = lines[kDoutLine];
}

// Does nothing on a closed port, so Fail and the destructor may both call it. Lines are released
// before the chip because closing the chip frees the line objects they point to.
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

// Nothing has to be sent first, as each Write sets the lines before it returns.
GpioPort::~GpioPort() { impl_->Close(); }

void GpioPort::Write(std::uint8_t value) {
    Impl& port = *impl_;
    if (port.chip == nullptr) {
        port.Open();
    }
    // Bits become 0 or 1 in the order of `outputs`; wire::kLoadCs alone gives {0, 1, 0}, the idle
    // levels. Other bits of `value` are ignored.
    const int values[3] = {(value & wire::kClk) != 0, (value & wire::kLoadCs) != 0,
                           (value & wire::kDin) != 0};
    // A single call sets the three lines. After a failure the port is closed, and this value is
    // not tried again.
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
    // Tested before the level is used, since -1 is not 0 and would otherwise pass for DOUT high.
    if (level < 0) {
        port.Lost("reading DOUT");
    }
    return level != 0 ? wire::kDoutStatus : 0;
}

// `note` should come in empty: whatever it holds is joined with the chips that failed and gets the
// same introduction. Unreadable chips only add to it and do not end the scan.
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
            // The bare text is enough, because opening it looks for the same labels.
            text = "gpio";
            description += ": the Raspberry Pi header, BCM 11 CLK, 8 LOAD/CS, 10 DIN, 9 DOUT";
        } else if (chip.lines >= 12) {
            // The highest default offset is 11, so from 12 lines on the defaults fit and the text
            // names only the chip.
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

// The constructor opens the chip, so the port returned already holds its lines; a PortError passes
// through to the caller.
std::unique_ptr<PortIo> OpenGpio(const GpioSelection& selection) {
    return std::make_unique<GpioPort>(selection);
}

std::vector<OfferedPort> ListGpio(std::string& note) {
    return ScanGpio(GpioLibrary::System(), note);
}

}  // namespace kld
