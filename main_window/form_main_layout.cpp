// The main window's layout: its controls, each with the events it raises.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>

#include "form_kit/focus_button.h"
#include "form_kit/fonts.h"
#include "form_kit/form_controls.h"
#include "form_kit/text_box.h"
#include "form_kit/twips.h"
#include "main_window/form_main.h"
#include "main_window/form_main_captions.h"
#include "protocol/wire.h"

namespace kld {
namespace {

// These tool tips are each used by several controls and so stand here once. A text used by a
// single control is written at that control in CreateControls, and the texts the KLD5312 choice
// puts back come from form_main_captions.h.
const QString kHexToolTip = QStringLiteral("Click to directly edit the hex data");
const QString kBinaryToolTip = QStringLiteral("Click to directly edit the binary data");
const QString kSendToolTip = QStringLiteral("Click to send this data");
const QString kPortToolTip = QStringLiteral("Choose PC's parallel port connector");
const QString kIncrementToolTip = QStringLiteral("Click to increment the value");
const QString kTestToolTip = QStringLiteral("Click to toggle Test Mode on and off");

constexpr Qt::Alignment kRight = Qt::AlignRight;

// "LPT1 - 378h": a port option's caption.
QString LptCaption(std::uint16_t base) {
    // Name and address both come from the one base, so a caption cannot pair one port's name with
    // another port's address.
    return QString::fromStdString(wire::LptName(base) + " - " + wire::AddressText(base));
}

// The three fonts the layout names; the other controls take the window's default.
QFont CaptionFont() { return MsSansSerifFont(7.8, true); }
QFont ExitFont() { return MsSansSerifFont(12, true); }
QFont FieldFont() { return CourierNewFont(9); }

// Labels wrap their text within their width, as a long caption in a narrow label must.
QLabel* Label(QWidget& parent, const QByteArray& name, const QString& caption, const TwipsBox& at,
              const QString& toolTip = {}, Qt::Alignment alignment = Qt::AlignLeft) {
    // `name` is often a temporary, such as "lblDigit(" + n + ")", that lives only until the full
    // expression with this call ends. The pointer from constData() must not be used after that.
    QLabel* label = AddLabel(parent, name.constData(), caption, at, CaptionFont(), alignment);
    label->setWordWrap(true);
    label->setToolTip(toolTip);
    return label;
}

TextBox* Field(QWidget& parent, const QByteArray& name, const QString& text, const TwipsBox& at,
               const QString& toolTip, int maxLength) {
    // The callers pass a maxLength of 2 for hex and 8 for binary: both are the width of one
    // register byte, so FF and 11111111 fill their boxes.
    return AddTextBox(parent, name.constData(), text, at, FieldFont(), maxLength, toolTip);
}

FocusButton* Button(QWidget& parent, const QByteArray& name, const QString& caption,
                    const TwipsBox& at, const QString& toolTip,
                    const QFont& font = FormDefaultFont()) {
    // AddButton takes no font, so it is set afterwards. Callers that name none get the form's
    // default; the About button, the help and utility buttons and Exit pass their own.
    FocusButton* button = AddButton(parent, name.constData(), caption, at, toolTip);
    button->setFont(font);
    return button;
}

QLabel* ValueField(QWidget& parent, const char* name, const QString& caption, const TwipsBox& at,
                   const QString& toolTip) {
    return AddValueLabel(parent, name, caption, at, FieldFont(), toolTip);
}

// The controls the shared helpers do not make. Each gets its font explicitly, so that a
// bold frame caption does not pass on to the controls in the frame.
template <typename Control>
Control* Placed(Control* control, const char* name, const TwipsBox& at, const QString& toolTip,
                const QFont& font) {
    // The template keeps the control's own type, so callers get back a QScrollBar* or QCheckBox*
    // without a cast. The control already has its parent from its constructor, which makes the
    // position relative to that parent and leaves its deletion to Qt.
    Place(control, name, at);
    control->setToolTip(toolTip);
    control->setFont(font);
    return control;
}

QGroupBox* Frame(QWidget& parent, const char* name, const QString& caption, const TwipsBox& at) {
    return Placed(new QGroupBox(caption, &parent), name, at, {}, CaptionFont());
}

// The thumb's position becomes the value only when it is released.
QScrollBar* ScrollBar(QWidget& parent, const char* name, const TwipsBox& at, int minimum,
                      int maximum, int value) {
    auto* bar = Placed(new QScrollBar(Qt::Horizontal, &parent), name, at, {}, FormDefaultFont());
    // The range comes before the value because a scroll bar clamps its value to the limits in
    // force. No handler is connected yet, so these starting values raise no Change event in the
    // form.
    bar->setRange(minimum, maximum);
    bar->setValue(value);
    bar->setSingleStep(1);
    // With a page step of 1, a click beside the thumb moves the value by one, just as an arrow
    // does.
    bar->setPageStep(1);
    bar->setTracking(false);
    // A QScrollBar takes no keyboard focus by default; this lets it be reached by Tab or a click
    // and then moved with the keys.
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QCheckBox* CheckBox(QWidget& parent, const char* name, const QString& caption, const TwipsBox& at,
                    bool checked, const QString& toolTip = {}) {
    auto* box = Placed(new QCheckBox(caption, &parent), name, at, toolTip, FormDefaultFont());
    // The starting state is set before CreateControls connects the box, so its Click handler does
    // not run for it.
    box->setChecked(checked);
    return box;
}

QRadioButton* OptionButton(QWidget& parent, const char* name, const QString& caption,
                           const TwipsBox& at, bool selected, const QString& toolTip = {}) {
    auto* option = Placed(new QRadioButton(caption, &parent), name, at, toolTip, FormDefaultFont());
    // Radio buttons with the same parent exclude each other. The chip types and the ports
    // therefore need separate frames: placed in one, choosing LPT2 would deselect the chip type.
    option->setChecked(selected);
    return option;
}

}  // namespace

// The layout, control by control, each followed by the events it raises.
void FormMain::CreateControls() {
    // Each block keeps the same order: make the control with its starting state, connect its
    // events, then build the register row once the controls it refers to exist. Connecting last
    // keeps the starting values from raising handlers, so captions and enabled states that depend
    // on them must be written here to match. The order of creation is also Qt's default Tab order,
    // so moving a block changes how the keyboard walks through the window.
    QWidget& form = *this;
    // Chain area.
    fraCascade = Frame(form, "fraCascade", kCascadeCaption, {72, 72, 5964, 1008});
    // Boxes are given as left, top, width and height in twips. For controls in a frame, left and
    // top count from the frame's corner, not the window's.
    QWidget& cascade = *fraCascade;
    lblCurrentDriver =
        Label(cascade, "lblCurrentDriver", "Current Driver is 1", {20, 276, 2172, 252},
              "This driver is the one that is written", kRight);
    // The range is 1 to 1 because the chain starts with one driver. hsbDrivers_Change raises the
    // maximum with the count: at 4 drivers, the current driver can be 1 to 4.
    hsbCurrentDriver = ScrollBar(cascade, "hsbCurrentDriver", {2280, 240, 1092, 252}, 1, 1, 1);
    OnChange(hsbCurrentDriver, &FormMain::hsbCurrentDriver_Change);
    lblDrivers = Label(cascade, "lblDrivers", "Number of Drivers is 1", {20, 624, 2172, 252},
                       kDriversToolTip, kRight);
    hsbDrivers = ScrollBar(cascade, "hsbDrivers", {2280, 576, 1092, 252}, 1, wire::kMaxDrivers, 1);
    OnChange(hsbDrivers, &FormMain::hsbDrivers_Change);
    chkGlobalWrite = CheckBox(cascade, "chkGlobalWrite", "Enable global driver write",
                              {3600, 180, 2172, 252}, false,
                              "When checked, all drivers are written with the same data at once. "
                              "Otherwise, only the Current Driver is written");
    OnClick(chkGlobalWrite, &FormMain::chkGlobalWrite_Click);
    chkAutoInc = CheckBox(cascade, "chkAutoInc", "Enable auto-increment", {3600, 432, 2172, 252},
                          false, "When checked, Current Driver increments after each write");
    OnClick(chkAutoInc, &FormMain::chkAutoInc_Click);
    chkFastSlow =
        CheckBox(cascade, "chkFastSlow", "Fast serial interface", {3600, 684, 2172, 252}, true,
                 "When checked, serial interface runs at machine-dependent full speed up "
                 "to 1 Mbits/sec; otherwise limited to 500 bits/sec maximum");
    // The box means the opposite of the setup's flag: checked sends SetPaced(false). Its checked
    // start is not sent, since it was set before this connection.
    OnClick(chkFastSlow, &FormMain::chkFastSlow_Click);
    // This is the state hsbDrivers_Change gives for a count of 1. That handler does not run for
    // the starting value, so the state is set by hand. The list's type is spelled out because the
    // pointers are of different classes and no common type could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{lblCurrentDriver, hsbCurrentDriver,
                                                            chkGlobalWrite, chkAutoInc}) {
        control->setEnabled(false);
    }

    // Chip type.
    fraSPIorI2C = Frame(form, "fraSPIorI2C", "Driver type", {6156, 72, 1248, 1008});
    optKLD5310 = OptionButton(*fraSPIorI2C, "optKLD5310", "KLD5310", {144, 252, 1032, 252}, false);
    OnSelect(optKLD5310, &FormMain::optKLD5310_Click);
    // KLD5312 starts selected without its handler running. Nothing is missed: the frame's caption
    // and the drivers' tool tip were made from the same constants the handler would set.
    optKLD5312 = OptionButton(*fraSPIorI2C, "optKLD5312", "KLD5312", {144, 612, 1032, 192}, true);
    OnSelect(optKLD5312, &FormMain::optKLD5312_Click);

    // Port.
    fraPortAddress = Frame(form, "fraPortAddress", "Port Address", {7560, 72, 1464, 1008});
    optLPT1 = OptionButton(*fraPortAddress, "optLPT1", LptCaption(wire::kLpt1Base),
                           {144, 252, 1212, 252}, true, kPortToolTip);
    OnSelect(optLPT1, &FormMain::optLPT1_Click);
    optLPT2 = OptionButton(*fraPortAddress, "optLPT2", LptCaption(wire::kLpt2Base),
                           {144, 612, 1212, 252}, false, kPortToolTip);
    OnSelect(optLPT2, &FormMain::optLPT2_Click);

    // The letter after & is the button's Alt shortcut. The buttons here use A, 0 to 7, D, I, L, S,
    // T, P, U and X, each once; if two shared a key, Qt would only move the focus between them
    // instead of clicking.
    cmdAbout = Button(form, "cmdAbout", "&About...", {9120, 384, 972, 372}, "Who, what, and when",
                      CaptionFont());
    OnClick(cmdAbout, &FormMain::cmdAbout_Click);

    // Register panel: column headings.
    lblregisters[0] = Label(form, "lblregisters(0)", "REG", {120, 1200, 612, 204}, {}, kRight);
    lblHex[0] = Label(form, "lblHex(0)", "HEX", {840, 1200, 492, 204});
    lblBinary[0] = Label(form, "lblBinary(0)", "BINARY", {1680, 1200, 732, 204});
    lblAddressIntensity[0] =
        Label(form, "lblAddressIntensity(0)", "ADDRS", {3840, 1200, 768, 204}, {}, kRight);
    lblregisters[1] = Label(form, "lblregisters(1)", "REG", {4800, 1200, 612, 204}, {}, kRight);
    lblHex[1] = Label(form, "lblHex(1)", "HEX", {5640, 1200, 492, 204});
    lblBinary[1] = Label(form, "lblBinary(1)", "BINARY", {6336, 1200, 732, 204});
    lblAddressIntensity[1] =
        Label(form, "lblAddressIntensity(1)", "ADDRS", {9280, 1200, 768, 204}, {}, kRight);

    // Register panel: digit rows, one every 360 twips.
    for (int i = 0; i < 8; ++i) {
        // Row 0 has its boxes at 1440 twips; row 7 is 2520 lower, at 3960.
        const int y = 360 * i;
        const int boxHeight = (i == 1 || i == 2 || i == 4) ? 288 : 300;
        const QByteArray n = QByteArray::number(i);
        const QString digit = QString::number(i);
        lblDigit[i] = Label(form, "lblDigit(" + n + ")", "Digit " + digit,
                            {120, 1480 + y, 612, 252}, {}, kRight);
        txtHexDigit[i] = Field(form, "txtHexDigit(" + n + ")", "00",
                               {840, 1440 + y, 372, boxHeight}, kHexToolTip, 2);
        // The slot needs the row's index, which the signal does not carry and the OnChange helper
        // cannot pass, so a lambda holds it. `i` is captured by value, because the loop variable
        // is gone when the event comes.
        connect(txtHexDigit[i], &QLineEdit::textChanged, this,
                [this, i] { txtHexDigit_Change(i); });
        connect(txtHexDigit[i], &TextBox::LostFocus, this, [this, i] { txtHexDigit_LostFocus(i); });
        txtBinDigit[i] = Field(form, "txtBinDigit(" + n + ")", "00000000",
                               {1440, 1440 + y, 1092, boxHeight}, kBinaryToolTip, 8);
        connect(txtBinDigit[i], &TextBox::LostFocus, this, [this, i] { txtBinDigit_LostFocus(i); });
        cmdDigit[i] = Button(form, "cmdDigit(" + n + ")", "Write Digit &" + digit,
                             {2688, 1480 + y, 1296, 252}, kSendToolTip);
        connect(cmdDigit[i], &QPushButton::clicked, this, [this, i] { cmdDigit_Click(i); });
        // Digit i has register address i + 1, so the labels run from 01 to 08. The fixed leading
        // "0" works because the number stays a single digit.
        lblDigitAddrs[i] = Label(form, "lblDigitAddrs(" + n + ")", "0" + QString::number(i + 1),
                                 {4080, 1476 + y, 252, 252},
                                 i == 0 ? "Digit 0 is register address 0xX1" : "", kRight);
        // The row's optional is empty until this line, though its events are already connected;
        // nothing in between changes the text or moves the focus. The cast is needed because
        // adding an int to the address gives an int.
        digitRows_[i].emplace(static_cast<std::uint8_t>(wire::reg::kDigit0 + i), *txtHexDigit[i],
                              *txtBinDigit[i]);
    }

    // Register panel: control registers.
    lblDecode = Label(form, "lblDecode", "Decode Mode ", {4680, 1440, 852, 492}, {}, kRight);
    txtHexDecode = Field(form, "txtHexDecode", "00", {5664, 1440, 372, 288}, kHexToolTip, 2);
    OnChange(txtHexDecode, &FormMain::txtHexDecode_Change);
    OnLeave(txtHexDecode, &FormMain::txtHexDecode_LostFocus);
    txtBinDecode =
        Field(form, "txtBinDecode", "00000000", {6240, 1440, 1092, 288}, kBinaryToolTip, 8);
    OnLeave(txtBinDecode, &FormMain::txtBinDecode_LostFocus);
    cmdDecode =
        Button(form, "cmdDecode", "Write &Decode Mode", {7680, 1440, 1812, 252}, kSendToolTip);
    OnClick(cmdDecode, &FormMain::cmdDecode_Click);
    lblDecodeAddrs = Label(form, "lblDecodeAddrs", "09", {9600, 1480, 252, 252},
                           "Decode Mode is register address 0xX9", kRight);
    decodeRow_.emplace(wire::reg::kDecodeMode, *txtHexDecode, *txtBinDecode);

    // The object name carries "(0)" although the member is a single label; a lookup by name has to
    // include it.
    lblIntensity = Label(form, "lblIntensity(0)", "Intensity", {4680, 1920, 852, 264}, {}, kRight);
    lblGlobalIntensityString = ValueField(form, "lblGlobalIntensityString", "00",
                                          {5664, 1920, 372, 252}, kIncrementToolTip);
    OnLabelClick(lblGlobalIntensityString, &FormMain::lblGlobalIntensityString_Click);
    hsbGlobalIntensity = ScrollBar(form, "hsbGlobalIntensity", {6240, 1920, 1284, 252}, 0, 15, 0);
    OnChange(hsbGlobalIntensity, &FormMain::hsbGlobalIntensity_Change);
    OnScroll(hsbGlobalIntensity, &FormMain::hsbGlobalIntensity_Scroll);
    cmdGlobalIntensity = Button(form, "cmdGlobalIntensity", "Write &Intensity",
                                {7680, 1920, 1812, 252}, kSendToolTip);
    OnClick(cmdGlobalIntensity, &FormMain::cmdGlobalIntensity_Click);
    lblIntensityAddrs = Label(form, "lblIntensityAddrs", "0A", {9600, 1960, 252, 252},
                              "Intensity is register address 0xXA", kRight);
    intensityRow_.emplace(wire::reg::kIntensity, *hsbGlobalIntensity, *lblGlobalIntensityString);

    lblScan = Label(form, "lblScan", "Scan Limit ", {4920, 2280, 612, 492}, {}, kRight);
    lblScanString =
        ValueField(form, "lblScanString", "01", {5640, 2400, 372, 252}, kIncrementToolTip);
    OnLabelClick(lblScanString, &FormMain::lblScanString_Click);
    // The bar starts at 1 and its value label at "01". No Change event links them at the start, so
    // a new starting value has to be entered in both places.
    hsbScan = ScrollBar(form, "hsbScan", {6240, 2400, 1284, 252}, 0, 7, 1);
    OnChange(hsbScan, &FormMain::hsbScan_Change);
    OnScroll(hsbScan, &FormMain::hsbScan_Scroll);
    cmdScan = Button(form, "cmdScan", "Write Scan &Limit", {7680, 2400, 1812, 252}, kSendToolTip);
    OnClick(cmdScan, &FormMain::cmdScan_Click);
    lblScanAddrs = Label(form, "lblScanAddrs", "0B", {9600, 2440, 252, 252},
                         "Scan Limit is register address 0xXB", kRight);
    scanRow_.emplace(wire::reg::kScanLimit, *hsbScan, *lblScanString);

    lblShutdown = Label(form, "lblShutdown", "Shutdown Mode ", {4560, 2760, 996, 372}, {}, kRight);
    lblShutdownString = ValueField(form, "lblShutdownString", "00", {5640, 2880, 372, 252}, {});
    OnLabelClick(lblShutdownString, &FormMain::lblShutdownString_Click);
    // 18 twips (one pixel) wider than the layout's 1428, still clear of the Write button:
    // in the shipped font the caption's last letter did not fit.
    chkShutdown = CheckBox(form, "chkShutdown", "Shutdown Mode", {6144, 2880, 1446, 252}, false);
    OnClick(chkShutdown, &FormMain::chkShutdown_Click);
    cmdShutdown =
        Button(form, "cmdShutdown", "Write &Shutdown Mode", {7680, 2880, 1812, 252}, kSendToolTip);
    OnClick(cmdShutdown, &FormMain::cmdShutdown_Click);
    lblShutdownAddrs = Label(form, "lblShutdownAddrs", "0C", {9600, 2920, 252, 252},
                             "Shutdown Mode is register address 0xXC", kRight);
    shutdownRow_.emplace(wire::reg::kShutdown, *chkShutdown, *lblShutdownString);

    lblTest = Label(form, "lblTest", "Test Mode ", {4800, 3240, 732, 456}, {}, kRight);
    lblTestString = ValueField(form, "lblTestString", "00", {5640, 3360, 372, 252}, kTestToolTip);
    OnLabelClick(lblTestString, &FormMain::lblTestString_Click);
    chkTest = CheckBox(form, "chkTest", "Test Mode", {6144, 3360, 1092, 252}, false, kTestToolTip);
    OnClick(chkTest, &FormMain::chkTest_Click);
    cmdTest = Button(form, "cmdTest", "Write &Test Mode", {7680, 3360, 1812, 252}, kSendToolTip);
    OnClick(cmdTest, &FormMain::cmdTest_Click);
    // The addresses jump from 0C to 0F here; the panel has no rows for 0D and 0E.
    lblTestAddrs = Label(form, "lblTestAddrs", "0F", {9600, 3400, 252, 252},
                         "Test Mode is register address 0xXF", kRight);
    testRow_.emplace(wire::reg::kDisplayTest, *chkTest, *lblTestString);

    // Bottom row.
    cmdTestStream =
        Button(form, "cmdTestStream", "&Port Connections and Help...", {4680, 3840, 2832, 372},
               "Parallel port connection schematic, and some basic instructions", CaptionFont());
    OnClick(cmdTestStream, &FormMain::cmdTestStream_Click);
    cmdUtility = Button(form, "cmdUtility", "&Utility...", {7680, 3840, 972, 372},
                        "Utility allows you to read and write any register", CaptionFont());
    OnClick(cmdUtility, &FormMain::cmdUtility_Click);
    cmdExit = Button(form, "cmdExit", "E&xit", {8832, 3840, 972, 372},
                     "If you HAVE to go, Esc works too", ExitFont());
    OnClick(cmdExit, &FormMain::cmdExit_Click);
    // Exit's tool tip promises that Esc works too, so the cancel role belongs with this button.
    cmdExit->MakeCancelButton();
}

void FormMain::OnClick(QPushButton* button, Handler handler) {
    // `clicked` also carries a checked flag, which Qt drops because the handler takes no argument.
    connect(button, &QPushButton::clicked, this, handler);
}

// A check box's Click comes when its value changes, by the user or by code.
void FormMain::OnClick(QCheckBox* box, Handler handler) {
    // `toggled` is used because `clicked` does not come when code calls setChecked, and
    // ShowChainSetup relies on the handlers running then. Setting the state a box already has
    // raises nothing, which keeps a handler's report to the setup from going round in circles.
    connect(box, &QCheckBox::toggled, this, handler);
}

// An option button's Click comes when it becomes selected, by the user or by code.
void FormMain::OnSelect(QRadioButton* option, Handler handler) {
    connect(option, &QRadioButton::toggled, this, [this, handler](bool selected) {
        // A change of choice raises `toggled` on both buttons. Going from KLD5312 to KLD5310 gives
        // false on the first and true on the second; only the second may run its handler.
        if (selected) {
            (this->*handler)();
        }
    });
}

// The Change event comes when the value is set or the thumb released; dragging the thumb
// raises Scroll (sliderMoved) only.
void FormMain::OnChange(QScrollBar* bar, Handler handler) {
    // Only a real change of value raises this, but lowering a bar's maximum below its value is one
    // too: the value is clamped and the handler runs. The signal's int is dropped, so handlers
    // read the bar itself.
    connect(bar, &QScrollBar::valueChanged, this, handler);
}

void FormMain::OnScroll(QScrollBar* bar, void (FormMain::*handler)(int)) {
    // Here the handler must take the int: with tracking off, value() still returns the old value
    // during a drag.
    connect(bar, &QScrollBar::sliderMoved, this, handler);
}

void FormMain::OnChange(TextBox* box, Handler handler) {
    // `textChanged` comes for text set by code as well as for typing, so a handler that rewrites
    // its own box is called again for the new text.
    connect(box, &QLineEdit::textChanged, this, handler);
}

void FormMain::OnLeave(TextBox* box, Handler handler) {
    connect(box, &TextBox::LostFocus, this, handler);
}

void FormMain::OnLabelClick(QLabel* label, Handler handler) {
    // QLabel has no clicked signal, so the form watches the label's events and looks the handler
    // up in labelClicks_. Register a label once: with two entries, one click would run both
    // handlers.
    label->installEventFilter(this);
    labelClicks_.emplace_back(label, handler);
}

// A click on a value label: the press and the release both on the label.
bool FormMain::eventFilter(QObject* watched, QEvent* event) {
    // Testing the release is enough, because Qt sends it to the widget that got the press. A press
    // on the label released elsewhere still arrives here, but its position lies outside the
    // label's rectangle and it is ignored. A double click brings two releases and so counts as two
    // clicks.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The cast relies on the filter being installed on labels only, as OnLabelClick does.
        // Watching another kind of object would need a check of its type first.
        const auto* label = static_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            for (const auto& [clicked, handler] : labelClicks_) {
                if (clicked == watched) {
                    (this->*handler)();
                }
            }
        }
    }
    // The base class returns false, so the label still receives the event; the filter only
    // listens.
    return QWidget::eventFilter(watched, event);
}

}  // namespace kld
