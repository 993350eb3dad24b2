#include "utility_window/utility.h"

#include <utility>

#include "chain_setup/chain_setup.h"
#include "form_kit/form_controls.h"
#include "form_kit/line_break_label.h"
#include "ports/port_io.h"
#include "serial_link/serial_link.h"
#include "form_kit/hex_bin_text.h"
#include "form_kit/dialog_window.h"
#include "form_kit/fonts.h"
#include "form_kit/twips.h"

namespace kld {

namespace {

const QString kHexToolTip = QStringLiteral("Click to directly edit the hex data");
const QString kBinToolTip = QStringLiteral("Click to directly edit the binary data");
const QString kReadToolTip = QStringLiteral("Click Read button to read register");

std::string ToStd(const QString& text) { return text.toStdString(); }

void ShowBinOfHex(const TextBox& hex, TextBox& bin) {
    bin.setText(QString::fromStdString(HexToBin(ToStd(hex.text()))));
}

void ShowHexOfBin(const TextBox& bin, TextBox& hex) {
    hex.setText(QString::fromStdString(BinToHex(ToStd(bin.text()))));
}

}  // namespace

Utility::Utility(SerialLink& link, ChainSetup& setup, QString currentDriverCaption,
                 QWidget* parent)
    : QDialog(parent),
      link_(link),
      setup_(setup),
      currentDriverCaption_(std::move(currentDriverCaption)) {
    setWindowTitle(QStringLiteral("Serial Interface Utility"));
    FixDialogWindow(*this, 3672, 2028);
    setFont(FormDefaultFont());
    CentreOnScreen(*this);

    const QFont labelFont = MsSansSerifFont(7.8, true);
    const QFont fieldFont = CourierNewFont(9);
    AddLabel(*this, "lblAddress", QStringLiteral("Address"), 216, 36, 804, 252, labelFont,
             Qt::AlignRight);
    txtHexAddrs_ = AddTextBox(*this, "txtHexAddrs", QStringLiteral("00"), 1116, 36, 372, 252,
                              fieldFont, 8, kHexToolTip);
    txtBinAddrs_ = AddTextBox(*this, "txtBinAddrs", QStringLiteral("00000000"), 1584, 36, 1092, 252,
                              fieldFont, 8, kBinToolTip);
    AddLabel(*this, "lblDataW", QStringLiteral("Write data"), 36, 360, 984, 252, labelFont,
             Qt::AlignRight);
    txtHexDataW_ = AddTextBox(*this, "txtHexDataW", QStringLiteral("00"), 1116, 360, 372, 252,
                              fieldFont, 8, kHexToolTip);
    txtBinDataW_ = AddTextBox(*this, "txtBinDataW", QStringLiteral("00000000"), 1584, 360, 1092,
                              252, fieldFont, 8, kBinToolTip);
    cmdWrite_ = AddButton(*this, "cmdWrite", QStringLiteral("&Write"), 2772, 360, 852, 252);
    AddLabel(*this, "lblDataR", QStringLiteral("Read data"), 36, 684, 984, 252, labelFont,
             Qt::AlignRight);
    lblHexDataR_ = AddValueLabel(*this, "lblHexDataR", QStringLiteral("00"), 1116, 684, 372, 252,
                                 fieldFont, kReadToolTip);
    lblBinDataR_ = AddValueLabel(*this, "lblBinDataR", QStringLiteral("00000000"), 1584, 684, 1092,
                                 252, fieldFont, kReadToolTip);
    cmdRead_ = AddButton(*this, "cmdRead", QStringLiteral("&Read"), 2772, 684, 852, 252);
    lblComment_ = new LineBreakLabel(QStringLiteral("Current Driver is 1"), this);
    lblComment_->setObjectName(QStringLiteral("lblComment"));
    lblComment_->setGeometry(TwipsRect(36, 1008, 3612, 528));
    lblComment_->setFont(labelFont);
    lblComment_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cmdExit_ = AddButton(*this, "cmdExit", QStringLiteral("Close Utility"), 1116, 1584, 1404, 372);
    cmdExit_->setFont(MsSansSerifFont(9.6));
    cmdExit_->MakeCancelButton();

    setTabOrder(cmdWrite_, cmdRead_);
    setTabOrder(cmdRead_, cmdExit_);
    setTabOrder(cmdExit_, txtBinAddrs_);
    setTabOrder(txtBinAddrs_, txtHexAddrs_);
    setTabOrder(txtHexAddrs_, txtBinDataW_);
    setTabOrder(txtBinDataW_, txtHexDataW_);
    cmdWrite_->setFocus();

    connect(txtHexAddrs_, &QLineEdit::textChanged, this, &Utility::txtHexAddrs_Change);
    connect(txtHexAddrs_, &TextBox::LostFocus, this, &Utility::txtHexAddrs_LostFocus);
    connect(txtBinAddrs_, &TextBox::LostFocus, this, &Utility::txtBinAddrs_LostFocus);
    connect(txtHexDataW_, &QLineEdit::textChanged, this, &Utility::txtHexDataW_Change);
    connect(txtHexDataW_, &TextBox::LostFocus, this, &Utility::txtHexDataW_LostFocus);
    connect(txtBinDataW_, &TextBox::LostFocus, this, &Utility::txtBinDataW_LostFocus);
    connect(cmdWrite_, &QPushButton::clicked, this, &Utility::cmdWrite_Click);
    connect(cmdRead_, &QPushButton::clicked, this, &Utility::cmdRead_Click);
    connect(cmdExit_, &QPushButton::clicked, this, &Utility::cmdExit_Click);

    Form_Load();
}

void Utility::Form_Load() { lblComment_->setText(currentDriverCaption_); }

void Utility::txtHexAddrs_Change() { ShowBinOfHex(*txtHexAddrs_, *txtBinAddrs_); }

void Utility::txtHexAddrs_LostFocus() { ShowHexOfBin(*txtBinAddrs_, *txtHexAddrs_); }

void Utility::txtBinAddrs_LostFocus() {
    ShowHexOfBin(*txtBinAddrs_, *txtHexAddrs_);
    ShowBinOfHex(*txtHexAddrs_, *txtBinAddrs_);
}

void Utility::txtHexDataW_Change() { ShowBinOfHex(*txtHexDataW_, *txtBinDataW_); }

void Utility::txtHexDataW_LostFocus() { ShowHexOfBin(*txtBinDataW_, *txtHexDataW_); }

void Utility::txtBinDataW_LostFocus() {
    ShowHexOfBin(*txtBinDataW_, *txtHexDataW_);
    ShowBinOfHex(*txtHexDataW_, *txtBinDataW_);
}

void Utility::cmdWrite_Click() {
    try {
        link_.WriteRegister(ToStd(txtBinAddrs_->text()), ToStd(txtBinDataW_->text()));
    } catch (const PortError& error) {
        // The access did not happen, so the current driver stays where it is.
        ShowPortError(*this, error);
        return;
    }
    UpdateAccessComment();
}

void Utility::cmdRead_Click() {
    // Bit 7 of the address asks the driver for a read-back of the register.
    const QString readAddress = QLatin1Char('1') + txtBinAddrs_->text().right(7);
    try {
        lblBinDataR_->setText(QString::fromStdString(link_.ReadRegister(ToStd(readAddress))));
    } catch (const PortError& error) {
        ShowPortError(*this, error);
        return;
    }
    lblHexDataR_->setText(QString::fromStdString(BinToHex(ToStd(lblBinDataR_->text()))));
    UpdateAccessComment();
}

void Utility::cmdExit_Click() { close(); }

void Utility::UpdateAccessComment() {
    const int accessedDriver = setup_.CurrentDriver();
    setup_.AdvanceCurrentDriver();
    lblComment_->setText(QStringLiteral("Just accessed Driver ") + SignedNumber(accessedDriver) +
                         QStringLiteral("\n\r") + QStringLiteral("Next access to Driver ") +
                         SignedNumber(setup_.CurrentDriver()));
}

}  // namespace kld
