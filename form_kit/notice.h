#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

namespace kld {

// A message that never holds the program: shown in a box of its own that is not modal, so
// the windows behind it stay usable (Exit and Esc included) and a running test stream goes
// on. One box at a time: a notice that comes while the box is open takes its place in it
// and brings it to the front, rather than stacking a second box.
class Notice {
public:
    Notice() = default;
    ~Notice();
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    // Shows `message` over `parent`, which the box stays with; OK, Enter or Esc close it.
    void Show(QWidget& parent, QMessageBox::Icon icon, const QString& title,
              const QString& message);

    // The open box, or none.
    QMessageBox* Box() const { return box_.data(); }

private:
    QPointer<QMessageBox> box_;
};

}  // namespace kld
