#pragma once

#include <QDialog>
#include <QString>

namespace kld {

// Names the program, its version and where it comes from. Modal; OK, Enter and Esc close
// it. Open it as a stack object with exec(), so that each opening builds it afresh.
class About : public QDialog {
    Q_OBJECT
public:
    // Names `guideFolder` as the folder of the documents; none when it is empty.
    explicit About(QWidget* parent = nullptr, const QString& guideFolder = InstalledGuideFolder());

    // Where the README and the other documents are installed beside this program; empty
    // when it runs from a build folder.
    static QString InstalledGuideFolder();

private:
    void cmdOK_Click();
};

}  // namespace kld
