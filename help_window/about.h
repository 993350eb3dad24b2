#pragma once

#include <QDialog>

namespace kld {

// Names the program, its version and where it comes from. Modal; OK, Enter and Esc close it.
class About : public QDialog {
    Q_OBJECT
public:
    explicit About(QWidget* parent = nullptr);
};

}  // namespace kld
