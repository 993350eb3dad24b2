#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports/port_request.h"
#include "ports/port_scan.h"

namespace kld {

// One key=value pair of a port text as written.
struct KeyValue {
    std::string_view pair;                  // "drivers=5"
    std::string_view key;                   // before the first '='
    std::optional<std::string_view> value;  // after it; none without '='
};

// One --port text as its kind reads it: "ftdi:serial=FT12345,channel=B".
class PortText {
public:
    explicit PortText(std::string_view text);

    std::string_view Whole() const { return text_; }
    // The kind's name: the text before the first colon.
    std::string_view Kind() const { return kind_; }
    // Nothing follows the kind's name ("ftdi").
    bool Bare() const { return !rest_; }
    // What follows the colon.
    std::string_view Rest() const { return rest_.value_or(std::string_view()); }
    // The rest is key=value pairs rather than the kind's positional form.
    bool Keyed() const { return Rest().find('=') != std::string_view::npos; }

    // The key=value pairs of the rest, each key one of `keys` and given once, each value not
    // empty; anything else is refused, naming it.
    std::vector<std::pair<std::string_view, std::string_view>> KeyValues(
        std::initializer_list<std::string_view> keys) const;
    // Reads the comma-separated pairs of `pairs`, a part of the rest, in order: `take` reads
    // each or refuses it through Malformed; a key given twice is refused after it. KeyValues
    // reads through here; a kind that words its own refusals calls it directly.
    void ReadKeys(std::string_view pairs, const std::function<void(const KeyValue&)>& take) const;
    // `key`'s value as a number of `base` within [low, high]; hex may start with 0x.
    unsigned KeyNumber(std::string_view key, std::string_view value, int base, unsigned low,
                       unsigned high) const;
    // Throws std::invalid_argument: the text is not understood, `what` is wrong, and the
    // forms every kind accepts.
    [[noreturn]] void Malformed(std::string_view what) const;

private:
    std::string_view text_;
    std::string_view kind_;
    std::optional<std::string_view> rest_;
};

// The whole text as a number of `base` within [low, high].
bool TextNumber(std::string_view text, int base, unsigned low, unsigned high, unsigned& value);
// Hex digits without a leading 0x or 0X.
std::string_view HexDigits(std::string_view text);
// The parts between the separators; one empty part for an empty text.
std::vector<std::string_view> SplitText(std::string_view text, char separator);

// A kind of port that --port names, with all the bench knows of it. Each kind lives in files
// of its own; PortKinds() lists them.
struct PortKind {
    std::string_view name;  // before the colon: "ftdi"
    // Every form the kind's texts take, listed when a text is not understood.
    std::string_view forms;
    // Its lines of --help, each ending in a newline and indented by two; empty for kinds the
    // programs' own help describes.
    std::string_view help;
    // The request a text of this kind makes; refuses a bad one through PortText::Malformed.
    PortRequest (*parse)(const PortText& text);
    // What kldctl ports says of the kind: a heading, the words for none found, and what
    // this machine offers (with `note` saying why the kind could not be looked at). A kind
    // with a heading and no lister is always there: its one line is the heading and the
    // kind's bare --port text.
    std::string_view listHeading;
    std::string_view listNone;
    std::vector<OfferedPort> (*list)(std::string& note);
};

// Every kind, in the order help and kldctl ports give them.
std::span<const PortKind* const> PortKinds();

}  // namespace kld
