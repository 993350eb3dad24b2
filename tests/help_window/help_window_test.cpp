/*
 * Checks the fixed content of the help and about windows: wording, tab order, diagram, logo,
 * version and the keys that close them. Most tests build a fresh window and read its child widgets
 * by object name, while the diagram and logo are also read straight from the resources. Tests that
 * depend on keyboard focus show the window, activate it and wait until it is active before they go
 * on. The colour test changes the palette of the whole application and puts it back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

#include "help_window/about.h"
#include "help_window/connection_help.h"
#include "help_window/help_resources.h"
#include "tests/support/chain_bench.h"

namespace kld::testing {
namespace {

TEST(TestHelpTest, InstructionsAreThreeParagraphsSeparatedByLineFeedAndTwoReturns) {
    ChainBench bench(1);
    ConnectionHelp window(bench.core);
    const QString text = window.findChild<QLabel*>("lblInstructions")->text();
    EXPECT_EQ(text, ConnectionHelp::InstructionText());

    // Characters 10, 13, 13, in that order, not the usual return and line feed pair. The number of
    // paragraphs is asserted before they are indexed, so a changed separator ends the test there.
    const QString paragraphBreak = QString(QChar(10)) + QChar(13) + QChar(13);
    const QStringList paragraphs = text.split(paragraphBreak);
    ASSERT_EQ(paragraphs.size(), 3);
    // The comparison is exact: the space that ends this paragraph, and the missing ones after
    // "left." and "connection." in the next two, belong to the expected text.
    EXPECT_EQ(paragraphs[0],
              "This utility uses the PC parallel port (LPT1 or LPT2) data and control lines to "
              "control the KLD5312 LED driver. The port can be standard, ECP, or EPP type. The "
              "utility will drive the KLD5310 3-wire interface or the KLD5312's SPI interface. Up "
              "to 16 KLD5310s or KLD5312s may be operated at once, provided they are cascaded. ");
    EXPECT_EQ(paragraphs[1],
              "The generic connection diagram is shown at the left.V+ is the supply to the LED "
              "driver(s), which can be 4V to 5.5V. The DOUT connection is optional, and is only "
              "needed if reading back registers using the Utility.");
    EXPECT_EQ(paragraphs[2],
              "The Test button below sends repeated groups of No-Op command to the 3-wire or SPI "
              "connection.This test facility allows the interface connections to be checked out. "
              "The test sequence will not affect any of the register settings of a correctly "
              "connected driver and so can be used safely at any time.");
}

// Six Tab presses are listed as seven names, the starting button included. The last name repeats
// the first, which shows that the cycle closes and that no other widget takes part in it.
TEST(TestHelpTest, FocusVisitsTheEnabledButtonsThenTheDiagram) {
    ChainBench bench(1);
    ConnectionHelp window(bench.core);
    window.show();
    window.activateWindow();
    // Focus is given only to a widget in the active window, so walking the tab order any sooner
    // could find nothing focused.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // "Stop test stream" is disabled until the stream runs, so Tab passes it by. The walk's
    // and the chain check's buttons come after the diagram, left to right, leaving the
    // stream's order as it was.
    EXPECT_EQ(TabOrder(6), (std::vector<std::string>{"cmdStartTestNoOps", "cmdExit", "picConnector",
                                                     "cmdWalkPatterns", "cmdCheckChain",
                                                     "cmdIdentify", "cmdStartTestNoOps"}));

    // Starting the stream disables the button just clicked and enables "Stop test stream", which
    // takes over both the focus and the place in the cycle.
    QTest::mouseClick(window.findChild<QPushButton*>("cmdStartTestNoOps"), Qt::LeftButton);
    EXPECT_EQ(TabOrder(6), (std::vector<std::string>{"cmdStopTestNoOps", "cmdExit", "picConnector",
                                                     "cmdWalkPatterns", "cmdCheckChain",
                                                     "cmdIdentify", "cmdStopTestNoOps"}));
    window.close();
}

// The texts of the diagram, in drawing order.
QStringList DiagramTexts(const QByteArray& svg) {
    QStringList texts;
    // Takes the plain characters between the tags, so `<text x="4">CLK</text>` gives CLK. A text
    // element with another element inside it does not match and is left out of the list.
    static const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    for (auto match = text.globalMatch(QString::fromUtf8(svg)); match.hasNext();) {
        texts << match.next().captured(1);
    }
    return texts;
}

TEST(TestHelpTest, WiringDiagramCarriesEveryLabel) {
    // No window is built in this test, so it loads the resources itself before it opens the ":/"
    // path.
    LoadHelpWindowResources();
    QFile file(QStringLiteral(":/help_window/wiring_diagram.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the diagram is not in the resources";
    const QByteArray svg = file.readAll();
    // Checked separately, because the pattern search below would still find labels in a file that
    // cannot be drawn.
    EXPECT_TRUE(QSvgRenderer(svg).isValid());

    const QStringList texts = DiagramTexts(svg);
    // The list counts whole texts only, so pin 1 is not found in "13" or in "KLD5310/12 pin 1".
    for (int pin = 1; pin <= 25; ++pin) {
        EXPECT_EQ(texts.count(QString::number(pin)), 1) << "pin " << pin;
    }
    // "LOAD (", "CS" and ")" are separate texts in the drawing and are therefore counted one by
    // one. Exact counts catch a label drawn twice as well as one that is lost.
    const struct {
        const char* label;
        int count;
    } labels[] = {
        {"560", 4},
        {"4K7", 3},
        {"220pF", 3},
        {"100K", 1},
        {"V+", 2},
        {"0V", 4},
        {"CLK", 1},
        {"DIN", 1},
        {"DOUT", 1},
        {"LOAD (", 1},
        {"CS", 1},
        {")", 1},
        {"KLD5310/12 pin 13", 1},
        {"KLD5310/12 pin 12", 1},
        {"KLD5310/12 pin 1", 1},
        {"KLD5310/12 pin 24", 1},
    };
    for (const auto& expected : labels) {
        EXPECT_EQ(texts.count(QString::fromLatin1(expected.label)), expected.count)
            << expected.label;
    }
}

TEST(TestHelpTest, WiringDiagramDrawsInTheWindowTextColour) {
    const QPalette original = QApplication::palette();
    QPalette red = original;
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    QApplication::setPalette(red);
    ChainBench bench(1);
    // The window is built after the palette changes and is gone before it changes back, so the
    // picture can only show the red. Grabbing renders the widget without showing the window.
    const QImage drawn = [&] {
        ConnectionHelp window(bench.core);
        return window.findChild<QWidget*>("picConnector")->grab().toImage();
    }();
    // The palette belongs to the application, which later tests share.
    QApplication::setPalette(original);

    int inked = 0;
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            // Pure ink, (200, 0, 0), counts here. A smoothed edge half mixed with white, about
            // (228, 128, 128), counts in neither sum.
            inked += pixel.red() > 150 && pixel.green() < 60 ? 1 : 0;
            dark += pixel.red() < 60 && pixel.green() < 60 && pixel.blue() < 60 ? 1 : 0;
        }
    }
    // Without this check a blank picture would pass the next one, as it has no dark pixels either.
    EXPECT_GT(inked, 1000) << "the diagram was not drawn";
    EXPECT_EQ(dark, 0) << "parts of the diagram kept a colour of their own";
}

struct AboutKey {
    const char* name;
    Qt::Key key;
};

TEST(AboutTest, EnterAndEscBothClose) {
    // Each key gets a window of its own, since the first key closes the one it is sent to.
    for (const AboutKey& c : {AboutKey{"Enter", Qt::Key_Return}, AboutKey{"Esc", Qt::Key_Escape}}) {
        About window;
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QPushButton* ok = window.findChild<QPushButton*>("cmdOk");
        EXPECT_TRUE(ok->hasFocus());
        // Sent to the button that holds the focus, as a keyboard would, so Esc has to reach the
        // window from there.
        QTest::keyClick(ok, c.key);
        EXPECT_FALSE(window.isVisible()) << c.name;
    }
}

TEST(AboutTest, LogoIsA141By16BitmapWithA256ColourPalette) {
    About window;
    const QPixmap logo = window.findChild<QLabel*>("imgLogo")->pixmap();
    EXPECT_EQ(logo.size(), QSize(141, 16));

    // Read again from the resource as an image, because the label's pixmap need not keep the
    // file's palette format.
    QImage bitmap(QStringLiteral(":/help_window/about_logo.bmp"));
    EXPECT_EQ(bitmap.format(), QImage::Format_Indexed8);
    EXPECT_EQ(bitmap.colorCount(), 256);
    EXPECT_EQ(bitmap.size(), QSize(141, 16));
}

// The version is the one the package carries, as a user compares it with the package's.
TEST(AboutTest, ProgramTitleIsMagentaWithThePackageVersion) {
    About window;
    QLabel* title = window.findChild<QLabel*>("lblProgramTitle");
    // The version is a string literal joined to the title at compile time, so the expected text
    // follows the package's version by itself.
    EXPECT_EQ(title->text(), "KLD5310 and KLD5312 Test Bench v" KLD_PACKAGE_VERSION);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(255, 0, 255));
}

// The guide's folder, short as the package installs it or long as a build installed under
// a temporary folder, shows within the window: nothing cut at either edge, a long folder
// shortened in its middle with both its ends kept, the whole of it in the tool tip.
TEST(AboutTest, TheGuidesFolderShowsWithinTheWindowTheWholeOfItInTheToolTip) {
    const QString installed = QStringLiteral("/usr/share/doc/kld-testbench");
    const QString deep = QStringLiteral(
        "/tmp/kld-testbench-install-1a2b3c4d/stage/usr/local/share/doc/kld-testbench");
    for (const QString& folder : {installed, deep}) {
        About window(nullptr, folder);
        const QLabel* guide = window.findChild<QLabel*>("lblWebsite");
        const QRect shown = guide->geometry();
        EXPECT_GE(shown.left(), 0) << folder.toStdString();
        // QRect's right edge is left + width - 1, so in a window 400 wide the last column that
        // shows is 399.
        EXPECT_LE(shown.right(), window.width() - 1) << folder.toStdString();
        // The label lying inside the window is not enough: a text wider than its label would still
        // be cut.
        EXPECT_LE(guide->fontMetrics().horizontalAdvance(guide->text()), shown.width());
        EXPECT_TRUE(guide->text().startsWith(QStringLiteral("Guide: /")))
            << guide->text().toStdString();
        EXPECT_TRUE(guide->text().endsWith(QStringLiteral("kld-testbench")));
        // The tool tip holds the folder unshortened, with the guide's file name added.
        EXPECT_EQ(guide->toolTip(), folder + QStringLiteral("/README.md"));
    }
}

}  // namespace
}  // namespace kld::testing
