// The settings file as the main window meets it at start-up and at Exit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "chain_setup/chain_setup.h"
#include "chain_sim/driver_chain.h"
#include "chain_sim/simulated_port.h"
#include "main_window/form_main.h"
#include "serial_link/serial_link.h"

namespace kld {
namespace {

const std::string kSaved =
    "\"KLD5312 v1.0\"\r\n5100,0\r\n#TRUE#,0\r\n#TRUE#,1\r\n#TRUE#,1\r\n#TRUE#,3\r\n#TRUE#,2\r\n"
    "#TRUE#,#FALSE#\r\n#TRUE#,#TRUE#\r\n";

// The window started in a folder of its own, its messages and exits kept.
class FormMainSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        previousFolder_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
    }
    void TearDown() override {
        form_.reset();
        QDir::setCurrent(previousFolder_);
    }

    void Start() {
        form_ = std::make_unique<FormMain>(
            link_, setup_, [this] { ++exits_; },
            [this](const QString& message) { messages_.push_back(message.toStdString()); });
    }
    static void WriteSettings(const std::string& content) {
        QFile file(QStringLiteral("KLD5312.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
    static std::string SettingsContent() {
        QFile file(QStringLiteral("KLD5312.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<none>";
    }
    bool Selected(const char* name) const {
        return form_->findChild<QRadioButton*>(QString::fromLatin1(name))->isChecked();
    }

    QTemporaryDir folder_;
    QString previousFolder_;
    sim::DriverChain chain_;
    sim::SimulatedPort port_{chain_};
    SteadyTickCounter ticks_;
    SerialLink link_{port_, ticks_};
    ChainSetup setup_{link_};
    std::unique_ptr<FormMain> form_;
    int exits_ = 0;
    std::vector<std::string> messages_;
};

// Someone else's file under the settings file's name: the start-up says so without
// showing its content, Exit says so again, ends, and leaves the file as it was.
TEST_F(FormMainSettingsTest, AFileThatIsNotASettingsFileIsToldAtStartAndAtExitAndKept) {
    const std::string notes = "root:$6$s3cr3t:19000:0:99999:7:::\n";
    WriteSettings(notes);
    Start();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("it is not a settings file of the bench"), std::string::npos)
        << messages_[0];
    EXPECT_EQ(setup_.PortBase(), 888);
    form_->cmdExit_Click();
    EXPECT_EQ(exits_, 1);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_NE(messages_[1].find("so Exit leaves it as it is"), std::string::npos) << messages_[1];
    for (const std::string& message : messages_) {
        EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
    }
    EXPECT_EQ(SettingsContent(), notes);
}

// A hand-edited file that clears both port options: the window shows the port its writes
// go to, and Exit saves that one.
TEST_F(FormMainSettingsTest, AFileThatSelectsNoPortLeavesThePortDrivenSelected) {
    WriteSettings(kSaved + "#TRUE#,#FALSE#\r\n#TRUE#,#FALSE#\r\n");
    Start();
    EXPECT_TRUE(Selected("optLPT1"));
    EXPECT_FALSE(Selected("optLPT2"));
    EXPECT_EQ(setup_.PortBase(), 888);
    form_->SaveSettings();
    EXPECT_TRUE(SettingsContent().ends_with("\r\n#TRUE#,#TRUE#\r\n#TRUE#,#FALSE#\r\n"))
        << SettingsContent();
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace kld
