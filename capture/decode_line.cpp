#include "capture/decode_line.h"

#include <string_view>

#include "capture/capture_signals.h"

namespace kld {
namespace {

// A word a POSIX shell takes as it stands, or the word in single quotes.
std::string ShellWord(const std::string& word) {
    constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-:=,@%";
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

// Word size 1: the decoder then sees every bit and can tell a frame cut short; spi drops
// the bits of an incomplete word before they reach it.
std::string SigrokDecodeLine(const std::string& path, std::optional<int> drivers) {
    std::string line = "sigrok-cli -I vcd -i " + ShellWord(path) + " -P spi:clk=";
    line += kClkSignal;
    line += ":mosi=";
    line += kDinSignal;
    line += ":miso=";
    line += kDoutSignal;
    line += ":cs=";
    line += kLoadCsSignal;
    line += ":cpol=0:cpha=0:wordsize=1,kld53xx:drivers=";
    line += drivers ? std::to_string(*drivers) : "auto";
    return line + " -A kld53xx";
}

}  // namespace kld
