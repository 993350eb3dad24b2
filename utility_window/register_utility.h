#pragma once

#include <QDialog>

#include "form_kit/notice.h"

class QLabel;

namespace kld {
class BenchSession;
class FocusButton;
class HexBinPair;
class LineBreakLabel;
class TextBox;

// The register utility window: writes any register address of the current driver, or
// reads one back, and says which driver was accessed and which comes next. Modal; open it
// as a stack object with exec(), so that each opening builds it afresh.
class RegisterUtility : public QDialog {
    Q_OBJECT
public:
    // A port failure is told through `notify`, without one in a notice box of the window's
    // own: never in a box that holds the bench.
    explicit RegisterUtility(BenchSession& bench, QWidget* parent = nullptr,
                             NoticeSink notify = {});

private:
    void Form_Load();
    void txtHexAddrs_Change();
    void txtHexAddrs_LostFocus();
    void txtBinAddrs_LostFocus();
    void txtHexDataW_Change();
    void txtHexDataW_LostFocus();
    void txtBinDataW_LostFocus();
    void cmdWrite_Click();
    void cmdRead_Click();
    void cmdExit_Click();
    // The comment after an access to `accessedDriver`, naming the driver that comes next.
    void UpdateAccessComment(int accessedDriver);
    // The address fields and the write-data fields, each a hex box and a binary box.
    HexBinPair Address() const;
    HexBinPair WriteData() const;

    BenchSession& bench_;
    Notice ownNotice_;
    NoticeSink notify_;
    TextBox* txtHexAddrs_;
    TextBox* txtBinAddrs_;
    TextBox* txtHexDataW_;
    TextBox* txtBinDataW_;
    FocusButton* cmdWrite_;
    FocusButton* cmdRead_;
    QLabel* lblHexDataR_;
    QLabel* lblBinDataR_;
    LineBreakLabel* lblComment_;
    FocusButton* cmdExit_;
};

}  // namespace kld
