/*
 * Turns the text of a gpio port into a chip and four line offsets, and such a selection back into
 * text. ParseGpioSelection picks the bare, key or positional form and refuses shared lines;
 * ParseGpio wraps the result in a request whose function opens the port later. GpioKind hands that
 * parser, the help texts and the chip listing to the code that handles port kinds.
 */
#include "ports/gpio_kind.h"

#include <algorithm>
#include <string_view>

namespace kld {

namespace {

// The keys of the four lines, in the order of GpioSelection::lines.
constexpr std::array<std::string_view, 4> kLineKeys = {"clk", "load", "din", "dout"};

void RefuseSharedLines(const PortText& text, const GpioSelection& gpio) {
    for (std::size_t i = 0; i < gpio.lines.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (gpio.lines[j] == gpio.lines[i]) {
                text.Malformed("each of the four signals needs a line of its own");
            }
        }
    }
}

GpioSelection ParseGpioKeys(const PortText& text) {
    GpioSelection gpio;
    for (const auto& [key, value] : text.KeyValues({"chip", "clk", "load", "din", "dout"})) {
        if (key == "chip") {
            gpio.chip = value;
            continue;
        }
        // The key's place in `kLineKeys` is its index in `lines`: din gives 2. A key found nowhere
        // would give 4, past the end, so KeyValues must yield no key but those listed above. Keys
        // left out keep the header's offsets.
        const auto line = static_cast<std::size_t>(
            std::find(kLineKeys.begin(), kLineKeys.end(), key) - kLineKeys.begin());
        gpio.lines[line] = text.KeyNumber(key, value, 10, 0, 1023);
    }
    return gpio;
}

GpioSelection ParseGpioPositional(const PortText& text) {
    const std::string_view rest = text.Rest();
    GpioSelection gpio;
    // The last colon splits the text, so a chip's label may itself contain colons. Without a colon
    // the list is empty and the check below refuses the text, as it does an empty chip name.
    const std::size_t colon = rest.rfind(':');
    const std::vector<std::string_view> lines = SplitText(
        colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1), ',');
    if (colon == std::string_view::npos || colon == 0 || lines.size() != gpio.lines.size()) {
        text.Malformed("give the chip and four line offsets: gpio:CHIP:CLK,LOAD,DIN,DOUT");
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!TextNumber(lines[i], 10, 0, 1023, gpio.lines[i])) {
            text.Malformed("a line offset is a number from 0 to 1023");
        }
    }
    gpio.chip = rest.substr(0, colon);
    return gpio;
}

PortRequest ParseGpio(const PortText& text) {
    // A bad text is refused here, before any chip is touched. The function holds its own copy of
    // the selection because it runs after this local is gone.
    const GpioSelection selection = ParseGpioSelection(text);
    return {PortMode::Auto, AdapterRequest{GpioSelectionText(selection),
                                           [selection] { return OpenGpio(selection); }}};
}

}  // namespace

GpioSelection ParseGpioSelection(const PortText& text) {
    if (text.Kind() != "gpio") {
        text.Malformed("it does not name a GPIO chip");
    }
    if (text.Bare()) {
        return {};
    }
    const GpioSelection gpio = text.Keyed() ? ParseGpioKeys(text) : ParseGpioPositional(text);
    RefuseSharedLines(text, gpio);
    return gpio;
}

std::string GpioSelectionText(const GpioSelection& selection) {
    if (!selection.chip.empty()) {
        return "gpio:" + selection.chip + ":" + GpioLinesText(selection);
    }
    // An empty chip cannot be written in the positional form, whose parser refuses it, so changed
    // lines come out as keys: gpio:clk=2,load=3,din=4,dout=5.
    if (selection.lines == GpioSelection{}.lines) {
        return "gpio";
    }
    // The header's chip with other lines has no positional form.
    std::string text = "gpio:";
    for (std::size_t i = 0; i < kLineKeys.size(); ++i) {
        text += i == 0 ? "" : ",";
        text += kLineKeys[i];
        text += '=';
        text += std::to_string(selection.lines[i]);
    }
    return text;
}

std::string GpioLinesText(const GpioSelection& selection) {
    std::string text;
    for (std::size_t i = 0; i < selection.lines.size(); ++i) {
        text += i == 0 ? "" : ",";
        text += std::to_string(selection.lines[i]);
    }
    return text;
}

const PortKind& GpioKind() {
    static const PortKind kind{
        "gpio",
        "gpio, gpio:CHIP:CLK,LOAD,DIN,DOUT, gpio:chip=CHIP,clk=N,load=N,din=N,dout=N",
        "  gpio                    the Raspberry Pi header: BCM 11 CLK, 8 LOAD/CS, 10 DIN,\n"
        "                          9 DOUT (the SPI0 pins; Linux only)\n"
        "  gpio:CHIP:CLK,LOAD,DIN,DOUT\n"
        "                          these line offsets of a GPIO chip the system lists, by\n"
        "                          name, label, number or device file\n"
        "                          (gpio:gpiochip0:11,8,10,9); by name:\n"
        "                          gpio:chip=gpiochip0,clk=11,load=8,din=10,dout=9\n",
        &ParseGpio,
        "GPIO chips",
        "none usable",
        &ListGpio};
    return kind;
}

}  // namespace kld
