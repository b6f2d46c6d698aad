#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/services.h"
#include "platform/posix_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/temp_folder.h"

namespace {

using CoreTests::RaisedMessage;
using testing::HasSubstr;

class LocalisedText : public testing::Test {
 protected:
  void SetUp() override {
    Core::ResetTextsForTests();
    IO::Repository::Clear();
  }
  void TearDown() override {
    IO::Services::Actors().loadTalkTable.Unbind();
    Core::ResetTextsForTests();
    IO::Repository::Clear();
    eRegistry::GetRoot().Clear();
  }

  // Mounts a folder as the game data and loads its language files.
  static void LoadFrom(const std::string& folder) {
    IO::Repository::Clear();
    IO::Repository::Mount(folder, "resource/");
    Core::LoadTexts();
  }
  // Writes one language file below "/interface/text/" of a game folder of
  // the test's own and loads the texts of that folder.
  void LoadFile(const std::string& name, const std::string& content) {
    folder_.Write("interface/text/" + name, content);
    LoadFrom(folder_.Path() + "/");
  }

  static std::string Text(const char* key) {
    const char* text = Core::FindText(key);
    return text ? text : "<none>";
  }

  TestSupport::eTempFolder folder_;
};

TEST_F(LocalisedText, KeysComeFromTheFilesPlaceNameAndGroups) {
  LoadFrom(KESTRAND_TEST_DATA + "/texts/");
  EXPECT_EQ(Text("menu/title"), "Start");
  EXPECT_STREQ(Core::GetText("MENU/Title"), "Start");
  EXPECT_EQ(Text("menu/a/b"), "nested");
  EXPECT_EQ(Text("menu/a/c"), "upper");  // entry names are lower-cased
  EXPECT_EQ(Text("menu/escaped"), "line\none \"quoted\"");
  // A file whose name begins with '#' puts its entries under its folder.
  EXPECT_EQ(Text("title"), "Common");
  EXPECT_EQ(Text("sub/title"), "Sub");
  EXPECT_EQ(Text("sub/menu/title"), "Sub menu");
  // "#common.lng" comes first in the walk: "menu.lng" overrides its text, but
  // what only it has stays.
  EXPECT_EQ(Text("menu/footer"), "Only here");
}

TEST_F(LocalisedText, GetTextFallsBackToTheKey) {
  LoadFrom(KESTRAND_TEST_DATA + "/texts/");
  const char* key = "menu/no such text";
  EXPECT_EQ(Core::GetText(key), key);
  EXPECT_STREQ(Core::GetText(nullptr), "");
  EXPECT_EQ(Core::FindText(key), nullptr);
  EXPECT_EQ(Core::FindText(nullptr), nullptr);
  // An empty text is a text.
  ASSERT_NE(Core::FindText("menu/empty"), nullptr);
  EXPECT_STREQ(Core::FindText("menu/empty"), "");
  EXPECT_STREQ(Core::GetText("menu/empty"), "");
}

TEST_F(LocalisedText, LoadingAgainReplacesTextsAndKeepsRemovedKeys) {
  int talkLoads = 0;
  static int* counter = nullptr;
  counter = &talkLoads;
  IO::Services::Actors().loadTalkTable.Bind([] { ++*counter; });

  LoadFile("menu.lng", "{tags {\"a\" \"one\"} {\"b\" \"two\"}}");
  EXPECT_EQ(talkLoads, 1);
  LoadFile("menu.lng", "{tags {\"a\" \"changed\"}}");
  EXPECT_EQ(talkLoads, 2);
  EXPECT_EQ(Text("menu/a"), "changed");
  EXPECT_EQ(Text("menu/b"), "two");
}

TEST_F(LocalisedText, TextsSetAndErasedByKeyAndAReloadKeepsOnlyWhatTheFilesHold) {
  LoadFile("menu.lng", "{tags {\"a\" \"one\"} {\"b\" \"two\"}}");
  Core::SetText("Menu/New", "added");
  Core::SetText("menu/A", "edited");
  EXPECT_EQ(Text("menu/new"), "added");
  EXPECT_EQ(Text("menu/a"), "edited");
  EXPECT_EQ(Core::TextKeys("MENU/"), (std::vector<std::string>{"menu/a", "menu/b", "menu/new"}));
  EXPECT_TRUE(Core::EraseText("MENU/B"));
  EXPECT_FALSE(Core::EraseText("menu/b"));
  EXPECT_EQ(Text("menu/b"), "<none>");

  // A plain load keeps the added key; the emptying reload does not.
  Core::LoadTexts();
  EXPECT_EQ(Text("menu/new"), "added");
  EXPECT_EQ(Text("menu/a"), "one");
  Core::ReloadTexts();
  EXPECT_EQ(Text("menu/new"), "<none>");
  EXPECT_EQ(Text("menu/b"), "two");
}

TEST_F(LocalisedText, DamagedFilesAreTheReadersErrorsWithTheFileName) {
  struct eCase {
    const char* text;
    const char* message;
  };
  const eCase cases[] = {
      {"{texts {\"a\" \"b\"}}", "File signature mismatch (read 'texts' instead of 'tags')"},
      {"{tags {a \"b\"}}", "String expected!"},
      {"{tags {\"a\" 5}}", "Block terminator expected!"},
  };
  for (const eCase& c : cases) {
    const std::string message = RaisedMessage([&] { LoadFile("bad.lng", c.text); });
    EXPECT_THAT(message, HasSubstr(c.message)) << c.text;
    EXPECT_THAT(message, HasSubstr("bad.lng")) << c.text;
  }
  std::string deep = "{tags ";
  for (int i = 0; i < 300; ++i) deep += "{\"g\" ";
  deep += "{\"e\" \"t\"}" + std::string(300, '}') + "}";
  EXPECT_THAT(RaisedMessage([&] { LoadFile("bad.lng", deep); }),
              HasSubstr("text groups nested deeper than 256 levels"));
}

// 2 March 2007, 09:05:07 local time.
time_t MarchTheSecond() {
  tm local{};
  local.tm_year = 2007 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 2;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  return mktime(&local);
}

const char* kMonths = "January February March April May June July August September October November December";

std::string TimeFile(const std::string& months, const std::string& format) {
  return "{tags {\"time\" {\"month\" \"" + months + "\"} {\"format\" \"" + format + "\"}}}";
}

TEST_F(LocalisedText, TimeIsFilledIntoTheLocalisedFormat) {
  const time_t t = MarchTheSecond();
  LoadFile("#time.lng", TimeFile(kMonths, "%3% %2% %1%, %4%:%5%"));
  EXPECT_EQ(Core::TimeToText(&t), "2 March 2007, 9:5");
  EXPECT_EQ(Core::TimeToText(nullptr), "");

  // Formats come from files: printf conversions are checked against the
  // arguments (year, month name, day, ...), so a wrong or dangerous one shows
  // its argument's plain text and never reads a wrong argument.
  LoadFile("#time.lng", TimeFile(kMonths, "%d. %s %d"));
  EXPECT_EQ(Core::TimeToText(&t), "2007. March 2");
  LoadFile("#time.lng", TimeFile(kMonths, "%s %d %n %p"));
  EXPECT_EQ(Core::TimeToText(&t), "2007 March 2 9");
}

TEST_F(LocalisedText, WithoutMonthNamesTheDateHasTheFixedForm) {
  const time_t t = MarchTheSecond();
  EXPECT_EQ(Core::TimeToText(&t), "Fri Mar  2 09:05:07 2007");
}

TEST_F(LocalisedText, TheMonthListMustHoldTwelveNames) {
  const time_t t = MarchTheSecond();
  LoadFile("#time.lng", TimeFile("Jan Feb Mar", "%2% %1%"));
  {
    CoreTests::eFreshLog log;
    EXPECT_EQ(RaisedMessage([&] { EXPECT_EQ(Core::TimeToText(&t), "3 2007"); }), "<nothing raised>");
    EXPECT_THAT(log.Content(), HasSubstr("Must be 12 months in localization \"time/month\""));
  }
  // The warning comes once; every month shows as its number.
  CoreTests::eFreshLog quiet;
  EXPECT_EQ(Core::TimeToText(&t), "3 2007");
  EXPECT_EQ(quiet.Content().find("Must be 12"), std::string::npos);
  tm december{};
  december.tm_year = 107;
  december.tm_mon = 11;
  december.tm_mday = 24;
  december.tm_hour = 12;
  december.tm_isdst = -1;
  const time_t late = mktime(&december);
  EXPECT_EQ(Core::TimeToText(&late), "12 2007");
}

TEST_F(LocalisedText, TheEditorsFileForAPrefixFollowsTheKeyTree) {
  EXPECT_THAT(RaisedMessage([] { Core::TextFilePath("mission/"); }),
              HasSubstr("Registry node 'editor/text_path' not found"));
  eRegistry::eKey("editor/text_path").GetOrCreateNode()->value = "/Interface\\Text/";
  EXPECT_EQ(Core::TextFilePath("Mission/M1/"), "/interface/text/mission/m1.lng");
  EXPECT_EQ(Core::TextFilePath("menu"), "/interface/text/menu.lng");
}

// Saving may write below the working folder, so the test works in a game
// folder of its own.
class SavedTexts : public LocalisedText {
 protected:
  void SetUp() override {
    LocalisedText::SetUp();
    ASSERT_TRUE(workingFolder_.Enter(folder_.Path()));
    eRegistry::eKey("editor/text_path").GetOrCreateNode()->value = "/interface/text/";
  }

  IoTests::eWorkingFolder workingFolder_;
};

TEST_F(SavedTexts, SavedTextsReadBackToTheSameKeys) {
  LoadFile("mission/m1.lng",
           "{tags {\"Objective\" \"Take the \\\"bridge\\\"\"} {\"tasks\" {\"a\" \"one\"} {\"b\" {\"c\" \"deep\"}}}"
           " {\"x\" \"after\"}}");
  LoadFile("other.lng", "{tags {\"kept\" \"out\"}}");
  Core::SaveTexts("Mission/M1/");

  // The repository writes over the disk file the name came from.
  EXPECT_EQ(folder_.Read("interface/text/mission/m1.lng"),
            "{tags\r\n"
            "\t{\"objective\" \"Take the \\\"bridge\\\"\"}\r\n"
            "\t{\"tasks\"\r\n"
            "\t\t{\"a\" \"one\"}\r\n"
            "\t\t{\"b\"\r\n"
            "\t\t\t{\"c\" \"deep\"}\r\n"
            "\t\t}\r\n"
            "\t}\r\n"
            "\t{\"x\" \"after\"}\r\n"
            "}\r\n");

  Core::ResetTextsForTests();
  LoadFrom(folder_.Path() + "/");
  EXPECT_EQ(Text("mission/m1/objective"), "Take the \"bridge\"");
  EXPECT_EQ(Text("mission/m1/tasks/a"), "one");
  EXPECT_EQ(Text("mission/m1/tasks/b/c"), "deep");
  EXPECT_EQ(Text("mission/m1/x"), "after");
}

// Names may hold '/' and groups may be nameless, which gives keys with empty
// parts; a save writes groups only for named parts, so such keys are read
// without them and the first save is already the one every later save gives.
TEST_F(SavedTexts, NamesWithEmptyPartsGiveKeysThatASaveKeeps) {
  LoadFile(
      "fuzz.lng",
      "{tags {\"/emp\x1c\x1cty\" \"one\"} {\"a\" \"two\"} {\"b//c\" \"three\"} {\"\" {\"d\" \"four\"} {\"\" \"five\"}}"
      " {\"e/\" \"six\"} {\"g\" {\"/h\" \"seven\"}}}");
  const std::pair<const char*, const char*> expected[] = {
      {"fuzz/emp\x1c\x1cty", "one"},
      {"fuzz/a", "two"},
      {"fuzz/b/c", "three"},
      {"fuzz/d", "four"},
      {"fuzz/", "five"},
      {"fuzz/e/", "six"},
      {"fuzz/g/h", "seven"},
  };
  for (const auto& [key, text] : expected) EXPECT_EQ(Text(key), text) << key;
  EXPECT_EQ(Text("fuzz//emp\x1c\x1cty"), "<none>");

  Core::SaveTexts("fuzz");
  const std::string first = folder_.Read("interface/text/fuzz.lng");
  Core::ResetTextsForTests();
  LoadFrom(folder_.Path() + "/");
  for (const auto& [key, text] : expected) EXPECT_EQ(Text(key), text) << key;
  Core::SaveTexts("fuzz");
  EXPECT_EQ(folder_.Read("interface/text/fuzz.lng"), first);
}

// A prefix without its closing '/' still names one group: the keys of
// "menus" stay out of "menu.lng".
TEST_F(SavedTexts, APrefixMatchesWholeGroups) {
  folder_.Write("interface/text/menus.lng", "{tags {\"other\" \"Theirs\"}}");
  LoadFile("menu.lng", "{tags {\"title\" \"Mine\"}}");
  Core::SaveTexts("Menu");
  EXPECT_EQ(folder_.Read("interface/text/menu.lng"), "{tags\r\n\t{\"title\" \"Mine\"}\r\n}\r\n");
  Core::ResetTextsForTests();
  LoadFrom(folder_.Path() + "/");
  EXPECT_EQ(Text("menu/title"), "Mine");
  EXPECT_EQ(Text("menus/other"), "Theirs");
  EXPECT_EQ(Text("menu/other"), "<none>");
}

}  // namespace
