#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_core/bench_session.h"
#include "chain_setup/chain_setup.h"
#include "form_kit/fonts.h"
#include "form_kit/text_box.h"
#include "form_kit/twips.h"
#include "help_window/about.h"
#include "help_window/connection_help.h"
#include "main_window/form_main.h"
#include "ports/port_router.h"
#include "tests/support/borrowed_port.h"
#include "tests/support/own_folder.h"
#include "tests/support/recording_port.h"
#include "tests/support/typed_text.h"
#include "utility_window/register_utility.h"

// The main window over the bench core on a recording port in a fresh working folder, and
// what its tests share.
namespace kld::testing {

inline const std::string kNoOp = "0000000011111111";

// The port writes of one register write: the frames in the order they are shifted (the
// last driver's first), each 16 characters of address and data.
inline std::vector<std::uint8_t> WriteOf(const std::vector<std::string>& frames) {
    std::vector<std::uint8_t> values = {2};
    for (const std::string& frame : frames) {
        for (char bit : frame) {
            values.push_back(bit == '1' ? 4 : 0);
            values.push_back(bit == '1' ? 5 : 1);
        }
    }
    values.push_back(0);
    values.push_back(2);
    return values;
}

// The settings file as a run with 3 drivers, driver 2 current and auto-increment ticked
// leaves it, with some lines replaced; `lastLine` cuts it short.
inline std::string SettingsFile(const std::map<int, std::string>& replaced = {},
                                int lastLine = 11) {
    const std::vector<std::string> lines = {
        "\"KLD5312 v1.0\"", "5100,0",        "#TRUE#,0",       "#TRUE#,1",
        "#TRUE#,1",         "#TRUE#,3",      "#TRUE#,2",       "#TRUE#,#FALSE#",
        "#TRUE#,#TRUE#",    "#TRUE#,#TRUE#", "#TRUE#,#FALSE#",
    };
    std::string out;
    for (int n = 1; n <= lastLine; ++n) {
        const auto it = replaced.find(n);
        out += (it != replaced.end() ? it->second : lines[n - 1]) + "\r\n";
    }
    return out;
}

// Steps on at every reading, so a paced write waits for exactly one reading.
class StepTicks : public TickCounter {
public:
    std::uint32_t Now() override { return ++now_; }
    std::uint32_t Readings() const { return now_; }

private:
    std::uint32_t now_ = 0;
};

// A port that looks on at each write before passing it on, and fails from a given write on
// as a port that disappears would.
class WatchedPort : public PortIo {
public:
    explicit WatchedPort(PortIo& inner) : inner_(inner) {}

    void Write(std::uint8_t value) override {
        if (writes_++ == 0 && beforeFirstWrite) {
            beforeFirstWrite();
        }
        if (failFrom >= 0 && writes_ > failFrom) {
            throw PortError("LPT1 (378h) has gone away; plug the cable back in and try again.");
        }
        inner_.Write(value);
    }
    std::uint8_t Read() override { return inner_.Read(); }

    std::function<void()> beforeFirstWrite;
    int failFrom = -1;

private:
    PortIo& inner_;
    int writes_ = 0;
};

// Real ports that note, for every write, the base address of the port it reached.
class AddressedPorts final : public ParallelPorts {
public:
    explicit AddressedPorts(PortIo& inner) : tap_(*this, inner) {}

    PortAvailability Probe(std::uint16_t) override {
        return {PortAvailability::Availability::Usable, {}};
    }
    PortIo& Port(std::uint16_t base) override {
        selected_ = base;
        return tap_;
    }
    // The base the latest selection tied.
    std::uint16_t Selected() const { return selected_; }

    std::vector<std::uint16_t> writeBases;

private:
    class Tap final : public PortIo {
    public:
        Tap(AddressedPorts& ports, PortIo& inner) : ports_(ports), inner_(inner) {}
        void Write(std::uint8_t value) override {
            inner_.Write(value);
            ports_.writeBases.push_back(ports_.selected_);
        }
        std::uint8_t Read() override { return inner_.Read(); }

    private:
        AddressedPorts& ports_;
        PortIo& inner_;
    };

    Tap tap_;
    std::uint16_t selected_ = 0;
};

// Each test starts the window in a fresh working folder, where the settings file lives.
class FormMainTest : public InOwnFolder {
public:
    void TearDown() override {
        form_.reset();
        bench_.reset();
        InOwnFolder::TearDown();
    }

    // On `port`, or else on the real port LPT1 or LPT2 as selected, recorded in port_.
    FormMain& Start(PortIo* port = nullptr) {
        form_.reset();
        bench_.reset();
        BenchOptions options;
        options.port.choice = PortMode::Lpt;
        if (port != nullptr) {
            options.port.adapter = BorrowedAdapter(*port);
        }
        bench_ = std::make_unique<BenchSession>(options, BenchMachine{realPorts_, &ticks_});
        setup_ = &bench_->Setup();
        form_ = std::make_unique<FormMain>(
            *bench_,
            [this] {
                ++exits_;
                settingsAtExit_ = SettingsContent();
            },
            [this](const QString& message) { messages_.push_back(message); });
        // The settings have chosen the port: from here on the setup selects it.
        bench_->Connect();
        return *form_;
    }

    FormMain& StartShown(PortIo* port = nullptr) {
        Start(port);
        form_->show();
        form_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        QCoreApplication::processEvents();
        return *form_;
    }

    template <typename Control>
    Control* Find(const char* name) const {
        auto* control = form_->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QScrollBar* Bar(const char* name) const { return Find<QScrollBar>(name); }
    QCheckBox* Check(const char* name) const { return Find<QCheckBox>(name); }
    TextBox* Box(const char* name) const { return Find<TextBox>(name); }
    QString Caption(const char* name) const { return Find<QLabel>(name)->text(); }

    // The hex and binary boxes of the register row that a box belongs to.
    std::pair<TextBox*, TextBox*> RowOf(std::string_view box) const {
        const std::string row = box.ends_with("Decode")
                                    ? std::string("Decode")
                                    : "Digit" + std::string(box.substr(box.size() - 3));
        return {Box(("txtHex" + row).c_str()), Box(("txtBin" + row).c_str())};
    }

    void Click(const char* name) const { QTest::mouseClick(Find<QWidget>(name), Qt::LeftButton); }

    // Clicks into a text box and empties it key by key, as a user would.
    void ClearByKeys(TextBox* box) const {
        QTest::mouseClick(box, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_End);
        while (!box->text().isEmpty()) {
            QTest::keyClick(box, Qt::Key_Backspace);
        }
    }

    void WriteSettings(const std::string& content) const {
        QFile file(QStringLiteral("KLD5312.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
    static std::string SettingsContent() {
        QFile file(QStringLiteral("KLD5312.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString()
                                              : std::string("<none>");
    }

    // The base address of the port each write since the last ClearPort reached.
    const std::vector<std::uint16_t>& WriteAddresses() const { return ports_.writeBases; }
    void ClearPort() {
        port_.Clear();
        ports_.writeBases.clear();
    }

    RecordingPort port_;
    AddressedPorts ports_{port_};
    // The machine's real ports as the bench reaches them; a test may give others.
    ParallelPorts* realPorts_ = &ports_;
    StepTicks ticks_;
    std::unique_ptr<BenchSession> bench_;
    ChainSetup* setup_ = nullptr;
    std::unique_ptr<FormMain> form_;
    int exits_ = 0;
    std::string settingsAtExit_;
    std::vector<QString> messages_;
};

}  // namespace kld::testing
