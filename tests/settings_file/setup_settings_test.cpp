#include "settings_file/setup_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "chain_setup/chain_setup.h"
#include "chain_sim/driver_chain.h"
#include "ports/sim_port.h"
#include "serial_link/serial_link.h"
#include "tests/settings_file/settings_fixture.h"

namespace kld {
namespace {

// A chain setup as both programs start it: LPT1, one driver, fast, nothing ticked.
class SetupSettingsTest : public testing::Test {
protected:
    // The setup's state in one line, to compare whole states.
    std::string State() const {
        return std::to_string(setup_.Drivers()) + " drivers, current " +
               std::to_string(setup_.CurrentDriver()) + (setup_.GlobalWrite() ? ", global" : "") +
               (setup_.AutoIncrement() ? ", auto" : "") + (setup_.Paced() ? ", paced" : ", fast") +
               ", port " + std::to_string(setup_.PortBase());
    }

    ChainSetup setup_;
};

struct ApplyCase {
    SettingsControl control;
    std::int16_t value;
    bool taken;
    const char* state;  // the setup afterwards, from 3 drivers with driver 2 current
};

// Each line's value reaches the setup as the user's change of its control would, or is
// refused by the setup's own rules, changing nothing.
TEST_F(SetupSettingsTest, EachLineReachesTheSetupOrIsRefused) {
    using enum SettingsControl;
    const ApplyCase cases[] = {
        {GlobalWrite, 1, true, "3 drivers, current 2, global, fast, port 888"},
        {GlobalWrite, 2, false, "3 drivers, current 2, fast, port 888"},
        {AutoInc, 1, true, "3 drivers, current 2, auto, fast, port 888"},
        {AutoInc, -1, false, "3 drivers, current 2, fast, port 888"},
        {FastSlow, 0, true, "3 drivers, current 2, paced, port 888"},
        {FastSlow, 2, false, "3 drivers, current 2, fast, port 888"},
        {Drivers, 16, true, "16 drivers, current 2, fast, port 888"},
        {Drivers, 1, true, "1 drivers, current 1, fast, port 888"},
        {Drivers, 17, false, "3 drivers, current 2, fast, port 888"},
        {Drivers, 0, false, "3 drivers, current 2, fast, port 888"},
        {CurrentDriver, 3, true, "3 drivers, current 3, fast, port 888"},
        {CurrentDriver, 4, false, "3 drivers, current 2, fast, port 888"},
        {CurrentDriver, 0, false, "3 drivers, current 2, fast, port 888"},
        // Selecting an option selects its port; clearing one selects nothing.
        {Lpt2, 1, true, "3 drivers, current 2, fast, port 632"},
        {Lpt1, 0, true, "3 drivers, current 2, fast, port 888"},
        {Lpt2, 0, true, "3 drivers, current 2, fast, port 888"},
        // The chip type is the window's own: any value passes and nothing changes.
        {Kld5310, 1, true, "3 drivers, current 2, fast, port 888"},
        {Kld5312, 7, true, "3 drivers, current 2, fast, port 888"},
    };
    for (const ApplyCase& c : cases) {
        ASSERT_TRUE(setup_.SetDrivers(3) && setup_.SetCurrentDriver(2));
        setup_.SetGlobalWrite(false);
        setup_.SetAutoIncrement(false);
        setup_.SetPaced(false);
        setup_.SetPortBase(wire::kLpt1Base);
        EXPECT_EQ(SetupSettings::Apply(setup_, c.control, c.value), c.taken)
            << Name(c.control) << " = " << c.value;
        EXPECT_EQ(State(), c.state) << Name(c.control) << " = " << c.value;
    }
}

// A setup recorded with the window's own parts beside it is the example file, byte for byte.
TEST_F(SetupSettingsTest, RecordGivesTheSetupsLines) {
    ASSERT_TRUE(setup_.SetDrivers(3) && setup_.SetCurrentDriver(2));
    setup_.SetAutoIncrement(true);
    SettingsRecord record = ExampleRecord();
    for (ControlSetting& line : record.controls) {
        line.value = 9;
    }
    record[SettingsControl::Kld5310].value = 0;
    record[SettingsControl::Kld5312].value = 1;
    SetupSettings::Record(setup_, record);
    EXPECT_EQ(FormatSettings(record), kExampleFile);

    setup_.SetPortBase(wire::kLpt2Base);
    setup_.SetGlobalWrite(true);
    setup_.SetPaced(true);
    SetupSettings::Record(setup_, record);
    EXPECT_EQ(FormatSettings(record),
              "\"KLD5312 v1.0\"\r\n5094,0\r\n#TRUE#,1\r\n#TRUE#,1\r\n#TRUE#,0\r\n#TRUE#,3\r\n"
              "#TRUE#,2\r\n#TRUE#,#FALSE#\r\n#TRUE#,#TRUE#\r\n#TRUE#,#FALSE#\r\n#TRUE#,#TRUE#\r\n");
}

// As a target, a program without a window takes the file's chain settings line by line
// and keeps what it applied before a line the setup refuses.
TEST_F(SetupSettingsTest, AsATargetItAppliesTheFileUpToItsFirstRefusal) {
    SetupSettings target(setup_);
    const std::string saved = ExampleWithLine(11, "#TRUE#,#TRUE#");
    EXPECT_EQ(ApplySettings(saved, target).status, SettingsReadResult::Status::Complete);
    EXPECT_EQ(State(), "3 drivers, current 2, auto, fast, port 632");

    ChainSetup fresh;
    SetupSettings again(fresh);
    // Five drivers, then current driver 7: the count stays, nothing after it is applied.
    const std::string stops = ExampleUpToLine(5) + "#TRUE#,5\r\n#TRUE#,7\r\n";
    const SettingsReadResult result = ApplySettings(stops, again);
    EXPECT_EQ(result.status, SettingsReadResult::Status::Stopped);
    EXPECT_EQ(result.line, 7);
    EXPECT_EQ(fresh.Drivers(), 5);
    EXPECT_EQ(fresh.CurrentDriver(), 1);
}

}  // namespace
}  // namespace kld
