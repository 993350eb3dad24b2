#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>

namespace kld {

// Where a window tells of something that came up without holding the bench (a port that
// failed): `over` is the window the notice concerns, which it opens in front of.
using NoticeSink = std::function<void(QWidget& over, const QString& message)>;

// A message that never holds the program: shown in a box of its own that is not modal, so
// the windows behind it stay usable (Exit and Esc included) and a running test stream goes
// on. One box at a time: a notice that comes while the box is open takes its place in it
// and brings it to the front, over the window the new notice concerns, rather than stacking
// a second box.
class Notice {
public:
    Notice() = default;
    ~Notice();
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    // Shows `message` over `parent`, which the box stays with; OK, Enter or Esc close it.
    // While `parent` is not shown yet (a notice of the start-up), the box opens once it is,
    // so that it stands in front of it rather than behind.
    void Show(QWidget& parent, QMessageBox::Icon icon, const QString& title,
              const QString& message);

    // The open box, or none.
    QMessageBox* Box() const { return box_.data(); }

private:
    QPointer<QMessageBox> box_;
    // Watches a parent not shown yet for its showing.
    QPointer<QObject> waiting_;
};

// `given` where the window's opener gave one; else the window's own notice box `own`.
NoticeSink SinkOrOwn(NoticeSink given, Notice& own);

}  // namespace kld
