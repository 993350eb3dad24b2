#include "ports/lpt_kind.h"

#include "protocol/hex_text.h"

namespace kld {

namespace {

LptDevice ParseLptKeys(const PortText& text) {
    const auto pairs = text.KeyValues({"device", "base"});
    if (pairs.size() != 1) {
        text.Malformed("name either the device or the base address, not both");
    }
    const auto& [key, value] = pairs.front();
    if (key == "device") {
        return {std::string(value)};
    }
    return {"", static_cast<std::uint16_t>(text.KeyNumber(key, value, 16, 1, 0xFFFF))};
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
    return {PortMode::Auto,
            AdapterRequest{LptDeviceText(device), [device] { return OpenLptDevice(device); }}};
}

}  // namespace

std::string LptDeviceText(const LptDevice& device) {
    if (!device.device.empty()) {
        return "lpt:" + device.device;
    }
    return "lpt:0x" + HexText(device.base);
}

const PortKind& LptKind() {
    static const PortKind kind{
        "lpt",
        "lpt, lpt:DEVICE, lpt:0xBASE, lpt:device=DEVICE, lpt:base=0xBASE",
        "  lpt:DEVICE, lpt:0xBASE  one parallel port the system lists, by device file\n"
        "                          (lpt:/dev/parport1) or base address (lpt:0xE010), driven\n"
        "                          whatever LPT1/LPT2 is selected; by name:\n"
        "                          lpt:device=/dev/parport1, lpt:base=0x3bc\n",
        &ParseLpt,
        "Parallel ports",
        "none listed by the system",
        &ListLptDevices};
    return kind;
}

}  // namespace kld
