// The settings file as the main window meets it at start-up and at Exit.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <string>

#include "tests/main_window/form_main_fixture.h"

namespace kld::testing {
namespace {

// Someone else's file under the settings file's name: the start-up says so without
// showing its content, Exit says so again, ends, and leaves the file as it was.
TEST_F(FormMainTest, AFileThatIsNotASettingsFileIsToldAtStartAndAtExitAndKept) {
    const std::string notes = "root:$6$s3cr3t:19000:0:99999:7:::\n";
    WriteSettings(notes);
    Start();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].toStdString().find("it is not a settings file of the bench"),
              std::string::npos)
        << messages_[0].toStdString();
    EXPECT_EQ(setup_->PortBase(), 888);
    form_->cmdExit_Click();
    EXPECT_EQ(exits_, 1);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_NE(messages_[1].toStdString().find("so Exit leaves it as it is"), std::string::npos)
        << messages_[1].toStdString();
    for (const QString& message : messages_) {
        EXPECT_FALSE(message.contains(QStringLiteral("s3cr3t"))) << message.toStdString();
    }
    EXPECT_EQ(SettingsContent(), notes);
}

// A hand-edited file that clears both port options: the window shows the port its writes
// go to, and Exit saves that one.
TEST_F(FormMainTest, AFileThatSelectsNoPortLeavesThePortDrivenSelected) {
    WriteSettings(SettingsFile({{10, "#TRUE#,#FALSE#"}, {11, "#TRUE#,#FALSE#"}}));
    Start();
    EXPECT_TRUE(Find<QRadioButton>("optLPT1")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("optLPT2")->isChecked());
    EXPECT_EQ(setup_->PortBase(), 888);
    form_->SaveSettings();
    EXPECT_TRUE(SettingsContent().ends_with("\r\n#TRUE#,#TRUE#\r\n#TRUE#,#FALSE#\r\n"))
        << SettingsContent();
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace kld::testing
