#include "form_kit/notice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <vector>

namespace kld::testing {
namespace {

// Notes the order in which windows are shown.
class ShowOrder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            shown.push_back(watched);
        }
        return QObject::eventFilter(watched, event);
    }
    std::vector<QObject*> shown;
};

// A notice of the start-up, told before its window is on the screen, opens once the window
// is, so that it lies in front of it rather than behind.
TEST(Notice, ToldBeforeItsWindowIsShownItOpensAfterIt) {
    ShowOrder order;
    qApp->installEventFilter(&order);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bench"));
    Notice notice;
    notice.Show(window, QMessageBox::Warning, window.windowTitle(), QStringLiteral("No port."));
    ASSERT_NE(notice.Box(), nullptr);
    EXPECT_FALSE(notice.Box()->isVisible());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice.Box()->isVisible(); }));
    qApp->removeEventFilter(&order);
    EXPECT_EQ(order.shown, (std::vector<QObject*>{&window, notice.Box()}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// One box at a time: a notice about another window moves the open box in front of that
// window, with the new text.
TEST(Notice, ANoticeAboutAnotherWindowMovesTheOneBoxInFrontOfIt) {
    QWidget main;
    QWidget help;
    main.show();
    help.show();
    Notice notice;
    notice.Show(main, QMessageBox::Warning, QStringLiteral("Main"), QStringLiteral("first"));
    QMessageBox* box = notice.Box();
    notice.Show(help, QMessageBox::Warning, QStringLiteral("Help"), QStringLiteral("second"));
    EXPECT_EQ(notice.Box(), box);
    EXPECT_EQ(box->parentWidget(), &help);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("second"));
    EXPECT_EQ(main.findChildren<QMessageBox*>().size(), 0);
}

}  // namespace
}  // namespace kld::testing
