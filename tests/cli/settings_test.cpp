/*
 * Runs kldctl against a settings file that the test has written, and checks which port, chain
 * length and pace the run takes from it, what it tells the user, and that the file stays as it
 * was. An option decides a value first, then the file, then the default, which is port 378h and a
 * chain of one driver. A test writes the file, runs kldctl, then looks at the recorded port
 * accesses, the simulated chain and the messages. Where a test checks the accesses of a further
 * run, the earlier ones are cleared first.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings_file/settings_file.h"
#include "tests/cli/kldctl_fixture.h"

namespace kld::testing {
namespace {

namespace fs = std::filesystem;

// The file the window writes for a chain of `drivers` on LPT2, fast interface ticked.
std::string WindowSettings(int drivers, int currentDriver) {
    SettingsRecord record;
    record[SettingsControl::FastSlow].value = 1;
    // The record holds 16-bit values, hence the casts. Nothing here compares the two numbers, so a
    // test can build a file at odds with itself, such as current driver 7 of 5.
    record[SettingsControl::Drivers].value = static_cast<std::int16_t>(drivers);
    record[SettingsControl::CurrentDriver].value = static_cast<std::int16_t>(currentDriver);
    record[SettingsControl::Kld5312].value = 1;
    record[SettingsControl::Lpt2].value = 1;
    return FormatSettings(record);
}

// Keeps the bytes and the time of the last file written, and ExpectSettingsUntouched compares with
// those. A test therefore calls WriteSettings first, and again for each new content.
class SettingsTest : public KldctlTest {
protected:
    void WriteSettings(const std::string& bytes) {
        std::ofstream(SettingsFile(), std::ios::binary) << bytes;
        written_ = bytes;
        // The unnamed stream closes at the end of its statement, so the bytes are in the file
        // before its time is read. A stream still open could flush later and move the time after
        // it was noted.
        writtenAt_ = fs::last_write_time(SettingsFile());
    }
    void ExpectSettingsUntouched() {
        std::ifstream in(SettingsFile(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), written_);
        // A rewrite with the same bytes would pass the comparison above; the time gives it away.
        EXPECT_EQ(fs::last_write_time(SettingsFile()), writtenAt_);
        EXPECT_FALSE(fs::exists(SettingsFile().string() + ".tmp"));
    }
    // The run since the last check selected the port at `base` alone, so every access
    // went there.
    void ExpectAllAt(std::uint16_t base) {
        // The whole list has to equal one entry, so a second port fails, and so does the same port
        // listed twice.
        EXPECT_EQ(ports.selected, std::vector<std::uint16_t>{base});
        // Emptied so that the next call in the same test judges its own run alone.
        ports.selected.clear();
    }

    std::string written_;
    fs::file_time_type writtenAt_;
};

// Writing to driver 3 succeeds only if the chain length comes from the file: with the default
// length of one, kldctl refuses every driver after the first.
TEST_F(SettingsTest, TheWindowsPortAndChainLengthAreUsedAndTheFileIsLeftAsItWas) {
    WriteSettings(WindowSettings(3, 2));
    chain.SetDrivers(3);
    EXPECT_EQ(Kldctl({"--port", "lpt", "write", "3", "digit0", "01"}), cli::kStatusDone)
        << err.str();
    EXPECT_EQ(ports.probed, std::vector<std::uint16_t>{0x278});
    // One stream has 16 bits for each driver at two writes a bit, and three writes more for the
    // idle level and LOAD/CS down and up: 32 * 3 + 3 = 99.
    EXPECT_EQ(port.Events().size(), 32u * 3 + 3);
    ExpectAllAt(0x278);
    EXPECT_EQ(chain.driver(3).Registers().digits[0], 0x01);
    EXPECT_EQ(err.str(), "kldctl: settings from " + SettingsFile().string() +
                             ": port LPT2 278h, drivers 3, pace fast\n");
    ExpectSettingsUntouched();
}

// A run says what it takes from the file: a TAP comment and a JUnit property each, naming
// the file and only the values the command line left open; --no-settings reads nothing.
TEST_F(SettingsTest, ARunSaysWhatItTakesFromTheFileAndNoSettingsTakesNothing) {
    WriteSettings(WindowSettings(3, 2));
    const std::string file = SettingsFile().string();
    const std::string report = InFolder("r.xml");
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string comment;  // empty: none
        std::vector<std::string> properties;
        std::uint16_t base;
    } cases[] = {
        {"all from the file",
         {},
         "# settings from " + file + ": port LPT2 278h, drivers 3, pace fast\n",
         {"<property name=\"settings\" value=\"" + file + "\"/>",
          "<property name=\"settings.port\" value=\"LPT2 278h\"/>",
          "<property name=\"settings.drivers\" value=\"3\"/>",
          "<property name=\"settings.pace\" value=\"fast\"/>"},
         0x278},
        {"drivers given",
         {"--drivers", "2"},
         "# settings from " + file + ": port LPT2 278h, pace fast\n",
         {"<property name=\"settings.port\" value=\"LPT2 278h\"/>"},
         0x278},
        {"--no-settings", {"--no-settings"}, "", {}, 0x378},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so without these four resets a case would also be judged on
        // the output and the ports of the one before.
        out.str("");
        err.str("");
        ports.probed.clear();
        ports.selected.clear();
        std::vector<std::string> arguments = {"--port", "lpt", "--junit", report};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"run", "-"});
        EXPECT_EQ(Kldctl(arguments, "read 1 test\n"), cli::kStatusDone) << err.str();
        EXPECT_EQ(ports.probed, std::vector<std::uint16_t>{c.base});
        const std::string xml = ReadFile(report);
        if (c.comment.empty()) {
            EXPECT_EQ(out.str().find("# settings"), std::string::npos) << out.str();
            EXPECT_EQ(xml.find("<properties>"), std::string::npos) << xml;
        } else {
            // `read 1 test` names no expected value, so the plan is 1..0; the settings comment has
            // to follow it directly.
            EXPECT_NE(out.str().find("1..0\n" + c.comment), std::string::npos) << out.str();
        }
        for (const std::string& property : c.properties) {
            EXPECT_NE(xml.find(property), std::string::npos) << property << "\n" << xml;
        }
        // A run puts its settings into the TAP and JUnit reports, while the single write in the
        // test above names them on standard error.
        EXPECT_EQ(err.str(), "");
    }
    ExpectSettingsUntouched();
}

TEST_F(SettingsTest, OptionsTakePrecedenceOverTheFileOneByOne) {
    WriteSettings(WindowSettings(3, 1));
    chain.SetDrivers(2);
    EXPECT_EQ(Kldctl({"--port", "lpt", "--lpt", "1", "--drivers", "2", "read", "2", "test"}),
              cli::kStatusDone);
    // A read takes 64 accesses for each driver and 13 that do not grow with the chain: 64 * 2 + 5
    // + 8 = 141. The file's three drivers would make it 205, so the count shows which length was
    // used.
    EXPECT_EQ(port.Events().size(), 64u * 2 + 5 + 8);
    ExpectAllAt(0x378);
    port.Clear();
    // The chain length from the option, the port still from the file.
    EXPECT_EQ(Kldctl({"--port", "lpt", "--drivers", "2", "write", "all", "test", "00"}),
              cli::kStatusDone);
    // Two drivers make 67 writes, the file's three would make 99. Clearing the port above keeps
    // the 141 accesses of the read out of this count.
    EXPECT_EQ(port.Events().size(), 32u * 2 + 3);
    ExpectAllAt(0x278);
    ExpectSettingsUntouched();
}

TEST_F(SettingsTest, WithoutAFileTheDefaultsServeAndNoFileIsMade) {
    EXPECT_EQ(Kldctl({"--port", "lpt", "write", "1", "digit0", "01"}), cli::kStatusDone);
    EXPECT_EQ(ports.probed, std::vector<std::uint16_t>{0x378});
    // One frame for the default chain of one driver: 32 + 3.
    EXPECT_EQ(port.Events().size(), 35u);
    EXPECT_EQ(Kldctl({"--port", "lpt", "write", "2", "digit0", "01"}), cli::kStatusUsage);
    EXPECT_FALSE(fs::exists(SettingsFile()));
    EXPECT_EQ(err.str(),
              "kldctl: driver 2 is beyond the chain of 1 driver (set the length with "
              "\"drivers N\" or --drivers)\n");
}

TEST_F(SettingsTest, AFileThatStopsIsUsedUpToItsFaultAndTheUserIsTold) {
    // Current driver 7 of 5 drivers: the count is taken, the lines after it are not.
    WriteSettings(WindowSettings(5, 7));
    chain.SetDrivers(5);
    EXPECT_EQ(Kldctl({"--port", "lpt", "write", "5", "test", "01"}), cli::kStatusDone);
    // The file's port comes after the fault, so LPT2 is not taken and the default 378h serves. The
    // count of five comes before it and shows in the 32 * 5 + 3 = 163 writes.
    EXPECT_EQ(ports.probed, std::vector<std::uint16_t>{0x378});
    EXPECT_EQ(port.Events().size(), 32u * 5 + 3);
    EXPECT_NE(err.str().find("kldctl: the settings file " + SettingsFile().string() +
                             " is read up to line 7 only"),
              std::string::npos)
        << err.str();
    ExpectSettingsUntouched();
}

// Only the capital V sets this first line apart from the "v1.0" that a later test uses to get as
// far as the fields, so the comparison minds upper and lower case.
TEST_F(SettingsTest, AForeignFileIsNotUsedAndAnEmptyOneSaysNothing) {
    WriteSettings("\"KLD5312 V1.0\"\r\n0,0\r\n");
    EXPECT_EQ(Kldctl({"--port", "lpt", "write", "1", "test", "01"}), cli::kStatusDone);
    EXPECT_NE(err.str().find("is not a settings file of the bench"), std::string::npos);
    ExpectSettingsUntouched();
    WriteSettings("");
    EXPECT_EQ(Kldctl({"--port", "lpt", "write", "1", "test", "01"}), cli::kStatusDone);
    EXPECT_EQ(err.str(), "");
    ExpectSettingsUntouched();
}

// The options settle port, chain length and pace, which leaves the file nothing to add. Its broken
// last line is there to cause a message if it were read after all.
TEST_F(SettingsTest, GivenEveryValueTheFileIsNotRead) {
    WriteSettings("\"KLD5312 v1.0\"\r\n0,0\r\nbroken");
    EXPECT_EQ(Kldctl({"--port", "lpt", "--lpt", "2", "--drivers", "1", "--fast", "write", "1",
                      "test", "01"}),
              cli::kStatusDone);
    EXPECT_EQ(err.str(), "");
    ExpectAllAt(0x278);
}

// Whatever the settings file's name leads to, kldctl shows none of its content: not a
// file that is not a settings file, not one behind another user's link; and a field it
// does quote reaches the terminal with its control characters escaped.
TEST_F(SettingsTest, NothingOfAFileThatIsNotASettingsFileReachesTheTerminal) {
    const fs::path secret = folder / "shadow";
    std::ofstream(secret, std::ios::binary) << "root:$6$s3cr3t:19000:0:99999:7:::\n";
    // The owner alone may read it, but that is the user running the test, so the link can be
    // followed and the refusal rests on the content.
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(secret, SettingsFile());
    EXPECT_EQ(Kldctl({"--port", "lpt", "write", "1", "digit0", "3F"}), cli::kStatusDone);
    EXPECT_NE(err.str().find("it is not a settings file of the bench"), std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("s3cr3t"), std::string::npos) << err.str();
    ExpectAllAt(0x378);

    // Giving a link to another user takes root's rights, so this part is left out for everyone
    // else.
    if (::geteuid() == 0) {
        // Another user's link is not even followed.
        constexpr uid_t kNobody = 65534;
        // lchown changes the link itself; chown would follow it and change the owner of the file
        // behind it.
        ASSERT_EQ(::lchown(SettingsFile().c_str(), kNobody, kNobody), 0);
        EXPECT_EQ(Kldctl({"--port", "lpt", "write", "1", "digit0", "3F"}), cli::kStatusDone);
        EXPECT_NE(err.str().find("a link that another user made"), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("s3cr3t"), std::string::npos) << err.str();
    }

    // The link has to go first, or WriteSettings would write through it into the file it leads to.
    fs::remove(SettingsFile());
    // The first line is accepted, so reading goes on to the field, which is then quoted in the
    // message. Its ESC bytes must come out as \e and its BEL as \x07.
    WriteSettings("\"KLD5312 v1.0\"\r\n\x1B]0;PWNED\a\x1B[31m,0\r\n");
    EXPECT_EQ(Kldctl({"--port", "lpt", "write", "1", "digit0", "3F"}), cli::kStatusDone);
    EXPECT_NE(err.str().find("(\"\\e]0;PWNED\\x07\\e[31m\" is not a number)"), std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find('\x1B'), std::string::npos);
    ExpectSettingsUntouched();
}

}  // namespace
}  // namespace kld::testing
