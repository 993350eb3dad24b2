#pragma once

#include <QDialog>

class QLabel;

namespace kld {
class ChainSetup;
class SerialLink;
class FocusButton;
class HexBinPair;
class LineBreakLabel;
class TextBox;

// The register utility window: writes any register address of the current driver, or
// reads one back, and says which driver was accessed and which comes next. Modal; open it
// as a stack object with exec(), so that each opening builds it afresh.
class Utility : public QDialog {
    Q_OBJECT
public:
    // `currentDriverCaption`: the main window's current-driver caption as it reads now.
    Utility(SerialLink& link, ChainSetup& setup, QString currentDriverCaption,
            QWidget* parent = nullptr);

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
    void UpdateAccessComment();
    // The address fields and the write-data fields, each a hex box and a binary box.
    HexBinPair Address() const;
    HexBinPair WriteData() const;

    SerialLink& link_;
    ChainSetup& setup_;
    const QString currentDriverCaption_;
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
