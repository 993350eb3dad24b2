#pragma once

#include <cstdint>

#include "settings_file/settings_format.h"

namespace kld {
class ChainSetup;

// The lines of the settings file that belong to the chain setup (global write,
// auto-increment, the pace, the driver count, the current driver and the port) and how
// they reach the setup and come back from it: the one mapping both programs use. The
// window's place, the enabled states and the chip type are the window's own.
class SetupSettings final : public SettingsTarget {
public:
    explicit SetupSettings(ChainSetup& setup) : setup_(setup) {}

    // Whether the line belongs to the setup.
    static bool IsSetupLine(SettingsControl control);

    // Gives the setup a line's value as the user's change of its control would: false when
    // the setup does not take it (a driver beyond the chain, a check-box value other than 0
    // or 1). Selecting a port option selects its port; clearing one selects nothing. Lines
    // that are not the setup's take any value and change nothing.
    static bool Apply(ChainSetup& setup, SettingsControl control, std::int16_t value);

    // Fills in the values of the setup's lines; the rest of the record stays as it is.
    static void Record(const ChainSetup& setup, SettingsRecord& record);

    // As a target: the setup's lines reach the setup, the rest is passed over, for a
    // program without a window.
    void ApplyPosition(std::int16_t, std::int16_t) override {}
    void ApplyDefaultPosition() override {}
    void ApplyEnabled(SettingsControl, bool) override {}
    bool ApplyValue(SettingsControl control, std::int16_t value) override {
        return Apply(setup_, control, value);
    }

private:
    ChainSetup& setup_;
};

}  // namespace kld
