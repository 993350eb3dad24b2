// The register panel: what each row writes, the port options and the pace.
#include "ports/ieee1284_port.h"
#include "tests/main_window/form_main_fixture.h"
#include "tests/support/fake_ieee1284.h"

namespace kld::testing {
namespace {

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
        ClearPort();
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
        const auto [hex, binary] = RowOf(c.box);
        ClearByKeys(Box(c.box));
        QTest::keyClicks(Box(c.box), QString::fromLatin1(c.typed));
        EXPECT_EQ(binary->text(), c.binaryWhileTyping) << c.box;
        QTest::keyClick(Box(c.box), Qt::Key_Tab);
        EXPECT_EQ(hex->text(), c.hexAfterLeaving) << c.box;
        EXPECT_EQ(binary->text(), c.binaryAfterLeaving) << c.box;
    }
    EXPECT_TRUE(port_.Events().empty());
}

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
    const QString emoji = QStringLiteral("\U0001F600");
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
        testing::TypeCharacters(Box(c.box), c.typed);
        EXPECT_EQ(Box(c.box)->text().toStdString(), c.boxWhileTyping.toStdString()) << c.name;
        if (std::string_view(c.box).starts_with("txtHex")) {
            EXPECT_EQ(binary->text().toStdString(), c.binaryWhileTyping) << c.name;
        }
        QTest::keyClick(Box(c.box), Qt::Key_Tab);
        EXPECT_EQ(hex->text().toStdString(), c.hexAfterLeaving) << c.name;
        EXPECT_EQ(binary->text().toStdString(), c.binaryAfterLeaving) << c.name;
    }
    EXPECT_TRUE(port_.Events().empty());
}

struct SentTextCase {
    QString binary;
    std::string frame;
};

// A binary box's text goes to the link one position per character, as it stands.
TEST_F(FormMainTest, BinaryTextIsSentOnePositionPerCharacter) {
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
        ClearPort();
        Click("cmdDigit(5)");
        EXPECT_EQ(port_.WrittenValues(), WriteOf({c.frame})) << c.binary.toStdString();
        EXPECT_EQ(Box("txtBinDigit(5)")->text(), c.binary);
    }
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
        ClearPort();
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
    ClearPort();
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
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
    EXPECT_EQ(setup_->CurrentDriver(), 1);

    Click("cmdShutdown");
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(port_.WrittenValues().size(), 10u);
    EXPECT_EQ(Bar("hsbCurrentDriver")->value(), 1);
}

// The real port only (--port lpt) on a PC without the parallel-port drivers, where the port
// library guesses a port at each legacy address: the start calls the port unusable, and no
// write of the window, at either address, reaches what the library guessed.
class FormMainOnGuessedPorts : public FormMainTest {
protected:
    FakeLibrary library_{{{0x378, "/dev/port", "0x378"}, {0x278, "/dev/port", "0x278"}}};
    std::unique_ptr<ParallelPorts> guessed_ = Ieee1284Ports(library_);
};

TEST_F(FormMainOnGuessedPorts, APortCalledUnusableIsNeverWritten) {
    realPorts_ = guessed_.get();
    StartShown();
    const std::string start = bench_->Selection().message;
    EXPECT_EQ(start.rfind("LPT1 378h cannot be used: the system lists no parallel port at 378h", 0),
              0u)
        << start;

    Click("cmdDigit(0)");
    Click("optLPT2");
    Click("cmdTest");

    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].toStdString(), start);
    EXPECT_TRUE(messages_[1].startsWith("LPT2 278h cannot be used")) << messages_[1].toStdString();
    for (const std::string& call : library_.log) {
        EXPECT_FALSE(call.starts_with("open") || call.starts_with("write")) << call;
    }
    EXPECT_EQ(setup_->CurrentDriver(), 1);
}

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
        QFile::remove(QStringLiteral("KLD5312.ini"));
        if (!c.settings.empty()) {
            WriteSettings(c.settings);
        }
        StartShown();
        c.change(*this);
        ClearPort();
        const std::uint32_t before = ticks_.Readings();
        Click("cmdDigit(0)");
        EXPECT_EQ(port_.WrittenValues(), WriteOf({"0000000100000000"})) << c.name;
        EXPECT_EQ(ticks_.Readings() - before, c.tickReadings) << c.name;
    }
}

}  // namespace
}  // namespace kld::testing
