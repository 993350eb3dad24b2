// Exit and the settings file: what is saved, and what a saved file restores.
#include "tests/main_window/form_main_fixture.h"

namespace kld::testing {
namespace {

// ---- Exit and the settings file ----

TEST_F(FormMainTest, EscAnywhereSavesAndEnds) {
    for (const char* name : {"txtHexDigit(3)", "txtBinDecode", "chkFastSlow", "cmdDigit(0)",
                             "optLPT1", "hsbGlobalIntensity", "cmdAbout"}) {
        exits_ = 0;
        StartShown();
        QWidget* widget = Find<QWidget>(name);
        widget->setFocus();
        ASSERT_TRUE(widget->hasFocus()) << name;
        QTest::keyClick(widget, Qt::Key_Escape);
        EXPECT_EQ(exits_, 1) << name;
        EXPECT_TRUE(settingsAtExit_.starts_with("\"KLD5312 v1.0\"\r\n")) << name;
    }
}

// Closing the window by other means (the window manager, the session) leaves as Exit does.
TEST_F(FormMainTest, ClosingTheWindowSavesAndEnds) {
    StartShown();
    Bar("hsbDrivers")->setValue(2);
    EXPECT_FALSE(form_->close());
    EXPECT_EQ(exits_, 1);
    EXPECT_NE(settingsAtExit_.find("\r\n#TRUE#,2\r\n"), std::string::npos) << settingsAtExit_;
}

// The file a run with 3 drivers, driver 2 current and auto-increment ticked writes.
TEST_F(FormMainTest, ExitWritesTheSettingsFileByteForByte) {
    StartShown();
    Bar("hsbDrivers")->setValue(3);
    Bar("hsbCurrentDriver")->setValue(2);
    Click("chkAutoInc");
    form_->move(340, 0);
    Click("cmdExit");
    EXPECT_EQ(exits_, 1);
    EXPECT_EQ(settingsAtExit_, SettingsFile());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(FormMainTest, UntouchedRunSavesOneDriverDefaults) {
    StartShown();
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    EXPECT_EQ(settingsAtExit_, SettingsFile({{2, std::to_string(form_->x() * 15) + ",0"},
                                             {3, "#FALSE#,0"},
                                             {4, "#FALSE#,0"},
                                             {6, "#TRUE#,1"},
                                             {7, "#FALSE#,1"}}));
}

// A read-only settings file keeps the settings it holds: Exit says so and still ends.
TEST_F(FormMainTest, ReadOnlySettingsAreKeptExitSaysSoAndStillEnds) {
    WriteSettings(SettingsFile());
    ASSERT_TRUE(QFile::setPermissions(QStringLiteral("KLD5312.ini"),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    StartShown();
    Bar("hsbDrivers")->setValue(9);
    Click("cmdExit");
    EXPECT_EQ(exits_, 1);
    EXPECT_EQ(settingsAtExit_, SettingsFile());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains("KLD5312.ini\" is read-only")) << messages_[0].toStdString();
}

// An adapter drives the chain for the whole run: the port options show the saved choice,
// cannot be changed, name the adapter, and the file keeps them as they were.
TEST_F(FormMainTest, AnAdapterLeavesThePortOptionsAsSavedAndNamesThePort) {
    const std::string saved = SettingsFile({{10, "#TRUE#,#FALSE#"}, {11, "#TRUE#,#TRUE#"}});
    WriteSettings(saved);
    StartShown();
    form_->ShowFixedPort(QStringLiteral("ftdi:A50285BI"));
    for (const char* name : {"optLPT1", "optLPT2"}) {
        const auto* option = Find<QRadioButton>(name);
        EXPECT_FALSE(option->isEnabled()) << name;
        EXPECT_TRUE(option->toolTip().contains(QStringLiteral("ftdi:A50285BI"))) << name;
    }
    EXPECT_TRUE(Find<QRadioButton>("optLPT2")->isChecked());
    Click("cmdExit");
    EXPECT_EQ(settingsAtExit_, saved);
}

// Whatever stands at the old temporary file's name (here a folder) neither stops the save
// nor is touched by it.
TEST_F(FormMainTest, SomethingAtTheOldTemporaryNameDoesNotStopTheSave) {
    WriteSettings(SettingsFile());
    StartShown();
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("KLD5312.ini.tmp")));
    Bar("hsbCurrentDriver")->setValue(3);
    Click("cmdExit");
    EXPECT_EQ(settingsAtExit_, SettingsFile({{7, "#TRUE#,3"}}));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(QFileInfo(QStringLiteral("KLD5312.ini.tmp")).isDir());
}

TEST_F(FormMainTest, UnreadableSettingsAreReportedAndStartUpGoesOn) {
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("KLD5312.ini")));
    Start();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains("KLD5312.ini")) << messages_[0].toStdString();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_EQ(ports_.Selected(), 888);
}

// A settings file whose reading the system fails halfway (a failing disk or share; here a
// link to a file whose reading fails with an I/O error) is reported, and the start goes on.
TEST_F(FormMainTest, SettingsReadFailingHalfwayAreReportedAndStartUpGoesOn) {
    if (!QFile::exists(QStringLiteral("/proc/self/mem"))) {
        GTEST_SKIP() << "no file here whose reading fails";
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), QStringLiteral("KLD5312.ini")));
    Start();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains("KLD5312.ini\": the file cannot be read: "))
        << messages_[0].toStdString();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_EQ(ports_.Selected(), 888);
}

TEST_F(FormMainTest, HeaderInOtherLetterCaseRestoresNothing) {
    WriteSettings(SettingsFile({{1, "\"kld5312 v1.0\""}, {11, "#TRUE#,#TRUE#"}}));
    StartShown();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_FALSE(Check("chkAutoInc")->isChecked());
    EXPECT_EQ(ports_.Selected(), 888);
    EXPECT_EQ(form_->frameGeometry().right(), QGuiApplication::primaryScreen()->geometry().right());
}

TEST_F(FormMainTest, SavedLpt2ReachesTheLinkThroughItsOption) {
    WriteSettings(SettingsFile({{10, "#TRUE#,#FALSE#"}, {11, "#TRUE#,#TRUE#"}}));
    StartShown();
    EXPECT_TRUE(Find<QRadioButton>("optLPT2")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("optLPT1")->isChecked());
    EXPECT_EQ(ports_.Selected(), 632);
    Click("cmdDigit(0)");
    EXPECT_EQ(WriteAddresses(), std::vector<std::uint16_t>(3 * 32 + 3, 632));
}

TEST_F(FormMainTest, SavedGlobalWriteWithFourDriversIsRestored) {
    WriteSettings(
        SettingsFile({{3, "#TRUE#,1"}, {4, "#FALSE#,0"}, {6, "#TRUE#,4"}, {7, "#FALSE#,1"}}));
    StartShown();
    EXPECT_TRUE(setup_->GlobalWrite());
    EXPECT_EQ(setup_->Drivers(), 4);
    EXPECT_TRUE(Check("chkGlobalWrite")->isChecked());
    EXPECT_TRUE(Check("chkGlobalWrite")->isEnabled());
    for (const char* name : {"chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    }
}

// A place saved on a desktop wider than 16 bits of twips: the window keeps its place at
// the top right, and the rest of the settings are restored.
TEST_F(FormMainTest, PositionBeyond16BitsKeepsTheDefaultPlaceAndRestoresTheRest) {
    WriteSettings(SettingsFile({{2, "40000,0"}, {10, "#TRUE#,#FALSE#"}, {11, "#TRUE#,#TRUE#"}}));
    StartShown();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 3);
    EXPECT_TRUE(Check("chkAutoInc")->isChecked());
    EXPECT_EQ(ports_.Selected(), 632);
    EXPECT_EQ(form_->frameGeometry().right(), QGuiApplication::primaryScreen()->geometry().right());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(FormMainTest, FileEndingAfterLine5RestoresOnlyItsFirstLines) {
    WriteSettings(SettingsFile({{2, "1500,150"}, {5, "#TRUE#,0"}}, 5));
    Start();
    EXPECT_EQ(form_->pos(), QPoint(100, 10));
    EXPECT_FALSE(Check("chkFastSlow")->isChecked());
    EXPECT_TRUE(Check("chkAutoInc")->isChecked());
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_EQ(setup_->Drivers(), 1);
    EXPECT_TRUE(Find<QRadioButton>("optLPT1")->isChecked());
    // With one driver the chain controls are disabled again, whatever the file said.
    EXPECT_FALSE(Check("chkAutoInc")->isEnabled());
}

TEST_F(FormMainTest, CurrentDriverBeyondTheCountStopsTheReading) {
    WriteSettings(SettingsFile({{6, "#TRUE#,5"},
                                {7, "#TRUE#,7"},
                                {8, "#TRUE#,#TRUE#"},
                                {9, "#TRUE#,#FALSE#"},
                                {10, "#TRUE#,#FALSE#"},
                                {11, "#TRUE#,#TRUE#"}}));
    Start();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 5);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
    EXPECT_TRUE(Find<QRadioButton>("optKLD5312")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("optLPT1")->isChecked());
    EXPECT_EQ(ports_.Selected(), 888);
}

TEST_F(FormMainTest, FractionalPositionIsRoundedAndABadBooleanStops) {
    WriteSettings(SettingsFile({{2, "5094.5,15.4"}, {3, "#True#,1"}, {6, "#TRUE#,4"}}));
    Start();
    EXPECT_EQ(form_->pos(), QPoint(TwipsToPixels(5095), 1));
    EXPECT_FALSE(Check("chkGlobalWrite")->isChecked());
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
}

// The place as the file gives it comes back as it was, also one between two pixels; a
// place the window moved to is saved from its pixels. (Places off every screen, the ends of
// the 16-bit range among them, give the window its own place: tests/windows.)
TEST_F(FormMainTest, SavedPositionReadsBackAsItself) {
    const std::pair<std::string, std::string> cases[] = {
        {"-7000,-7", "-7000,-7"},
        {"5095,15", "5095,15"},
        {"7,-7", "7,-7"},
        {"-1,1", "-1,1"},
    };
    for (const auto& [line, saved] : cases) {
        WriteSettings(SettingsFile({{2, line}}));
        Start();
        form_->SaveSettings();
        EXPECT_EQ(SettingsContent(), SettingsFile({{2, saved}})) << line;
        // And the start after that takes it again.
        Start();
        form_->SaveSettings();
        EXPECT_EQ(SettingsContent(), SettingsFile({{2, saved}})) << line;
    }
    EXPECT_TRUE(messages_.empty());

    WriteSettings(SettingsFile({{2, "-7000,7"}}));
    Start();
    form_->move(-100, form_->y());
    form_->SaveSettings();
    EXPECT_EQ(SettingsContent(), SettingsFile({{2, "-1500,7"}}));
}

// Everything the file keeps, and what follows from it.
std::string Snapshot(const FormMain& form, const ChainSetup& setup) {
    std::string out = std::to_string(form.x()) + "," + std::to_string(form.y());
    for (const char* name : {"chkGlobalWrite", "chkAutoInc", "chkFastSlow", "optKLD5310",
                             "optKLD5312", "optLPT1", "optLPT2"}) {
        const auto* button = form.findChild<QAbstractButton*>(QString::fromLatin1(name));
        out += std::string(" ") + name + (button->isEnabled() ? "+" : "-") +
               (button->isChecked() ? "1" : "0");
    }
    for (const char* name : {"hsbDrivers", "hsbCurrentDriver"}) {
        const auto* bar = form.findChild<QScrollBar*>(QString::fromLatin1(name));
        out += std::string(" ") + name + (bar->isEnabled() ? "+" : "-") +
               std::to_string(bar->value()) + "/" + std::to_string(bar->maximum());
    }
    const auto* drivers = form.findChild<QLabel*>(QStringLiteral("lblDrivers"));
    out += " [" + drivers->text().toStdString() + "] port " + std::to_string(setup.PortBase()) +
           " drivers " + std::to_string(setup.Drivers()) + " current " +
           std::to_string(setup.CurrentDriver()) + (setup.GlobalWrite() ? " global" : " single");
    return out;
}

struct ReachableState {
    const char* name;
    std::function<void(FormMainTest&)> reach;
};

TEST_F(FormMainTest, ReachableStatesSurviveSaveAndLoad) {
    const ReachableState states[] = {
        {"defaults", [](FormMainTest&) {}},
        {"three drivers, second current, auto-increment",
         [](FormMainTest& t) {
             t.Bar("hsbDrivers")->setValue(3);
             t.Bar("hsbCurrentDriver")->setValue(2);
             t.Check("chkAutoInc")->setChecked(true);
         }},
        {"global write over an auto-increment, slow, KLD5310 on LPT2, off the left edge",
         [](FormMainTest& t) {
             t.Bar("hsbDrivers")->setValue(4);
             t.Check("chkAutoInc")->setChecked(true);
             t.Check("chkGlobalWrite")->setChecked(true);
             t.Check("chkFastSlow")->setChecked(false);
             t.Find<QRadioButton>("optKLD5310")->setChecked(true);
             t.Find<QRadioButton>("optLPT2")->setChecked(true);
             t.form_->move(-20, 5);
         }},
        {"sixteen drivers, last current",
         [](FormMainTest& t) {
             t.Bar("hsbDrivers")->setValue(16);
             t.Bar("hsbCurrentDriver")->setValue(16);
         }},
        {"global write left on a single driver",
         [](FormMainTest& t) {
             t.Bar("hsbDrivers")->setValue(3);
             t.Check("chkGlobalWrite")->setChecked(true);
             t.Bar("hsbDrivers")->setValue(1);
         }},
    };
    for (const ReachableState& state : states) {
        QFile::remove(QStringLiteral("KLD5312.ini"));
        Start();
        state.reach(*this);
        const std::string before = Snapshot(*form_, *setup_);
        form_->SaveSettings();
        Start();
        EXPECT_EQ(Snapshot(*form_, *setup_), before) << state.name;
    }
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace kld::testing
