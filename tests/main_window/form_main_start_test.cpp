// The main window at start-up: what it writes, and every control where it is laid out.
#include "tests/main_window/form_main_fixture.h"

namespace kld::testing {
namespace {

// ---- Start-up ----

TEST_F(FormMainTest, FirstStartCreatesAnEmptySettingsFileAndWritesNothing) {
    // The folder holds no settings file yet, so what follows checks the window's own defaults.
    // Neither the missing file nor the default selection of controls may cause a message or a port
    // write.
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
    // With one driver there is no other to write or to advance to, so both boxes start disabled as
    // well as unchecked; the current-driver bar and its label follow the same rule.
    for (const char* name : {"chkGlobalWrite", "chkAutoInc"}) {
        EXPECT_FALSE(Check(name)->isChecked()) << name;
        EXPECT_FALSE(Check(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Bar("hsbCurrentDriver")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("lblCurrentDriver")->isEnabled());
    // The caption has two spaces before the number, and the comparison is exact, so a tidied
    // caption would fail here and in the layout table below.
    EXPECT_EQ(Caption("lblDrivers"), "Number of Drivers is  1");
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  1");
    EXPECT_EQ(Caption("lblGlobalIntensityString"), "00");
    EXPECT_EQ(Caption("lblScanString"), "01");
    EXPECT_EQ(Caption("lblShutdownString"), "00");
    EXPECT_EQ(Caption("lblTestString"), "00");

    // 888 is 378h, the address in the caption of optLPT1. From here on the checks read the state
    // behind the controls: a box that looked right but had not reached the setup would pass the
    // checks above and fail these.
    EXPECT_EQ(ports_.Selected(), 888);
    EXPECT_EQ(setup_->Drivers(), 1);
    EXPECT_EQ(setup_->CurrentDriver(), 1);
    EXPECT_FALSE(setup_->GlobalWrite());
    // Paced is the reverse of the "Fast serial interface" box: the box starts checked, so writes
    // start without waiting.
    EXPECT_FALSE(setup_->Paced());
    EXPECT_FALSE(setup_->AutoIncrement());

    // The expected size goes through the same twips conversion as the layout, so no rounded pixel
    // count is written down here that could drift from it.
    EXPECT_EQ(form_->size(), QSize(TwipsToPixels(10176), TwipsToPixels(4380)));
    EXPECT_EQ(form_->windowTitle(), "KLD5310 & KLD5312 LED Driver Test Bench");
    for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowSystemMenuHint}) {
        EXPECT_FALSE(form_->windowFlags().testFlag(button)) << button;
    }
    // The outer frame touches the right edge of the primary screen, at the top.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is left + width - 1 on both sides, so equality means that the last pixel
    // column of the frame is the last column of the screen. frameGeometry() takes in the window
    // manager's border, which size() above leaves out.
    EXPECT_EQ(form_->frameGeometry().right(), screen.right());
    EXPECT_EQ(form_->frameGeometry().top(), screen.top());
}

// The fonts the layout names; the rest of the controls use the window's default.
enum class FontKind { Default, Caption, Exit, Field };

// One expected control. A row is matched by object name, so the name must be unique in the whole
// window, and an empty toolTip or text is itself checked: the control must then have none.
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
    // Tips shared by several controls stand here once, so a changed wording is changed in one
    // place for the whole table.
    const QString hexTip = "Click to directly edit the hex data";
    const QString binTip = "Click to directly edit the binary data";
    const QString sendTip = "Click to send this data";
    const QString stepTip = "Click to increment the value";
    const QString testTip = "Click to toggle Test Mode on and off";
    const QString portTip = "Choose PC's parallel port connector";
    using F = FontKind;
    // Rows of controls inside a frame follow the row of that frame, with places counted from its
    // corner: optLPT1 at 144, 252 lies inside fraPortAddress, which itself starts at 7560, 72.
    // Captions keep their ampersand, since Qt returns the text with the mark of the accelerator in
    // it.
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
        // Completes the object names of the row: for i = 3 the suffix is "(3)", which gives
        // txtHexDigit(3), cmdDigit(3) and so on.
        const std::string n = "(" + std::to_string(i) + ")";
        const QString digit = QString::number(i);
        // Offset of the row from row 0. Row 7 lies 2520 twips lower, so its text boxes start at
        // 1440 + 2520 = 3960.
        const int y = 360 * i;
        const int boxHeight = (i == 1 || i == 2 || i == 4) ? 288 : 300;
        layout.push_back({"lblDigit" + n, "Digit " + digit, 120, 1480 + y, 612, 252, "", F::Caption,
                          Qt::AlignRight});
        layout.push_back({"txtHexDigit" + n, "00", 840, 1440 + y, 372, boxHeight, hexTip, F::Field,
                          Qt::AlignHCenter});
        layout.push_back({"txtBinDigit" + n, "00000000", 1440, 1440 + y, 1092, boxHeight, binTip,
                          F::Field, Qt::AlignHCenter});
        // The ampersand stands before the digit, so Alt with the digit's own key presses the
        // button of that row.
        layout.push_back({"cmdDigit" + n, "Write Digit &" + digit, 2688, 1480 + y, 1296, 252,
                          sendTip, F::Default});
        // The address shown is one more than the digit: "01" for digit 0 up to "08" for digit 7.
        // The fixed leading zero is enough because i + 1 stays below ten. The tool tip is expected
        // on the first row alone.
        layout.push_back({"lblDigitAddrs" + n, "0" + QString::number(i + 1), 4080, 1476 + y, 252,
                          252, i == 0 ? "Digit 0 is register address 0xX1" : "", F::Caption,
                          Qt::AlignRight});
    }
    return layout;
}

// Turns the kind named in a layout row into the font the control must carry. The sizes are in
// points, and the Caption and Exit kinds are bold.
QFont ExpectedFont(FontKind kind) {
    switch (kind) {
        case FontKind::Caption:
            return MsSansSerifFont(7.8, true);
        case FontKind::Exit:
            return MsSansSerifFont(12, true);
        case FontKind::Field:
            return CourierNewFont(9);
        // Leaves the switch for the return below. With no default label, a compiler that checks
        // switches over an enum can point out a kind added later and not handled here.
        case FontKind::Default:
            break;
    }
    return MsSansSerifFont(8.25);
}

// Looks up each row's control, reads its text by the kind of widget it turns out to be, and
// compares the rest through plain QWidget calls. The case name is streamed into the checks, since
// a failure would otherwise not say which row it came from.
TEST_F(FormMainTest, EveryControlStandsAsLaidOut) {
    Start();
    for (const LayoutCase& c : MainWindowLayout()) {
        const auto* control = form_->findChild<QWidget*>(QString::fromStdString(c.name));
        // An assertion and not an expectation, because the lines below use the pointer. One
        // misspelt or missing name therefore ends the test, and the rows after it stay unchecked.
        ASSERT_NE(control, nullptr) << c.name;
        QString text;
        std::optional<Qt::Alignment> alignment;
        // qobject_cast gives null for another class, so the chain stops at the first kind that
        // fits. A scroll bar fits none: its text stays empty, as its row says, and its alignment
        // stays unset.
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            text = label->text();
            alignment = label->alignment();
        } else if (const auto* box = qobject_cast<const TextBox*>(control)) {
            text = box->text();
            alignment = box->alignment();
            // The initial text fills the box, so its length is also the limit: 2 characters in a
            // hex box and 8 in a binary one.
            EXPECT_EQ(box->CharacterLimit(), box->text().size()) << c.name;
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            text = button->text();
        } else if (const auto* frame = qobject_cast<const QGroupBox*>(control)) {
            text = frame->title();
        }
        EXPECT_EQ(text.toStdString(), c.text.toStdString()) << c.name;
        // geometry() is relative to the parent widget, which is why the table can give places
        // inside a frame. A control moved to another parent would fail here even if it looked the
        // same on the screen.
        EXPECT_EQ(control->geometry(), TwipsRect({c.left, c.top, c.width, c.height})) << c.name;
        EXPECT_EQ(control->toolTip().toStdString(), c.toolTip.toStdString()) << c.name;
        const QFont expected = ExpectedFont(c.font);
        EXPECT_EQ(control->font().family().toStdString(), expected.family().toStdString())
            << c.name;
        EXPECT_EQ(control->font().pointSizeF(), expected.pointSizeF()) << c.name;
        EXPECT_EQ(control->font().bold(), expected.bold()) << c.name;
        // Set for labels and text boxes alone. The mask drops the vertical part of the alignment,
        // which the table does not describe.
        if (alignment) {
            EXPECT_EQ(*alignment & Qt::AlignHorizontal_Mask, c.horizontal) << c.name;
        }
    }
}

}  // namespace
}  // namespace kld::testing
