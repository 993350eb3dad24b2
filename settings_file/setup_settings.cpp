/*
 * Carries values between settings lines and a ChainSetup: Apply puts one control's value into the
 * setup, and Record turns the setup's state back into values. Both use the same encoding, so a
 * change to one needs the matching change in the other.
 */
#include "settings_file/setup_settings.h"

#include "chain_setup/chain_setup.h"
#include "protocol/wire.h"

namespace kld {
namespace {

// A check box's value: 0 unchecked, 1 checked, nothing else.
bool IsCheckValue(std::int16_t value) { return value == 0 || value == 1; }

}  // namespace

// False for the two controls that Apply accepts without effect and Record leaves out.
bool SetupSettings::IsSetupLine(SettingsControl control) {
    return control != SettingsControl::Kld5310 && control != SettingsControl::Kld5312;
}

bool SetupSettings::Apply(ChainSetup& setup, SettingsControl control, std::int16_t value) {
    switch (control) {
        case SettingsControl::GlobalWrite:
            if (IsCheckValue(value)) {
                setup.SetGlobalWrite(value == 1);
            }
            return IsCheckValue(value);
        case SettingsControl::AutoInc:
            if (IsCheckValue(value)) {
                setup.SetAutoIncrement(value == 1);
            }
            return IsCheckValue(value);
        case SettingsControl::FastSlow:
            if (IsCheckValue(value)) {
                // Inverted: 0 means paced and 1 means not paced, as Record writes it.
                setup.SetPaced(value == 0);
            }
            return IsCheckValue(value);
        case SettingsControl::Drivers:
            // The setup itself decides whether the number is acceptable, and its answer is passed
            // on.
            return setup.SetDrivers(value);
        case SettingsControl::CurrentDriver:
            return setup.SetCurrentDriver(value);
        case SettingsControl::Lpt1:
        case SettingsControl::Lpt2:
            // A 0 leaves the port alone, so Lpt1 = 1 followed by Lpt2 = 0 keeps the Lpt1 base. If
            // both are 1, the one applied last wins.
            if (value != 0) {
                setup.SetPortBase(control == SettingsControl::Lpt1 ? wire::kLpt1Base
                                                                   : wire::kLpt2Base);
            }
            return true;
        case SettingsControl::Kld5310:
        case SettingsControl::Kld5312:
            return true;
    }
    return false;
}

// Fills in seven values only; the position, the enabled flags and the values of Kld5310 and
// Kld5312 stay as the caller set them.
void SetupSettings::Record(const ChainSetup& setup, SettingsRecord& record) {
    const auto set = [&](SettingsControl control, int value) {
        record[control].value = static_cast<std::int16_t>(value);
    };
    set(SettingsControl::GlobalWrite, setup.GlobalWrite() ? 1 : 0);
    set(SettingsControl::AutoInc, setup.AutoIncrement() ? 1 : 0);
    set(SettingsControl::FastSlow, setup.Paced() ? 0 : 1);
    set(SettingsControl::Drivers, setup.Drivers());
    set(SettingsControl::CurrentDriver, setup.CurrentDriver());
    set(SettingsControl::Lpt1, setup.PortBase() == wire::kLpt1Base ? 1 : 0);
    set(SettingsControl::Lpt2, setup.PortBase() == wire::kLpt2Base ? 1 : 0);
}

}  // namespace kld
