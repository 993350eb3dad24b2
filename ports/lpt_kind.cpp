/*
 * Reads the texts of the lpt kind and describes the kind in one PortKind record. ParseLpt, reached
 * through the record's parse pointer, answers a bare text with a mode alone; for anything longer,
 * the key or the positional reader fills an LptDevice, which becomes an AdapterRequest. Parsing
 * opens no port: the request carries a function that calls OpenLptDevice when it is run.
 */
#include "ports/lpt_kind.h"

#include <utility>

#include "protocol/hex_text.h"

namespace kld {

namespace {

LptDevice ParseLptKeys(const PortText& text) {
    LptDevice device;
    bool named = false;
    for (const auto& [key, value] : text.KeyValues({"device", "base", "unlisted"})) {
        if (key == "unlisted") {
            if (value != "yes") {
                text.Malformed("unlisted takes yes alone: lpt:base=0xBASE,unlisted=yes");
            }
            device.unlisted = true;
            continue;
        }
        if (named) {
            text.Malformed("name either the device or the base address, not both");
        }
        named = true;
        if (key == "device") {
            device.device = value;
        } else {
            // The range check comes before the cast, so the 16-bit base loses nothing: 0x3bc and
            // 3bc both give 956, while 0 and 10000 are refused.
            device.base = static_cast<std::uint16_t>(text.KeyNumber(key, value, 16, 1, 0xFFFF));
        }
    }
    // Keys may come in any order, so what depends on their combination is checked after the loop;
    // unlisted=yes alone names no port and stops here.
    if (!named) {
        text.Malformed("name the port: lpt:device=DEVICE or lpt:base=0xBASE");
    }
    // A device file is the system's own listing of a port; /dev/port is the whole I/O space.
    if (device.unlisted && !device.device.empty()) {
        text.Malformed(
            "unlisted=yes goes with a base address (lpt:base=0xBASE,unlisted=yes), "
            "not with a device file");
    }
    return device;
}

LptDevice ParseLptPositional(const PortText& text) {
    const std::string_view rest = text.Rest();
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        unsigned base = 0;
        if (!TextNumber(HexDigits(rest), 16, 1, 0xFFFF, base)) {
            text.Malformed("a base address is 0x followed by 1 to 4 hex digits, not 0");
        }
        return {"", static_cast<std::uint16_t>(base)};
    }
    unsigned ignored = 0;
    // A text that reads wholly as hex, such as 378 or E010, is refused rather than taken for a
    // device name, since it is probably a base address without its 0x.
    if (rest.empty() || TextNumber(rest, 16, 0, 0xFFFFFFFF, ignored)) {
        text.Malformed(
            "name the port's device (lpt:/dev/parport1) or its base address in hex "
            "(lpt:0xE010)");
    }
    return {std::string(rest)};
}

PortRequest ParseLpt(const PortText& text) {
    if (text.Bare()) {
        return {PortMode::Lpt, std::nullopt};
    }
    const LptDevice device = text.Keyed() ? ParseLptKeys(text) : ParseLptPositional(text);
    // The lambda holds its own copy of the device because it runs after this function has
    // returned.
    AdapterRequest adapter{LptDeviceText(device), [device] { return OpenLptDevice(device); }};
    if (device.unlisted) {
        adapter.caution = "--port " + adapter.name + " drives the I/O address " +
                          HexText(device.base) +
                          "h whether or not the system lists a parallel port there";
    }
    return {PortMode::Auto, std::move(adapter)};
}

}  // namespace

std::string LptDeviceText(const LptDevice& device) {
    // A device file wins over the base, which stays 0 when a device was named.
    if (!device.device.empty()) {
        return "lpt:" + device.device;
    }
    if (device.unlisted) {
        return "lpt:base=0x" + HexText(device.base) + ",unlisted=yes";
    }
    return "lpt:0x" + HexText(device.base);
}

const PortKind& LptKind() {
    static const PortKind kind{
        "lpt",
        "lpt, lpt:DEVICE, lpt:0xBASE, lpt:device=DEVICE, lpt:base=0xBASE[,unlisted=yes]",
        "  lpt:DEVICE, lpt:0xBASE  one parallel port the system lists, by device file\n"
        "                          (lpt:/dev/parport1) or base address (lpt:0xE010), driven\n"
        "                          whatever LPT1/LPT2 is selected; by name:\n"
        "                          lpt:device=/dev/parport1, lpt:base=0x3bc\n"
        "  lpt:base=0xBASE,unlisted=yes\n"
        "                          root only: an address the system does not list as a\n"
        "                          parallel port, reached through /dev/port\n",
        &ParseLpt,
        "Parallel ports",
        "none listed by the system",
        &ListLptDevices};
    return kind;
}

}  // namespace kld
