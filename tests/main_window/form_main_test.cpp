#include "form_main.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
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
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "about.h"
#include "recording_port.h"
#include "test_help.h"
#include "text_box.h"
#include "twips.h"
#include "utility.h"

namespace kld {
namespace {

const std::string kNoOp = "0000000011111111";

// The port writes of one register write: the frames in the order they are shifted (the
// last driver's first), each 16 characters of address and data.
std::vector<std::uint8_t> WriteOf(const std::vector<std::string>& frames) {
    std::vector<std::uint8_t> values = {2};
    for (const std::string& frame : frames) {
        for (char bit : frame) {
            values.push_back(bit == '1' ? 4 : 0);
            values.push_back(bit == '1' ? 5 : 1);
        }
    }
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
    for (int n = 1; n <= lastLine; ++n) {
        const auto it = replaced.find(n);
        out += (it != replaced.end() ? it->second : lines[n - 1]) + "\r\n";
    }
    return out;
}

class StepTicks : public TickCounter {
public:
    std::uint32_t Now() override { return ++now_; }

private:
    std::uint32_t now_ = 0;
};

// A port that looks on at each write before passing it on, and fails from a given write on
// as a port that disappears would.
class WatchedPort : public PortIo {
public:
    explicit WatchedPort(PortIo& inner) : inner_(inner) {}

    void Write(std::uint16_t address, std::uint8_t value) override {
        if (writes_++ == 0 && beforeFirstWrite) {
            beforeFirstWrite();
        }
        if (failFrom >= 0 && writes_ > failFrom) {
            throw PortError("LPT1 (378h) has gone away; plug the cable back in and try again.");
        }
        inner_.Write(address, value);
    }
    std::uint8_t Read(std::uint16_t address) override { return inner_.Read(address); }

    std::function<void()> beforeFirstWrite;
    int failFrom = -1;

private:
    PortIo& inner_;
    int writes_ = 0;
};

// Each test starts the window in a fresh working folder, where the settings file lives.
class FormMainTest : public testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
    }
    void TearDown() override {
        form_.reset();
        QDir::setCurrent(previousFolder_);
    }

    FormMain& Start(PortIo* port = nullptr) {
        form_.reset();
        form_ = std::make_unique<FormMain>(
            port != nullptr ? *port : port_, ticks_,
            [this] {
                ++exits_;
                settingsAtExit_ = SettingsContent();
            },
            [this](const QString& message) { messages_.push_back(message); });
        return *form_;
    }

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
        auto* control = form_->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QScrollBar* Bar(const char* name) const { return Find<QScrollBar>(name); }
    QCheckBox* Check(const char* name) const { return Find<QCheckBox>(name); }
    TextBox* Box(const char* name) const { return Find<TextBox>(name); }
    QString Caption(const char* name) const { return Find<QLabel>(name)->text(); }

    void Click(const char* name) const { QTest::mouseClick(Find<QWidget>(name), Qt::LeftButton); }

    // Clicks into a text box and empties it key by key, as a user would.
    void ClearByKeys(TextBox* box) const {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_End);
        while (!box->text().isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace);
        }
    }

    void WriteSettings(const std::string& content) const {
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
        std::vector<std::uint16_t> addresses;
        for (const PortEvent& event : port_.Events()) {
            addresses.push_back(event.address);
        }
        return addresses;
    }

    QTemporaryDir folder_;
    QString previousFolder_;
    RecordingPort port_;
    StepTicks ticks_;
    std::unique_ptr<FormMain> form_;
    int exits_ = 0;
    std::string settingsAtExit_;
    std::vector<QString> messages_;
};

// ---- Start-up ----

TEST_F(FormMainTest, FirstStartCreatesAnEmptySettingsFileAndWritesNothing) {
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

    const SerialLink& link = form_->Link();
    EXPECT_EQ(link.PortAddress, 888);
    EXPECT_EQ(link.ClkMask, 1);
    EXPECT_EQ(link.LoadMask, 2);
    EXPECT_EQ(link.DinMask, 4);
    EXPECT_EQ(link.DoutMask, 32);
    EXPECT_EQ(link.NoOpAddress, "00000000");
    EXPECT_EQ(link.NoOpData, "11111111");
    EXPECT_EQ(link.NumDrivers, 1);
    EXPECT_EQ(link.CurrentDriver, 1);
    EXPECT_FALSE(link.GlobalWrite);
    EXPECT_FALSE(link.TestStreamOn);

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

// ---- The register panel ----

// The road of a typical write: typed key by key, the binary box follows; the click
// normalises the hex box and sends the one frame.
TEST_F(FormMainTest, TypedDigitIsWrittenAsOneExactFrame) {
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
    EXPECT_TRUE(port_.Events().empty());

    Click("cmdDigit(2)");
    EXPECT_EQ(hex->text(), "3F");
    EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000001100111111"}));
    EXPECT_EQ(WriteAddresses(), std::vector<std::uint16_t>(35, 888));
}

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
    const AcceleratorCase cases[] = {
        {"txtHexDigit(2)", "f", Qt::Key_2, "txtHexDigit(2)", "txtBinDigit(2)", "0F",
         "0000001100001111"},
        {"txtBinDecode", "1", Qt::Key_D, "txtHexDecode", "txtBinDecode", "80", "0000100110000000"},
    };
    for (const AcceleratorCase& c : cases) {
        port_.Clear();
        WatchedPort watched(port_);
        StartShown(&watched);
        QString hexAtWrite;
        QString binaryAtWrite;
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
        form_.reset();
    }
}

struct TypingCase {
    const char* box;
    const char* typed;
    const char* binaryWhileTyping;  // the binary box right after the last key
    const char* hexAfterLeaving;
    const char* binaryAfterLeaving;
};

TEST_F(FormMainTest, TextBoxesConvertByTheirRulesWhenLeft) {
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
        const std::string box = c.box;
        const bool decode = box.ends_with("Decode");
        const std::string row = decode ? "Decode" : "Digit" + box.substr(box.size() - 3);
        TextBox* hex = Box(("txtHex" + row).c_str());
        TextBox* binary = Box(("txtBin" + row).c_str());
        ClearByKeys(Box(c.box));
        QTest::keyClicks(Box(c.box), QString::fromLatin1(c.typed));
        EXPECT_EQ(binary->text(), c.binaryWhileTyping) << c.box;
        QTest::keyClick(Box(c.box), Qt::Key_Tab);
        EXPECT_EQ(hex->text(), c.hexAfterLeaving) << c.box;
        EXPECT_EQ(binary->text(), c.binaryAfterLeaving) << c.box;
    }
    EXPECT_TRUE(port_.Events().empty());
}

struct LabelClickCase {
    const char* label;
    int clicks;
    const char* caption;
};

TEST_F(FormMainTest, ValueLabelClicksStepAndWrapRound) {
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
        StartShown();
        for (int i = 0; i < c.clicks; ++i) {
            Click(c.label);
        }
        EXPECT_EQ(Caption(c.label), c.caption) << c.label << " x" << c.clicks;
    }
    EXPECT_TRUE(port_.Events().empty());
}

struct RowWriteCase {
    const char* name;
    std::function<void(FormMainTest&)> change;
    const char* button;
    std::string frame;
};

// Each row's write button sends its own address with the value the row shows.
TEST_F(FormMainTest, EachRowWritesItsAddressWithTheValueShown) {
    const RowWriteCase cases[] = {
        {"decode typed",
         [](FormMainTest& t) {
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
             EXPECT_EQ(bar->value(), 0);
             bar->setSliderDown(false);
         },
         "cmdGlobalIntensity", "0000101000000101"},
        {"intensity held, never released",
         [](FormMainTest& t) {
             t.Bar("hsbGlobalIntensity")->setSliderDown(true);
             t.Bar("hsbGlobalIntensity")->setSliderPosition(9);
         },
         "cmdGlobalIntensity", "0000101000001001"},
        {"scan arrow clicked",
         [](FormMainTest& t) {
             QScrollBar* bar = t.Bar("hsbScan");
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
        c.change(*this);
        port_.Clear();
        Click(c.button);
        EXPECT_EQ(port_.WrittenValues(), WriteOf({c.frame})) << c.name;
    }
}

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
    Bar("hsbDrivers")->setValue(3);
    Click("chkAutoInc");
    watched.failFrom = 10;
    Click("cmdDigit(4)");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "LPT1 (378h) has gone away; plug the cable back in and try again.");
    EXPECT_EQ(port_.WrittenValues().size(), 10u);
    EXPECT_EQ(form_->CurrentDriverValue(), 1);
    EXPECT_EQ(form_->Link().CurrentDriver, 1);

    Click("cmdShutdown");
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(port_.WrittenValues().size(), 10u);
    EXPECT_EQ(form_->CurrentDriverValue(), 1);
}

// Acts on the window of class Window as soon as it is shown, from inside whatever loop the
// click that opened it runs; a window that never comes fails the test instead of hanging.
template <typename Window>
void OnceShown(std::function<void(Window&)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible()) {
                timer->deleteLater();
                timer->stop();
                act(*window);
                return;
            }
        }
        if (++*tries > 500) {
            timer->deleteLater();
            timer->stop();
            ADD_FAILURE() << "the window never opened";
        }
    });
    timer->start(10);
}

TEST_F(FormMainTest, UtilityIsModalAndAdvancesTheMainWindowsDriver) {
    StartShown();
    Bar("hsbDrivers")->setValue(3);
    Bar("hsbCurrentDriver")->setValue(2);
    Click("chkAutoInc");
    bool modal = false;
    OnceShown<Utility>([&](Utility& utility) {
        modal = QApplication::activeModalWidget() == &utility;
        QTest::mouseClick(utility.findChild<QPushButton*>(QStringLiteral("cmdWrite")),
                          Qt::LeftButton);
        utility.close();
    });
    Click("cmdUtility");
    EXPECT_TRUE(modal);
    EXPECT_EQ(port_.WrittenValues().size(), 3u * 32 + 3);
    EXPECT_EQ(form_->CurrentDriverValue(), 3);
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
    bool modal = true;
    OnceShown<Test_Help>([&](Test_Help& help) {
        modal = QApplication::activeModalWidget() != nullptr;
        Click("cmdDigit(0)");
        Click("cmdExit");
        help.close();
    });
    Click("cmdTestStream");
    EXPECT_FALSE(modal);
    EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000000100000000"}));
    EXPECT_EQ(exits_, 1);
    EXPECT_TRUE(settingsAtExit_.starts_with("\"KLD5312 v1.0\"\r\n")) << settingsAtExit_;
}

// ---- The chain controls ----

TEST_F(FormMainTest, MoreDriversEnableTheChainControls) {
    StartShown();
    QSignalSpy counts(form_.get(), &FormMain::numDriversChanged);
    QScrollBar* drivers = Bar("hsbDrivers");
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(drivers, Qt::LeftButton, {},
                          QPoint(drivers->width() - 3, drivers->height() / 2));
    }
    EXPECT_EQ(drivers->value(), 4);
    EXPECT_EQ(Caption("lblDrivers"), "Number of Drivers is  4");
    EXPECT_EQ(form_->Link().NumDrivers, 4);
    ASSERT_EQ(counts.size(), 3);
    EXPECT_EQ(counts.last().at(0).toInt(), 4);
    for (const char* name :
         {"chkGlobalWrite", "chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
    EXPECT_EQ(Bar("hsbCurrentDriver")->maximum(), 4);
}

TEST_F(FormMainTest, FewerDriversPullTheCurrentDriverIn) {
    StartShown();
    Bar("hsbDrivers")->setValue(5);
    Bar("hsbCurrentDriver")->setValue(4);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  4");
    Bar("hsbDrivers")->setValue(2);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 2);
    EXPECT_EQ(Bar("hsbCurrentDriver")->maximum(), 2);
    EXPECT_EQ(form_->Link().CurrentDriver, 2);
    EXPECT_EQ(form_->CurrentDriverCaption(), "Current Driver is  2");
    Bar("hsbDrivers")->setValue(5);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 2);
    Bar("hsbDrivers")->setValue(16);
    EXPECT_EQ(Caption("lblDrivers"), "Number of Drivers is  16");
}

TEST_F(FormMainTest, GlobalWriteReachesEveryDriverAndStopsTheAdvance) {
    StartShown();
    Bar("hsbDrivers")->setValue(4);
    Bar("hsbCurrentDriver")->setValue(2);
    Click("chkAutoInc");
    Click("chkGlobalWrite");
    EXPECT_TRUE(form_->Link().GlobalWrite);
    for (const char* name : {"chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    }
    Click("cmdDigit(0)");
    const std::string frame = "0000000100000000";
    EXPECT_EQ(port_.WrittenValues(), WriteOf({frame, frame, frame, frame}));
    EXPECT_EQ(form_->CurrentDriverValue(), 2);

    Click("chkGlobalWrite");
    EXPECT_FALSE(form_->Link().GlobalWrite);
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
    EXPECT_EQ(port_.WrittenValues(), WriteOf({frame, kNoOp, kNoOp}));
    EXPECT_EQ(form_->CurrentDriverValue(), 1);
    EXPECT_EQ(Caption("lblCurrentDriver"), "Current Driver is  1");
    port_.Clear();
    Click("cmdDigit(0)");
    EXPECT_EQ(port_.WrittenValues(), WriteOf({kNoOp, kNoOp, frame}));
    EXPECT_EQ(form_->Link().CurrentDriver, 2);
    Click("cmdScan");
    EXPECT_EQ(form_->Link().CurrentDriver, 3);
}

TEST_F(FormMainTest, OneDriverLeavesGlobalWriteCheckedButDisabled) {
    StartShown();
    Bar("hsbDrivers")->setValue(3);
    Click("chkGlobalWrite");
    Bar("hsbDrivers")->setValue(1);
    EXPECT_TRUE(Check("chkGlobalWrite")->isChecked());
    EXPECT_FALSE(Check("chkGlobalWrite")->isEnabled());
    EXPECT_TRUE(form_->Link().GlobalWrite);
    Click("cmdDigit(1)");
    EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000001000000000"}));
}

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

TEST_F(FormMainTest, FailedSaveKeepsTheOldFileTellsWhyAndStillEnds) {
    WriteSettings(SettingsFile());
    StartShown();
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("KLD5312.ini.tmp")));
    Bar("hsbDrivers")->setValue(9);
    Click("cmdExit");
    EXPECT_EQ(exits_, 1);
    EXPECT_EQ(settingsAtExit_, SettingsFile());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains("KLD5312.ini.tmp")) << messages_[0].toStdString();
}

TEST_F(FormMainTest, UnreadableSettingsAreReportedAndStartUpGoesOn) {
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("KLD5312.ini")));
    Start();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains("KLD5312.ini")) << messages_[0].toStdString();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_EQ(form_->Link().PortAddress, 888);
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
    EXPECT_TRUE(messages_[0].contains("KLD5312.ini\": the file cannot be read to its end"))
        << messages_[0].toStdString();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_EQ(form_->Link().PortAddress, 888);
}

TEST_F(FormMainTest, HeaderInOtherLetterCaseRestoresNothing) {
    WriteSettings(SettingsFile({{1, "\"kld5312 v1.0\""}, {11, "#TRUE#,#TRUE#"}}));
    StartShown();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_FALSE(Check("chkAutoInc")->isChecked());
    EXPECT_EQ(form_->Link().PortAddress, 888);
    EXPECT_EQ(form_->frameGeometry().right(), QGuiApplication::primaryScreen()->geometry().right());
}

TEST_F(FormMainTest, SavedLpt2ReachesTheLinkThroughItsOption) {
    WriteSettings(SettingsFile({{10, "#TRUE#,#FALSE#"}, {11, "#TRUE#,#TRUE#"}}));
    StartShown();
    EXPECT_TRUE(Find<QRadioButton>("optLPT2")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("optLPT1")->isChecked());
    EXPECT_EQ(form_->Link().PortAddress, 632);
    Click("cmdDigit(0)");
    EXPECT_EQ(WriteAddresses(), std::vector<std::uint16_t>(3 * 32 + 3, 632));
}

TEST_F(FormMainTest, SavedGlobalWriteWithFourDriversIsRestored) {
    WriteSettings(
        SettingsFile({{3, "#TRUE#,1"}, {4, "#FALSE#,0"}, {6, "#TRUE#,4"}, {7, "#FALSE#,1"}}));
    StartShown();
    EXPECT_TRUE(form_->Link().GlobalWrite);
    EXPECT_EQ(form_->Link().NumDrivers, 4);
    EXPECT_TRUE(Check("chkGlobalWrite")->isChecked());
    EXPECT_TRUE(Check("chkGlobalWrite")->isEnabled());
    for (const char* name : {"chkAutoInc", "hsbCurrentDriver", "lblCurrentDriver"}) {
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    }
}

TEST_F(FormMainTest, PositionBeyond16BitsRestoresNothingAtAll) {
    WriteSettings(SettingsFile({{2, "40000,0"}, {11, "#TRUE#,#TRUE#"}}));
    StartShown();
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
    EXPECT_FALSE(Check("chkAutoInc")->isChecked());
    EXPECT_EQ(form_->Link().PortAddress, 888);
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
    EXPECT_EQ(form_->Link().NumDrivers, 1);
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
    EXPECT_EQ(form_->Link().PortAddress, 888);
}

TEST_F(FormMainTest, FractionalPositionIsRoundedAndABadBooleanStops) {
    WriteSettings(SettingsFile({{2, "5094.5,15.4"}, {3, "#True#,1"}, {6, "#TRUE#,4"}}));
    Start();
    EXPECT_EQ(form_->pos(), QPoint(TwipsToPixels(5095), 1));
    EXPECT_FALSE(Check("chkGlobalWrite")->isChecked());
    EXPECT_EQ(Bar("hsbDrivers")->value(), 1);
}

// Everything the file keeps, and what follows from it.
std::string Snapshot(const FormMain& form) {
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
    const SerialLink& link = const_cast<FormMain&>(form).Link();
    out += " [" + drivers->text().toStdString() + "] port " + std::to_string(link.PortAddress) +
           " drivers " + std::to_string(link.NumDrivers) + " current " +
           std::to_string(link.CurrentDriver) + (link.GlobalWrite ? " global" : " single");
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
        const std::string before = Snapshot(*form_);
        form_->SaveSettings();
        Start();
        EXPECT_EQ(Snapshot(*form_), before) << state.name;
    }
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace kld
