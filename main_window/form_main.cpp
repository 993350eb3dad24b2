#include "main_window/form_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <bitset>

#include "chain_setup/chain_setup.h"
#include "form_kit/focus_button.h"
#include "form_kit/fonts.h"
#include "form_kit/form_controls.h"
#include "form_kit/hex_bin_pair.h"
#include "form_kit/hex_bin_text.h"
#include "form_kit/text_box.h"
#include "form_kit/twips.h"
#include "help_window/about.h"
#include "help_window/connection_help.h"
#include "ports/port_io.h"
#include "serial_link/serial_link.h"
#include "utility_window/utility.h"

namespace kld {
namespace {

const QString kCascadeCaption = QStringLiteral("Cascaded SPI/3-Wire Driver Configuration");
const QString kDriversToolTip =
    QStringLiteral("Number of SPI drivers arranged as daisy-chain. Driver 1 is the first");
const QString kHexToolTip = QStringLiteral("Click to directly edit the hex data");
const QString kBinaryToolTip = QStringLiteral("Click to directly edit the binary data");
const QString kSendToolTip = QStringLiteral("Click to send this data");
const QString kPortToolTip = QStringLiteral("Choose PC's parallel port connector");
const QString kIncrementToolTip = QStringLiteral("Click to increment the value");
const QString kTestToolTip = QStringLiteral("Click to toggle Test Mode on and off");

constexpr Qt::Alignment kRight = Qt::AlignRight;

// Position and size of a control in twips, relative to its frame or the window.
struct Twips {
    int left;
    int top;
    int width;
    int height;
};

// The three fonts the layout names; the other controls take the window's default.
QFont CaptionFont() { return MsSansSerifFont(7.8, true); }
QFont ExitFont() { return MsSansSerifFont(12, true); }
QFont FieldFont() { return CourierNewFont(9); }

// Labels wrap their text within their width, as a long caption in a narrow label must.
QLabel* Label(QWidget& parent, const QByteArray& name, const QString& caption, Twips at,
              const QString& toolTip = {}, Qt::Alignment alignment = Qt::AlignLeft) {
    QLabel* label = AddLabel(parent, name.constData(), caption, at.left, at.top, at.width,
                             at.height, CaptionFont(), alignment);
    label->setWordWrap(true);
    label->setToolTip(toolTip);
    return label;
}

TextBox* Field(QWidget& parent, const QByteArray& name, const QString& text, Twips at,
               const QString& toolTip, int maxLength) {
    return AddTextBox(parent, name.constData(), text, at.left, at.top, at.width, at.height,
                      FieldFont(), maxLength, toolTip);
}

FocusButton* Button(QWidget& parent, const QByteArray& name, const QString& caption, Twips at,
                    const QString& toolTip, const QFont& font = FormDefaultFont()) {
    FocusButton* button =
        AddButton(parent, name.constData(), caption, at.left, at.top, at.width, at.height, toolTip);
    button->setFont(font);
    return button;
}

QLabel* ValueField(QWidget& parent, const char* name, const QString& caption, Twips at,
                   const QString& toolTip) {
    return AddValueLabel(parent, name, caption, at.left, at.top, at.width, at.height, FieldFont(),
                         toolTip);
}

// The controls the shared helpers do not make. Each gets its font explicitly, so that a
// bold frame caption does not pass on to the controls in the frame.
template <typename Control>
Control* Place(Control* control, const char* name, Twips at, const QString& toolTip,
               const QFont& font) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(TwipsRect(at.left, at.top, at.width, at.height));
    control->setToolTip(toolTip);
    control->setFont(font);
    return control;
}

QGroupBox* Frame(QWidget& parent, const char* name, const QString& caption, Twips at) {
    return Place(new QGroupBox(caption, &parent), name, at, {}, CaptionFont());
}

// The Change event comes when the value is set or the thumb released; dragging the thumb
// raises Scroll (sliderMoved) only.
QScrollBar* ScrollBar(QWidget& parent, const char* name, Twips at, int minimum, int maximum,
                      int value) {
    auto* bar = Place(new QScrollBar(Qt::Horizontal, &parent), name, at, {}, FormDefaultFont());
    bar->setRange(minimum, maximum);
    bar->setValue(value);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setTracking(false);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QCheckBox* CheckBox(QWidget& parent, const char* name, const QString& caption, Twips at,
                    bool checked, const QString& toolTip = {}) {
    auto* box = Place(new QCheckBox(caption, &parent), name, at, toolTip, FormDefaultFont());
    box->setChecked(checked);
    return box;
}

QRadioButton* OptionButton(QWidget& parent, const char* name, const QString& caption, Twips at,
                           bool selected, const QString& toolTip = {}) {
    auto* option = Place(new QRadioButton(caption, &parent), name, at, toolTip, FormDefaultFont());
    option->setChecked(selected);
    return option;
}

// An option button can be cleared only with its exclusivity lifted for the moment.
void SetOptionSelected(QRadioButton& option, bool selected) {
    if (selected) {
        option.setChecked(true);
        return;
    }
    option.setAutoExclusive(false);
    option.setChecked(false);
    option.setAutoExclusive(true);
}

}  // namespace

FormMain::FormMain(SerialLink& link, ChainSetup& setup, std::function<void()> endProgram,
                   MessageSink showMessage, QWidget* parent)
    : QWidget(parent),
      link_(link),
      setup_(setup),
      endProgram_(std::move(endProgram)),
      showMessage_(std::move(showMessage)) {
    setWindowTitle(QStringLiteral("KLD5310 & KLD5312 LED Driver Test Bench"));
    // Fixed size, moved by its title bar; no system menu, close, minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(TwipsToPixels(10176), TwipsToPixels(4380));
    setFont(FormDefaultFont());
    // Frame captions sit on the frame's top line, and the boxes of check boxes and option
    // buttons stand close to their captions, so the captions fit the widths laid out.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0px 2px; }"
        "QCheckBox, QRadioButton { spacing: 3px; }"));
    CreateControls();
    ConnectControls();
    setup_.AddListener([this] { ShowChainSetup(); });
    Form_Load();
}

// The help window is a window of its own, without a parent to take it along.
FormMain::~FormMain() { delete help_.data(); }

void FormMain::CreateControls() {
    QWidget& form = *this;
    // Chain area.
    fraCascade = Frame(form, "fraCascade", kCascadeCaption, {72, 72, 5964, 1008});
    QWidget& cascade = *fraCascade;
    lblCurrentDriver =
        Label(cascade, "lblCurrentDriver", "Current Driver is 1", {20, 276, 2172, 252},
              "This driver is the one that is written", kRight);
    hsbCurrentDriver = ScrollBar(cascade, "hsbCurrentDriver", {2280, 240, 1092, 252}, 1, 1, 1);
    lblDrivers = Label(cascade, "lblDrivers", "Number of Drivers is 1", {20, 624, 2172, 252},
                       kDriversToolTip, kRight);
    hsbDrivers = ScrollBar(cascade, "hsbDrivers", {2280, 576, 1092, 252}, 1, 16, 1);
    chkGlobalWrite = CheckBox(cascade, "chkGlobalWrite", "Enable global driver write",
                              {3600, 180, 2172, 252}, false,
                              "When checked, all drivers are written with the same data at once. "
                              "Otherwise, only the Current Driver is written");
    chkAutoInc = CheckBox(cascade, "chkAutoInc", "Enable auto-increment", {3600, 432, 2172, 252},
                          false, "When checked, Current Driver increments after each write");
    chkFastSlow =
        CheckBox(cascade, "chkFastSlow", "Fast serial interface", {3600, 684, 2172, 252}, true,
                 "When checked, serial interface runs at machine-dependent full speed up "
                 "to 1 Mbits/sec; otherwise limited to 500 bits/sec maximum");
    for (QWidget* control : std::initializer_list<QWidget*>{lblCurrentDriver, hsbCurrentDriver,
                                                            chkGlobalWrite, chkAutoInc}) {
        control->setEnabled(false);
    }

    // Chip type.
    fraSPIorI2C = Frame(form, "fraSPIorI2C", "Driver type", {6156, 72, 1248, 1008});
    optKLD5310 = OptionButton(*fraSPIorI2C, "optKLD5310", "KLD5310", {144, 252, 1032, 252}, false);
    optKLD5312 = OptionButton(*fraSPIorI2C, "optKLD5312", "KLD5312", {144, 612, 1032, 192}, true);

    // Port.
    fraPortAddress = Frame(form, "fraPortAddress", "Port Address", {7560, 72, 1464, 1008});
    optLPT1 = OptionButton(*fraPortAddress, "optLPT1", "LPT1 - 378h", {144, 252, 1212, 252}, true,
                           kPortToolTip);
    optLPT2 = OptionButton(*fraPortAddress, "optLPT2", "LPT2 - 278h", {144, 612, 1212, 252}, false,
                           kPortToolTip);

    cmdAbout = Button(form, "cmdAbout", "&About...", {9120, 384, 972, 372}, "Who, what, and when",
                      CaptionFont());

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
        const int y = 360 * i;
        const int boxHeight = (i == 1 || i == 2 || i == 4) ? 288 : 300;
        const QByteArray n = QByteArray::number(i);
        const QString digit = QString::number(i);
        lblDigit[i] = Label(form, "lblDigit(" + n + ")", "Digit " + digit,
                            {120, 1480 + y, 612, 252}, {}, kRight);
        txtHexDigit[i] = Field(form, "txtHexDigit(" + n + ")", "00",
                               {840, 1440 + y, 372, boxHeight}, kHexToolTip, 2);
        txtBinDigit[i] = Field(form, "txtBinDigit(" + n + ")", "00000000",
                               {1440, 1440 + y, 1092, boxHeight}, kBinaryToolTip, 8);
        cmdDigit[i] = Button(form, "cmdDigit(" + n + ")", "Write Digit &" + digit,
                             {2688, 1480 + y, 1296, 252}, kSendToolTip);
        lblDigitAddrs[i] = Label(form, "lblDigitAddrs(" + n + ")", "0" + QString::number(i + 1),
                                 {4080, 1476 + y, 252, 252},
                                 i == 0 ? "Digit 0 is register address 0xX1" : "", kRight);
    }

    // Register panel: control registers.
    lblDecode = Label(form, "lblDecode", "Decode Mode ", {4680, 1440, 852, 492}, {}, kRight);
    txtHexDecode = Field(form, "txtHexDecode", "00", {5664, 1440, 372, 288}, kHexToolTip, 2);
    txtBinDecode =
        Field(form, "txtBinDecode", "00000000", {6240, 1440, 1092, 288}, kBinaryToolTip, 8);
    cmdDecode =
        Button(form, "cmdDecode", "Write &Decode Mode", {7680, 1440, 1812, 252}, kSendToolTip);
    lblDecodeAddrs = Label(form, "lblDecodeAddrs", "09", {9600, 1480, 252, 252},
                           "Decode Mode is register address 0xX9", kRight);

    lblIntensity = Label(form, "lblIntensity(0)", "Intensity", {4680, 1920, 852, 264}, {}, kRight);
    lblGlobalIntensityString = ValueField(form, "lblGlobalIntensityString", "00",
                                          {5664, 1920, 372, 252}, kIncrementToolTip);
    hsbGlobalIntensity = ScrollBar(form, "hsbGlobalIntensity", {6240, 1920, 1284, 252}, 0, 15, 0);
    cmdGlobalIntensity = Button(form, "cmdGlobalIntensity", "Write &Intensity",
                                {7680, 1920, 1812, 252}, kSendToolTip);
    lblIntensityAddrs = Label(form, "lblIntensityAddrs", "0A", {9600, 1960, 252, 252},
                              "Intensity is register address 0xXA", kRight);

    lblScan = Label(form, "lblScan", "Scan Limit ", {4920, 2280, 612, 492}, {}, kRight);
    lblScanString =
        ValueField(form, "lblScanString", "01", {5640, 2400, 372, 252}, kIncrementToolTip);
    hsbScan = ScrollBar(form, "hsbScan", {6240, 2400, 1284, 252}, 0, 7, 1);
    cmdScan = Button(form, "cmdScan", "Write Scan &Limit", {7680, 2400, 1812, 252}, kSendToolTip);
    lblScanAddrs = Label(form, "lblScanAddrs", "0B", {9600, 2440, 252, 252},
                         "Scan Limit is register address 0xXB", kRight);

    lblShutdown = Label(form, "lblShutdown", "Shutdown Mode ", {4560, 2760, 996, 372}, {}, kRight);
    lblShutdownString = ValueField(form, "lblShutdownString", "00", {5640, 2880, 372, 252}, {});
    chkShutdown = CheckBox(form, "chkShutdown", "Shutdown Mode", {6144, 2880, 1428, 252}, false);
    cmdShutdown =
        Button(form, "cmdShutdown", "Write &Shutdown Mode", {7680, 2880, 1812, 252}, kSendToolTip);
    lblShutdownAddrs = Label(form, "lblShutdownAddrs", "0C", {9600, 2920, 252, 252},
                             "Shutdown Mode is register address 0xXC", kRight);

    lblTest = Label(form, "lblTest", "Test Mode ", {4800, 3240, 732, 456}, {}, kRight);
    lblTestString = ValueField(form, "lblTestString", "00", {5640, 3360, 372, 252}, kTestToolTip);
    chkTest = CheckBox(form, "chkTest", "Test Mode", {6144, 3360, 1092, 252}, false, kTestToolTip);
    cmdTest = Button(form, "cmdTest", "Write &Test Mode", {7680, 3360, 1812, 252}, kSendToolTip);
    lblTestAddrs = Label(form, "lblTestAddrs", "0F", {9600, 3400, 252, 252},
                         "Test Mode is register address 0xXF", kRight);

    // Bottom row.
    cmdTestStream =
        Button(form, "cmdTestStream", "&Port Connections and Help...", {4680, 3840, 2832, 372},
               "Parallel port connection schematic, and some basic instructions", CaptionFont());
    cmdUtility = Button(form, "cmdUtility", "&Utility...", {7680, 3840, 972, 372},
                        "Utility allows you to read and write any register", CaptionFont());
    cmdExit = Button(form, "cmdExit", "E&xit", {8832, 3840, 972, 372},
                     "If you HAVE to go, Esc works too", ExitFont());
    cmdExit->MakeCancelButton();

    for (QLabel* label :
         {lblGlobalIntensityString, lblScanString, lblShutdownString, lblTestString}) {
        label->installEventFilter(this);
    }
}

void FormMain::ConnectControls() {
    for (int i = 0; i < 8; ++i) {
        connect(txtHexDigit[i], &QLineEdit::textChanged, this,
                [this, i] { txtHexDigit_Change(i); });
        connect(txtHexDigit[i], &TextBox::LostFocus, this, [this, i] { txtHexDigit_LostFocus(i); });
        connect(txtBinDigit[i], &TextBox::LostFocus, this, [this, i] { txtBinDigit_LostFocus(i); });
        connect(cmdDigit[i], &QPushButton::clicked, this, [this, i] { cmdDigit_Click(i); });
    }
    connect(txtHexDecode, &QLineEdit::textChanged, this, &FormMain::txtHexDecode_Change);
    connect(txtHexDecode, &TextBox::LostFocus, this, &FormMain::txtHexDecode_LostFocus);
    connect(txtBinDecode, &TextBox::LostFocus, this, &FormMain::txtBinDecode_LostFocus);
    connect(cmdDecode, &QPushButton::clicked, this, &FormMain::cmdDecode_Click);

    connect(hsbGlobalIntensity, &QScrollBar::valueChanged, this,
            &FormMain::hsbGlobalIntensity_Change);
    connect(hsbGlobalIntensity, &QScrollBar::sliderMoved, this,
            &FormMain::hsbGlobalIntensity_Scroll);
    connect(cmdGlobalIntensity, &QPushButton::clicked, this, &FormMain::cmdGlobalIntensity_Click);
    connect(hsbScan, &QScrollBar::valueChanged, this, &FormMain::hsbScan_Change);
    connect(hsbScan, &QScrollBar::sliderMoved, this, &FormMain::hsbScan_Scroll);
    connect(cmdScan, &QPushButton::clicked, this, &FormMain::cmdScan_Click);

    connect(chkShutdown, &QCheckBox::toggled, this, &FormMain::chkShutdown_Click);
    connect(cmdShutdown, &QPushButton::clicked, this, &FormMain::cmdShutdown_Click);
    connect(chkTest, &QCheckBox::toggled, this, &FormMain::chkTest_Click);
    connect(cmdTest, &QPushButton::clicked, this, &FormMain::cmdTest_Click);

    connect(hsbDrivers, &QScrollBar::valueChanged, this, &FormMain::hsbDrivers_Change);
    connect(hsbCurrentDriver, &QScrollBar::valueChanged, this, &FormMain::hsbCurrentDriver_Change);
    connect(chkGlobalWrite, &QCheckBox::toggled, this, &FormMain::chkGlobalWrite_Click);
    connect(chkAutoInc, &QCheckBox::toggled, this, &FormMain::chkAutoInc_Click);
    connect(chkFastSlow, &QCheckBox::toggled, this, &FormMain::chkFastSlow_Click);
    // An option button's Click comes when it becomes selected, by the user or by code.
    const auto onSelect = [this](QRadioButton* option, void (FormMain::*handler)()) {
        connect(option, &QRadioButton::toggled, this, [this, handler](bool selected) {
            if (selected) {
                (this->*handler)();
            }
        });
    };
    onSelect(optKLD5310, &FormMain::optKLD5310_Click);
    onSelect(optKLD5312, &FormMain::optKLD5312_Click);
    onSelect(optLPT1, &FormMain::optLPT1_Click);
    onSelect(optLPT2, &FormMain::optLPT2_Click);

    connect(cmdAbout, &QPushButton::clicked, this, &FormMain::cmdAbout_Click);
    connect(cmdTestStream, &QPushButton::clicked, this, &FormMain::cmdTestStream_Click);
    connect(cmdUtility, &QPushButton::clicked, this, &FormMain::cmdUtility_Click);
    connect(cmdExit, &QPushButton::clicked, this, &FormMain::cmdExit_Click);
}

// A click on a value label: the press and the release both on the label.
bool FormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* label = static_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (watched == lblGlobalIntensityString) {
                lblGlobalIntensityString_Click();
            } else if (watched == lblScanString) {
                lblScanString_Click();
            } else if (watched == lblShutdownString) {
                lblShutdownString_Click();
            } else if (watched == lblTestString) {
                lblTestString_Click();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Start-up and exit ----

void FormMain::Form_Load() {
    PlaceAtTopRight();
    MaxDrivers = 16;
    hsbCurrentDriver->setMaximum(1);
    hsbDrivers->setMaximum(MaxDrivers);
    // The controls as laid out are the setup the settings then change.
    setup_.SetPortBase(wire::kLpt1Base);
    setup_.SetCurrentDriver(1);
    setup_.SetDrivers(1);
    setup_.SetGlobalWrite(chkGlobalWrite->isChecked());
    setup_.SetAutoIncrement(chkAutoInc->isChecked());
    setup_.SetFast(chkFastSlow->isChecked());
    LoadSettings();
    hsbGlobalIntensity_Change();
    hsbScan_Change();
    chkShutdown_Click();
    chkTest_Click();
    if (optKLD5312->isChecked()) {
        optKLD5312_Click();
    } else {
        optKLD5310_Click();
    }
    hsbDrivers_Change();
}

// The outer frame's size is known only once the window is shown; the start-up places it
// with what is known then, and the first show places it again.
void FormMain::PlaceAtTopRight() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.x() + screen.width() - frameGeometry().width(), screen.y());
}

void FormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        if (!restoredPlace_) {
            QTimer::singleShot(0, this, &FormMain::PlaceAtTopRight);
        }
    }
}

// Closed by other means than Exit (the window manager, the session ending): leave as Exit
// does, so the settings are kept.
void FormMain::closeEvent(QCloseEvent* event) {
    event->ignore();
    cmdExit_Click();
}

void FormMain::cmdExit_Click() {
    SaveSettings();
    endProgram_();
}

void FormMain::LoadSettings() {
    const SettingsLoadResult result = LoadSettingsFile(std::string(kSettingsFileName), *this);
    if (result.status == SettingsLoadResult::Status::Unreadable) {
        ShowMessage(QStringLiteral("The saved settings cannot be read from %1.\n\nThe bench starts "
                                   "with its usual settings. Make the file readable, or remove "
                                   "it so that Exit can write a new one.")
                        .arg(QString::fromStdString(result.error)));
    }
}

void FormMain::SaveSettings() {
    if (const auto failure = SaveSettingsFile(std::string(kSettingsFileName), CurrentSettings())) {
        ShowMessage(QStringLiteral("The settings could not be saved to %1.\n\nThe settings file "
                                   "that was there is left as it was. Make the working folder "
                                   "writable (and remove anything that stands in the file's "
                                   "way) for the next run's settings to be kept.")
                        .arg(QString::fromStdString(*failure)));
    }
}

SettingsRecord FormMain::CurrentSettings() const {
    SettingsRecord record;
    record.left = pos().x() * kTwipsPerPixel;
    record.top = pos().y() * kTwipsPerPixel;
    if (restoredPlace_) {
        if (pos().x() == restoredPlace_->pixels.x()) {
            record.left = restoredPlace_->twips.x();
        }
        if (pos().y() == restoredPlace_->pixels.y()) {
            record.top = restoredPlace_->twips.y();
        }
    }
    for (std::size_t i = 0; i < kSettingsControlCount; ++i) {
        const auto control = static_cast<SettingsControl>(i);
        const QWidget* widget = SettingsWidget(control);
        ControlSetting& setting = record[control];
        setting.enabled = widget->isEnabledTo(this);
        if (const auto* bar = qobject_cast<const QScrollBar*>(widget)) {
            setting.value = static_cast<std::int16_t>(bar->value());
        } else {
            setting.value = qobject_cast<const QAbstractButton*>(widget)->isChecked() ? 1 : 0;
        }
    }
    return record;
}

QWidget* FormMain::SettingsWidget(SettingsControl control) const {
    // In the order of the file's lines.
    const std::array<QWidget*, kSettingsControlCount> widgets = {
        chkGlobalWrite, chkAutoInc, chkFastSlow, hsbDrivers, hsbCurrentDriver,
        optKLD5310,     optKLD5312, optLPT1,     optLPT2,
    };
    return widgets[static_cast<std::size_t>(control)];
}

void FormMain::ApplyPosition(std::int16_t left, std::int16_t top) {
    const QPoint pixels(TwipsToPixels(left), TwipsToPixels(top));
    move(pixels);
    restoredPlace_ = RestoredPlace{QPoint(left, top), pixels};
}

void FormMain::ApplyEnabled(SettingsControl control, bool enabled) {
    SettingsWidget(control)->setEnabled(enabled);
}

// Values raise the controls' handlers as a user's change would.
bool FormMain::ApplyValue(SettingsControl control, std::int16_t value) {
    QWidget* widget = SettingsWidget(control);
    if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
        if (value < bar->minimum() || value > bar->maximum()) {
            return false;
        }
        bar->setValue(value);
        return true;
    }
    if (auto* option = qobject_cast<QRadioButton*>(widget)) {
        SetOptionSelected(*option, value != 0);
        return true;
    }
    if (value != 0 && value != 1) {
        return false;
    }
    qobject_cast<QCheckBox*>(widget)->setChecked(value == 1);
    return true;
}

void FormMain::ShowMessage(const QString& message) {
    if (showMessage_) {
        showMessage_(message);
    } else {
        QMessageBox::warning(this, windowTitle(), message);
    }
}

// ---- Port options and the other windows ----

void FormMain::optLPT1_Click() { setup_.SetPortBase(wire::kLpt1Base); }

void FormMain::optLPT2_Click() { setup_.SetPortBase(wire::kLpt2Base); }

void FormMain::cmdAbout_Click() {
    About dialog(this);
    dialog.exec();
}

void FormMain::cmdUtility_Click() {
    Utility dialog(link_, setup_, lblCurrentDriver->text(), this);
    dialog.exec();
}

// One help window at a time: pressed again, the button brings the open one to the front.
void FormMain::cmdTestStream_Click() { Test_Help::ShowOne(help_, link_); }

// ---- Register panel ----

HexBinPair FormMain::DigitPair(int index) const {
    return {*txtHexDigit[index], *txtBinDigit[index]};
}

HexBinPair FormMain::DecodePair() const { return {*txtHexDecode, *txtBinDecode}; }

void FormMain::WriteRow(std::uint8_t address, const std::string& value) {
    const std::string addressBits = std::bitset<8>(address).to_string();
    try {
        link_.WriteRegister(addressBits, value);
    } catch (const PortError& error) {
        ShowMessage(QString::fromStdString(error.what()));
        return;
    }
    AdvanceCurrentDriver();
}

void FormMain::txtHexDigit_Change(int index) { DigitPair(index).HexChanged(); }

void FormMain::txtHexDigit_LostFocus(int index) { DigitPair(index).HexLeft(); }

void FormMain::txtBinDigit_LostFocus(int index) { DigitPair(index).BinaryLeft(); }

void FormMain::cmdDigit_Click(int index) {
    WriteRow(static_cast<std::uint8_t>(wire::reg::kDigit0 + index), DigitPair(index).BinaryText());
}

void FormMain::txtHexDecode_Change() { DecodePair().HexChanged(); }

void FormMain::txtHexDecode_LostFocus() { DecodePair().HexLeft(); }

void FormMain::txtBinDecode_LostFocus() { DecodePair().BinaryLeft(); }

void FormMain::cmdDecode_Click() { WriteRow(wire::reg::kDecodeMode, DecodePair().BinaryText()); }

void FormMain::RefreshScrollRow(int value, QLabel& label, QString& hexValue,
                                std::string& dataValue) {
    hexValue = QStringLiteral("0") + QString::number(value, 16).toUpper();
    label.setText(hexValue);
    dataValue = HexToBin(hexValue.toStdString());
}

void FormMain::StepScrollBar(QScrollBar& bar) {
    bar.setValue(bar.value() == bar.maximum() ? bar.minimum() : bar.value() + 1);
}

void FormMain::hsbGlobalIntensity_Change() {
    RefreshScrollRow(hsbGlobalIntensity->value(), *lblGlobalIntensityString, IntensityHex,
                     IntensityData);
}

void FormMain::hsbGlobalIntensity_Scroll(int position) {
    RefreshScrollRow(position, *lblGlobalIntensityString, IntensityHex, IntensityData);
}

void FormMain::lblGlobalIntensityString_Click() {
    StepScrollBar(*hsbGlobalIntensity);
    hsbGlobalIntensity_Change();
}

void FormMain::cmdGlobalIntensity_Click() { WriteRow(wire::reg::kIntensity, IntensityData); }

void FormMain::hsbScan_Change() {
    RefreshScrollRow(hsbScan->value(), *lblScanString, ScanHex, ScanData);
}

void FormMain::hsbScan_Scroll(int position) {
    RefreshScrollRow(position, *lblScanString, ScanHex, ScanData);
}

void FormMain::lblScanString_Click() {
    StepScrollBar(*hsbScan);
    hsbScan_Change();
}

void FormMain::cmdScan_Click() { WriteRow(wire::reg::kScanLimit, ScanData); }

void FormMain::RefreshCheckRow(const QCheckBox& box, QLabel& label, std::string& dataValue) {
    dataValue = box.isChecked() ? "00000001" : "00000000";
    label.setText(box.isChecked() ? QStringLiteral("01") : QStringLiteral("00"));
}

void FormMain::ToggleCheckBox(QCheckBox& box) { box.setChecked(!box.isChecked()); }

void FormMain::chkShutdown_Click() {
    RefreshCheckRow(*chkShutdown, *lblShutdownString, ShutdownData);
}

void FormMain::lblShutdownString_Click() {
    ToggleCheckBox(*chkShutdown);
    chkShutdown_Click();
}

void FormMain::cmdShutdown_Click() { WriteRow(wire::reg::kShutdown, ShutdownData); }

void FormMain::chkTest_Click() { RefreshCheckRow(*chkTest, *lblTestString, TestData); }

void FormMain::lblTestString_Click() {
    ToggleCheckBox(*chkTest);
    chkTest_Click();
}

void FormMain::cmdTest_Click() { WriteRow(wire::reg::kDisplayTest, TestData); }

// ---- Driver chain controls ----

void FormMain::hsbDrivers_Change() {
    const int count = hsbDrivers->value();
    lblDrivers->setText(QStringLiteral("Number of Drivers is ") + SignedNumber(count));
    // Lowered before its limit, so the current driver stays inside the range.
    if (hsbCurrentDriver->value() > count) {
        hsbCurrentDriver->setValue(count);
    }
    hsbCurrentDriver->setMaximum(count);
    if (count == 1) {
        lblCurrentDriver->setEnabled(false);
        hsbCurrentDriver->setEnabled(false);
        chkGlobalWrite->setEnabled(false);
        chkAutoInc->setEnabled(false);
    } else {
        chkGlobalWrite->setEnabled(true);
        if (!chkGlobalWrite->isChecked()) {
            lblCurrentDriver->setEnabled(true);
            hsbCurrentDriver->setEnabled(true);
            chkAutoInc->setEnabled(true);
        }
    }
    setup_.SetDrivers(count);
}

void FormMain::hsbCurrentDriver_Change() {
    setup_.SetCurrentDriver(hsbCurrentDriver->value());
    lblCurrentDriver->setText(QStringLiteral("Current Driver is ") +
                              SignedNumber(hsbCurrentDriver->value()));
}

void FormMain::chkGlobalWrite_Click() {
    const bool global = chkGlobalWrite->isChecked();
    setup_.SetGlobalWrite(global);
    lblCurrentDriver->setEnabled(!global);
    hsbCurrentDriver->setEnabled(!global);
    chkAutoInc->setEnabled(!global);
}

void FormMain::optKLD5312_Click() {
    lblDrivers->setToolTip(kDriversToolTip);
    fraCascade->setTitle(kCascadeCaption);
    hsbCurrentDriver_Change();
}

// Both chip types are driven with the same daisy-chain frame; nothing changes.
void FormMain::optKLD5310_Click() {}

void FormMain::chkAutoInc_Click() { setup_.SetAutoIncrement(chkAutoInc->isChecked()); }

void FormMain::chkFastSlow_Click() { setup_.SetFast(chkFastSlow->isChecked()); }

void FormMain::AdvanceCurrentDriver() { setup_.AdvanceCurrentDriver(); }

// Setting a control raises its handler as a user's change would; the handler sends the
// same value back to the setup, which then changes nothing.
void FormMain::ShowChainSetup() { hsbCurrentDriver->setValue(setup_.CurrentDriver()); }

}  // namespace kld
