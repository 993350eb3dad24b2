/*
 * Runs the register dialog directly on a serial link and a chain setup. Addresses and data travel
 * to the link as the text of the binary boxes, with no conversion to numbers here. The dialog
 * itself moves the current driver on, so UpdateAccessComment must run exactly once after each
 * access that succeeds and not after one that fails. HexBinPair objects connect each hex box with
 * its binary box between accesses.
 */
#include "utility_window/utility.h"

#include <algorithm>
#include <string>
#include <utility>

#include "chain_setup/chain_setup.h"
#include "form_kit/character_text.h"
#include "form_kit/dialog_window.h"
#include "form_kit/fonts.h"
#include "form_kit/form_controls.h"
#include "form_kit/hex_bin_pair.h"
#include "form_kit/hex_bin_text.h"
#include "form_kit/line_break_label.h"
#include "form_kit/twips.h"
#include "ports/port_io.h"
#include "serial_link/serial_link.h"

namespace kld {

namespace {

const QString kHexToolTip = QStringLiteral("Click to directly edit the hex data");
const QString kBinToolTip = QStringLiteral("Click to directly edit the binary data");
const QString kReadToolTip = QStringLiteral("Click Read button to read register");

}  // namespace

// The link and the setup are held by reference and must outlive the dialog. The caption is a copy
// taken at opening, so later changes in the main window do not reach it.
Utility::Utility(SerialLink& link, ChainSetup& setup, QString currentDriverCaption, QWidget* parent)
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
    // The handler needs both address boxes, so this box's text must stay untouched until
    // txtBinAddrs_ has been assigned.
    connect(txtHexAddrs_, &QLineEdit::textChanged, this, &Utility::txtHexAddrs_Change);
    connect(txtHexAddrs_, &TextBox::LostFocus, this, &Utility::txtHexAddrs_LostFocus);
    txtBinAddrs_ = AddTextBox(*this, "txtBinAddrs", QStringLiteral("00000000"), 1584, 36, 1092, 252,
                              fieldFont, 8, kBinToolTip);
    connect(txtBinAddrs_, &TextBox::LostFocus, this, &Utility::txtBinAddrs_LostFocus);
    AddLabel(*this, "lblDataW", QStringLiteral("Write data"), 36, 360, 984, 252, labelFont,
             Qt::AlignRight);
    txtHexDataW_ = AddTextBox(*this, "txtHexDataW", QStringLiteral("00"), 1116, 360, 372, 252,
                              fieldFont, 8, kHexToolTip);
    // Wired like the address row: the hex box reports each change and its loss of focus, the
    // binary box only its loss of focus.
    connect(txtHexDataW_, &QLineEdit::textChanged, this, &Utility::txtHexDataW_Change);
    connect(txtHexDataW_, &TextBox::LostFocus, this, &Utility::txtHexDataW_LostFocus);
    txtBinDataW_ = AddTextBox(*this, "txtBinDataW", QStringLiteral("00000000"), 1584, 360, 1092,
                              252, fieldFont, 8, kBinToolTip);
    connect(txtBinDataW_, &TextBox::LostFocus, this, &Utility::txtBinDataW_LostFocus);
    cmdWrite_ = AddButton(*this, "cmdWrite", QStringLiteral("&Write"), 2772, 360, 852, 252);
    connect(cmdWrite_, &QPushButton::clicked, this, &Utility::cmdWrite_Click);
    AddLabel(*this, "lblDataR", QStringLiteral("Read data"), 36, 684, 984, 252, labelFont,
             Qt::AlignRight);
    lblHexDataR_ = AddValueLabel(*this, "lblHexDataR", QStringLiteral("00"), 1116, 684, 372, 252,
                                 fieldFont, kReadToolTip);
    lblBinDataR_ = AddValueLabel(*this, "lblBinDataR", QStringLiteral("00000000"), 1584, 684, 1092,
                                 252, fieldFont, kReadToolTip);
    cmdRead_ = AddButton(*this, "cmdRead", QStringLiteral("&Read"), 2772, 684, 852, 252);
    connect(cmdRead_, &QPushButton::clicked, this, &Utility::cmdRead_Click);
    lblComment_ = new LineBreakLabel(QStringLiteral("Current Driver is 1"), this);
    lblComment_->setObjectName(QStringLiteral("lblComment"));
    lblComment_->setGeometry(TwipsRect(36, 1008, 3612, 528));
    lblComment_->setFont(labelFont);
    lblComment_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cmdExit_ = AddButton(*this, "cmdExit", QStringLiteral("Close Utility"), 1116, 1584, 1404, 372);
    connect(cmdExit_, &QPushButton::clicked, this, &Utility::cmdExit_Click);
    cmdExit_->setFont(MsSansSerifFont(9.6));
    // Called once the button has the dialog as its parent, since the Esc shortcut attaches to the
    // button's window at that moment.
    cmdExit_->MakeCancelButton();

    // Focus starts on Write and then passes through Read and Close before it reaches the boxes, so
    // Enter or Space can act at once without touching a field.
    setTabOrder(cmdWrite_, cmdRead_);
    setTabOrder(cmdRead_, cmdExit_);
    setTabOrder(cmdExit_, txtBinAddrs_);
    setTabOrder(txtBinAddrs_, txtHexAddrs_);
    setTabOrder(txtHexAddrs_, txtBinDataW_);
    setTabOrder(txtBinDataW_, txtHexDataW_);
    cmdWrite_->setFocus();

    // Must stay after lblComment_ is created, because Form_Load writes to it.
    Form_Load();
}

// Shows the caption as it was handed in; setup_ is first asked for a driver number after an
// access.
void Utility::Form_Load() { lblComment_->setText(currentDriverCaption_); }

HexBinPair Utility::Address() const { return {*txtHexAddrs_, *txtBinAddrs_}; }

HexBinPair Utility::WriteData() const { return {*txtHexDataW_, *txtBinDataW_}; }

// Runs for text set by code too, since textChanged does not tell typing from setText.
void Utility::txtHexAddrs_Change() { Address().HexChanged(); }

void Utility::txtHexAddrs_LostFocus() { Address().HexLeft(); }

void Utility::txtBinAddrs_LostFocus() { Address().BinaryLeft(); }

void Utility::txtHexDataW_Change() { WriteData().HexChanged(); }

void Utility::txtHexDataW_LostFocus() { WriteData().HexLeft(); }

void Utility::txtBinDataW_LostFocus() { WriteData().BinaryLeft(); }

void Utility::cmdWrite_Click() {
    try {
        // The hex boxes are not read here, so a hex edit counts only once it has reached the
        // binary box.
        link_.WriteRegister(Address().BinaryText(), WriteData().BinaryText());
    } catch (const PortError& error) {
        // The access did not happen, so the current driver stays where it is.
        ShowPortError(*this, error);
        return;
    }
    UpdateAccessComment();
}

void Utility::cmdRead_Click() {
    // Bit 7 of the address asks the driver for a read-back of the register: "1" and the
    // address's last seven characters.
    const std::string address = Address().BinaryText();
    // "00010010" loses its first character and becomes "10010010". The min keeps the unsigned
    // subtraction from wrapping when the text is shorter than seven characters; without it substr
    // would throw. Such a text is kept whole behind the "1".
    const std::string readAddress =
        '1' + address.substr(address.size() - std::min<std::size_t>(address.size(), 7));
    try {
        // If the read throws, the label is not set, and both labels go on showing the previous
        // value.
        lblBinDataR_->setText(QString::fromStdString(link_.ReadRegister(readAddress)));
    } catch (const PortError& error) {
        ShowPortError(*this, error);
        return;
    }
    // Worked out from the text just placed in the binary label, so this has to follow the read.
    // The two labels then show the same value.
    lblHexDataR_->setText(QString::fromStdString(BinToHex(PositionText(lblBinDataR_->text()))));
    UpdateAccessComment();
}

void Utility::cmdExit_Click() { close(); }

void Utility::UpdateAccessComment() {
    // Read before the advance, which may change it, and asked for again afterwards for the second
    // line. If the advance leaves the driver in place, both lines name the same one.
    const int accessedDriver = setup_.CurrentDriver();
    setup_.AdvanceCurrentDriver();
    lblComment_->setText(QStringLiteral("Just accessed Driver ") + SignedNumber(accessedDriver) +
                         QStringLiteral("\n\r") + QStringLiteral("Next access to Driver ") +
                         SignedNumber(setup_.CurrentDriver()));
}

}  // namespace kld
