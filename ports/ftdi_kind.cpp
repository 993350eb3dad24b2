/*
 * Reads the ftdi forms of a port text into an FtdiSelection and writes a selection back as text.
 * ParseFtdiSelection picks the reader: a bare kind gives the default selection, keyed text goes to
 * ParseFtdiKeys and the rest to ParseFtdiPositional. Both readers count on PortText::Malformed not
 * returning, as they would otherwise go on with the bad value. FtdiKind bundles the parser, the
 * help texts and the listing into one entry.
 */
#include "ports/ftdi_kind.h"

#include "protocol/hex_text.h"

namespace kld {

namespace {

FtdiSelection ParseFtdiKeys(const PortText& text) {
    FtdiSelection ftdi;
    // The flags record which keys were given, because the values cannot tell: channel=A and
    // index=0 both leave the default 0.
    bool vid = false;
    bool pid = false;
    bool channel = false;
    bool index = false;
    for (const auto& [key, value] : text.KeyValues({"serial", "channel", "vid", "pid", "index"})) {
        if (key == "serial") {
            ftdi.by = FtdiSelection::By::Serial;
            ftdi.serial = value;
        } else if (key == "channel") {
            // A value that is not one character long becomes '?', which sorts below 'A' and so is
            // refused by the range check. 'c' becomes 'C' and gives index 2.
            const char letter = value.size() == 1 ? value[0] : '?';
            const char upper = letter >= 'a' && letter <= 'd' ? letter - 'a' + 'A' : letter;
            if (upper < 'A' || upper > 'D') {
                text.Malformed("the value '" + std::string(value) +
                               "' of channel is not a channel letter from A to D");
            }
            ftdi.index = static_cast<unsigned>(upper - 'A');
            channel = true;
        } else if (key == "vid") {
            ftdi.vendor = static_cast<int>(text.KeyNumber(key, value, 16, 1, 0xFFFF));
            vid = true;
        } else if (key == "pid") {
            ftdi.product = static_cast<int>(text.KeyNumber(key, value, 16, 1, 0xFFFF));
            pid = true;
        } else {
            ftdi.index = text.KeyNumber(key, value, 10, 0, 255);
            index = true;
        }
    }
    const bool bySerial = ftdi.by == FtdiSelection::By::Serial;
    // This check and the next keep channel and index from coming together: both are stored in
    // ftdi.index, where the later one would overwrite the other.
    if (bySerial && (vid || pid || index)) {
        text.Malformed("a serial names one chip: give its channel, not vid, pid or index");
    }
    // vid != pid is true when just one of the two was given.
    if (!bySerial && (vid != pid || channel || (index && !vid))) {
        text.Malformed(
            "give serial (and channel), or vid and pid (and index, the channel counted over the "
            "chips with that USB id)");
    }
    if (vid) {
        ftdi.by = FtdiSelection::By::VidPid;
    }
    return ftdi;
}

FtdiSelection ParseFtdiPositional(const PortText& text) {
    const std::string_view rest = text.Rest();
    FtdiSelection ftdi;
    // A colon means a USB id; without one the whole rest is the serial, and the channel stays A.
    if (rest.find(':') == std::string_view::npos) {
        if (rest.empty()) {
            text.Malformed("the serial after ftdi: is empty");
        }
        ftdi.by = FtdiSelection::By::Serial;
        ftdi.serial = rest;
        return ftdi;
    }
    const std::vector<std::string_view> parts = SplitText(rest, ':');
    unsigned vendor = 0;
    unsigned product = 0;
    unsigned index = 0;
    // The colon found above is what makes parts[1] exist, and parts[2] is read only when there are
    // three parts. 0403:6010:1 gives index 1, while 0403:6010 leaves it 0.
    if (parts.size() > 3 || !TextNumber(HexDigits(parts[0]), 16, 1, 0xFFFF, vendor) ||
        !TextNumber(HexDigits(parts[1]), 16, 1, 0xFFFF, product) ||
        (parts.size() == 3 && !TextNumber(parts[2], 10, 0, 255, index))) {
        text.Malformed(
            "the USB id is VID:PID in hex (0403:6014), optionally followed by :INDEX, the "
            "channel counted from 0");
    }
    ftdi.by = FtdiSelection::By::VidPid;
    ftdi.vendor = static_cast<int>(vendor);
    ftdi.product = static_cast<int>(product);
    ftdi.index = index;
    return ftdi;
}

PortRequest ParseFtdi(const PortText& text) {
    const FtdiSelection selection = ParseFtdiSelection(text);
    // Nothing is opened here. The opener holds its own copy of the selection, so it can run after
    // this function has returned.
    return {PortMode::Auto, AdapterRequest{FtdiSelectionText(selection),
                                           [selection] { return OpenFtdi(selection); }}};
}

}  // namespace

FtdiSelection ParseFtdiSelection(const PortText& text) {
    if (text.Kind() != "ftdi") {
        text.Malformed("it does not name an FTDI chip");
    }
    if (text.Bare()) {
        return {};
    }
    return text.Keyed() ? ParseFtdiKeys(text) : ParseFtdiPositional(text);
}

std::string FtdiSelectionText(const FtdiSelection& selection) {
    switch (selection.by) {
        case FtdiSelection::By::First:
            break;
        case FtdiSelection::By::Serial:
            // Channel A needs no key, so index 0 takes the short form below; index 1 adds
            // ",channel=B".
            if (selection.index != 0) {
                std::string text = "ftdi:serial=" + selection.serial;
                text += ",channel=";
                text += static_cast<char>('A' + selection.index);
                return text;
            }
            return "ftdi:" + selection.serial;
        case FtdiSelection::By::VidPid:
            // The index is written even when it is 0, as in ftdi:0403:6014:0.
            return "ftdi:" + UsbId(selection.vendor, selection.product) + ":" +
                   std::to_string(selection.index);
    }
    return "ftdi";
}

std::string UsbId(int vendor, int product) {
    // The masks keep each number to the four digits it is given: 0x403 becomes 0403.
    return HexText(static_cast<unsigned>(vendor) & 0xFFFFu, 4, HexCase::Lower) + ":" +
           HexText(static_cast<unsigned>(product) & 0xFFFFu, 4, HexCase::Lower);
}

const PortKind& FtdiKind() {
    // Built on the first call and kept for the whole run, so the reference stays valid. The values
    // are matched to PortKind's fields by position, so their order matters.
    static const PortKind kind{
        "ftdi",
        "ftdi, ftdi:SERIAL, ftdi:VID:PID[:INDEX], ftdi:serial=SERIAL,channel=A..D, "
        "ftdi:vid=VID,pid=PID,index=INDEX",
        "  ftdi                    the first FTDI USB chip (FT232R, FT232H, FT2232H,\n"
        "                          FT4232H, FT-X) in synchronous bit-bang mode:\n"
        "                          D0 CLK, D1 LOAD/CS, D2 DIN, D5 DOUT (Linux only)\n"
        "  ftdi:SERIAL             the FTDI chip with that USB serial\n"
        "  ftdi:VID:PID[:INDEX]    channel INDEX (from 0, default 0 = channel A) of the\n"
        "                          FTDI chips with that USB id, e.g. ftdi:0403:6010:1;\n"
        "                          by name: ftdi:serial=FT12345,channel=B,\n"
        "                          ftdi:vid=0403,pid=6010,index=1\n",
        &ParseFtdi,
        "FTDI USB chips",
        "none connected",
        &ListFtdi};
    return kind;
}

}  // namespace kld
