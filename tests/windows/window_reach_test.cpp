#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "form_kit/twips.h"
#include "help_window/about.h"
#include "help_window/connection_help.h"
#include "main_window/form_main.h"
#include "tests/support/chain_bench.h"
#include "tests/support/own_folder.h"
#include "utility_window/register_utility.h"

namespace kld {
namespace {

// A settings file as Exit writes it, with the window's place as given.
std::string SettingsWithPlace(const std::string& place) {
    std::string out;
    for (const char* line :
         {"\"KLD5312 v1.0\"", "", "#TRUE#,0", "#TRUE#,0", "#TRUE#,1", "#TRUE#,3", "#TRUE#,1",
          "#TRUE#,#FALSE#", "#TRUE#,#TRUE#", "#TRUE#,#TRUE#", "#TRUE#,#FALSE#"}) {
        out += (*line == '\0' ? place : std::string(line)) + "\r\n";
    }
    return out;
}

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Where `control` is on the screen, as far as its window shows it.
QRect ShownOnScreen(const QWidget& control) {
    const QWidget* window = control.window();
    const QRect client(window->mapToGlobal(QPoint(0, 0)), window->size());
    QRect shown(control.mapToGlobal(QPoint(0, 0)), control.size());
    for (const QWidget* up = control.parentWidget(); up != nullptr && up != window;
         up = up->parentWidget()) {
        shown &= QRect(up->mapToGlobal(QPoint(0, 0)), up->size());
    }
    return shown & client;
}

// Every button of the window can be pressed: shown on the screen, or brought into view
// by the window's scroll bars.
void ExpectEveryButtonWithinReach(QWidget& window) {
    auto* scroller = window.findChild<QScrollArea*>(QStringLiteral("windowScroller"));
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->window() != &window || !button->isVisibleTo(&window)) {
            continue;
        }
        if (scroller != nullptr) {
            scroller->ensureWidgetVisible(button, 0, 0);
        }
        const QRect shown = ShownOnScreen(*button);
        EXPECT_TRUE(Available().contains(shown) && shown.width() >= button->width() / 2 &&
                    !shown.isEmpty())
            << window.windowTitle().toStdString() << ": " << button->objectName().toStdString();
    }
}

void ExpectWhollyOnTheScreen(const QWidget& window) {
    EXPECT_TRUE(Available().contains(window.frameGeometry()))
        << window.windowTitle().toStdString() << " at " << window.frameGeometry().x() << ","
        << window.frameGeometry().y() << " " << window.frameGeometry().width() << "x"
        << window.frameGeometry().height();
}

// Each test starts the main window in a folder of its own, with the settings file given.
class WindowReach : public testing::InOwnFolder {
protected:
    void TearDown() override {
        form_.reset();
        InOwnFolder::TearDown();
    }

    void WriteSettings(const std::string& content) {
        QFile file(QStringLiteral("KLD5312.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
    static std::string Settings() {
        QFile file(QStringLiteral("KLD5312.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // A new main window on a new chain setup: the setup tells its listeners of every change
    // until it goes.
    FormMain& StartShown() {
        form_.reset();
        bench_ = std::make_unique<testing::ChainBench>(3);
        form_ = std::make_unique<FormMain>(
            bench_->core, [] {}, [this](const QString& m) { messages_.push_back(m); });
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        QTest::qWait(50);
        return *form_;
    }

    // The main window's own place: its frame at the top right of the screen.
    QPoint OwnPlace() const {
        return {Available().right() + 1 - form_->frameGeometry().width(), Available().top()};
    }

    QWidget& MainExit() const { return *form_->findChild<QWidget*>(QStringLiteral("cmdExit")); }

    std::unique_ptr<testing::ChainBench> bench_;
    std::unique_ptr<FormMain> form_;
    std::vector<QString> messages_;
};

// Places in twips that leave the title bar off this screen: above it, left of it, and
// where the 16 bits of the file reach that far, right of it and below it.
std::vector<std::string> PlacesOffTheScreen() {
    std::vector<std::string> places = {"-30000,-30000", "-32768,-32768", "-32000,0", "0,-600"};
    const QRect screen = Available();
    // The title bar keeps less than a grip's width, or less than its height, on the screen.
    const int right = (screen.right() + 1 - 40) * kTwipsPerPixel;
    const int below = (screen.bottom() + 1 - 4) * kTwipsPerPixel;
    if (right <= 32767) {
        places.push_back(std::to_string(right) + ",0");
        places.push_back("32767,32767");
    }
    if (below <= 32767) {
        places.push_back("0," + std::to_string(below));
    }
    // The top right of a 2560 pixel screen.
    if (screen.width() < 1882 + 40) {
        places.push_back("28230,0");
    }
    return places;
}

// A place that leaves the title bar off every screen gives the window its own place at the
// top right; the file keeps the place until Exit saves the new one.
TEST_F(WindowReach, SavedPlaceOffEveryScreenGivesTheOwnPlace) {
    for (const std::string& place : PlacesOffTheScreen()) {
        const std::string saved = SettingsWithPlace(place);
        WriteSettings(saved);
        StartShown();
        EXPECT_EQ(form_->frameGeometry().topLeft(), OwnPlace()) << place;
        EXPECT_EQ(Settings(), saved) << "the start rewrote the file";
        form_->SaveSettings();
        EXPECT_EQ(Settings(), SettingsWithPlace(std::to_string(form_->x() * kTwipsPerPixel) + "," +
                                                std::to_string(form_->y() * kTwipsPerPixel)))
            << place;
    }
    EXPECT_TRUE(messages_.empty());
}

// A place where the title bar can be taken is kept, even with the window partly off the
// screen.
TEST_F(WindowReach, SavedPlaceWithTheTitleBarOnTheScreenIsKept) {
    for (const char* place : {"0,0", "-6000,300", "1500,1500"}) {
        WriteSettings(SettingsWithPlace(place));
        StartShown();
        const std::string text = place;
        const int left = std::stoi(text.substr(0, text.find(',')));
        const int top = std::stoi(text.substr(text.find(',') + 1));
        EXPECT_EQ(form_->pos(), QPoint(TwipsToPixels(left), TwipsToPixels(top))) << place;
        form_->SaveSettings();
        EXPECT_EQ(Settings(), SettingsWithPlace(place));
    }
}

// At its own place the main window stands wholly on the screen, as large as laid out
// where the screen has room and scrolling where it has not, with every button in reach.
TEST_F(WindowReach, MainWindowAtItsOwnPlaceHasEveryButtonInReach) {
    StartShown();
    ExpectWhollyOnTheScreen(*form_);
    ExpectEveryButtonWithinReach(*form_);
    const QSize laidOut(TwipsToPixels(10176), TwipsToPixels(4380));
    const bool scrolls = form_->findChild<QScrollArea*>(QStringLiteral("windowScroller"));
    EXPECT_EQ(scrolls, form_->size() != laidOut);
    EXPECT_LE(form_->width(), laidOut.width() + 32);
}

// The help window opens on the screen, clear of the main window's Exit, with its own
// buttons in reach; the register utility and About open on the screen too.
TEST_F(WindowReach, OtherWindowsOpenOnTheScreenWithEveryButtonInReach) {
    StartShown();
    const QRect exitShown = ShownOnScreen(MainExit());
    form_->cmdTestStream_Click();
    ConnectionHelp* shown = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* open = qobject_cast<ConnectionHelp*>(window);
            open != nullptr && open->isVisible()) {
            shown = open;
        }
    }
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    ExpectWhollyOnTheScreen(*shown);
    EXPECT_FALSE(shown->frameGeometry().intersects(exitShown)) << "the help window covers Exit";
    ExpectEveryButtonWithinReach(*shown);
    shown->close();

    for (const bool utility : {true, false}) {
        std::unique_ptr<QDialog> dialog;
        if (utility) {
            dialog = std::make_unique<RegisterUtility>(bench_->core, form_.get());
        } else {
            dialog = std::make_unique<About>(form_.get());
        }
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        ExpectWhollyOnTheScreen(*dialog);
        ExpectEveryButtonWithinReach(*dialog);
    }
}

}  // namespace
}  // namespace kld
