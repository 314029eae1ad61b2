#include "platform/Dialogs.h"

#include <gtest/gtest.h>

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

TEST(Dialogs, ScriptRecordsMessagesAndAnswersInOrder)
{
    platform::DialogScript script;
    script.AnswerMessage(MsgResult::No);
    EXPECT_EQ(platform::ShowMessage(nullptr, "Delete?", MsgButtons::YesNo, MsgIcon::Warning), MsgResult::No);
    // With no answer left, the box's default button answers.
    EXPECT_EQ(platform::ShowMessage(nullptr, "Again?", MsgButtons::YesNo, MsgIcon::Warning), MsgResult::Yes);
    EXPECT_EQ(platform::ShowMessage(nullptr, "Done"), MsgResult::Ok);
    ASSERT_EQ(script.Messages().size(), 3u);
    EXPECT_EQ(script.Messages()[0].text, "Delete?");
    EXPECT_EQ(script.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(script.Messages()[2].buttons, MsgButtons::Ok);
}

TEST(Dialogs, OpenFileIsAnsweredFromTheScriptOrCancelled)
{
    platform::DialogScript script;
    script.AnswerOpenFile("/tmp/plan.bmp");
    EXPECT_EQ(platform::GetOpenFileName(nullptr, "Open", "/tmp", "*.bmp"), "/tmp/plan.bmp");
    EXPECT_TRUE(platform::GetOpenFileName(nullptr, "Open", "/tmp", "*.bmp").isEmpty());
    ASSERT_EQ(script.FileRequests().size(), 2u);
    EXPECT_EQ(script.FileRequests()[0].filter, "*.bmp");
}

} // namespace
