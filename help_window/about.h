#pragma once

#include <QDialog>

namespace kld {

// Names the program, its version and where it comes from. Modal; OK, Enter and Esc close
// it. Open it as a stack object with exec(), so that each opening builds it afresh.
class About : public QDialog {
    Q_OBJECT
public:
    explicit About(QWidget* parent = nullptr);

private:
    void cmdOK_Click();
};

}  // namespace kld
