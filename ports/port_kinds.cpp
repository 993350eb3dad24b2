/*
 * Splits a --port text into kind and rest, hands it to the kind of that name, and gathers help and
 * port listings over the same table of kinds. ParsePortRequest wraps the text in a PortText and
 * calls the matching kind's parse function, which reads its part back through KeyValues, KeyNumber
 * or TextNumber. Refusals go through Malformed, which throws, so a parser goes on only with text
 * that passed. PortText keeps views, so the text it was made from must outlive it and the pairs it
 * returns.
 */
#include "ports/port_kinds.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "ports/ftdi_kind.h"
#include "ports/gpio_kind.h"
#include "ports/lpt_kind.h"
#include "ports/sim_kind.h"

namespace kld {

namespace {

PortRequest ParseAuto(const PortText& text) {
    if (!text.Bare()) {
        text.Malformed("auto takes nothing after it");
    }
    return {};
}

// The program's default: the parallel port when it can be used, else the simulated chain.
const PortKind kAuto{"auto", "auto", "", &ParseAuto, "", "", nullptr};

}  // namespace

std::span<const PortKind* const> PortKinds() {
    // The table is built at the first call, and the other kinds come from functions, so it doesn't
    // depend on the order in which source files initialize their statics. Its order is also the
    // order of the help, the listings and the forms in a refusal.
    static const PortKind* const kKinds[] = {&kAuto, &SimKind(), &LptKind(), &FtdiKind(),
                                             &GpioKind()};
    return kKinds;
}

PortText::PortText(std::string_view text) : text_(text) {
    // Only the first colon splits: ftdi:0403:6014:1 gives the kind ftdi and the rest 0403:6014:1.
    // Without a colon rest_ stays unset, which Bare reports; "ftdi:" sets it to an empty text and
    // so is not bare.
    const std::size_t colon = text.find(':');
    kind_ = text.substr(0, colon);
    if (colon != std::string_view::npos) {
        rest_ = text.substr(colon + 1);
    }
}

void PortText::Malformed(std::string_view what) const {
    std::string message = "The port '";
    message += text_;
    message += "' is not understood: ";
    message += what;
    message += ". Use one of ";
    const auto kinds = PortKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        message += i == 0 ? "" : "; ";
        message += kinds[i]->forms;
    }
    message += '.';
    throw std::invalid_argument(message);
}

std::vector<std::pair<std::string_view, std::string_view>> PortText::KeyValues(
    std::initializer_list<std::string_view> keys) const {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    // An empty rest still yields one empty pair, whose empty key is refused as unknown unless
    // `keys` holds it.
    ReadKeys(Rest(), [&](const KeyValue& pair) {
        const std::string key(pair.key);
        if (std::find(keys.begin(), keys.end(), pair.key) == keys.end()) {
            std::string known;
            for (const std::string_view name : keys) {
                known += known.empty() ? "" : ", ";
                known += name;
            }
            Malformed("unknown key '" + key + "' (the keys are " + known + ")");
        }
        if (!pair.value || pair.value->empty()) {
            Malformed("the key '" + key + "' needs a value: " + key + "=VALUE");
        }
        pairs.emplace_back(pair.key, *pair.value);
    });
    return pairs;
}

void PortText::ReadKeys(std::string_view pairs,
                        const std::function<void(const KeyValue&)>& take) const {
    std::vector<std::string_view> seen;
    for (const std::string_view pair : SplitText(pairs, ',')) {
        const std::size_t equals = pair.find('=');
        const KeyValue read{pair, pair.substr(0, equals),
                            equals == std::string_view::npos
                                ? std::nullopt
                                : std::optional<std::string_view>(pair.substr(equals + 1))};
        // `take` runs before the check for repeats, so an unknown key or a missing value is
        // reported first, and a repeated key has already been taken once more when the refusal is
        // thrown.
        take(read);
        if (std::find(seen.begin(), seen.end(), read.key) != seen.end()) {
            Malformed("the key '" + std::string(read.key) + "' is given twice");
        }
        seen.push_back(read.key);
    }
}

unsigned PortText::KeyNumber(std::string_view key, std::string_view value, int base, unsigned low,
                             unsigned high) const {
    unsigned number = 0;
    if (!TextNumber(base == 16 ? HexDigits(value) : value, base, low, high, number)) {
        Malformed("the value '" + std::string(value) + "' of " + std::string(key) + " is not a " +
                  (base == 16 ? "hex " : "") + "number from " + std::to_string(low) + " to " +
                  std::to_string(high));
    }
    return number;
}

bool TextNumber(std::string_view text, int base, unsigned low, unsigned high, unsigned& value) {
    if (text.empty()) {
        return false;
    }
    // from_chars accepts no leading space, plus sign or 0x, and stops at the first character that
    // does not fit, so the end must be reached: 12x is refused. `value` can be overwritten even
    // when the result is false, as with 300 against a limit of 255.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc{} && end == text.data() + text.size() && value >= low &&
           value <= high;
}

std::string_view HexDigits(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        // Only one prefix goes, and a lone 0x leaves an empty text, which TextNumber refuses.
        text.remove_prefix(2);
    }
    return text;
}

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // Empty parts are kept, so "a,,b" gives three parts and "a," gives two; a stray comma thus
        // reaches the caller as an empty pair.
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

PortRequest ParsePortRequest(std::string_view value) {
    const PortText text(value);
    for (const PortKind* kind : PortKinds()) {
        if (kind->name == text.Kind()) {
            return kind->parse(text);
        }
    }
    // Malformed does not return, so no value is needed after it.
    text.Malformed("no port kind has that name");
}

std::string AdapterHelp() {
    std::string help;
    for (const PortKind* kind : PortKinds()) {
        help += kind->help;
    }
    return help;
}

PortScan ScanPorts() {
    PortScan scan;
    for (const PortKind* kind : PortKinds()) {
        if (kind->list == nullptr) {
            continue;
        }
        std::string note;
        // The lister runs here and fills `note`, which must happen before the note is tested
        // below.
        KindOffer offer{std::string(kind->listHeading), std::string(kind->listNone),
                        kind->list(note)};
        if (!note.empty()) {
            // Nothing listed is not nothing there when the kind could not be looked at.
            if (offer.ports.empty()) {
                offer.none = "could not be looked at (the reason follows)";
            }
            scan.notes.push_back(note);
        }
        scan.kinds.push_back(std::move(offer));
    }
    return scan;
}

std::vector<OfferedPort> StandingPorts() {
    std::vector<OfferedPort> ports;
    for (const PortKind* kind : PortKinds()) {
        // These are the kinds ScanPorts skips, less those without a heading, such as auto.
        if (kind->list == nullptr && !kind->listHeading.empty()) {
            ports.push_back({std::string(kind->name), std::string(kind->listHeading)});
        }
    }
    return ports;
}

}  // namespace kld
