/*
 * Drives the register utility window with simulated keys and clicks over a simulated driver chain,
 * and checks both what its fields and labels show and which 16-bit frames reach the recording
 * port. The fixture opens a bench and a window, a test enters texts and presses buttons found by
 * object name, and the recorded port values are then cut into frames and compared. Leaving a field
 * is what completes its text, so focus matters throughout: typing takes it, Tab and accelerators
 * give it up, and setText goes around it. The last test does without the fixture, as its port
 * throws on each access.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <ostream>

#include "ports/port_io.h"
#include "tests/support/chain_bench.h"
#include "tests/support/typed_text.h"
#include "utility_window/register_utility.h"

namespace kld::testing {
namespace {

// Open replaces the bench and the window together, while OpenWindow replaces only the window, so
// the chain's registers and the current driver outlive a closed window and can be checked in the
// next one.
class UtilityTest : public ::testing::Test {
protected:
    void Open(int drivers, int currentDriver = 1) {
        bench_ = std::make_unique<ChainBench>(drivers);
        // The current driver is set before the window exists, because the window's first caption
        // is taken from it.
        bench_->setup.SetCurrentDriver(currentDriver);
        OpenWindow();
    }

    void OpenWindow() {
        window_ = std::make_unique<RegisterUtility>(bench_->core);
        window_->show();
        window_->activateWindow();
        // Focus and key handling need an active window, so nothing is typed before this wait ends.
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    QLineEdit& Field(const char* name) { return Find<QLineEdit>(name); }
    QLabel& Label(const char* name) { return Find<QLabel>(name); }
    QPushButton& Button(const char* name) { return Find<QPushButton>(name); }

    // Replaces a field's text key by key, as the user types over a selection.
    void TypeInto(const char* name, const QString& keys) {
        QLineEdit& field = Field(name);
        // Taking the focus also leaves the field typed into before, which completes that field's
        // text. Tests that fill two fields in a row depend on this.
        field.setFocus();
        field.selectAll();
        QTest::keyClicks(&field, keys);
    }

    void Click(const char* name) { QTest::mouseClick(&Button(name), Qt::LeftButton); }

    // Members are destroyed in reverse order, so the window goes before the bench whose core it
    // was given.
    std::unique_ptr<ChainBench> bench_;
    std::unique_ptr<RegisterUtility> window_;

private:
    // The lookup goes by object name and type together: a control of that name but another type
    // counts as not found, and the failure prints the name.
    template <typename Control>
    Control& Find(const char* name) {
        auto* control = window_->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return *control;
    }
};

TEST_F(UtilityTest, WriteReachesTheCurrentDriverAndReadBringsItBack) {
    Open(2, 2);
    TypeInto("txtHexAddrs", "3");
    TypeInto("txtHexDataW", "3F");
    Click("cmdWrite");

    // Address 3 is the third digit register, held at index 2 because the array counts from 0.
    EXPECT_EQ(bench_->chain.driver(2).Registers().digits[2], 0x3F);
    EXPECT_EQ(bench_->chain.driver(1).Registers().digits[2], 0x00);
    const auto writes = SplitIntoWrites(bench_->port.WrittenValues(), 2);
    // An empty result means the values did not form whole writes; the test has to stop here
    // because the next line dereferences it.
    ASSERT_TRUE(writes.has_value());
    // The frame for the last driver is shifted first, so driver 2 gets 0x033F (address 03, data
    // 3F) and driver 1 gets a No-Op frame, which leaves its digit at 00.
    EXPECT_EQ(*writes, (std::vector<WriteFrames>{{0x033F, 0x00FF}}));

    // Without this, front() below would be the write's frames instead of the read's request.
    bench_->port.Clear();
    Click("cmdRead");
    EXPECT_EQ(Label("lblBinDataR").text(), "00111111");
    EXPECT_EQ(Label("lblHexDataR").text(), "3F");
    // The read asks with bit 7 set, but the fields keep the address as entered.
    EXPECT_EQ(LatchedFrames(bench_->port.WrittenValues()).front(), (WriteFrames{0x83FF, 0x83FF}));
    EXPECT_EQ(Field("txtHexAddrs").text(), "03");
    EXPECT_EQ(Field("txtBinAddrs").text(), "00000011");
}

// The frame carries the address sent in its high byte and FF as data in its low byte.
struct ReadAddressCase {
    const char* fieldText;
    std::uint16_t requestFrame;
    // GoogleTest prints a parameter with this operator; without it a failure would show the raw
    // bytes of the struct.
    friend std::ostream& operator<<(std::ostream& out, const ReadAddressCase& c) {
        return out << c.fieldText;
    }
};

class UtilityReadAddressTest : public UtilityTest,
                               public ::testing::WithParamInterface<ReadAddressCase> {};

TEST_P(UtilityReadAddressTest, SetsTheFirstBitOfTheAddressSent) {
    Open(1);
    // The field never has the focus here, so the text is sent as set and is not first filled up to
    // eight digits.
    Field("txtBinAddrs").setText(GetParam().fieldText);
    Click("cmdRead");
    const auto latches = LatchedFrames(bench_->port.WrittenValues());
    // One read latches twice: once for the request, once more to shift the answer out.
    ASSERT_EQ(latches.size(), 2u);
    EXPECT_EQ(latches[0], WriteFrames{GetParam().requestFrame});
    EXPECT_EQ(latches[1], WriteFrames{0x00FF}) << "read-out under No-Op frames";
    EXPECT_EQ(Field("txtBinAddrs").text(), GetParam().fieldText);
}

// The address sent is a 1 and then the field's last seven digits. "00000011" gives 1 0000011,
// which is 83, and "11111111" stays FF. "101" gives 1 101 0000, which is D0.
INSTANTIATE_TEST_SUITE_P(
    Addresses, UtilityReadAddressTest,
    ::testing::Values(ReadAddressCase{"00000011", 0x83FF}, ReadAddressCase{"11111111", 0xFFFF},
                      // Shorter than seven: all of it behind the "1", then zeros.
                      ReadAddressCase{"101", 0xD0FF}));

// The name becomes part of the test's name, so it must be unique in the list and hold only
// letters, digits or underscores. The last two numbers are the driver the button acts on and the
// current driver afterwards.
struct CommentCase {
    const char* name;
    int drivers;
    int current;
    bool autoIncrement;
    bool globalWrite;
    const char* button;
    int accessed;
    int next;
    friend std::ostream& operator<<(std::ostream& out, const CommentCase& c) {
        return out << c.name;
    }
};

class UtilityCommentTest : public UtilityTest, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(UtilityCommentTest, NamesTheDriverAccessedAndTheNextOne) {
    const CommentCase& c = GetParam();
    Open(c.drivers, c.current);
    // Both switches are set after the window has opened, so the window has to go by their state at
    // the time of the click.
    bench_->setup.SetAutoIncrement(c.autoIncrement);
    bench_->setup.SetGlobalWrite(c.globalWrite);

    Click(c.button);

    // The line break is character 10 followed by 13, the reverse of the usual order, and two
    // spaces stand before each number.
    const QString expected = QStringLiteral("Just accessed Driver  %1").arg(c.accessed) +
                             QChar(10) + QChar(13) +
                             QStringLiteral("Next access to Driver  %1").arg(c.next);
    EXPECT_EQ(Label("lblComment").text(), expected);
    EXPECT_EQ(bench_->setup.CurrentDriver(), c.next);
    EXPECT_EQ(bench_->setup.CurrentDriver(), c.next);
}

// With auto-increment the current driver moves on by one and wraps: 3 of 3 goes to 1, and a single
// driver stays at 1. Without auto-increment, or with global write on, driver 2 is both the one
// accessed and the next.
INSTANTIATE_TEST_SUITE_P(
    Accesses, UtilityCommentTest,
    ::testing::Values(CommentCase{"WriteWrapsToTheFirst", 3, 3, true, false, "cmdWrite", 3, 1},
                      CommentCase{"WriteMovesOn", 3, 1, true, false, "cmdWrite", 1, 2},
                      CommentCase{"ReadMovesOnLikeAWrite", 3, 2, true, false, "cmdRead", 2, 3},
                      CommentCase{"OneDriverStays", 1, 1, true, false, "cmdWrite", 1, 1},
                      CommentCase{"NoAutoIncrement", 3, 2, false, false, "cmdWrite", 2, 2},
                      CommentCase{"GlobalWriteStays", 3, 2, true, true, "cmdWrite", 2, 2}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(UtilityTest, CommentStartsAsTheMainWindowsCaption) {
    Open(4, 3);
    EXPECT_EQ(Label("lblComment").text(), "Current Driver is  3");
}

// The typed field has no expected text while typing, only after it is left; the partner field is
// checked at both moments.
struct TypingCase {
    const char* name;
    const char* typedField;
    const char* otherField;
    const char* keys;
    const char* otherWhileTyping;  // the partner field before the typed field is left
    const char* typedAfterLeaving;
    const char* otherAfterLeaving;
    friend std::ostream& operator<<(std::ostream& out, const TypingCase& c) {
        return out << c.name;
    }
};

class UtilityTypingTest : public UtilityTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(UtilityTypingTest, FieldsFollowEachOtherKeyByKey) {
    const TypingCase& c = GetParam();
    Open(1);
    TypeInto(c.typedField, c.keys);
    EXPECT_EQ(Field(c.otherField).text(), c.otherWhileTyping);

    // Tab moves the focus on, and that completes the typed field.
    QTest::keyClick(&Field(c.typedField), Qt::Key_Tab);
    EXPECT_EQ(Field(c.typedField).text(), c.typedAfterLeaving);
    EXPECT_EQ(Field(c.otherField).text(), c.otherAfterLeaving);
}

// Hex texts fill up with zeros on the left and binary texts on the right: "a" becomes 0A, but "1"
// becomes 10000000, which is 80. Hex 100 is 256, more than a byte holds, so it ends as FF. A hex
// field changes its binary partner at each key.
INSTANTIATE_TEST_SUITE_P(
    Fields, UtilityTypingTest,
    ::testing::Values(
        TypingCase{"HexAddress", "txtHexAddrs", "txtBinAddrs", "a", "00001010", "0A", "00001010"},
        // The hex field waits for the binary field to be left.
        TypingCase{"BinaryAddress", "txtBinAddrs", "txtHexAddrs", "1", "00", "10000000", "80"},
        TypingCase{"HexDataSaturates", "txtHexDataW", "txtBinDataW", "100", "11111111", "FF",
                   "11111111"},
        TypingCase{"BinaryData", "txtBinDataW", "txtHexDataW", "1", "00", "10000000", "80"},
        TypingCase{"HexTakesEightCharacters", "txtHexDataW", "txtBinDataW", "0000003F", "00111111",
                   "3F", "00111111"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The text while typing can be shorter than what was typed, as a full field takes no more
// characters.
struct CharacterCase {
    const char* name;
    const char* typedField;
    const char* otherField;
    QString typed;
    QString typedWhileTyping;
    const char* otherWhileTyping;
    const char* typedAfterLeaving;
    const char* otherAfterLeaving;
};

// Every character typed is one position, and one that is not a digit weighs as the rules
// say: it ends a hex number, and it is a 0 bit in a binary text.
TEST_F(UtilityTest, NonAsciiCharactersAreOnePositionEach) {
    const QString emoji = QStringLiteral("\U0001F600");
    // Each emoji is two UTF-16 units, so this string has a length of 16 but fills just eight
    // positions. The "1" typed after it is the ninth and is refused.
    QString eightEmoji;
    for (int i = 0; i < 8; ++i) {
        eightEmoji += emoji;
    }
    const CharacterCase cases[] = {
        {"e acute ends the hex address", "txtHexAddrs", "txtBinAddrs", "\u00E93", "\u00E93",
         "00000000", "00", "00000000"},
        {"full-width F ends the hex data", "txtHexDataW", "txtBinDataW", "3\uFF26", "3\uFF26",
         "00000011", "03", "00000011"},
        {"CJK after a hex digit", "txtHexDataW", "txtBinDataW", "F\u4E2D", "F\u4E2D", "00001111",
         "0F", "00001111"},
        {"eight emoji fill the hex field", "txtHexAddrs", "txtBinAddrs", eightEmoji + "1",
         eightEmoji, "00000000", "00", "00000000"},
        {"e acute before seven ones", "txtBinDataW", "txtHexDataW", "\u00E91111111",
         "\u00E91111111", "00", "01111111", "7F"},
        {"Greek between ones", "txtBinAddrs", "txtHexAddrs", "\u03B11\u03B21", "\u03B11\u03B21",
         "00", "01010000", "50"},
        {"emoji and u umlaut", "txtBinAddrs", "txtHexAddrs", emoji + "1\u00FC1", emoji + "1\u00FC1",
         "00", "01010000", "50"},
    };
    for (const CharacterCase& c : cases) {
        // A new window for each case starts from the initial field texts, so no case sees what an
        // earlier one typed.
        Open(1);
        QLineEdit& field = Field(c.typedField);
        field.setFocus();
        field.selectAll();
        TypeCharacters(&field, c.typed);
        EXPECT_EQ(field.text().toStdString(), c.typedWhileTyping.toStdString()) << c.name;
        EXPECT_EQ(Field(c.otherField).text().toStdString(), c.otherWhileTyping) << c.name;
        QTest::keyClick(&field, Qt::Key_Tab);
        EXPECT_EQ(field.text().toStdString(), c.typedAfterLeaving) << c.name;
        EXPECT_EQ(Field(c.otherField).text().toStdString(), c.otherAfterLeaving) << c.name;
    }
}

// The fields' texts go to the link one position per character, as they stand.
TEST_F(UtilityTest, FieldsAreSentOnePositionPerCharacter) {
    Open(1);
    // Set without the focus, so that no leaving of a field rewrites them first.
    Field("txtBinAddrs").setText(QStringLiteral("000001\U0001F600"));
    Field("txtBinDataW").setText(QStringLiteral("1\u00E91"));
    Click("cmdWrite");
    // "000001" and the emoji read 0000010, filled up to 00000100, which is 04. "1", e acute and
    // "1" read 101, filled up to 10100000, which is A0.
    EXPECT_EQ(LatchedFrames(bench_->port.WrittenValues()), (std::vector<WriteFrames>{{0x04A0}}));

    // The read address is "1" and the last seven characters: the emoji is the last bit.
    bench_->port.Clear();
    Click("cmdRead");
    EXPECT_EQ(LatchedFrames(bench_->port.WrittenValues()).front(), WriteFrames{0x82FF});
}

TEST_F(UtilityTest, AcceleratorLeavesTheFieldBeforeTheWrite) {
    Open(1);
    TypeInto("txtBinAddrs", "1");
    TypeInto("txtBinDataW", "11");
    // Alt+W presses "&Write" while the data field still has the focus; the field's
    // completion to 11000000 must have happened by the time the frame goes out.
    QTest::keyClick(&Field("txtBinDataW"), Qt::Key_W, Qt::AltModifier);
    // A mnemonic clicks with the button's short press animation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bench_->port.Events().empty(); }));
    const auto writes = SplitIntoWrites(bench_->port.WrittenValues(), 1);
    ASSERT_TRUE(writes.has_value());
    // The address field was completed when the data field was entered.
    EXPECT_EQ(*writes, (std::vector<WriteFrames>{{0x80C0}}));
    // A short binary text is sent filled up with zeros even when its field was not completed, so
    // the frame alone does not show the order. The hex partner does: it stays at 00 until the
    // binary field is left.
    EXPECT_EQ(Field("txtHexDataW").text(), "C0");
    EXPECT_TRUE(Button("cmdWrite").hasFocus());
}

// Seven presses give eight names, the control that starts with the focus being the first. The
// window has seven stops, so the last press comes back to cmdWrite.
TEST_F(UtilityTest, FocusGoesFromTheButtonsToTheFieldsAndBack) {
    Open(1);
    EXPECT_EQ(TabOrder(7),
              (std::vector<std::string>{"cmdWrite", "cmdRead", "cmdExit", "txtBinAddrs",
                                        "txtHexAddrs", "txtBinDataW", "txtHexDataW", "cmdWrite"}));
}

// In a QDialog, Enter in a field presses an autoDefault button, and a QPushButton placed in a
// dialog is one unless told otherwise. This test fails if a button gets that setting back.
TEST_F(UtilityTest, EnterInAFieldPressesNoButton) {
    Open(1);
    TypeInto("txtHexDataW", "5");
    QTest::keyClick(&Field("txtHexDataW"), Qt::Key_Return);
    EXPECT_TRUE(bench_->port.Events().empty()) << "the window has no Default button";
    EXPECT_TRUE(window_->isVisible());

    // On a button that has the focus, Enter presses it.
    Button("cmdRead").setFocus();
    QTest::keyClick(&Button("cmdRead"), Qt::Key_Return);
    // One read makes two latches, so a button pressed twice by the same key would give four.
    EXPECT_EQ(LatchedFrames(bench_->port.WrittenValues()).size(), 2u) << "one read";
}

TEST_F(UtilityTest, EscPressesCloseUtility) {
    Open(1);
    TypeInto("txtHexAddrs", "7");
    QTest::keyClick(&Field("txtHexAddrs"), Qt::Key_Escape);
    // Closing only hides the window, so its fields can still be examined below.
    EXPECT_FALSE(window_->isVisible());
    // Plain hiding would have left "7"; the completed "07" shows that the field was left on the
    // way.
    EXPECT_EQ(Field("txtHexAddrs").text(), "07") << "focus moved to the button first";
    EXPECT_TRUE(bench_->port.Events().empty());
}

TEST_F(UtilityTest, ReopeningShowsTheInitialValues) {
    Open(3, 1);
    bench_->setup.SetAutoIncrement(true);
    TypeInto("txtHexAddrs", "5");
    TypeInto("txtHexDataW", "AA");
    // Auto-increment takes the current driver from 1 to 2 with this write and from 2 to 3 with the
    // read, hence the 3 in the caption after reopening.
    Click("cmdWrite");
    Click("cmdRead");
    Click("cmdExit");
    ASSERT_FALSE(window_->isVisible());

    // The bench stays the same, so the new window has initial field values but shows the current
    // driver the old one left behind.
    OpenWindow();
    for (const char* hex : {"txtHexAddrs", "txtHexDataW"}) {
        EXPECT_EQ(Field(hex).text(), "00") << hex;
    }
    for (const char* bin : {"txtBinAddrs", "txtBinDataW"}) {
        EXPECT_EQ(Field(bin).text(), "00000000") << bin;
    }
    EXPECT_EQ(Label("lblHexDataR").text(), "00");
    EXPECT_EQ(Label("lblBinDataR").text(), "00000000");
    EXPECT_EQ(Label("lblComment").text(), "Current Driver is  3");
    EXPECT_TRUE(Button("cmdWrite").hasFocus());
}

TEST(UtilityPortErrorTest, ShowsTheReasonAndLeavesTheCurrentDriver) {
    for (const char* button : {"cmdWrite", "cmdRead"}) {
        // The port is declared first so that it outlives the bench and the window that work
        // through it.
        UnreachablePort port;
        BenchSession bench(OnBorrowedPort(port));
        ChainSetup& setup = bench.Setup();
        setup.SetDrivers(2);
        // With two drivers and auto-increment on, a successful access would move on to driver 2,
        // so staying at 1 shows that the failed one did not count.
        setup.SetAutoIncrement(true);
        RegisterUtility window(bench);
        window.show();

        // A notice over the window, which holds nothing more than the window itself.
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
        // The click has to return before this search runs; a message box run with exec() would
        // hold it until someone closed the box.
        auto* notice = window.findChild<QMessageBox*>();
        ASSERT_NE(notice, nullptr) << button;
        EXPECT_TRUE(notice->isVisible()) << button;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << button;
        EXPECT_EQ(notice->text(), UnreachablePort::kReason) << button;
        EXPECT_EQ(setup.CurrentDriver(), 1) << button;
        EXPECT_EQ(window.findChild<QLabel*>("lblComment")->text(), "Current Driver is  1");
    }
}

}  // namespace
}  // namespace kld::testing
