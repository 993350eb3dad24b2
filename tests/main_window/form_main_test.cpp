/*
 * Drives the real main window with simulated mouse and keys and checks what reaches a recording
 * port, the settings file and the message callback. The fixture builds a serial link on the port,
 * a chain setup on the link and the window on both, so a click travels through the same layers as
 * in the program. Expected port traffic comes from WriteOf, expected files from SettingsFile, and
 * most tests compare one of these with what was recorded. The recorders belong to the fixture and
 * outlive a restart of the window, so a test that starts it several times must clear them or
 * compare differences. Windows opened by a click are handled by a timer set up before that click,
 * because a modal one keeps the click from returning.
 */
#include "main_window/form_main.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chain_setup/chain_setup.h"
#include "form_kit/fonts.h"
#include "form_kit/text_box.h"
#include "form_kit/twips.h"
#include "help_window/about.h"
#include "help_window/connection_help.h"
#include "ports/recording_port.h"
#include "serial_link/serial_link.h"
#include "tests/support/typed_text.h"
#include "utility_window/utility.h"

namespace kld {
namespace {

// The frame a driver gets when the write is meant for another one in the chain: address 0, data
// FF. The help window's test stream sends the same frame.
const std::string kNoOp = "0000000011111111";

// The port writes of one register write: the frames in the order they are shifted (the
// last driver's first), each 16 characters of address and data.
std::vector<std::uint8_t> WriteOf(const std::vector<std::string>& frames) {
    // One value opens the write and two close it, and each bit takes two values in between, the
    // second being the first plus 1. One frame gives 1 + 16 * 2 + 2 = 35 values and three frames 3
    // * 32 + 3 = 99, the counts that other tests use.
    std::vector<std::uint8_t> values = {2};
    for (const std::string& frame : frames) {
        for (char bit : frame) {
            // The bit is carried by the 4 in both values: a '1' gives 4 then 5, a '0' gives 0 then
            // 1. Any character other than '1' counts as 0, so a typing slip in an expected frame
            // is not reported here.
            values.push_back(bit == '1' ? 4 : 0);
            values.push_back(bit == '1' ? 5 : 1);
        }
    }
    // The closing pair comes once after the last frame, not after each one: a chain of several
    // drivers is written as a single run of bits.
    values.push_back(0);
    values.push_back(2);
    return values;
}

// The settings file as a run with 3 drivers, driver 2 current and auto-increment ticked
// leaves it, with some lines replaced; `lastLine` cuts it short.
std::string SettingsFile(const std::map<int, std::string>& replaced = {}, int lastLine = 11) {
    const std::vector<std::string> lines = {
        "\"KLD5312 v1.0\"", "5100,0",        "#TRUE#,0",       "#TRUE#,1",
        "#TRUE#,1",         "#TRUE#,3",      "#TRUE#,2",       "#TRUE#,#FALSE#",
        "#TRUE#,#TRUE#",    "#TRUE#,#TRUE#", "#TRUE#,#FALSE#",
    };
    std::string out;
    // Lines are counted from 1 in `replaced` and in `lastLine`, hence the n - 1. `lastLine` must
    // not exceed the 11 lines above, and a replacement for a line after it is silently left out.
    for (int n = 1; n <= lastLine; ++n) {
        const auto it = replaced.find(n);
        out += (it != replaced.end() ? it->second : lines[n - 1]) + "\r\n";
    }
    return out;
}

// Steps on at every reading, so a paced write waits for exactly one reading.
class StepTicks : public TickCounter {
public:
    // Counts before returning, so the value returned is also the number of readings so far. Two
    // readings are never equal in a row, which lets a wait for a new tick end without real time
    // passing.
    std::uint32_t Now() override { return ++now_; }
    // Looks at the counter without moving it on, so a test can take it before and after a write.
    // The count runs on through restarts of the window, so the difference is what matters.
    std::uint32_t Readings() const { return now_; }

private:
    std::uint32_t now_ = 0;
};

// A port that looks on at each write before passing it on, and fails from a given write on
// as a port that disappears would.
class WatchedPort : public PortIo {
public:
    // Keeps a reference, so the inner port must outlive this object. Tests wrap the fixture's
    // port_, which lets them still read the recorded values from there.
    explicit WatchedPort(PortIo& inner) : inner_(inner) {}

    void Write(std::uint16_t address, std::uint8_t value) override {
        // The count goes up before the checks and before the inner port is called. The hook
        // therefore runs once in the life of this object, at a moment when this write is not yet
        // recorded.
        if (writes_++ == 0 && beforeFirstWrite) {
            beforeFirstWrite();
        }
        // writes_ already includes the present write. With failFrom = 10, writes 1 to 10 pass and
        // the 11th throws; the later ones throw as well, since the count goes on. 0 would fail
        // from the first write, and the initial -1 turns failing off.
        if (failFrom >= 0 && writes_ > failFrom) {
            throw PortError("LPT1 (378h) has gone away; plug the cable back in and try again.");
        }
        inner_.Write(address, value);
    }
    std::uint8_t Read(std::uint16_t address) override { return inner_.Read(address); }

    // Lets a test look at the window at the very moment its first write begins. Left empty, it is
    // skipped.
    std::function<void()> beforeFirstWrite;
    int failFrom = -1;

private:
    PortIo& inner_;
    int writes_ = 0;
};

// Each test starts the window in a fresh working folder, where the settings file lives.
class FormMainTest : public ::testing::Test {
public:
    // The settings file is opened by a relative name, so changing the working folder is what keeps
    // a test away from a real settings file and from those of other tests. The assertion comes
    // first: without a valid folder the test body must not run.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
    }
    // The window goes first, while the folder it was started in is still current. Going back to
    // the previous folder then lets folder_ delete the temporary one, which some systems refuse
    // while it is the current folder of a process.
    void TearDown() override {
        form_.reset();
        QDir::setCurrent(previousFolder_);
    }

    // Builds the window and the layers under it as a program start would, without showing it.
    // Called again, it acts as a restart: the settings file stays in the folder, while port_,
    // ticks_, exits_ and messages_ keep what they hold.
    FormMain& Start(PortIo* port = nullptr) {
        // The window refers to the setup and the link, and the setup to the link, so the users are
        // destroyed before what they use. Assigning link_ first would leave the old window with a
        // dead link.
        form_.reset();
        setup_.reset();
        // A test may put its own port under the link; without one the recording port is used
        // directly.
        link_ = std::make_unique<SerialLink>(port != nullptr ? *port : port_, ticks_);
        setup_ = std::make_unique<ChainSetup>(*link_);
        form_ = std::make_unique<FormMain>(
            *link_, *setup_,
            [this] {
                // Stands in for ending the program: it counts the call and reads the file at that
                // moment. This is how the tests see that the settings were saved before the end
                // was asked for, and not after it.
                ++exits_;
                settingsAtExit_ = SettingsContent();
            },
            [this](const QString& message) { messages_.push_back(message); });
        return *form_;
    }

    // Needed by tests that depend on focus: leaving a text box converts it, and a widget gets the
    // focus for real once its window is active. The last call handles events still queued, so the
    // test starts from a settled window.
    FormMain& StartShown(PortIo* port = nullptr) {
        Start(port);
        form_->show();
        form_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        QCoreApplication::processEvents();
        return *form_;
    }

    template <typename Control>
    Control* Find(const char* name) const {
        // Searches the whole window, so a control inside a frame is found without naming the
        // frame. A missing name, or one of another widget class, is reported with the name, and
        // the pointer returned is then null.
        auto* control = form_->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QScrollBar* Bar(const char* name) const { return Find<QScrollBar>(name); }
    QCheckBox* Check(const char* name) const { return Find<QCheckBox>(name); }
    TextBox* Box(const char* name) const { return Find<TextBox>(name); }
    QString Caption(const char* name) const { return Find<QLabel>(name)->text(); }

    // The hex and binary boxes of the register row that a box belongs to.
    std::pair<TextBox*, TextBox*> RowOf(std::string_view box) const {
        // The part after "txtHex" or "txtBin" names the row. "txtBinDigit(5)" gives its last three
        // characters "(5)" and so the row "Digit(5)", which relies on an index of one digit;
        // "txtHexDecode" gives "Decode".
        const std::string row = box.ends_with("Decode")
                                    ? std::string("Decode")
                                    : "Digit" + std::string(box.substr(box.size() - 3));
        return {Box(("txtHex" + row).c_str()), Box(("txtBin" + row).c_str())};
    }

    // Presses and releases in the middle of the widget and returns when the handlers have run.
    // With a button that opens a modal window, this means after that window is closed. Scroll bar
    // arrows need a position of their own and are clicked without this helper.
    void Click(const char* name) const { QTest::mouseClick(Find<QWidget>(name), Qt::LeftButton); }

    // Clicks into a text box and empties it key by key, as a user would.
    void ClearByKeys(TextBox* box) const {
        // The click gives the box the focus, which later lets Tab or a click elsewhere count as
        // leaving it.
        QTest::mouseClick(box, Qt::LeftButton);
        // The click puts the cursor somewhere inside the text, and Backspace removes what stands
        // before the cursor. Without End, the characters after it would remain and the loop would
        // not finish.
        QTest::keyClick(box, Qt::Key_End);
        while (!box->text().isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace);
        }
    }

    void WriteSettings(const std::string& content) const {
        // Opened without the text flag, so the "\r\n" of SettingsFile reaches the disk unchanged
        // on any system. An existing file is emptied first.
        QFile file(QStringLiteral("KLD5312.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
    static std::string SettingsContent() {
        QFile file(QStringLiteral("KLD5312.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString()
                                              : std::string("<none>");
    }

    std::vector<std::uint16_t> WriteAddresses() const {
        // One address per recorded event, repeats included. Comparing with 35 equal addresses
        // checks both the number of events of a one-driver write and that none went to another
        // port.
        std::vector<std::uint16_t> addresses;
        for (const PortEvent& event : port_.Events()) {
            addresses.push_back(event.address);
        }
        return addresses;
    }

    // Members are destroyed in reverse order, so the order here matters: the window, the setup and
    // the link go before the ticks and the port they refer to, and the folder goes last.
    QTemporaryDir folder_;
    QString previousFolder_;
    RecordingPort port_;
    StepTicks ticks_;
    std::unique_ptr<SerialLink> link_;
    std::unique_ptr<ChainSetup> setup_;
    std::unique_ptr<FormMain> form_;
    // Start does not reset this. A test that restarts the window and expects one exit per start
    // sets it back to 0 itself.
    int exits_ = 0;
    std::string settingsAtExit_;
    // Texts the window would have shown to the user, in order. They are collected over all starts
    // of one test, so an empty list at the end speaks for the whole loop before it.
    std::vector<QString> messages_;
};

// ---- Start-up ----

TEST_F(FormMainTest, FirstStartCreatesAnEmptySettingsFileAndWritesNothing) {
    // No settings file exists at this point, so the checks below describe the defaults. The start
    // leaves an empty file behind and must neither write to the port nor complain about the
    // missing settings.
    StartShown();
    EXPECT_EQ(SettingsContent(), "");
    EXPECT_TRUE(port_.Events().empty());
    EXPECT_TRUE(messages_.empty());

    EXPECT_TRUE(Find<QRadioButton>("optLPT1")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("optKLD5312")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("optKLD5310")->isChecked());
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_EQ(Bar("hsbDrivers")->maximum(), 16);
    EXPECT_TRUE(Check("chkFastSlow")->isChecked());
    // One driver leaves nothing to choose or to advance to, so these boxes and the current-driver
    // bar and label are disabled until a second driver is added.
    for (const char* name : {"chkGlobalWrite", "chkAutoInc"}) {
        EXPECT_FALSE(Check(name)->isChecked()) << name;
        EXPECT_FALSE(Check(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Bar("hsbCurrentDriver")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("lblCurrentDriver")->isEnabled());
    EXPECT_EQ(Caption("lblDrivers"), "Number of Drivers is  1");
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  1");
    EXPECT_EQ(Caption("lblGlobalIntensityString"), "00");
    EXPECT_EQ(Caption("lblScanString"), "01");
    EXPECT_EQ(Caption("lblShutdownString"), "00");
    EXPECT_EQ(Caption("lblTestString"), "00");

    // The link is asked directly, because it decides what goes to the port. 888 is 378h, the
    // address of the LPT1 option checked above, so the option and the link must agree without a
    // click.
    const SerialLink& link = *link_;
    EXPECT_EQ(link.PortBase(), 888);
    EXPECT_FALSE(link.Paced());
    EXPECT_EQ(link.ChainLength(), 1);
    EXPECT_EQ(link.CurrentDriver(), 1);
    EXPECT_FALSE(link.GlobalWrite());
    EXPECT_EQ(setup_->Drivers(), 1);
    EXPECT_TRUE(setup_->Fast());
    EXPECT_FALSE(setup_->AutoIncrement());

    EXPECT_EQ(form_->size(), QSize(TwipsToPixels(10176), TwipsToPixels(4380)));
    EXPECT_EQ(form_->windowTitle(), "KLD5310 & KLD5312 LED Driver Test Bench");
    for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowSystemMenuHint}) {
        EXPECT_FALSE(form_->windowFlags().testFlag(button)) << button;
    }
    // The outer frame touches the right edge of the primary screen, at the top.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form_->frameGeometry().right(), screen.right());
    EXPECT_EQ(form_->frameGeometry().top(), screen.top());
}

// The fonts the layout names; the rest of the controls use the window's default.
enum class FontKind { Default, Caption, Exit, Field };

// One row of the expected layout. The name finds the control, the place is in the coordinates of
// its parent, and the font is given as a kind that ExpectedFont turns into a real font.
struct LayoutCase {
    std::string name;
    QString text;                  // caption, frame title or initial text
    int left, top, width, height;  // twips, relative to the control's frame
    QString toolTip;
    FontKind font;
    Qt::Alignment horizontal = Qt::AlignLeft;  // labels and text boxes only
};

// Every control of the window as laid out: caption, place, tool tip, font and alignment.
std::vector<LayoutCase> MainWindowLayout() {
    // Texts used by more than one control. The two test-mode tips and the four step or send tips
    // differ in a few words, so sharing them keeps the rows below from mixing them up.
    const QString hexTip = "Click to directly edit the hex data";
    const QString binTip = "Click to directly edit the binary data";
    const QString sendTip = "Click to send this data";
    const QString stepTip = "Click to increment the value";
    const QString testTip = "Click to toggle Test Mode on and off";
    const QString portTip = "Choose PC's parallel port connector";
    using F = FontKind;
    // Controls of a frame are listed after it, with places measured from the frame's corner. An
    // empty string in the tool tip column is a demand too: the control must have no tip. The
    // ampersands belong to the expected text, as Qt keeps them in a button's caption.
    std::vector<LayoutCase> layout = {
        {"fraCascade", "Cascaded SPI/3-Wire Driver Configuration", 72, 72, 5964, 1008, "",
         F::Caption},
        {"lblCurrentDriver", "Current Driver is  1", 20, 276, 2172, 252,
         "This driver is the one that is written", F::Caption, Qt::AlignRight},
        {"hsbCurrentDriver", "", 2280, 240, 1092, 252, "", F::Default},
        {"lblDrivers", "Number of Drivers is  1", 20, 624, 2172, 252,
         "Number of SPI drivers arranged as daisy-chain. Driver 1 is the first", F::Caption,
         Qt::AlignRight},
        {"hsbDrivers", "", 2280, 576, 1092, 252, "", F::Default},
        {"chkGlobalWrite", "Enable global driver write", 3600, 180, 2172, 252,
         "When checked, all drivers are written with the same data at once. Otherwise, only "
         "the Current Driver is written",
         F::Default},
        {"chkAutoInc", "Enable auto-increment", 3600, 432, 2172, 252,
         "When checked, Current Driver increments after each write", F::Default},
        {"chkFastSlow", "Fast serial interface", 3600, 684, 2172, 252,
         "When checked, serial interface runs at machine-dependent full speed up to 1 "
         "Mbits/sec; otherwise limited to 500 bits/sec maximum",
         F::Default},
        {"fraSPIorI2C", "Driver type", 6156, 72, 1248, 1008, "", F::Caption},
        {"optKLD5310", "KLD5310", 144, 252, 1032, 252, "", F::Default},
        {"optKLD5312", "KLD5312", 144, 612, 1032, 192, "", F::Default},
        {"fraPortAddress", "Port Address", 7560, 72, 1464, 1008, "", F::Caption},
        {"optLPT1", "LPT1 - 378h", 144, 252, 1212, 252, portTip, F::Default},
        {"optLPT2", "LPT2 - 278h", 144, 612, 1212, 252, portTip, F::Default},
        {"cmdAbout", "&About...", 9120, 384, 972, 372, "Who, what, and when", F::Caption},
        {"lblregisters(0)", "REG", 120, 1200, 612, 204, "", F::Caption, Qt::AlignRight},
        {"lblHex(0)", "HEX", 840, 1200, 492, 204, "", F::Caption},
        {"lblBinary(0)", "BINARY", 1680, 1200, 732, 204, "", F::Caption},
        {"lblAddressIntensity(0)", "ADDRS", 3840, 1200, 768, 204, "", F::Caption, Qt::AlignRight},
        {"lblregisters(1)", "REG", 4800, 1200, 612, 204, "", F::Caption, Qt::AlignRight},
        {"lblHex(1)", "HEX", 5640, 1200, 492, 204, "", F::Caption},
        {"lblBinary(1)", "BINARY", 6336, 1200, 732, 204, "", F::Caption},
        {"lblAddressIntensity(1)", "ADDRS", 9280, 1200, 768, 204, "", F::Caption, Qt::AlignRight},
        {"lblDecode", "Decode Mode ", 4680, 1440, 852, 492, "", F::Caption, Qt::AlignRight},
        {"txtHexDecode", "00", 5664, 1440, 372, 288, hexTip, F::Field, Qt::AlignHCenter},
        {"txtBinDecode", "00000000", 6240, 1440, 1092, 288, binTip, F::Field, Qt::AlignHCenter},
        {"cmdDecode", "Write &Decode Mode", 7680, 1440, 1812, 252, sendTip, F::Default},
        {"lblDecodeAddrs", "09", 9600, 1480, 252, 252, "Decode Mode is register address 0xX9",
         F::Caption, Qt::AlignRight},
        {"lblIntensity(0)", "Intensity", 4680, 1920, 852, 264, "", F::Caption, Qt::AlignRight},
        {"lblGlobalIntensityString", "00", 5664, 1920, 372, 252, stepTip, F::Field,
         Qt::AlignHCenter},
        {"hsbGlobalIntensity", "", 6240, 1920, 1284, 252, "", F::Default},
        {"cmdGlobalIntensity", "Write &Intensity", 7680, 1920, 1812, 252, sendTip, F::Default},
        {"lblIntensityAddrs", "0A", 9600, 1960, 252, 252, "Intensity is register address 0xXA",
         F::Caption, Qt::AlignRight},
        {"lblScan", "Scan Limit ", 4920, 2280, 612, 492, "", F::Caption, Qt::AlignRight},
        {"lblScanString", "01", 5640, 2400, 372, 252, stepTip, F::Field, Qt::AlignHCenter},
        {"hsbScan", "", 6240, 2400, 1284, 252, "", F::Default},
        {"cmdScan", "Write Scan &Limit", 7680, 2400, 1812, 252, sendTip, F::Default},
        {"lblScanAddrs", "0B", 9600, 2440, 252, 252, "Scan Limit is register address 0xXB",
         F::Caption, Qt::AlignRight},
        {"lblShutdown", "Shutdown Mode ", 4560, 2760, 996, 372, "", F::Caption, Qt::AlignRight},
        {"lblShutdownString", "00", 5640, 2880, 372, 252, "", F::Field, Qt::AlignHCenter},
        // One pixel wider than the layout table, so the caption fits the shipped font.
        {"chkShutdown", "Shutdown Mode", 6144, 2880, 1446, 252, "", F::Default},
        {"cmdShutdown", "Write &Shutdown Mode", 7680, 2880, 1812, 252, sendTip, F::Default},
        {"lblShutdownAddrs", "0C", 9600, 2920, 252, 252, "Shutdown Mode is register address 0xXC",
         F::Caption, Qt::AlignRight},
        {"lblTest", "Test Mode ", 4800, 3240, 732, 456, "", F::Caption, Qt::AlignRight},
        {"lblTestString", "00", 5640, 3360, 372, 252, testTip, F::Field, Qt::AlignHCenter},
        {"chkTest", "Test Mode", 6144, 3360, 1092, 252, testTip, F::Default},
        {"cmdTest", "Write &Test Mode", 7680, 3360, 1812, 252, sendTip, F::Default},
        {"lblTestAddrs", "0F", 9600, 3400, 252, 252, "Test Mode is register address 0xXF",
         F::Caption, Qt::AlignRight},
        {"cmdTestStream", "&Port Connections and Help...", 4680, 3840, 2832, 372,
         "Parallel port connection schematic, and some basic instructions", F::Caption},
        {"cmdUtility", "&Utility...", 7680, 3840, 972, 372,
         "Utility allows you to read and write any register", F::Caption},
        {"cmdExit", "E&xit", 8832, 3840, 972, 372, "If you HAVE to go, Esc works too", F::Exit},
    };
    // The digit rows, one every 360 twips; the boxes of rows 1, 2 and 4 are lower.
    for (int i = 0; i < 8; ++i) {
        const std::string n = "(" + std::to_string(i) + ")";
        const QString digit = QString::number(i);
        // Distance of the row from the first one: row 2 lies 720 twips lower, so its hex box
        // starts at 2160. Labels, boxes and buttons have different first tops and share this one
        // step.
        const int y = 360 * i;
        const int boxHeight = (i == 1 || i == 2 || i == 4) ? 288 : 300;
        layout.push_back({"lblDigit" + n, "Digit " + digit, 120, 1480 + y, 612, 252, "", F::Caption,
                          Qt::AlignRight});
        layout.push_back({"txtHexDigit" + n, "00", 840, 1440 + y, 372, boxHeight, hexTip, F::Field,
                          Qt::AlignHCenter});
        layout.push_back({"txtBinDigit" + n, "00000000", 1440, 1440 + y, 1092, boxHeight, binTip,
                          F::Field, Qt::AlignHCenter});
        // The digit after the ampersand makes Alt plus that digit the accelerator of the row,
        // which the accelerator test uses with Alt+2.
        layout.push_back({"cmdDigit" + n, "Write Digit &" + digit, 2688, 1480 + y, 1296, 252,
                          sendTip, F::Default});
        // Shows the register address, which is the digit plus 1: digit 2 has "03", the same 3 that
        // starts its frames. Putting "0" in front works as long as the address has one digit, here
        // at most 8.
        layout.push_back({"lblDigitAddrs" + n, "0" + QString::number(i + 1), 4080, 1476 + y, 252,
                          252, i == 0 ? "Digit 0 is register address 0xX1" : "", F::Caption,
                          Qt::AlignRight});
    }
    return layout;
}

// The unlisted rest falls to the last return: Default breaks out of the switch instead of
// returning, so the function ends in a value for any kind.
QFont ExpectedFont(FontKind kind) {
    switch (kind) {
        case FontKind::Caption:
            return MsSansSerifFont(7.8, true);
        case FontKind::Exit:
            return MsSansSerifFont(12, true);
        case FontKind::Field:
            return CourierNewFont(9);
        case FontKind::Default:
            break;
    }
    return MsSansSerifFont(8.25);
}

// Compares the window with the table row by row. It runs on a window that is not shown, since
// places, fonts and texts are set when the window is built. Names are looked up one way, from the
// table to the window: a control that is not in the table goes unnoticed.
TEST_F(FormMainTest, EveryControlStandsAsLaidOut) {
    Start();
    for (const LayoutCase& c : MainWindowLayout()) {
        const auto* control = form_->findChild<QWidget*>(QString::fromStdString(c.name));
        // Ends the test at a missing control, as the pointer is used right after it. The checks
        // below are expectations, so one wrong control does not hide the others.
        ASSERT_NE(control, nullptr) << c.name;
        QString text;
        std::optional<Qt::Alignment> alignment;
        // The kind of widget decides where its text is read. Buttons, check boxes and options
        // share QAbstractButton; scroll bars match no branch, so their text stays empty and their
        // alignment unset.
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            text = label->text();
            alignment = label->alignment();
        } else if (const auto* box = qobject_cast<const TextBox*>(control)) {
            text = box->text();
            alignment = box->alignment();
            // Ties the character limit to the initial text: "00" means 2 and "00000000" means 8.
            // The character test below relies on these limits.
            EXPECT_EQ(box->CharacterLimit(), box->text().size()) << c.name;
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            text = button->text();
        } else if (const auto* frame = qobject_cast<const QGroupBox*>(control)) {
            text = frame->title();
        }
        EXPECT_EQ(text.toStdString(), c.text.toStdString()) << c.name;
        EXPECT_EQ(control->geometry(), TwipsRect(c.left, c.top, c.width, c.height)) << c.name;
        EXPECT_EQ(control->toolTip().toStdString(), c.toolTip.toStdString()) << c.name;
        const QFont expected = ExpectedFont(c.font);
        EXPECT_EQ(control->font().family().toStdString(), expected.family().toStdString())
            << c.name;
        EXPECT_EQ(control->font().pointSizeF(), expected.pointSizeF()) << c.name;
        EXPECT_EQ(control->font().bold(), expected.bold()) << c.name;
        if (alignment) {
            // Vertical alignment is masked out because the table gives the horizontal part alone.
            EXPECT_EQ(*alignment & Qt::AlignHorizontal_Mask, c.horizontal) << c.name;
        }
    }
}

// ---- The register panel ----

// The road of a typical write: typed key by key, the binary box follows; the click
// normalises the hex box and sends the one frame.
TEST_F(FormMainTest, TypedDigitIsWrittenAsOneExactFrame) {
    // Digit 2 has register address 3, so the expected frame is 00000011 followed by 00111111 for
    // 3F. After the first key the box holds just "3", and the binary box already shows it as a
    // full 8-bit value.
    StartShown();
    TextBox* hex = Box("txtHexDigit(2)");
    TextBox* binary = Box("txtBinDigit(2)");
    ClearByKeys(hex);
    EXPECT_EQ(binary->text(), "00000000");
    QTest::keyClick(hex, '3');
    EXPECT_EQ(binary->text(), "00000011");
    QTest::keyClick(hex, 'F');
    EXPECT_EQ(binary->text(), "00111111");
    // The window has no Default button: Enter sends nothing.
    QTest::keyClick(hex, Qt::Key_Return);
    // Checked before the click, so that typing and Enter are proved silent. After the click their
    // writes could not be told from those of the button.
    EXPECT_TRUE(port_.Events().empty());

    Click("cmdDigit(2)");
    EXPECT_EQ(hex->text(), "3F");
    EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000001100111111"}));
    // 35 writes are one frame for one driver, and 888 is the address of LPT1.
    EXPECT_EQ(WriteAddresses(), std::vector<std::uint16_t>(35, 888));
}

// One accelerator pressed while a box is being edited. `box` is typed into; `hexBox` and
// `binaryBox` are the pair of its row, read when the first write begins; `hexAtWrite` is the
// converted value the hex box must show by then.
struct AcceleratorCase {
    const char* box;
    const char* typed;
    Qt::Key accelerator;
    const char* hexBox;
    const char* binaryBox;
    const char* hexAtWrite;
    std::string frame;
};

// An accelerator clicks its button without the mouse; the box being edited must still be
// normalised before the frame goes out.
TEST_F(FormMainTest, AcceleratorNormalisesTheEditedBoxBeforeTheWrite) {
    // A single "f" must become 0F before the write. A single "1" in a binary box is its first,
    // highest bit, so the row becomes 80 and not 01.
    const AcceleratorCase cases[] = {
        {"txtHexDigit(2)", "f", Qt::Key_2, "txtHexDigit(2)", "txtBinDigit(2)", "0F",
         "0000001100001111"},
        {"txtBinDecode", "1", Qt::Key_D, "txtHexDecode", "txtBinDecode", "80", "0000100110000000"},
    };
    for (const AcceleratorCase& c : cases) {
        // The recording port outlives the window of the previous case. With its old events left
        // in, the wait below would end at once.
        port_.Clear();
        WatchedPort watched(port_);
        StartShown(&watched);
        QString hexAtWrite;
        QString binaryAtWrite;
        // The texts are taken from inside the first port write. Read after the click, they would
        // not show whether the conversion came before the frame or after it.
        watched.beforeFirstWrite = [&] {
            hexAtWrite = Box(c.hexBox)->text();
            binaryAtWrite = Box(c.binaryBox)->text();
        };
        TextBox* box = Box(c.box);
        ClearByKeys(box);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QTest::keyClick(box, c.accelerator, Qt::AltModifier);
        // An accelerator presses its button the way Qt animates a click: released a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !port_.Events().empty(); }, 2000)) << c.box;
        EXPECT_EQ(hexAtWrite, c.hexAtWrite) << c.box;
        EXPECT_EQ(binaryAtWrite.size(), 8) << c.box;
        EXPECT_EQ(port_.WrittenValues(), WriteOf({c.frame})) << c.box;
        // The window still reaches `watched` through the link, and `watched` ends with this turn
        // of the loop, so the window has to go first.
        form_.reset();
    }
}

// One text typed into one box. The binary box is read twice, before and after the typed box is
// left, because the two kinds of box convert at different moments.
struct TypingCase {
    const char* box;
    const char* typed;
    const char* binaryWhileTyping;  // the binary box right after the last key
    const char* hexAfterLeaving;
    const char* binaryAfterLeaving;
};

TEST_F(FormMainTest, TextBoxesConvertByTheirRulesWhenLeft) {
    // A hex text is read as a number: "f" is 0F, and "G" gives 00. A binary text is read from the
    // left and filled with zeros on the right: "1" is 10000000, and "101x" is 1010 with the x as a
    // 0, so A0.
    const TypingCase cases[] = {
        {"txtHexDigit(0)", "3F", "00111111", "3F", "00111111"},
        {"txtHexDigit(7)", "f", "00001111", "0F", "00001111"},
        {"txtHexDecode", "G", "00000000", "00", "00000000"},
        // The binary box has no change handler: the hex box waits for it to be left.
        {"txtBinDigit(5)", "1", "1", "80", "10000000"},
        {"txtBinDecode", "101x", "101x", "A0", "10100000"},
    };
    for (const TypingCase& c : cases) {
        StartShown();
        const auto [hex, binary] = RowOf(c.box);
        ClearByKeys(Box(c.box));
        QTest::keyClicks(Box(c.box), QString::fromLatin1(c.typed));
        EXPECT_EQ(binary->text(), c.binaryWhileTyping) << c.box;
        // Tab moves the focus on, and it is this leaving that rewrites both boxes of the row.
        QTest::keyClick(Box(c.box), Qt::Key_Tab);
        EXPECT_EQ(hex->text(), c.hexAfterLeaving) << c.box;
        EXPECT_EQ(binary->text(), c.binaryAfterLeaving) << c.box;
    }
    // Stands after the loop and covers every case, as nothing clears the port in between: typing
    // and converting alone send nothing.
    EXPECT_TRUE(port_.Events().empty());
}

// Like TypingCase, with a name for the failure text, since the typed characters may not print
// well. `boxWhileTyping` differs from `typed` where the box refuses a character, and
// `binaryWhileTyping` is compared for hex boxes alone.
struct CharacterCase {
    const char* name;
    const char* box;
    QString typed;
    QString boxWhileTyping;  // the typed box right after the last key
    const char* binaryWhileTyping;
    const char* hexAfterLeaving;
    const char* binaryAfterLeaving;
};

// Every character typed is one position, and one that is not a digit weighs as the rules
// say: it ends a hex number, and it is a 0 bit in a binary text.
TEST_F(FormMainTest, NonAsciiCharactersAreOnePositionEach) {
    // One character that takes two UTF-16 units in a QString. A limit or a conversion that counted
    // QString units would give it two positions.
    const QString emoji = QStringLiteral("\U0001F600");
    // In binary, e acute and seven ones read as 0 and 1111111, so 7F; alpha, 1, beta, 1 read as
    // 0101, so 50. In hex, "3" before u umlaut keeps the 3, giving 03. Full-width and Greek
    // look-alikes are not digits. The emoji with seven ones fills the box exactly, although it is
    // nine units long.
    const CharacterCase cases[] = {
        {"e acute before seven ones", "txtBinDigit(1)", "\u00E91111111", "\u00E91111111",
         "00000000", "7F", "01111111"},
        {"u umlaut between ones", "txtBinDigit(2)", "1\u00FC1", "1\u00FC1", "00000000", "A0",
         "10100000"},
        {"Greek", "txtBinDecode", "\u03B11\u03B21", "\u03B11\u03B21", "00000000", "50", "01010000"},
        {"CJK", "txtBinDigit(3)", "\u4E2D1", "\u4E2D1", "00000000", "40", "01000000"},
        {"emoji before seven ones", "txtBinDigit(4)", emoji + "1111111", emoji + "1111111",
         "00000000", "7F", "01111111"},
        {"full-width ones", "txtBinDigit(5)", "\uFF11\uFF11", "\uFF11\uFF11", "00000000", "00",
         "00000000"},
        {"a ninth character is refused", "txtBinDigit(6)", "11111111" + emoji, "11111111",
         "00000000", "FF", "11111111"},
        {"e acute in hex", "txtHexDigit(0)", "\u00E9", "\u00E9", "00000000", "00", "00000000"},
        {"digit then u umlaut in hex", "txtHexDigit(7)", "3\u00FC", "3\u00FC", "00000011", "03",
         "00000011"},
        {"full-width hex digits", "txtHexDecode", "\uFF13\uFF26", "\uFF13\uFF26", "00000000", "00",
         "00000000"},
        {"Greek capital alpha is no A", "txtHexDigit(1)", "\u0391", "\u0391", "00000000", "00",
         "00000000"},
        {"digit then emoji fill the hex box", "txtHexDigit(2)", "F" + emoji + "1", "F" + emoji,
         "00001111", "0F", "00001111"},
        {"CJK in hex", "txtHexDigit(3)", "\u4E03", "\u4E03", "00000000", "00", "00000000"},
    };
    for (const CharacterCase& c : cases) {
        StartShown();
        const auto [hex, binary] = RowOf(c.box);
        ClearByKeys(Box(c.box));
        // QTest::keyClicks works with Latin-1 characters, so it could not type the Greek, CJK or
        // emoji cases; the helper types the text character by character.
        testing::TypeCharacters(Box(c.box), c.typed);
        EXPECT_EQ(Box(c.box)->text().toStdString(), c.boxWhileTyping.toStdString()) << c.name;
        // For a binary box this column would be the typed box itself, which the line above has
        // already compared with `boxWhileTyping`.
        if (std::string_view(c.box).starts_with("txtHex")) {
            EXPECT_EQ(binary->text().toStdString(), c.binaryWhileTyping) << c.name;
        }
        QTest::keyClick(Box(c.box), Qt::Key_Tab);
        EXPECT_EQ(hex->text().toStdString(), c.hexAfterLeaving) << c.name;
        EXPECT_EQ(binary->text().toStdString(), c.binaryAfterLeaving) << c.name;
    }
    EXPECT_TRUE(port_.Events().empty());
}

// A text put straight into the binary box and the frame the button must send for it.
struct SentTextCase {
    QString binary;
    std::string frame;
};

// A binary box's text goes to the link one position per character, as it stands.
TEST_F(FormMainTest, BinaryTextIsSentOnePositionPerCharacter) {
    // Digit 5 has address 6, so the frames start with 00000110. The data is the text by position,
    // filled up with zeros: 1, e acute, 1 gives 10100000, and two CJK characters before a 1 give
    // 00100000. The emoji takes one position, so the seven ones after it still fit.
    const SentTextCase cases[] = {
        {QStringLiteral("1\u00E91"), "0000011010100000"},
        {QStringLiteral("\U0001F600"
                        "1111111"),
         "0000011001111111"},
        {QStringLiteral("\u4E2D\u65871"), "0000011000100000"},
        {QStringLiteral("\uFF111"), "0000011001000000"},
    };
    for (const SentTextCase& c : cases) {
        StartShown();
        // Set without the focus, so that no leaving of the box rewrites it first.
        Box("txtBinDigit(5)")->setText(c.binary);
        // Drops whatever was recorded by the case before, so the comparison sees this click alone.
        port_.Clear();
        Click("cmdDigit(5)");
        EXPECT_EQ(port_.WrittenValues(), WriteOf({c.frame})) << c.binary.toStdString();
        // Proves that the box was not converted on the way: had it been rewritten to eight digits
        // first, the frame would have come from the rewritten text and not from the one set above.
        EXPECT_EQ(Box("txtBinDigit(5)")->text(), c.binary);
    }
}

// A label, the number of clicks from a fresh start and the caption they must lead to.
struct LabelClickCase {
    const char* label;
    int clicks;
    const char* caption;
};

TEST_F(FormMainTest, ValueLabelClicksStepAndWrapRound) {
    // The step wraps at the top of the row's range: intensity goes from 0F to 00 at click 16. Scan
    // starts at 01, so six clicks reach 07, the seventh wraps to 00 and the eighth is back at 01.
    // Shutdown and test switch between 00 and 01.
    const LabelClickCase cases[] = {
        {"lblGlobalIntensityString", 1, "01"},
        {"lblGlobalIntensityString", 15, "0F"},
        {"lblGlobalIntensityString", 16, "00"},
        {"lblScanString", 6, "07"},
        {"lblScanString", 7, "00"},
        {"lblScanString", 8, "01"},
        {"lblShutdownString", 1, "01"},
        {"lblShutdownString", 2, "00"},
        {"lblTestString", 1, "01"},
        {"lblTestString", 3, "01"},
    };
    for (const LabelClickCase& c : cases) {
        // Starts again for each case so that the clicks count from the default value. The clicks
        // change the value shown and send nothing, which the check after the loop covers.
        StartShown();
        for (int i = 0; i < c.clicks; ++i) {
            Click(c.label);
        }
        EXPECT_EQ(Caption(c.label), c.caption) << c.label << " x" << c.clicks;
    }
    EXPECT_TRUE(port_.Events().empty());
}

// `change` brings the row to a value by one way a user has, and may hold checks of its own;
// `button` then sends the row and `frame` is what must go out.
struct RowWriteCase {
    const char* name;
    std::function<void(FormMainTest&)> change;
    const char* button;
    std::string frame;
};

// Each row's write button sends its own address with the value the row shows.
TEST_F(FormMainTest, EachRowWritesItsAddressWithTheValueShown) {
    // The first eight bits of each frame are the row's address: 09 decode, 0A intensity, 0B scan
    // limit, 0C shutdown and 0F test. They match the addresses printed at the right of these rows.
    const RowWriteCase cases[] = {
        {"decode typed",
         [](FormMainTest& t) {
             // The box is still being edited when the button is clicked, so "a5" goes out as
             // 10100101 without leaving the box by hand.
             t.ClearByKeys(t.Box("txtHexDecode"));
             QTest::keyClicks(t.Box("txtHexDecode"), "a5");
         },
         "cmdDecode", "0000100110100101"},
        {"intensity dragged",
         [](FormMainTest& t) {
             QScrollBar* bar = t.Bar("hsbGlobalIntensity");
             bar->setSliderDown(true);
             bar->setSliderPosition(5);
             // While the thumb is held the label follows; the value waits for the release.
             EXPECT_EQ(t.Caption("lblGlobalIntensityString"), "05");
             // The value is expected to lag behind the thumb, so code that needs what the user
             // sees while dragging must use the slider position or the label.
             EXPECT_EQ(bar->value(), 0);
             bar->setSliderDown(false);
         },
         "cmdGlobalIntensity", "0000101000000101"},
        {"intensity held, never released",
         [](FormMainTest& t) {
             // The same drag without the release. The write must still carry 9, the figure the
             // label shows, and not the older value of the bar.
             t.Bar("hsbGlobalIntensity")->setSliderDown(true);
             t.Bar("hsbGlobalIntensity")->setSliderPosition(9);
         },
         "cmdGlobalIntensity", "0000101000001001"},
        {"scan arrow clicked",
         [](FormMainTest& t) {
             QScrollBar* bar = t.Bar("hsbScan");
             // Three pixels from the right end at half height is on the right arrow, which moves
             // the bar by one step. A click in the middle would land on the track or the thumb.
             QTest::mouseClick(bar, Qt::LeftButton, {},
                               QPoint(bar->width() - 3, bar->height() / 2));
             EXPECT_EQ(t.Caption("lblScanString"), "02");
         },
         "cmdScan", "0000101100000010"},
        {"scan unchanged", [](FormMainTest&) {}, "cmdScan", "0000101100000001"},
        {"shutdown label clicked", [](FormMainTest& t) { t.Click("lblShutdownString"); },
         "cmdShutdown", "0000110000000001"},
        {"test box clicked", [](FormMainTest& t) { t.Click("chkTest"); }, "cmdTest",
         "0000111100000001"},
    };
    for (const RowWriteCase& c : cases) {
        StartShown();
        // The window is fresh for each case, so an earlier change cannot leak in. The port is
        // cleared after the change, which leaves the writes of the button alone.
        c.change(*this);
        port_.Clear();
        Click(c.button);
        EXPECT_EQ(port_.WrittenValues(), WriteOf({c.frame})) << c.name;
    }
}

// Choosing an option changes where later writes go and writes nothing itself. 632 is 278h and 888
// is 378h. The second half goes back to LPT1, so the choice is seen to work in both directions.
TEST_F(FormMainTest, PortOptionsChooseTheAddressOfTheNextWrite) {
    StartShown();
    Click("optLPT2");
    EXPECT_TRUE(port_.Events().empty());
    Click("cmdDigit(0)");
    EXPECT_EQ(WriteAddresses(), std::vector<std::uint16_t>(35, 632));
    port_.Clear();
    Click("optLPT1");
    Click("cmdTest");
    EXPECT_EQ(WriteAddresses(), std::vector<std::uint16_t>(35, 888));
}

// A port that cannot be reached: the user hears why, nothing more is sent and the current
// driver stays where it was.
TEST_F(FormMainTest, PortFailureIsShownAndDoesNotAdvance) {
    WatchedPort watched(port_);
    StartShown(&watched);
    // With several drivers and auto-increment on, a completed write would move the current driver
    // from 1 to 2. That makes the unchanged 1 below a real proof that the failed write did not
    // count.
    Bar("hsbDrivers")->setValue(3);
    Click("chkAutoInc");
    // Ten values get through and the eleventh throws, far before the end of a write to three
    // drivers, which takes 99.
    watched.failFrom = 10;
    Click("cmdDigit(4)");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "LPT1 (378h) has gone away; plug the cable back in and try again.");
    EXPECT_EQ(port_.WrittenValues().size(), 10u);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
    EXPECT_EQ(link_->CurrentDriver(), 1);

    // The port goes on failing, so this click fails at its first write: a second message, no
    // further value recorded and still no advance. It also shows that the window stays usable
    // after the first failure.
    Click("cmdShutdown");
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(port_.WrittenValues().size(), 10u);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
}

// One way to bring the pace box to a state, and the tick readings a single write must then cost: 0
// when fast, 35 when slow, one for each of its 35 port writes.
struct PaceCase {
    const char* name;
    std::string settings;  // empty: no settings file
    std::function<void(FormMainTest&)> change;
    std::uint32_t tickReadings;  // during one write to one driver
};

// The "Fast serial interface" box, as clicked or restored, decides at every port write
// whether it waits for the next tick.
TEST_F(FormMainTest, FastSerialInterfaceBoxSetsThePaceOfEachWrite) {
    const std::string oneDriverSlow =
        SettingsFile({{5, "#TRUE#,0"}, {6, "#TRUE#,1"}, {7, "#FALSE#,1"}});
    const PaceCase cases[] = {
        {"checked at the first start", "", [](FormMainTest&) {}, 0},
        {"unchecked by a click", "", [](FormMainTest& t) { t.Click("chkFastSlow"); }, 35},
        {"unchecked in the saved settings", oneDriverSlow, [](FormMainTest&) {}, 35},
        {"checked again after a slow start", oneDriverSlow,
         [](FormMainTest& t) { t.Click("chkFastSlow"); }, 0},
    };
    for (const PaceCase& c : cases) {
        // A start without settings leaves an empty file, and an earlier case may have written one,
        // so the file is removed to make "no settings file" true again.
        QFile::remove(QStringLiteral("KLD5312.ini"));
        if (!c.settings.empty()) {
            WriteSettings(c.settings);
        }
        StartShown();
        c.change(*this);
        port_.Clear();
        // The counter is not reset by a restart, so the readings of this write are taken as a
        // difference.
        const std::uint32_t before = ticks_.Readings();
        Click("cmdDigit(0)");
        // The port values must be the same at both speeds: the pace changes when a value is
        // written, not what is written.
        EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000000100000000"})) << c.name;
        EXPECT_EQ(ticks_.Readings() - before, c.tickReadings) << c.name;
    }
}

// Acts on the window of class Window as soon as it is shown, from inside whatever loop the
// click that opened it runs; a window that never comes fails the test instead of hanging.
template <typename Window>
void OnceShown(std::function<void(Window&)> act) {
    // Must be set up before the click that opens the window. The timer has no parent and lives on
    // after this function returns, so both ways out below hand it to deleteLater.
    auto* timer = new QTimer;
    // Shared so that the count survives from one tick to the next: the slot is a non-mutable
    // lambda and could not change a plain copy it holds.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Visibility is checked too, since a window object may exist before it is shown.
            if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) {
                timer->deleteLater();
                // Stopped before `act` runs. If `act` lets events be handled, the timer could
                // otherwise fire again and act on the same window twice.
                timer->stop();
                act(*window);
                return;
            }
        }
        // At one try every 10 ms this gives up after about five seconds.
        if (++*tries > 500) {
            timer->deleteLater();
            timer->stop();
            ADD_FAILURE() << "the window never opened";
        }
    });
    timer->start(10);
}

// The utility window shares the chain with the main window. A write made there with driver 2
// current must cover the chain of three and move the main window's bar and caption on to 3.
TEST_F(FormMainTest, UtilityIsModalAndAdvancesTheMainWindowsDriver) {
    StartShown();
    Bar("hsbDrivers")->setValue(3);
    Bar("hsbCurrentDriver")->setValue(2);
    Click("chkAutoInc");
    bool modal = false;
    // The modal state can be seen only while the window is open, so it is stored here and checked
    // after the click returns. Closing the window is what lets that click return.
    OnceShown<Utility>([&](Utility& utility) {
        modal = QApplication::activeModalWidget() == &utility;
        QTest::mouseClick(utility.findChild<QPushButton*>(QStringLiteral("cmdWrite")),
                          Qt::LeftButton);
        utility.close();
    });
    Click("cmdUtility");
    EXPECT_TRUE(modal);
    // One frame for each of the three drivers, 99 values in all: the two drivers not addressed are
    // shifted through as well.
    EXPECT_EQ(port_.WrittenValues().size(), 3u * 32 + 3);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 3);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  3");
}

TEST_F(FormMainTest, AboutIsModal) {
    StartShown();
    bool modal = false;
    OnceShown<About>([&](About& about) {
        modal = QApplication::activeModalWidget() == &about;
        about.close();
    });
    Click("cmdAbout");
    EXPECT_TRUE(modal);
    EXPECT_TRUE(port_.Events().empty());
}

// The help window leaves the main window usable, and Exit there saves and ends at once.
TEST_F(FormMainTest, MainWindowWorksWhileTheHelpWindowIsOpen) {
    StartShown();
    // Starts as true, the wrong answer, so the check below passes only if the lambda has run and
    // found no modal window.
    bool modal = true;
    bool acted = false;
    OnceShown<Test_Help>([&](Test_Help& help) {
        modal = QApplication::activeModalWidget() != nullptr;
        Click("cmdDigit(0)");
        Click("cmdExit");
        // Reached because the exit callback of the fixture merely counts; in the test the window
        // outlives its Exit.
        help.close();
        acted = true;
    });
    Click("cmdTestStream");
    // The help button returns at once, unlike the modal ones, so the test has to run the event
    // loop itself until the timer has acted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return acted; }));
    EXPECT_FALSE(modal);
    EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000000100000000"}));
    EXPECT_EQ(exits_, 1);
    EXPECT_TRUE(settingsAtExit_.starts_with("\"KLD5312 v1.0\"\r\n")) << settingsAtExit_;
}

// However often the help button is pressed while the help window is open, each press
// returns at once (no loop nests inside another), one help window stays open and its test
// stream goes on as it was.
TEST_F(FormMainTest, HelpButtonPressedAgainAndAgainKeepsOneHelpWindowAndItsStream) {
    // Looks through all widgets, not just the visible or top-level ones, so a second help window
    // that was created and hidden would be found too.
    const auto helpWindows = [] {
        std::vector<Test_Help*> found;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* help = qobject_cast<Test_Help*>(widget)) {
                found.push_back(help);
            }
        }
        return found;
    };
    StartShown();
    Click("cmdTestStream");
    ASSERT_EQ(helpWindows().size(), 1u);
    Test_Help* help = helpWindows().front();
    QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("cmdStartTestNoOps")),
                      Qt::LeftButton);
    // Asserted first, because the checks after the presses would mean nothing if the stream had
    // not been running.
    ASSERT_TRUE(help->TestStreamOn());

    for (int press = 1; press <= 2000; ++press) {
        Click("cmdTestStream");
        // Lets queued events be handled now and then, so work that a press had put off would show
        // up during the loop and not after the test.
        if (press % 100 == 0) {
            QCoreApplication::processEvents();
        }
    }
    // Compares the pointer as well as the count: a window closed and replaced by a new one would
    // fail here.
    EXPECT_EQ(helpWindows(), std::vector<Test_Help*>{help});
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->TestStreamOn());

    // The stream still sends whole No-Op frames, back to back.
    port_.Clear();
    // Five frames of 35 values. Waiting for at least that many also guarantees that the
    // comparisons below stay inside the vector.
    ASSERT_TRUE(QTest::qWaitFor([&] { return port_.WrittenValues().size() >= 5u * 35; }));
    const std::vector<std::uint8_t> values = port_.WrittenValues();
    const std::vector<std::uint8_t> noOp = WriteOf({kNoOp});
    for (std::size_t frame = 0; frame < 5; ++frame) {
        // Frame n must start exactly at n * 35, so a missing, extra or foreign value anywhere
        // before it shifts the rest and fails the test.
        EXPECT_TRUE(std::equal(noOp.begin(), noOp.end(), values.begin() + frame * 35)) << frame;
    }
    help->close();
}

// ---- The chain controls ----

TEST_F(FormMainTest, MoreDriversEnableTheChainControls) {
    StartShown();
    std::vector<int> counts;
    // Records the count seen at each notification. The expected 2, 3, 4 means one call for each
    // click, made when the new count is already in place.
    setup_->AddListener([&] { counts.push_back(setup_->Drivers()); });
    QScrollBar* drivers = Bar("hsbDrivers");
    for (int i = 0; i < 3; ++i) {
        // Clicks the right arrow, as a user would, so the count goes up by single steps. setValue
        // would jump to 4 and give one notification.
        QTest::mouseClick(drivers, Qt::LeftButton, {},
                          QPoint(drivers->width() - 3, drivers->height() / 2));
    }
    EXPECT_EQ(drivers->value(), 4);
    EXPECT_EQ(Caption("lblDrivers"), "Number of Drivers is  4");
    EXPECT_EQ(link_->ChainLength(), 4);
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 4}));
    for (const char* name :
         {"chkGlobalWrite", "chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
    // The range of the current-driver bar follows the chain length, while its value stays where it
    // was.
    EXPECT_EQ(Bar("hsbCurrentDriver")->maximum(), 4);
}

TEST_F(FormMainTest, FewerDriversPullTheCurrentDriverIn) {
    StartShown();
    // With 5 drivers and driver 4 current, a cut to 2 drivers leaves no driver 4, so the current
    // one becomes 2 in the bar, the caption and the link alike.
    Bar("hsbDrivers")->setValue(5);
    Bar("hsbCurrentDriver")->setValue(4);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  4");
    Bar("hsbDrivers")->setValue(2);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 2);
    EXPECT_EQ(Bar("hsbCurrentDriver")->maximum(), 2);
    EXPECT_EQ(link_->CurrentDriver(), 2);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  2");
    // A longer chain does not bring the old choice back: the current driver stays at 2.
    Bar("hsbDrivers")->setValue(5);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 2);
    Bar("hsbDrivers")->setValue(16);
    EXPECT_EQ(Caption("lblDrivers"), "Number of Drivers is  16");
}

TEST_F(FormMainTest, GlobalWriteReachesEveryDriverAndStopsTheAdvance) {
    StartShown();
    Bar("hsbDrivers")->setValue(4);
    Bar("hsbCurrentDriver")->setValue(2);
    // Ticked before global write, which disables this box. It stays ticked, so the unchanged
    // driver 2 below shows that global write itself holds the advance back.
    Click("chkAutoInc");
    Click("chkGlobalWrite");
    EXPECT_TRUE(link_->GlobalWrite());
    for (const char* name : {"chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    }
    Click("cmdDigit(0)");
    const std::string frame = "0000000100000000";
    // The same frame once per driver and no No-Op among them, where a single write would have
    // three No-Ops.
    EXPECT_EQ(port_.WrittenValues(), WriteOf({frame, frame, frame, frame}));
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 2);

    Click("chkGlobalWrite");
    EXPECT_FALSE(link_->GlobalWrite());
    for (const char* name : {"chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    }
}

TEST_F(FormMainTest, AutoIncrementRunsRoundTheChain) {
    StartShown();
    Bar("hsbDrivers")->setValue(3);
    Bar("hsbCurrentDriver")->setValue(3);
    Click("chkAutoInc");
    const std::string frame = "0000000100000000";
    // Driver 3, the last of the chain, is shifted first.
    Click("cmdDigit(0)");
    // Driver 3 is current, so its frame comes first and No-Ops follow for drivers 2 and 1. After
    // the last driver the advance goes round to 1, not past the end.
    EXPECT_EQ(port_.WrittenValues(), WriteOf({frame, kNoOp, kNoOp}));
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  1");
    port_.Clear();
    Click("cmdDigit(0)");
    // Now driver 1 is current, and its frame is the last of the three.
    EXPECT_EQ(port_.WrittenValues(), WriteOf({kNoOp, kNoOp, frame}));
    EXPECT_EQ(link_->CurrentDriver(), 2);
    // The advance is not tied to the digit rows: a write of the scan limit moves the current
    // driver on in the same way.
    Click("cmdScan");
    EXPECT_EQ(link_->CurrentDriver(), 3);
}

TEST_F(FormMainTest, OneDriverLeavesGlobalWriteCheckedButDisabled) {
    StartShown();
    Bar("hsbDrivers")->setValue(3);
    Click("chkGlobalWrite");
    Bar("hsbDrivers")->setValue(1);
    // Going down to one driver disables the box and leaves its state alone, in the window and in
    // the link. A single driver gets one frame, so the write looks the same as without global
    // write.
    EXPECT_TRUE(Check("chkGlobalWrite")->isChecked());
    EXPECT_FALSE(Check("chkGlobalWrite")->isEnabled());
    EXPECT_TRUE(link_->GlobalWrite());
    Click("cmdDigit(1)");
    EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000001000000000"}));
}

// ---- Exit and the settings file ----

TEST_F(FormMainTest, EscAnywhereSavesAndEnds) {
    // One of each kind of control that can hold the focus. A text box, a button or a scroll bar
    // could take a key for itself, and Esc has to reach the window from all of them.
    for (const char* name : {"txtHexDigit(3)", "txtBinDecode", "chkFastSlow", "cmdDigit(0)",
                             "optLPT1", "hsbGlobalIntensity", "cmdAbout"}) {
        exits_ = 0;
        StartShown();
        QWidget* widget = Find<QWidget>(name);
        widget->setFocus();
        // Without the focus on this control the case would test nothing, so a failure here ends
        // the test.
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
    // close() returns false when the window refuses the close event. It saves and calls the exit
    // callback instead, and leaves the ending to that callback.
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
    // The file keeps the place in twips at 15 to the pixel: 340 * 15 = 5100, the "5100,0" of the
    // standard file. Without a fixed place the result would depend on the screen.
    form_->move(340, 0);
    Click("cmdExit");
    EXPECT_EQ(exits_, 1);
    EXPECT_EQ(settingsAtExit_, SettingsFile());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(FormMainTest, UntouchedRunSavesOneDriverDefaults) {
    StartShown();
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    // The place depends on the screen and is worked out from the window; 15 is the number of twips
    // in a pixel. The "#FALSE#" entries are the controls that one driver leaves disabled.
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
    // A change worth saving. The file must still hold three drivers afterwards, which shows that
    // the save was given up and not half done.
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
    // LPT2 is the saved choice, and both lines start with "#TRUE#", for enabled. The options are
    // disabled in the window when Exit saves, so an unchanged file also shows that this temporary
    // state is not written.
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
    // Made after the start, so that it is in place just for the save.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("KLD5312.ini.tmp")));
    Bar("hsbCurrentDriver")->setValue(3);
    Click("cmdExit");
    EXPECT_EQ(settingsAtExit_, SettingsFile({{7, "#TRUE#,3"}}));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(QFileInfo(QStringLiteral("KLD5312.ini.tmp")).isDir());
}

TEST_F(FormMainTest, UnreadableSettingsAreReportedAndStartUpGoesOn) {
    // A folder under the settings file's name exists but cannot be opened as a file, which gives a
    // failure that does not depend on the user's rights.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("KLD5312.ini")));
    Start();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains("KLD5312.ini")) << messages_[0].toStdString();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_EQ(link_->PortBase(), 888);
}

// A settings file whose reading the system fails halfway (a failing disk or share; here a
// link to a file whose reading fails with an I/O error) is reported, and the start goes on.
TEST_F(FormMainTest, SettingsReadFailingHalfwayAreReportedAndStartUpGoesOn) {
    // The file is part of Linux's /proc. Where it does not exist the test is skipped, as there is
    // nothing to provoke the failure with.
    if (!QFile::exists(QStringLiteral("/proc/self/mem"))) {
        GTEST_SKIP() << "no file here whose reading fails";
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), QStringLiteral("KLD5312.ini")));
    Start();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains("KLD5312.ini\": the file cannot be read: "))
        << messages_[0].toStdString();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_EQ(link_->PortBase(), 888);
}

TEST_F(FormMainTest, HeaderInOtherLetterCaseRestoresNothing) {
    // The rest of the file is valid and differs from the defaults: three drivers, auto-increment,
    // LPT2. The defaults found below therefore come from the header being refused, and its
    // comparison minds upper and lower case.
    WriteSettings(SettingsFile({{1, "\"kld5312 v1.0\""}, {11, "#TRUE#,#TRUE#"}}));
    StartShown();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_FALSE(Check("chkAutoInc")->isChecked());
    EXPECT_EQ(link_->PortBase(), 888);
    EXPECT_EQ(form_->frameGeometry().right(), QGuiApplication::primaryScreen()->geometry().right());
}

TEST_F(FormMainTest, SavedLpt2ReachesTheLinkThroughItsOption) {
    WriteSettings(SettingsFile({{10, "#TRUE#,#FALSE#"}, {11, "#TRUE#,#TRUE#"}}));
    StartShown();
    EXPECT_TRUE(Find<QRadioButton>("optLPT2")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("optLPT1")->isChecked());
    // The option is restored and the link follows it. The write then checks the same at the port,
    // with 99 values because the standard file has three drivers.
    EXPECT_EQ(link_->PortBase(), 632);
    Click("cmdDigit(0)");
    EXPECT_EQ(WriteAddresses(), std::vector<std::uint16_t>(3 * 32 + 3, 632));
}

TEST_F(FormMainTest, SavedGlobalWriteWithFourDriversIsRestored) {
    WriteSettings(
        SettingsFile({{3, "#TRUE#,1"}, {4, "#FALSE#,0"}, {6, "#TRUE#,4"}, {7, "#FALSE#,1"}}));
    StartShown();
    EXPECT_TRUE(link_->GlobalWrite());
    EXPECT_EQ(link_->ChainLength(), 4);
    EXPECT_TRUE(Check("chkGlobalWrite")->isChecked());
    EXPECT_TRUE(Check("chkGlobalWrite")->isEnabled());
    // The file has driver selection disabled, and the restored window must reach the same state as
    // one where the user ticked global write.
    for (const char* name : {"chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    }
}

// A place saved on a desktop wider than 16 bits of twips: the window keeps its place at
// the top right, and the rest of the settings are restored.
TEST_F(FormMainTest, PositionBeyond16BitsKeepsTheDefaultPlaceAndRestoresTheRest) {
    // 40000 is above 32767, the largest value of a signed 16-bit number. This line is passed over
    // and the reading goes on, unlike the bad values in the tests below, which end it.
    WriteSettings(SettingsFile({{2, "40000,0"}, {10, "#TRUE#,#FALSE#"}, {11, "#TRUE#,#TRUE#"}}));
    StartShown();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 3);
    EXPECT_TRUE(Check("chkAutoInc")->isChecked());
    EXPECT_EQ(link_->PortBase(), 632);
    EXPECT_EQ(form_->frameGeometry().right(), QGuiApplication::primaryScreen()->geometry().right());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(FormMainTest, FileEndingAfterLine5RestoresOnlyItsFirstLines) {
    // 1500 and 150 twips are 100 and 10 pixels. The file stops before the number of drivers, so
    // the chain keeps its default of one although auto-increment is restored as ticked.
    WriteSettings(SettingsFile({{2, "1500,150"}, {5, "#TRUE#,0"}}, 5));
    Start();
    EXPECT_EQ(form_->pos(), QPoint(100, 10));
    EXPECT_FALSE(Check("chkFastSlow")->isChecked());
    EXPECT_TRUE(Check("chkAutoInc")->isChecked());
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_EQ(link_->ChainLength(), 1);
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
    EXPECT_EQ(link_->PortBase(), 888);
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
    // Values such as -7000 and 7 are not multiples of 15, so saving from the window's pixels would
    // change them. They come back unchanged because the window has not been moved since.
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
    // Moves the window sideways only. The new x is saved from pixels, -100 * 15 = -1500, while y
    // keeps the 7 of the file, so the two coordinates are tracked apart from each other.
    form_->move(-100, form_->y());
    form_->SaveSettings();
    EXPECT_EQ(SettingsContent(), SettingsFile({{2, "-1500,7"}}));
}

// Everything the file keeps, and what follows from it.
std::string Snapshot(const FormMain& form, const SerialLink& link) {
    // Builds one text from the window and the link, so two states can be compared at once and a
    // difference can be read in the failure. "chkAutoInc+1" means enabled and checked,
    // "hsbCurrentDriver-1/1" disabled with value 1 of at most 1.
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
    // The state of the link is added, because controls that look right after a load do not prove
    // that their values reached the link. Register values are left out, as the file does not keep
    // them.
    out += " [" + drivers->text().toStdString() + "] port " + std::to_string(link.PortBase()) +
           " drivers " + std::to_string(link.ChainLength()) + " current " +
           std::to_string(link.CurrentDriver()) + (link.GlobalWrite() ? " global" : " single");
    return out;
}

// A name for the failure text and the steps that lead from the defaults to the state.
struct ReachableState {
    const char* name;
    std::function<void(FormMainTest&)> reach;
};

TEST_F(FormMainTest, ReachableStatesSurviveSaveAndLoad) {
    const ReachableState states[] = {
        {"defaults", [](FormMainTest&) {}},
        {"three drivers, second current, auto-increment",
         [](FormMainTest& t) {
             // The count is set before the current driver, because with one driver the bar's
             // maximum is 1 and the 2 would be cut back. The controls are set by calls and not by
             // clicks, as the window is not shown here.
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
             // This state cannot be reached directly, since the box is disabled with one driver:
             // it takes more drivers first, then the box, then the way back to one.
             t.Bar("hsbDrivers")->setValue(3);
             t.Check("chkGlobalWrite")->setChecked(true);
             t.Bar("hsbDrivers")->setValue(1);
         }},
    };
    for (const ReachableState& state : states) {
        // Without this the case would start from the state the case before it has saved, and not
        // from the defaults.
        QFile::remove(QStringLiteral("KLD5312.ini"));
        Start();
        state.reach(*this);
        const std::string before = Snapshot(*form_, *link_);
        form_->SaveSettings();
        // The restart builds a new link, setup and window, so what the second snapshot shows can
        // come from the file alone.
        Start();
        EXPECT_EQ(Snapshot(*form_, *link_), before) << state.name;
    }
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace kld
