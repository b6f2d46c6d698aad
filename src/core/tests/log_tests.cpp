/*
 * Follows a log line from its building to its two outlets, the log file and the console window. An
 * eLogMessage gathers text through streaming, starting with the colour tag and stamp of its
 * channel, and a temporary one has delivered its line by the end of its statement. The file
 * receives the line without markup and with CR LF endings, while the console receives it with its
 * tags. Console variables switch the outlets and are read again at each line, so the tests set
 * them first and the fixtures put them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/core_services.h"
#include "core/log_message.h"
#include "core/rgba_color.h"
#include "platform/posix_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/fake_clock.h"

namespace {

using Core::eLogMessage;

std::vector<std::string> g_console;
// Runs parallel to g_console: entry i is the channel of line i.
std::vector<int> g_channels;

// Collects what reaches the console window, and sets the console switches
// for one test.
class LogConsole : public testing::Test {
 protected:
  void SetUp() override {
    g_console.clear();
    g_channels.clear();
    // The callback writes to globals rather than to the fixture, so both lists must be emptied
    // before each test.
    Core::GuiCalls().printToConsole.Bind([](int channel, const std::string& line) {
      g_console.push_back(line);
      g_channels.push_back(channel);
    });
    for (const char* name : kSwitches) saved_.push_back(Core::FindVariable(name)->GetInt());
  }
  void TearDown() override {
    // Unbound first, so that nothing logged from here on reaches the lists.
    Core::GuiCalls().printToConsole.Unbind();
    // The values are restored by index, which works because SetUp saved them in the order of
    // kSwitches.
    for (size_t i = 0; i < std::size(kSwitches); ++i) Core::FindVariable(kSwitches[i])->SetInt(saved_[i]);
  }
  static void Set(const char* name, int value) { Core::FindVariable(name)->SetInt(value); }

  static constexpr const char* kSwitches[] = {"con_messages", "con_debugs", "con_warnings", "con_errors"};
  std::vector<int> saved_;
  // As a member it exists before SetUp and until after TearDown, so the lines of these tests go to
  // a temporary folder throughout.
  CoreTests::eFreshLog log_;
};

TEST(LogLine, MessageTextCannotOpenATag) {
  eLogMessage line(eLogMessage::Message);
  line << "a<b" << '<' << std::string("c") << 42;
  // Each '<' from streamed text is doubled, while tags added by the class keep a single one;
  // StripMarkup turns the pair back into one.
  EXPECT_EQ(line.Text(), "a<<b<<c42");
  EXPECT_EQ(Core::StripMarkup(line.Text()), "a<b<c42");
}

TEST(LogLine, ChannelsStartWithTheirColourAndStamp) {
  TestSupport::eFakeClock clock;
  clock.SetMs(3723500);  // 1 h 2 min 3.5 s
  // Of the five channels only Warning brings its stamp along; the others get one through
  // AppendTime. The half second of 3723500 ms is cut off, not rounded.
  EXPECT_EQ(eLogMessage(eLogMessage::Warning).Text(), "<c(magenta)>[01:02:03] ");
  EXPECT_EQ(eLogMessage(eLogMessage::Error).Text(), "<c(red)>");
  EXPECT_EQ(eLogMessage(eLogMessage::Message).Text(), "");
  EXPECT_EQ(eLogMessage(eLogMessage::Debug).Text(), "");
  EXPECT_EQ(eLogMessage(eLogMessage::Exception).Text(), "");
  clock.SetMs(100LL * 3600000 + 59 * 60000 + 59999);  // hours do not wrap
  EXPECT_EQ(eLogMessage(eLogMessage::Message).AppendTime().Text(), "[100:59:59]");
}

TEST(LogLine, ColourTagUsesTheColoursTextForm) {
  eLogMessage line(eLogMessage::Message);
  // A colour with a name is written by name, others as eight hex digits with the highest byte
  // moved to the end: 0x80123456 gives 12345680.
  line.AppendColour(Colors::Cyan).AppendColour(eRGBAColor(0x80123456)) << "x";
  line.EndLine();
  EXPECT_EQ(line.Text(), "<c(cyan)><c(12345680)>x\n");
}

TEST(LogMarkup, FileFormDropsTagsAndEndsLinesWithCrLf) {
  struct Case {
    const char* line;
    const char* file;
  };
  const Case cases[] = {
      {"plain\n", "plain\r\n"},
      {"<c(red)>error\n", "error\r\n"},
      {"a<<b", "a<b"},
      {"<<<<", "<<"},
      {"x<b>y<c(00ff00ff)>z", "xyz"},
      {"a<tag\nstill tag>b\n", "ab\r\n"},
      {"<x<<y>z", "z"},  // a '<' later in a tag is dropped with the tag
      {"open<", "open"},
      {"\n\n", "\r\n\r\n"},
  };
  // A tag runs from a single '<' to the next '>', even across a line end, which vanishes with it;
  // a tag never closed swallows the rest of the text.
  for (const Case& c : cases) EXPECT_EQ(Core::StripMarkup(c.line), c.file) << c.line;
}

TEST(LogFile, CreatedUnderTheUserFolderOnTheFirstLineAndTruncatedOnce) {
  CoreTests::eFreshLog log;
  // A log left by an earlier run.
  log.Folder().Write("my games/kestrand/log/kestrand.log", "old run, a much longer line than the new one\r\n");
  EXPECT_EQ(Core::LogFilePath(), log.LogPath());
  eLogMessage(eLogMessage::Message) << "a\n";
  EXPECT_EQ(log.Content(), "a\r\n");
  eLogMessage(eLogMessage::Message) << "b\n";
  EXPECT_EQ(log.Content(), "a\r\nb\r\n");
}

TEST(LogFile, ALineWithoutTerminatorIsContinuedByTheNext) {
  CoreTests::eFreshLog log;
  eLogMessage(eLogMessage::Error) << "first ";
  eLogMessage(eLogMessage::Message).EndLine();
  // The streamed "x<<" is stored with four signs and halved again for the file, so the reader sees
  // what was written.
  eLogMessage(eLogMessage::Debug) << "x<<"
                                  << "\n";
  EXPECT_EQ(log.Content(), "first \r\nx<<\r\n");
}

TEST(LogFile, NothingIsCreatedWhileConFileIsOff) {
  CoreTests::eFreshLog log;
  Core::FindVariable("con_file")->SetInt(0);
  eLogMessage(eLogMessage::Exception) << "lost\n";
  // Not even the folders may appear while the switch is off, and the exception channel is no
  // exemption.
  EXPECT_FALSE(Platform::FileExists(log.Folder().Path() + "/my games"));
  Core::FindVariable("con_file")->SetInt(1);  // read at every line
  eLogMessage(eLogMessage::Message) << "kept\n";
  EXPECT_EQ(log.Content(), "kept\r\n");
}

TEST(LogFile, AnUnwritableFolderLosesTheLinesAndSaysSoOnceWithTheReason) {
  CoreTests::eFreshLog log;
  // A file where the folder "log" should be.
  log.Folder().Write("my games/kestrand/log", "not a folder");
  // The capture spans both lines, so a second complaint for the second lost line would show up in
  // the comparison.
  testing::internal::CaptureStderr();
  eLogMessage(eLogMessage::Warning) << "lost\n";
  eLogMessage(eLogMessage::Message) << "lost too\n";
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.Content(), "");
  EXPECT_EQ(said, "The log " + log.LogPath() + " cannot be written (Not a directory): this run keeps no log\n");
  EXPECT_EQ(Core::OpenLogFilePath(), "") << "the log is named only when it is open";
}

TEST(LogFile, TheOpenLogIsNamedOnceItsFirstLineIsWritten) {
  CoreTests::eFreshLog log;
  // Unlike LogFilePath, which names the place in advance, this stays empty until the file is
  // really open.
  EXPECT_EQ(Core::OpenLogFilePath(), "");
  eLogMessage(eLogMessage::Message) << "a\n";
  EXPECT_EQ(Core::OpenLogFilePath(), log.LogPath());
}

TEST_F(LogConsole, EachChannelReachesTheConsoleOnlyWhenSwitchedOn) {
  Set("con_messages", 1);
  Set("con_debugs", 0);
  Set("con_warnings", 0);
  Set("con_errors", 1);
  eLogMessage(eLogMessage::Message) << "m<\n";
  eLogMessage(eLogMessage::Debug) << "d\n";
  eLogMessage(eLogMessage::Warning) << "w\n";
  eLogMessage(eLogMessage::Error) << "e\n";
  Set("con_debugs", 1);  // takes effect at the next line
  eLogMessage(eLogMessage::Debug) << "d2\n";
  // The console text keeps its markup: the '<' of the first line is still doubled and the error
  // line still has its colour tag.
  EXPECT_EQ(g_console, (std::vector<std::string>{"m<<\n", "<c(red)>e\n", "d2\n"}));
}

TEST_F(LogConsole, AConsoleEchoShowsEveryChannelOfItsThreadButTheExceptionOne) {
  for (const char* name : kSwitches) Set(name, 0);
  {
    // The echo lasts as long as this object, so the line logged after the block is no longer
    // shown.
    const Core::eConsoleEcho echo;
    eLogMessage(eLogMessage::Message) << "m\n";
    eLogMessage(eLogMessage::Debug) << "d\n";
    eLogMessage(eLogMessage::Error) << "e\n";
    eLogMessage(eLogMessage::Exception) << "x\n";
    // Joined inside the block so that the line is logged while the echo is active; it stays hidden
    // because it comes from another thread.
    std::thread([] { eLogMessage(eLogMessage::Debug) << "elsewhere\n"; }).join();
  }
  eLogMessage(eLogMessage::Debug) << "after\n";
  EXPECT_EQ(g_console, (std::vector<std::string>{"m\n", "d\n", "<c(red)>e\n"}));
  EXPECT_EQ(g_channels, (std::vector<int>{eLogMessage::Message, eLogMessage::Debug, eLogMessage::Error}));
}

TEST_F(LogConsole, ExceptionLinesGoToTheFileButNeverToTheConsole) {
  for (const char* name : kSwitches) Set(name, 0);
  eLogMessage(eLogMessage::Exception) << "block\n";
  // With all four switches on, the second line shows that none of them governs the exception
  // channel.
  for (const char* name : kSwitches) Set(name, 1);
  eLogMessage(eLogMessage::Exception) << "again\n";
  EXPECT_TRUE(g_console.empty());
  EXPECT_EQ(log_.Content(), "block\r\nagain\r\n");
}

TEST_F(LogConsole, WarningLineInTheFileStartsWithTheStamp) {
  TestSupport::eFakeClock clock;
  clock.SetMs(3723500);
  Set("con_warnings", 1);
  eLogMessage(eLogMessage::Warning) << "careful\n";
  // The stamp is ordinary text behind the tag, so stripping the markup for the file leaves it in
  // place.
  EXPECT_EQ(log_.Content(), "[01:02:03] careful\r\n");
  EXPECT_EQ(g_console, (std::vector<std::string>{"<c(magenta)>[01:02:03] careful\n"}));
}

}  // namespace
