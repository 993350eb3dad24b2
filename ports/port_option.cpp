/*
 * Turns a --port text into a PortOption and a PortOption back into text. ParsePortOption cuts the
 * text at the first colon and passes the rest to the parser of its kind; the lpt, ftdi and gpio
 * parsers take key=value pairs when the rest holds an equals sign and the positional form
 * otherwise. The helpers refuse bad input through Malformed, which throws std::invalid_argument,
 * so an option is returned only once its text has passed the checks. ParsePortRequest then reduces
 * the option to a mode, with the option attached where a particular adapter was named.
 */
#include "ports/port_option.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <utility>
#include <vector>

#include "protocol/hex_text.h"

namespace kld {

namespace {

// Written by hand and quoted in each refusal, so a new form has to be added here as well as to its
// parser and to AdapterHelp.
constexpr const char* kForms =
    "auto, sim, sim:OPTIONS, lpt, lpt:DEVICE, lpt:0xBASE, ftdi, ftdi:SERIAL, ftdi:VID:PID[:INDEX], "
    "gpio or gpio:CHIP:CLK,LOAD,DIN,DOUT, or a kind with key=value pairs (lpt:device=DEVICE, "
    "lpt:base=0xBASE, ftdi:serial=SERIAL,channel=A..D, ftdi:vid=VID,pid=PID,index=INDEX, "
    "gpio:chip=CHIP,clk=N,load=N,din=N,dout=N)";

// `text` is the whole port text, not the part being read, so the user sees what was typed; that is
// why the helpers below carry it along.
[[noreturn]] void Malformed(std::string_view text, std::string_view what) {
    std::string message = "The port '";
    message += text;
    message += "' is not understood: ";
    message += what;
    message += ". Use one of ";
    message += kForms;
    message += '.';
    throw std::invalid_argument(message);
}

// The whole text as a number in the given base, within [low, high].
bool Number(std::string_view text, int base, unsigned low, unsigned high, unsigned& value) {
    if (text.empty()) {
        return false;
    }
    // from_chars takes no sign, space or 0x for an unsigned number and stops at the first
    // character that does not fit. Comparing the end with the end of the text refuses 8x, and a
    // number too large for unsigned comes back as an error. `value` may already be changed when
    // the range check fails.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc{} && end == text.data() + text.size() && value >= low &&
           value <= high;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // Empty parts are kept: "11,,10" gives three parts, the middle one empty, and an empty
        // text gives one empty part. Callers rely on this to count fields and to catch a stray
        // comma.
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::string_view HexDigits(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        // An 0x without digits leaves an empty text, which Number refuses.
        text.remove_prefix(2);
    }
    return text;
}

void RefuseSharedLines(std::string_view text, const GpioSelection& gpio) {
    for (std::size_t i = 0; i < gpio.lines.size(); ++i) {
        // Comparing each line with the ones before it covers each pair once, six comparisons for
        // four lines. With 11,8,11,9 the third line meets the first and the text is refused.
        for (std::size_t j = 0; j < i; ++j) {
            if (gpio.lines[j] == gpio.lines[i]) {
                Malformed(text, "each of the four signals needs a line of its own");
            }
        }
    }
}

// The key=value pairs of an adapter text ("serial=FT12345,channel=B"), each key one of
// `keys` and given once, each value not empty.
std::vector<std::pair<std::string_view, std::string_view>> KeyValues(
    std::string_view text, std::string_view rest, std::initializer_list<std::string_view> keys) {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    // A trailing comma produces an empty pair, which fails as an unknown key. The first equals
    // sign ends the key, so a value may hold further ones. The views returned point into `rest`,
    // so the caller's text must stay alive while they are used.
    for (const std::string_view pair : Split(rest, ',')) {
        const std::size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            std::string known;
            for (const std::string_view name : keys) {
                known += known.empty() ? "" : ", ";
                known += name;
            }
            Malformed(text, "unknown key '" + std::string(key) + "' (the keys are " + known + ")");
        }
        // This refuses both "serial" without an equals sign and "serial=" with nothing after it,
        // so callers never meet an empty value.
        if (equals == std::string_view::npos || equals + 1 == pair.size()) {
            Malformed(text, "the key '" + std::string(key) +
                                "' needs a value: " + std::string(key) + "=VALUE");
        }
        for (const auto& [seen, value] : pairs) {
            if (seen == key) {
                Malformed(text, "the key '" + std::string(key) + "' is given twice");
            }
        }
        pairs.emplace_back(key, pair.substr(equals + 1));
    }
    return pairs;
}

// `key`'s value as a number of `base` within [low, high], or the message naming both.
unsigned KeyNumber(std::string_view text, std::string_view key, std::string_view value, int base,
                   unsigned low, unsigned high) {
    unsigned number = 0;
    // The prefix is dropped for hex alone; in a decimal value 0x10 fails, because reading stops at
    // the x.
    if (!Number(base == 16 ? HexDigits(value) : value, base, low, high, number)) {
        Malformed(text, "the value '" + std::string(value) + "' of " + std::string(key) +
                            " is not a " + (base == 16 ? "hex " : "") + "number from " +
                            std::to_string(low) + " to " + std::to_string(high));
    }
    return number;
}

PortOption ParseLptKeys(std::string_view text, std::string_view rest) {
    PortOption option;
    option.kind = PortOption::Kind::LptFixed;
    const auto pairs = KeyValues(text, rest, {"device", "base"});
    // With two permitted keys, neither repeated, the count can only be one or two here: the caller
    // has seen an equals sign, and KeyValues refuses empty pairs. Anything but one means that
    // device and base were both given.
    if (pairs.size() != 1) {
        Malformed(text, "name either the device or the base address, not both");
    }
    const auto& [key, value] = pairs.front();
    if (key == "device") {
        option.lpt.device = value;
    } else {
        option.lpt.base = static_cast<std::uint16_t>(KeyNumber(text, key, value, 16, 1, 0xFFFF));
    }
    return option;
}

PortOption ParseFtdiKeys(std::string_view text, std::string_view rest) {
    PortOption option;
    option.kind = PortOption::Kind::Ftdi;
    FtdiSelection& ftdi = option.ftdi;
    // These flags record which keys appeared, since the stored numbers can't tell: index=0 leaves
    // the same value as no index at all. The combinations are judged after the loop, because the
    // keys may come in any order.
    bool vid = false;
    bool pid = false;
    bool channel = false;
    bool index = false;
    for (const auto& [key, value] :
         KeyValues(text, rest, {"serial", "channel", "vid", "pid", "index"})) {
        if (key == "serial") {
            ftdi.by = FtdiSelection::By::Serial;
            ftdi.serial = value;
        } else if (key == "channel") {
            // A value longer than one character becomes '?', which lies below 'A' and so fails the
            // range check that follows. Lower case a to d is raised first, so channel=b and
            // channel=B both give index 1.
            const char letter = value.size() == 1 ? value[0] : '?';
            const char upper = letter >= 'a' && letter <= 'd' ? letter - 'a' + 'A' : letter;
            if (upper < 'A' || upper > 'D') {
                Malformed(text, "the value '" + std::string(value) +
                                    "' of channel is not a channel letter from A to D");
            }
            ftdi.index = static_cast<unsigned>(upper - 'A');
            channel = true;
        } else if (key == "vid") {
            ftdi.vendor = static_cast<int>(KeyNumber(text, key, value, 16, 1, 0xFFFF));
            vid = true;
        } else if (key == "pid") {
            ftdi.product = static_cast<int>(KeyNumber(text, key, value, 16, 1, 0xFFFF));
            pid = true;
        } else {
            ftdi.index = KeyNumber(text, key, value, 10, 0, 255);
            index = true;
        }
    }
    // Channel and index share one field, ftdi.index, so they must not both be given: a serial goes
    // with channel, a USB id with index.
    const bool bySerial = ftdi.by == FtdiSelection::By::Serial;
    if (bySerial && (vid || pid || index)) {
        Malformed(text, "a serial names one chip: give its channel, not vid, pid or index");
    }
    // Comparing vid with pid refuses either one without the other. A channel without a serial and
    // an index without a USB id are refused too, so what gets past here without a serial has both
    // vid and pid.
    if (!bySerial && (vid != pid || channel || (index && !vid))) {
        Malformed(text,
                  "give serial (and channel), or vid and pid (and index, the channel counted "
                  "over the chips with that USB id)");
    }
    if (vid) {
        ftdi.by = FtdiSelection::By::VidPid;
    }
    return option;
}

PortOption ParseGpioKeys(std::string_view text, std::string_view rest) {
    PortOption option;
    option.kind = PortOption::Kind::Gpio;
    // The order matches the positional form CLK,LOAD,DIN,DOUT, so a key's place in this array is
    // its place in gpio.lines.
    constexpr std::array<std::string_view, 4> kLines = {"clk", "load", "din", "dout"};
    for (const auto& [key, value] : KeyValues(text, rest, {"chip", "clk", "load", "din", "dout"})) {
        if (key == "chip") {
            option.gpio.chip = value;
            continue;
        }
        // The search always succeeds: chip was handled above, and KeyValues admits no key beyond
        // chip and these four.
        const auto line =
            static_cast<std::size_t>(std::find(kLines.begin(), kLines.end(), key) - kLines.begin());
        option.gpio.lines[line] = KeyNumber(text, key, value, 10, 0, 1023);
    }
    // Signals that were not named keep the value a new PortOption gives them, so the check has to
    // run over the complete set after the loop: a named line may clash with one left as it was.
    RefuseSharedLines(text, option.gpio);
    return option;
}

PortOption ParseLpt(std::string_view text, std::string_view rest) {
    // An equals sign anywhere selects the key form, so a device path that contains one has to be
    // written as device=PATH.
    if (rest.find('=') != std::string_view::npos) {
        return ParseLptKeys(text, rest);
    }
    PortOption option;
    option.kind = PortOption::Kind::LptFixed;
    // The 0x decides between address and device: 0xE010 is a base address, while /dev/parport1
    // goes on to the device branch. Zero is refused along with anything above 0xFFFF, which keeps
    // the cast to 16 bits exact.
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        unsigned base = 0;
        if (!Number(HexDigits(rest), 16, 1, 0xFFFF, base)) {
            Malformed(text, "a base address is 0x followed by 1 to 4 hex digits, not 0");
        }
        option.lpt.base = static_cast<std::uint16_t>(base);
        return option;
    }
    unsigned ignored = 0;
    // A bare hex number such as 378 is refused with a hint instead of being kept as a device name,
    // since the 0x was probably forgotten.
    if (rest.empty() || Number(rest, 16, 0, 0xFFFFFFFF, ignored)) {
        Malformed(text,
                  "name the port's device (lpt:/dev/parport1) or its base address in hex "
                  "(lpt:0xE010)");
    }
    option.lpt.device = rest;
    return option;
}

PortOption ParseFtdi(std::string_view text, std::string_view rest) {
    if (rest.find('=') != std::string_view::npos) {
        return ParseFtdiKeys(text, rest);
    }
    PortOption option;
    option.kind = PortOption::Kind::Ftdi;
    // A rest without a colon is a serial, even if it looks like a number; one colon is enough to
    // make it a USB id.
    if (rest.find(':') == std::string_view::npos) {
        if (rest.empty()) {
            Malformed(text, "the serial after ftdi: is empty");
        }
        option.ftdi.by = FtdiSelection::By::Serial;
        option.ftdi.serial = rest;
        return option;
    }
    const std::vector<std::string_view> parts = Split(rest, ':');
    unsigned vendor = 0;
    unsigned product = 0;
    unsigned index = 0;
    // The rest holds a colon, so there are at least two parts and parts[1] exists. The order of
    // the tests matters for parts[2], which is read only once the count is known to be three. For
    // 0403:6010:1 this gives vendor 1027, product 24592 and index 1; without the third part the
    // index stays 0.
    if (parts.size() > 3 || !Number(HexDigits(parts[0]), 16, 1, 0xFFFF, vendor) ||
        !Number(HexDigits(parts[1]), 16, 1, 0xFFFF, product) ||
        (parts.size() == 3 && !Number(parts[2], 10, 0, 255, index))) {
        Malformed(text,
                  "the USB id is VID:PID in hex (0403:6014), optionally followed by :INDEX, "
                  "the channel counted from 0");
    }
    option.ftdi.by = FtdiSelection::By::VidPid;
    option.ftdi.vendor = static_cast<int>(vendor);
    option.ftdi.product = static_cast<int>(product);
    option.ftdi.index = index;
    return option;
}

PortOption ParseGpio(std::string_view text, std::string_view rest) {
    if (rest.find('=') != std::string_view::npos) {
        return ParseGpioKeys(text, rest);
    }
    PortOption option;
    option.kind = PortOption::Kind::Gpio;
    // The last colon separates the chip from its lines, so a chip name may itself contain colons:
    // a:b:11,8,10,9 gives the chip a:b.
    const std::size_t colon = rest.rfind(':');
    const std::vector<std::string_view> lines =
        Split(colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1), ',');
    // A colon in first place would mean an empty chip name. The line count has to match before the
    // loop below, which uses the same index for `lines` and gpio.lines.
    if (colon == std::string_view::npos || colon == 0 || lines.size() != option.gpio.lines.size()) {
        Malformed(text, "give the chip and four line offsets: gpio:CHIP:CLK,LOAD,DIN,DOUT");
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!Number(lines[i], 10, 0, 1023, option.gpio.lines[i])) {
            Malformed(text, "a line offset is a number from 0 to 1023");
        }
    }
    RefuseSharedLines(text, option.gpio);
    option.gpio.chip = rest.substr(0, colon);
    return option;
}

}  // namespace

std::string UsbId(int vendor, int product) {
    // The masks keep each half within 16 bits even when the int is negative or wider: -1 becomes
    // ffff.
    return HexText(static_cast<unsigned>(vendor) & 0xFFFFu, 4, HexCase::Lower) + ":" +
           HexText(static_cast<unsigned>(product) & 0xFFFFu, 4, HexCase::Lower);
}

PortOption ParsePortOption(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const bool hasRest = colon != std::string_view::npos;
    const std::string_view rest = hasRest ? text.substr(colon + 1) : std::string_view();
    PortOption option;
    // Without a colon the kind's name is the whole text, and the option keeps its initial values
    // apart from the kind. A name not matched in either branch drops through to the refusal at the
    // end.
    if (!hasRest) {
        if (kind == "auto") {
            return option;
        }
        if (kind == "sim") {
            option.kind = PortOption::Kind::Sim;
            return option;
        }
        if (kind == "lpt") {
            option.kind = PortOption::Kind::Lpt;
            return option;
        }
        if (kind == "ftdi") {
            option.kind = PortOption::Kind::Ftdi;
            return option;
        }
        if (kind == "gpio") {
            option.kind = PortOption::Kind::Gpio;
            return option;
        }
    } else if (kind == "sim") {
        option.kind = PortOption::Kind::Sim;
        // The wiring parser knows only its own part, so its message is wrapped to name the whole
        // port text and the accepted forms. The exception type stays the same for the caller.
        try {
            option.simWiring = sim::ParseChainWiring(rest);
        } catch (const std::invalid_argument& error) {
            Malformed(text, error.what());
        }
        return option;
    } else if (kind == "lpt") {
        return ParseLpt(text, rest);
    } else if (kind == "ftdi") {
        return ParseFtdi(text, rest);
    } else if (kind == "gpio") {
        return ParseGpio(text, rest);
    }
    Malformed(text, "no port kind has that name");
}

std::string PortOptionText(const PortOption& option) {
    switch (option.kind) {
        case PortOption::Kind::Auto:
            return "auto";
        case PortOption::Kind::Sim: {
            const std::string wiring = sim::ChainWiringText(option.simWiring);
            return wiring.empty() ? "sim" : "sim:" + wiring;
        }
        case PortOption::Kind::Lpt:
            return "lpt";
        case PortOption::Kind::LptFixed: {
            if (!option.lpt.device.empty()) {
                return "lpt:" + option.lpt.device;
            }
            return "lpt:0x" + HexText(option.lpt.base);
        }
        case PortOption::Kind::Ftdi:
            switch (option.ftdi.by) {
                case FtdiSelection::By::First:
                    return "ftdi";
                case FtdiSelection::By::Serial:
                    // The short form can't carry a channel, so a serial with index 1 is written as
                    // serial=...,channel=B; index 0 is what the short form means when it is read
                    // back.
                    if (option.ftdi.index != 0) {
                        return "ftdi:serial=" + option.ftdi.serial +
                               ",channel=" + static_cast<char>('A' + option.ftdi.index);
                    }
                    return "ftdi:" + option.ftdi.serial;
                // The index is written even when it is 0, as in ftdi:0403:6014:0, which reads back
                // to the same selection as the form without it.
                case FtdiSelection::By::VidPid:
                    return "ftdi:" + UsbId(option.ftdi.vendor, option.ftdi.product) + ":" +
                           std::to_string(option.ftdi.index);
            }
            break;
        case PortOption::Kind::Gpio: {
            // An empty chip stands for the bare kind, so the line offsets are left out of the
            // text.
            if (option.gpio.chip.empty()) {
                return "gpio";
            }
            return "gpio:" + option.gpio.chip + ":" + GpioLinesText(option.gpio);
        }
    }
    // Reached only for a value outside the enumerators listed above.
    return {};
}

std::string GpioLinesText(const GpioSelection& selection) {
    std::string text;
    // Gives the offsets in the order the positional parser reads them, such as 11,8,10,9.
    for (std::size_t i = 0; i < selection.lines.size(); ++i) {
        text += i == 0 ? "" : ",";
        text += std::to_string(selection.lines[i]);
    }
    return text;
}

PortRequest ParsePortRequest(std::string_view text) {
    const PortOption option = ParsePortOption(text);
    switch (option.kind) {
        case PortOption::Kind::Auto:
            return {PortMode::Auto, std::nullopt};
        case PortOption::Kind::Sim:
            return {PortMode::Sim, std::nullopt, option.simWiring};
        case PortOption::Kind::Lpt:
            return {PortMode::Lpt, std::nullopt};
        // The kinds that name an adapter leave the switch and are returned below under
        // PortMode::Auto; the attached option, not the mode, tells them from plain auto.
        case PortOption::Kind::LptFixed:
        case PortOption::Kind::Ftdi:
        case PortOption::Kind::Gpio:
            break;
    }
    return {PortMode::Auto, option};
}

std::string_view AdapterHelp() {
    // The text is a string literal, so the view returned stays valid for the whole run.
    return "  sim:OPTIONS             the simulated chain wired on its own: drivers=N (1 to\n"
           "                          32), broken-after=K (the link after driver K broken),\n"
           "                          dout=open, combined with commas\n"
           "  lpt:DEVICE, lpt:0xBASE  one parallel port the system lists, by device file\n"
           "                          (lpt:/dev/parport1) or base address (lpt:0xE010), driven\n"
           "                          whatever LPT1/LPT2 is selected\n"
           "  ftdi                    the first FTDI USB chip (FT232R, FT232H, FT2232H,\n"
           "                          FT4232H, FT-X) in synchronous bit-bang mode:\n"
           "                          D0 CLK, D1 LOAD/CS, D2 DIN, D5 DOUT\n"
           "  ftdi:SERIAL             the FTDI chip with that USB serial\n"
           "  ftdi:VID:PID[:INDEX]    channel INDEX (from 0, default 0 = channel A) of the\n"
           "                          FTDI chips with that USB id, e.g. ftdi:0403:6010:1\n"
           "  gpio                    the Raspberry Pi header: BCM 11 CLK, 8 LOAD/CS, 10 DIN,\n"
           "                          9 DOUT (the SPI0 pins)\n"
           "  gpio:CHIP:CLK,LOAD,DIN,DOUT\n"
           "                          these line offsets of a GPIO chip named by name, path,\n"
           "                          label or number (gpio:gpiochip0:11,8,10,9)\n"
           "  KIND:KEY=VALUE,...      the same by name: lpt:device=/dev/parport1,\n"
           "                          lpt:base=0x3bc, ftdi:serial=FT12345,channel=B,\n"
           "                          ftdi:vid=0403,pid=6010,index=1,\n"
           "                          gpio:chip=gpiochip0,clk=11,load=8,din=10,dout=9\n"
           "  The ftdi and gpio kinds are Linux only.\n";
}

}  // namespace kld
