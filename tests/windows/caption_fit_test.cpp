/*
 * Measures the captions of four windows against the room their controls have, without showing the
 * windows. Each test builds one window and hands it to ExpectEveryCaptionFits, which applies style
 * and fonts, checks the font family and asks Clipped about each control. Clipped answers with a
 * reason, or with an empty string when the caption fits or the control is of a kind it does not
 * measure. Widths in pixels hold only for a given resolution and font, so SetUp first insists on
 * 96 dpi and a pixel ratio of 1.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "help_window/about.h"
#include "help_window/connection_help.h"
#include "main_window/form_main.h"
#include "tests/support/chain_bench.h"
#include "tests/support/own_folder.h"
#include "utility_window/register_utility.h"

namespace kld {
namespace {

// The caption as drawn: "&&" is an ampersand, a single "&" marks the accelerator.
QString Drawn(QString caption) {
    // The pairs are put aside as \x01 first, or the removal of single ampersands would take them
    // too: "A && &B" becomes "A \x01 B" and then "A & B".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    return caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Reading "text" as a property serves buttons and labels alike. QGroupBox has a title instead, so
// its branch in Clipped builds its own message.
std::string Name(const QWidget& control) {
    return control.objectName().toStdString() + " (\"" +
           Drawn(control.property("text").toString()).toStdString() + "\")";
}

// Why a check box's or option button's caption does not fit the room its style leaves
// beside the box, or nothing.
std::string ButtonBoxClipped(QAbstractButton& control, QStyle::SubElement contents,
                             const QStyleOptionButton& option) {
    const QRect room = control.style()->subElementRect(contents, &option, &control);
    const int width = control.fontMetrics().horizontalAdvance(Drawn(control.text()));
    // An exact fit passes: 80 pixels in a room of 80 are fine, 81 are reported.
    if (width > room.width()) {
        return Name(control) + " needs " + std::to_string(width) + " pixels, has " +
               std::to_string(room.width());
    }
    return {};
}

// The first matching type decides. Fields, scroll bars and other kinds fall through to the empty
// string at the end and count as fitting.
std::string Clipped(QWidget& control) {
    if (auto* box = qobject_cast<QCheckBox*>(&control)) {
        QStyleOptionButton option;
        // initFrom copies only what all widgets share, such as rectangle, state and font metrics,
        // so the caption is set by hand. The control's own initStyleOption is protected and cannot
        // be called from here.
        option.initFrom(box);
        option.text = box->text();
        return ButtonBoxClipped(*box, QStyle::SE_CheckBoxContents, option);
    }
    if (auto* option = qobject_cast<QRadioButton*>(&control)) {
        QStyleOptionButton styleOption;
        styleOption.initFrom(option);
        styleOption.text = option->text();
        return ButtonBoxClipped(*option, QStyle::SE_RadioButtonContents, styleOption);
    }
    if (auto* button = qobject_cast<QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int width = button->fontMetrics().horizontalAdvance(Drawn(button->text()));
        if (width > room.width()) {
            return Name(*button) + " needs " + std::to_string(width) + " pixels, has " +
                   std::to_string(room.width());
        }
        return {};
    }
    if (auto* frame = qobject_cast<QGroupBox*>(&control)) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        // Leaving out the check box part makes the style place the title as for a group box that
        // cannot be checked.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, frame);
        const int width = frame->fontMetrics().horizontalAdvance(Drawn(frame->title()));
        // right() is the last column inside the rectangle, so in a group box 100 pixels wide a
        // label may end at 99 but not at 100.
        if (label.width() < width || label.right() >= frame->width()) {
            return frame->objectName().toStdString() + " (\"" + frame->title().toStdString() +
                   "\") has no room for its caption";
        }
        return {};
    }
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        // A label that is empty or shows a picture has no caption to measure.
        if (label->text().isEmpty() || !label->pixmap().isNull()) {
            return {};
        }
        const QRect room = label->contentsRect();
        const int flags =
            static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // With word wrap the text is broken at the room's width, so a caption that is too long
        // shows up as too high; without it, as too wide. Both are compared for this reason.
        const QRect text = label->fontMetrics().boundingRect(room, flags, label->text());
        if (text.width() > room.width() || text.height() > room.height()) {
            return Name(*label) + " needs " + std::to_string(text.width()) + "x" +
                   std::to_string(text.height()) + " pixels, has " + std::to_string(room.width()) +
                   "x" + std::to_string(room.height());
        }
        const QWidget* parent = label->parentWidget();
        // A text can fit its label while the parent cuts the label off. geometry() is in the
        // parent's coordinates, so the parent's rectangle starts at 0,0.
        if (!QRect(QPoint(0, 0), parent->size()).contains(label->geometry())) {
            return Name(*label) + " reaches past its window";
        }
    }
    return {};
}

// Every window of the program with all its controls, on a simulated chain, in a folder of
// its own for the main window's settings file.
class CaptionFit : public testing::InOwnFolder {
protected:
    void SetUp() override {
        InOwnFolder::SetUp();
        const QScreen* screen = QGuiApplication::primaryScreen();
        // A fatal failure in SetUp keeps the test body from running, so no caption is measured at
        // another scale.
        ASSERT_EQ(screen->logicalDotsPerInch(), 96) << "the captions are measured at 96 dpi";
        ASSERT_EQ(screen->devicePixelRatio(), 1.0);
    }
    // Fails on each control of `window` whose caption does not fit it, and on fonts other
    // than the ones the layout's fonts map to.
    static void ExpectEveryCaptionFits(QWidget& window) {
        // Style and fonts are normally applied when a widget is first shown; these windows never
        // are, so it is done here and for each control below.
        window.ensurePolished();
        int looked = 0;
        for (QWidget* control : window.findChildren<QWidget*>()) {
            // The search also goes into dialogs owned by the window, whose controls belong to
            // another window and are skipped.
            if (control->window() != &window) {
                continue;
            }
            control->ensurePolished();
            // QFontInfo names the font really used, not the one asked for, so a substitute for a
            // font that is not installed is noticed.
            const QString family = QFontInfo(control->font()).family();
            EXPECT_TRUE(family.startsWith(QStringLiteral("Liberation")))
                << control->objectName().toStdString() << " is drawn in " << family.toStdString()
                << ": scripts/install-deps installs fonts-liberation2";
            const std::string clipped = Clipped(*control);
            EXPECT_TRUE(clipped.empty()) << window.windowTitle().toStdString() << ": " << clipped;
            ++looked;
        }
        // A window in which no control was found would otherwise pass without a single check.
        EXPECT_GT(looked, 0);
    }

    testing::ChainBench bench_{3};
};

TEST_F(CaptionFit, MainWindow) {
    FormMain form(
        bench_.core, [] {}, [](const QString&) {});
    ExpectEveryCaptionFits(form);
}

TEST_F(CaptionFit, RegisterUtilityWindow) {
    RegisterUtility window(bench_.core);
    ExpectEveryCaptionFits(window);
}

TEST_F(CaptionFit, ConnectionHelpWindow) {
    ConnectionHelp window(bench_.core);
    ExpectEveryCaptionFits(window);
}

TEST_F(CaptionFit, AboutWindow) {
    About window;
    ExpectEveryCaptionFits(window);
}

}  // namespace
}  // namespace kld
