#pragma once

#include <string>
#include <string_view>

namespace kld {

// The one form of a port failure: "<device> cannot be used: <reason>. Fix: <fix>."
inline std::string CannotBeUsed(std::string_view device, std::string_view reason,
                                std::string_view fix) {
    std::string text(device);
    text += " cannot be used: ";
    text += reason;
    text += ". Fix: ";
    text += fix;
    text += '.';
    return text;
}

// Where the bench's udev rule comes from and how it takes effect without a reboot.
inline constexpr std::string_view kUdevRuleFix =
    "install the bench's udev rule 60-kld-testbench.rules (the package and cmake --install "
    "put it in lib/udev/rules.d), then run sudo udevadm control --reload && sudo udevadm "
    "trigger";

}  // namespace kld
