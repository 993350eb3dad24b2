/*
 * Stands in for the GPIO library so that port code can find chips, request lines and clock a
 * simulated chain without a board. Open selects one chip and builds its line objects; the later
 * calls work on that chip and ignore the chip handle they are given. Output values from a request
 * or a bulk set meet in Set, which turns line offsets into the chain's input bits, and GetValue
 * returns DOUT. Failures are reported through errno, and the public fields are the test's controls
 * and counters.
 */
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "ports/gpio_library.h"
#include "protocol/wire.h"

namespace kld::testing {

// Plays libgpiod on a board's GPIO chips, /dev/gpiochipN with device number 254:N for the
// Nth; any other path is looked at on this machine. The chip `wired` has the simulated
// chain on the lines `wiring` (CLK, LOAD/CS, DIN, DOUT). Opens, requests, bulk sets and
// releases are counted; lines named in `heldBy` are held by another consumer.
class FakeGpio final : public GpioLibrary {
public:
    struct Chip {
        std::string name;
        std::string label;
        unsigned lines = 54;
        // An errno value, or 0 for a chip that opens. Stat does not look at it, so a chip can
        // exist and still refuse to open.
        int openError = 0;
        std::map<unsigned, std::string> heldBy;
    };

    explicit FakeGpio(sim::DriverChain& chain) : chain_(chain) {}

    // The chip goes away (a USB GPIO expander pulled out): the chain's pull-ups take the
    // lines high, and every call fails.
    void Unplug() {
        present = false;
        chain_.Drive(0x07);
    }

    bool RunsAsRoot() const override { return root; }

    std::vector<GpioChipInfo> Chips() override {
        std::vector<GpioChipInfo> infos;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const Chip& chip = chips[i];
            if (!Present(i)) {
                continue;
            }
            // A chip that cannot be opened is still listed with its path, device number and error,
            // but its name, label and line count stay empty.
            GpioChipInfo info{"/dev/" + chip.name, Device(i), {}, {}, 0, chip.openError};
            if (chip.openError == 0) {
                info.name = chip.name;
                info.label = chip.label;
                info.lines = chip.lines;
            }
            infos.push_back(info);
        }
        return infos;
    }
    int Stat(const char* path, struct stat& status) override {
        for (std::size_t i = 0; i < chips.size(); ++i) {
            if (Present(i) && path == "/dev/" + chips[i].name) {
                status = {};
                status.st_mode = S_IFCHR | 0660;
                status.st_rdev = Device(i);
                return 0;
            }
        }
        // The result is 0 or the errno value itself, not the -1 of the system call.
        return ::stat(path, &status) == 0 ? 0 : errno;
    }
    gpiod_chip* Open(const char* path) override {
        openedPaths.push_back(path);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const Chip& chip = chips[i];
            if (Present(i) && path == "/dev/" + chip.name) {
                if (chip.openError != 0) {
                    errno = chip.openError;
                    return nullptr;
                }
                ++opened;
                // Rebuilding the lines invalidates line handles from an earlier Open, so only the
                // chip opened last can be used.
                lines_.assign(chip.lines, Line{});
                for (unsigned offset = 0; offset < chip.lines; ++offset) {
                    lines_[offset] = {i, offset};
                }
                chip_ = i;
                return Handle<gpiod_chip>(&chips[i]);
            }
        }
        errno = ENOENT;
        return nullptr;
    }
    void Close(gpiod_chip*) override { --opened; }
    std::string Name(gpiod_chip*) override { return chips.at(chip_).name; }
    unsigned NumLines(gpiod_chip*) override { return chips.at(chip_).lines; }
    gpiod_line* GetLine(gpiod_chip*, unsigned offset) override {
        // Valid offsets run from 0 to one below the chip's line count; a chip with 8 lines refuses
        // offset 8.
        if (offset >= lines_.size()) {
            errno = EINVAL;
            return nullptr;
        }
        return Handle<gpiod_line>(&lines_[offset]);
    }
    std::string Consumer(gpiod_line* line) override {
        const auto held = chips.at(chip_).heldBy.find(Of(line).offset);
        // An empty string means that nobody in `heldBy` has the line.
        return held != chips.at(chip_).heldBy.end() ? held->second : "";
    }
    int RequestBulkOutput(gpiod_line_bulk& bulk, const char*, const int* values) override {
        // Every line is checked before anything changes, so one held line refuses the whole
        // request and the chain sees no new level.
        for (unsigned i = 0; i < bulk.num_lines; ++i) {
            if (chips.at(chip_).heldBy.contains(Of(bulk.lines[i]).offset)) {
                errno = EBUSY;
                return -1;
            }
        }
        ++requests;
        outputsHeld = true;
        // The request's initial values drive the chain at once, but they do not count in
        // `bulkSets`.
        return Set(bulk, values);
    }
    int RequestInput(gpiod_line* line, const char*) override {
        if (chips.at(chip_).heldBy.contains(Of(line).offset)) {
            errno = EBUSY;
            return -1;
        }
        ++requests;
        input = Of(line).offset;
        return 0;
    }
    int SetValueBulk(gpiod_line_bulk& bulk, const int* values) override {
        if (!present) {
            errno = ENODEV;
            return -1;
        }
        ++bulkSets;
        return Set(bulk, values);
    }
    int GetValue(gpiod_line* line) override {
        if (!present) {
            errno = ENODEV;
            return -1;
        }
        ++gets;
        // Only the wired chip's DOUT line can read 1; any other line reads 0, even one that was
        // set high as an output.
        return Wired() && Of(line).offset == wiring[3] && chain_.Dout() ? 1 : 0;
    }
    void ReleaseBulk(gpiod_line_bulk&) override { outputsHeld = false; }
    void Release(gpiod_line*) override { input = kNone; }

    // Marks that no input is requested; 0 would not do, since it is a valid line offset.
    static constexpr unsigned kNone = ~0u;
    std::vector<Chip> chips{{"gpiochip0", "pinctrl-bcm2711", 58, 0, {}},
                            {"gpiochip1", "raspberrypi-exp-gpio", 8, 0, {}}};
    std::size_t wired = 0;
    // Offsets in the order CLK, LOAD/CS, DIN, DOUT; Set uses the first three and GetValue the
    // last.
    std::array<unsigned, 4> wiring{11, 8, 10, 9};
    bool present = true;
    bool root = false;  // the program runs as root

    int opened = 0;
    std::vector<std::string> openedPaths;  // every path Open was given, in order
    int requests = 0;
    int bulkSets = 0;
    int gets = 0;
    bool outputsHeld = false;
    unsigned input = kNone;
    // The order in which the last set named the lines, by offset.
    std::vector<unsigned> setOrder;

private:
    struct Line {
        std::size_t chip = 0;
        unsigned offset = 0;
    };

    // The library's handles are opaque; the fake hands out its own objects behind them.
    template <typename Opaque, typename Object>
    static Opaque* Handle(Object* object) {
        // Valid only because the code under test passes the pointer back without looking behind
        // it. Of must cast back to the same type, so a line handle has to come from GetLine.
        return reinterpret_cast<Opaque*>(object);
    }
    static const Line& Of(gpiod_line* line) { return *reinterpret_cast<const Line*>(line); }

    bool Wired() const { return chip_ == wired; }
    // Unplugging affects the wired chip alone; the others can still be listed and opened.
    bool Present(std::size_t chip) const { return present || chip != wired; }
    // The minor number is the chip's index in `chips`, so the second chip is 254:1. Chips and Stat
    // both use it and therefore agree on a chip's identity.
    static dev_t Device(std::size_t chip) { return makedev(254, static_cast<unsigned>(chip)); }

    int Set(gpiod_line_bulk& bulk, const int* values) {
        std::map<unsigned, int> levels;
        setOrder.clear();
        for (unsigned i = 0; i < bulk.num_lines; ++i) {
            // Levels are keyed by offset, so the order of lines in the bulk does not matter to the
            // chain. If an offset appears twice, the last value wins.
            levels[Of(bulk.lines[i]).offset] = values[i];
            setOrder.push_back(Of(bulk.lines[i]).offset);
        }
        if (Wired()) {
            const auto level = [&](unsigned offset, std::uint8_t bit) {
                const auto found = levels.find(offset);
                // A chain line that the bulk does not name counts as low; its earlier level is not
                // kept. Callers therefore have to set CLK, LOAD/CS and DIN together.
                return found != levels.end() && found->second != 0 ? bit : std::uint8_t{0};
            };
            chain_.Drive(static_cast<std::uint8_t>(level(wiring[0], wire::kClk) |
                                                   level(wiring[1], wire::kLoadCs) |
                                                   level(wiring[2], wire::kDin)));
        }
        return 0;
    }

    sim::DriverChain& chain_;
    std::vector<Line> lines_;
    // Index of the chip opened last. Close leaves it unchanged, and before the first Open it is 0.
    std::size_t chip_ = 0;
};

}  // namespace kld::testing
