#pragma once

#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form_kit/notice.h"
#include "main_window/register_row.h"
#include "settings_file/settings_file.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace kld {
class BenchSession;
class ChainSetup;
class FocusButton;
class ConnectionHelp;
class TextBox;

// The bench's main window: the register panel, the driver chain controls, the chip type
// and port options, and the buttons that open the other windows. Its chain controls show
// the chain setup and send the user's changes to it; register writes go to the link.
class FormMain : public QWidget, private SettingsTarget {
    Q_OBJECT
public:
    // Shows a message the user has to read: the reason and the fix.
    using MessageSink = std::function<void(const QString& message)>;

    // `endProgram` ends the program once the settings are saved. Without `showMessage`,
    // messages appear in message boxes. Runs Form_Load: the window is ready to be shown.
    FormMain(BenchSession& bench, std::function<void()> endProgram, MessageSink showMessage = {},
             QWidget* parent = nullptr);
    ~FormMain() override;

    // An adapter named on the command line drives the chain for the whole run: the port
    // options keep the saved selection but cannot be changed, and name the port driven.
    void ShowFixedPort(const QString& portName);

    // Tells the user of something that came up while the bench runs (a port that failed, a
    // capture that stopped) without holding the bench: the windows stay usable and a
    // running test stream goes on. One notice at a time; a new one replaces the open one.
    // The windows this one opens tell theirs the same way, in front of themselves.
    void Notify(const QString& message);
    // Every notice is also given to `log` (the terminal the bench was started from).
    void SetNoticeLog(MessageSink log) { noticeLog_ = std::move(log); }
    // The notice open now, or none.
    QWidget* OpenNotice() const;

    // Exit for an end no one at the window asked for (a signal): the same save and end, with
    // what the save has to say given to `tell` instead of a box that would wait for a click.
    void ExitUnattended(const MessageSink& tell);

public slots:
    // Start-up and exit.
    void Form_Load();
    void cmdExit_Click();
    void LoadSettings();
    void SaveSettings();

    // Port options and the buttons that open other windows.
    void optLPT1_Click();
    void optLPT2_Click();
    void cmdAbout_Click();
    void cmdUtility_Click();
    void cmdTestStream_Click();

    // Register panel: text rows.
    void txtHexDigit_Change(int index);
    void txtHexDigit_LostFocus(int index);
    void txtBinDigit_LostFocus(int index);
    void cmdDigit_Click(int index);
    void txtHexDecode_Change();
    void txtHexDecode_LostFocus();
    void txtBinDecode_LostFocus();
    void cmdDecode_Click();

    // Register panel: scroll-bar rows. A scroll passes the thumb's position, which the
    // scroll bar takes as its value only when the thumb is released.
    void hsbGlobalIntensity_Change();
    void hsbGlobalIntensity_Scroll(int position);
    void lblGlobalIntensityString_Click();
    void cmdGlobalIntensity_Click();
    void hsbScan_Change();
    void hsbScan_Scroll(int position);
    void lblScanString_Click();
    void cmdScan_Click();

    // Register panel: check-box rows.
    void chkShutdown_Click();
    void lblShutdownString_Click();
    void cmdShutdown_Click();
    void chkTest_Click();
    void lblTestString_Click();
    void cmdTest_Click();

    // Driver chain controls and chip type.
    void hsbDrivers_Change();
    void hsbCurrentDriver_Change();
    void chkGlobalWrite_Click();
    void chkAutoInc_Click();
    void chkFastSlow_Click();
    void optKLD5312_Click();
    void optKLD5310_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyPosition(std::int16_t left, std::int16_t top) override;
    void ApplyDefaultPosition() override;
    void ApplyEnabled(SettingsControl control, bool enabled) override;
    bool ApplyValue(SettingsControl control, std::int16_t value) override;

    void CreateControls();
    // Each control's events, connected beside its construction.
    using Handler = void (FormMain::*)();
    void OnClick(QPushButton* button, Handler handler);
    void OnClick(QCheckBox* box, Handler handler);
    void OnSelect(QRadioButton* option, Handler handler);
    void OnChange(QScrollBar* bar, Handler handler);
    void OnScroll(QScrollBar* bar, void (FormMain::*handler)(int));
    void OnChange(TextBox* box, Handler handler);
    void OnLeave(TextBox* box, Handler handler);
    void OnLabelClick(QLabel* label, Handler handler);
    void PlaceAtTopRight();
    QSize FitToScreen(const QRect& available, const QMargins& frame);
    void FitInPlace();
    void FrameChanged();
    QWidget* SettingsWidget(SettingsControl control) const;
    SettingsRecord CurrentSettings() const;
    void SaveSettings(const MessageSink& tell);
    void ShowMessage(const QString& message);
    void NotifyOver(QWidget& over, const QString& message);
    NoticeSink NoticeSinkOfWindows();
    // Brings the chain controls in line with the chain setup after it changed elsewhere.
    void ShowChainSetup();

    void WriteRow(std::uint8_t address, std::uint8_t value);

    BenchSession& bench_;
    ChainSetup& setup_;
    QPointer<ConnectionHelp> help_;
    std::function<void()> endProgram_;
    MessageSink showMessage_;
    MessageSink noticeLog_;
    Notice notice_;
    // Remembers what the start-up found, so that Exit leaves a file it could not read.
    SettingsFile settingsFile_;
    // The place the settings gave the window, in twips, and the pixels that put it there;
    // without one the window goes to the top right. While the window stands there, the place
    // is saved as it was read: one between two pixels (-32768 twips lies between -2185 and
    // -2184) would otherwise come back as another, or as one outside the file's range.
    struct RestoredPlace {
        QPoint twips;
        QPoint pixels;
    };
    std::optional<RestoredPlace> restoredPlace_;
    // The port options' enabled states from before an adapter disabled them.
    std::optional<std::array<bool, 2>> fixedPortEnabled_;
    bool shownOnce_ = false;
    // The frame the window was last fitted with; none before the first show.
    std::optional<QMargins> fittedFrame_;

    // The register panel's rows, made with their controls.
    std::array<std::optional<TextRegisterRow>, 8> digitRows_;
    std::optional<TextRegisterRow> decodeRow_;
    std::optional<ScrollRegisterRow> intensityRow_;
    std::optional<ScrollRegisterRow> scanRow_;
    std::optional<CheckRegisterRow> shutdownRow_;
    std::optional<CheckRegisterRow> testRow_;
    std::vector<std::pair<QObject*, Handler>> labelClicks_;

    // Chain area.
    QGroupBox* fraCascade = nullptr;
    QLabel* lblCurrentDriver = nullptr;
    QScrollBar* hsbCurrentDriver = nullptr;
    QLabel* lblDrivers = nullptr;
    QScrollBar* hsbDrivers = nullptr;
    QCheckBox* chkGlobalWrite = nullptr;
    QCheckBox* chkAutoInc = nullptr;
    QCheckBox* chkFastSlow = nullptr;
    // Chip type and port.
    QGroupBox* fraSPIorI2C = nullptr;
    QRadioButton* optKLD5310 = nullptr;
    QRadioButton* optKLD5312 = nullptr;
    QGroupBox* fraPortAddress = nullptr;
    QRadioButton* optLPT1 = nullptr;
    QRadioButton* optLPT2 = nullptr;
    FocusButton* cmdAbout = nullptr;
    // Register panel.
    std::array<QLabel*, 2> lblregisters{};
    std::array<QLabel*, 2> lblHex{};
    std::array<QLabel*, 2> lblBinary{};
    std::array<QLabel*, 2> lblAddressIntensity{};
    std::array<QLabel*, 8> lblDigit{};
    std::array<TextBox*, 8> txtHexDigit{};
    std::array<TextBox*, 8> txtBinDigit{};
    std::array<FocusButton*, 8> cmdDigit{};
    std::array<QLabel*, 8> lblDigitAddrs{};
    QLabel* lblDecode = nullptr;
    TextBox* txtHexDecode = nullptr;
    TextBox* txtBinDecode = nullptr;
    FocusButton* cmdDecode = nullptr;
    QLabel* lblDecodeAddrs = nullptr;
    QLabel* lblIntensity = nullptr;
    QLabel* lblGlobalIntensityString = nullptr;
    QScrollBar* hsbGlobalIntensity = nullptr;
    FocusButton* cmdGlobalIntensity = nullptr;
    QLabel* lblIntensityAddrs = nullptr;
    QLabel* lblScan = nullptr;
    QLabel* lblScanString = nullptr;
    QScrollBar* hsbScan = nullptr;
    FocusButton* cmdScan = nullptr;
    QLabel* lblScanAddrs = nullptr;
    QLabel* lblShutdown = nullptr;
    QLabel* lblShutdownString = nullptr;
    QCheckBox* chkShutdown = nullptr;
    FocusButton* cmdShutdown = nullptr;
    QLabel* lblShutdownAddrs = nullptr;
    QLabel* lblTest = nullptr;
    QLabel* lblTestString = nullptr;
    QCheckBox* chkTest = nullptr;
    FocusButton* cmdTest = nullptr;
    QLabel* lblTestAddrs = nullptr;
    // Bottom row.
    FocusButton* cmdTestStream = nullptr;
    FocusButton* cmdUtility = nullptr;
    FocusButton* cmdExit = nullptr;
};

}  // namespace kld
