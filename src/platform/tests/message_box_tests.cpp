/*
 * Checks message boxes in two set-ups: with a scripted handler that gives prepared answers and
 * records what was shown, and with no handler, where the text goes to standard error.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/message_box.h"
#include "testsupport/scripted_message_box.h"

namespace {

TEST(MessageBox, ScriptedAnswersAndDefaults) {
  TestSupport::eScriptedMessageBox box;
  box.Answer(Platform::eAnswer::Retry);
  EXPECT_EQ(Platform::MessageBox({"Exception", "text", Platform::eButtons::RetryCancel, true}),
            Platform::eAnswer::Retry);
  // The one prepared answer is used up, so the default for the buttons comes back: Cancel here, Ok
  // for the box with a single button.
  EXPECT_EQ(Platform::MessageBox({"Exception", "again", Platform::eButtons::RetryCancel, true}),
            Platform::eAnswer::Cancel);
  EXPECT_EQ(Platform::MessageBox({"Note", "ok", Platform::eButtons::Ok, false}), Platform::eAnswer::Ok);
  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(box.Shown().size(), 3u);
  EXPECT_EQ(box.Shown()[0].caption, "Exception");
  EXPECT_EQ(box.Shown()[1].text, "again");
}

TEST(MessageBox, HeadlessWritesToStandardErrorAndAnswersOk) {
  const TestSupport::eScriptedMessageBox restore;  // the silent test handler comes back afterwards
  Platform::SetMessageBoxHandler({});
  ASSERT_TRUE(Platform::IsHeadless());
  // Capturing has to start before the first box, or its text would be missed.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Platform::MessageBox({"Caption", "Body", Platform::eButtons::Ok, false}), Platform::eAnswer::Ok);
  EXPECT_EQ(Platform::MessageBox({"Caption", "Body", Platform::eButtons::RetryCancel, false}),
            Platform::eAnswer::Cancel);
  EXPECT_EQ(Platform::MessageBox({"Error", "2:\t{x 1\xAB}", Platform::eButtons::Ok, false}), Platform::eAnswer::Ok);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Caption]\nBody\n"), std::string::npos);
  EXPECT_NE(err.find("2:\t{x 1\xC2\xAB}"), std::string::npos);  // UTF-8 on the terminal
}

}  // namespace
