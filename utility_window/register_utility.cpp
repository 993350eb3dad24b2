/*
 * Builds a fixed-size dialog and ties its boxes and buttons to a bench session. Edits go through
 * short-lived HexBinPair objects, while a button click takes its values from the binary boxes
 * alone. Both accesses follow one path: note the current driver, call the bench, then either
 * report a PortError and stop or refresh the comment. The buttons take focus before their click,
 * so the focus-out handler of a box being edited runs before its value is used.
 */
#include "utility_window/register_utility.h"

#include <utility>

#include "bench_core/bench_session.h"
#include "form_kit/dialog_window.h"
#include "form_kit/fonts.h"
#include "form_kit/form_controls.h"
#include "form_kit/hex_bin_pair.h"
#include "form_kit/hex_bin_text.h"
#include "form_kit/line_break_label.h"
#include "form_kit/twips.h"
#include "ports/port_io.h"
#include "protocol/hex_text.h"

namespace kld {

namespace {

const QString kHexToolTip = QStringLiteral("Click to directly edit the hex data");
const QString kBinToolTip = QStringLiteral("Click to directly edit the binary data");
const QString kReadToolTip = QStringLiteral("Click Read button to read register");

}  // namespace

// The bench is held by reference and must outlive the dialog. ownNotice_ is declared ahead of
// notify_ in the class, so it is already constructed when SinkOrOwn is handed it.
RegisterUtility::RegisterUtility(BenchSession& bench, QWidget* parent, NoticeSink notify)
    : QDialog(parent), bench_(bench), notify_(SinkOrOwn(std::move(notify), ownNotice_)) {
    setWindowTitle(QStringLiteral("Serial Interface Utility"));
    FixDialogWindow(*this, 3672, 2028);
    setFont(FormDefaultFont());
    CentreOnScreen(*this);

    const QFont labelFont = MsSansSerifFont(7.8, true);
    const QFont fieldFont = CourierNewFont(9);
    AddLabel(*this, "lblAddress", QStringLiteral("Address"), {216, 36, 804, 252}, labelFont,
             Qt::AlignRight);
    txtHexAddrs_ = AddTextBox(*this, "txtHexAddrs", QStringLiteral("00"), {1116, 36, 372, 252},
                              fieldFont, 8, kHexToolTip);
    // Nothing may change this box's text before txtBinAddrs_ is assigned below: the handler
    // dereferences both pointers to build its pair.
    connect(txtHexAddrs_, &QLineEdit::textChanged, this, &RegisterUtility::txtHexAddrs_Change);
    connect(txtHexAddrs_, &TextBox::LostFocus, this, &RegisterUtility::txtHexAddrs_LostFocus);
    txtBinAddrs_ = AddTextBox(*this, "txtBinAddrs", QStringLiteral("00000000"),
                              {1584, 36, 1092, 252}, fieldFont, 8, kBinToolTip);
    connect(txtBinAddrs_, &TextBox::LostFocus, this, &RegisterUtility::txtBinAddrs_LostFocus);
    AddLabel(*this, "lblDataW", QStringLiteral("Write data"), {36, 360, 984, 252}, labelFont,
             Qt::AlignRight);
    txtHexDataW_ = AddTextBox(*this, "txtHexDataW", QStringLiteral("00"), {1116, 360, 372, 252},
                              fieldFont, 8, kHexToolTip);
    connect(txtHexDataW_, &QLineEdit::textChanged, this, &RegisterUtility::txtHexDataW_Change);
    connect(txtHexDataW_, &TextBox::LostFocus, this, &RegisterUtility::txtHexDataW_LostFocus);
    txtBinDataW_ = AddTextBox(*this, "txtBinDataW", QStringLiteral("00000000"),
                              {1584, 360, 1092, 252}, fieldFont, 8, kBinToolTip);
    connect(txtBinDataW_, &TextBox::LostFocus, this, &RegisterUtility::txtBinDataW_LostFocus);
    cmdWrite_ = AddButton(*this, "cmdWrite", QStringLiteral("&Write"), {2772, 360, 852, 252});
    connect(cmdWrite_, &QPushButton::clicked, this, &RegisterUtility::cmdWrite_Click);
    AddLabel(*this, "lblDataR", QStringLiteral("Read data"), {36, 684, 984, 252}, labelFont,
             Qt::AlignRight);
    lblHexDataR_ = AddValueLabel(*this, "lblHexDataR", QStringLiteral("00"), {1116, 684, 372, 252},
                                 fieldFont, kReadToolTip);
    lblBinDataR_ = AddValueLabel(*this, "lblBinDataR", QStringLiteral("00000000"),
                                 {1584, 684, 1092, 252}, fieldFont, kReadToolTip);
    cmdRead_ = AddButton(*this, "cmdRead", QStringLiteral("&Read"), {2772, 684, 852, 252});
    connect(cmdRead_, &QPushButton::clicked, this, &RegisterUtility::cmdRead_Click);
    // The text is a placeholder; Form_Load replaces it with the caption for the bench's current
    // driver before the constructor ends.
    lblComment_ = new LineBreakLabel(QStringLiteral("Current Driver is 1"), this);
    lblComment_->setObjectName(QStringLiteral("lblComment"));
    lblComment_->setGeometry(TwipsRect({36, 1008, 3612, 528}));
    lblComment_->setFont(labelFont);
    lblComment_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cmdExit_ =
        AddButton(*this, "cmdExit", QStringLiteral("Close Utility"), {1116, 1584, 1404, 372});
    connect(cmdExit_, &QPushButton::clicked, this, &RegisterUtility::cmdExit_Click);
    cmdExit_->setFont(MsSansSerifFont(9.6));
    // Esc now takes the same route as a click: focus leaves the box being edited, its handler
    // runs, and then the dialog closes.
    cmdExit_->MakeCancelButton();

    // Each call places its second widget right after its first, so the chain has to be built from
    // the front. In each pair the binary box comes before the hex box, although it stands to the
    // right.
    setTabOrder(cmdWrite_, cmdRead_);
    setTabOrder(cmdRead_, cmdExit_);
    setTabOrder(cmdExit_, txtBinAddrs_);
    setTabOrder(txtBinAddrs_, txtHexAddrs_);
    setTabOrder(txtHexAddrs_, txtBinDataW_);
    setTabOrder(txtBinDataW_, txtHexDataW_);
    cmdWrite_->setFocus();

    Form_Load();
}

void RegisterUtility::Form_Load() {
    lblComment_->setText(CurrentDriverCaption(bench_.Setup().CurrentDriver()));
}

// The pair is made anew for each use, and the dialog keeps no copy of the values apart from the
// boxes.
HexBinPair RegisterUtility::Address() const { return {*txtHexAddrs_, *txtBinAddrs_}; }

HexBinPair RegisterUtility::WriteData() const { return {*txtHexDataW_, *txtBinDataW_}; }

// textChanged also fires when code sets the text, so this runs for such changes as well as for
// typing.
void RegisterUtility::txtHexAddrs_Change() { Address().HexChanged(); }

void RegisterUtility::txtHexAddrs_LostFocus() { Address().HexLeft(); }

// The binary box has no change handler; its edits are passed on only when it loses focus.
void RegisterUtility::txtBinAddrs_LostFocus() { Address().BinaryLeft(); }

void RegisterUtility::txtHexDataW_Change() { WriteData().HexChanged(); }

void RegisterUtility::txtHexDataW_LostFocus() { WriteData().HexLeft(); }

void RegisterUtility::txtBinDataW_LostFocus() { WriteData().BinaryLeft(); }

// The driver an access goes to is the current one before it; the bench then moves it on.
void RegisterUtility::cmdWrite_Click() {
    const int accessed = bench_.Setup().CurrentDriver();
    try {
        // Both conversions sit inside the try as well, but only a PortError is caught; any other
        // exception leaves the handler.
        bench_.Write(BinByte(Address().BinaryText()), BinByte(WriteData().BinaryText()));
    } catch (const PortError& error) {
        // The access did not happen, so the current driver stays where it is.
        notify_(*this, QString::fromStdString(error.what()));
        return;
    }
    UpdateAccessComment(accessed);
}

void RegisterUtility::cmdRead_Click() {
    const int accessed = bench_.Setup().CurrentDriver();
    try {
        // The labels are touched only after the read has returned, so a PortError leaves the
        // previous value in both. One byte fills both, which keeps them in agreement.
        const std::uint8_t value = bench_.Read(ReadAddressRegister(Address().BinaryText()));
        lblBinDataR_->setText(QString::fromStdString(ByteBin(value)));
        lblHexDataR_->setText(QString::fromStdString(HexText(value, 2)));
    } catch (const PortError& error) {
        notify_(*this, QString::fromStdString(error.what()));
        return;
    }
    UpdateAccessComment(accessed);
}

// Closing a visible QDialog rejects it, so exec() returns the same result as for the title bar's
// close box.
void RegisterUtility::cmdExit_Click() { close(); }

// The accessed driver is passed in because the bench has already moved on by now: with 2 accessed
// and the bench at 3, the lines name 2 and then 3. LineBreakLabel draws the "\n\r" as a single
// line break.
void RegisterUtility::UpdateAccessComment(int accessedDriver) {
    lblComment_->setText(QStringLiteral("Just accessed Driver ") + SignedNumber(accessedDriver) +
                         QStringLiteral("\n\r") + QStringLiteral("Next access to Driver ") +
                         SignedNumber(bench_.Setup().CurrentDriver()));
}

}  // namespace kld
