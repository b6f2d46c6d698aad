// The data-file forms of small values and of the classes below the reader:
// tag lists, the quant control's scene block, times and deadlines, random
// parameters and pairs, resources read by blocks with extension files, and
// the descriptions of patch archives. Each form reads back what it writes,
// and bad input is refused with the file and line that hold it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "core/random_parameter.h"
#include "core/tags.h"
#include "io/buffer_stream.h"
#include "io/keyword_list.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/resource.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/vec2.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"
#include "testsupport/temp_folder.h"
#include "testsupport/zip_writer.h"

namespace {

using CoreTests::RaisedMessage;
using IoTests::Written;
using testing::AllOf;
using testing::HasSubstr;

// Reads a text in memory (no end check).
void ReadText(std::string text, const std::function<void(eSDLReader&)>& read) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  read(reader);
}

// Writes, reads the text back into a fresh object, writes that again: the two
// texts must be the same bytes. Returns the text.
template <class T>
std::string RoundTrip(const T& original, const std::function<void(const T&, eSDLWriter&)>& write,
                      const std::function<void(T&, eSDLReader&)>& read, T fresh = T()) {
  const std::string first = Written([&](eSDLWriter& writer) { write(original, writer); });
  ReadText(first, [&](eSDLReader& reader) {
    read(fresh, reader);
    EXPECT_TRUE(reader.Peek(eSDLToken::End)) << "left unread in: " << first;
  });
  const std::string second = Written([&](eSDLWriter& writer) { write(fresh, writer); });
  EXPECT_EQ(second, first);
  return first;
}

eTags Tags(const std::string& names) {
  eTags tags;
  tags.FromString(names, ' ');
  return tags;
}

// Fixture files in a temporary folder mounted as the game data, so that
// errors name them ("/forms/a.set").
class DataForms : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    IO::Repository::Mount(folder_.Path() + "/", "resource/");
  }
  void TearDown() override { IO::Repository::Clear(); }

  // Writes the file and registers it under "/forms/<name>".
  eResourceName File(const std::string& name, const std::string& content) {
    IO::Repository::RegisterFile(folder_.Write("forms/" + name, content), "resource/forms/" + name,
                                 static_cast<uint32_t>(content.size()));
    return eResourceName("/forms/" + name);
  }

  TestSupport::eTempFolder folder_;
};

// --- tag lists -------------------------------------------------------------

TEST(TagsForm, EntriesAddRemoveAndClearAsTheFileSays) {
  struct eCase {
    const char* start;
    const char* text;
    const char* result;
  } const cases[] = {
      {"a b", "clear \"x\"", "x"},    {"a b", "CLEAR", ""},
      {"a", "\"x -a\"", "a x"},  // one string: its minus pieces act on the pieces only
      {"a", "\"x\" \"-a\"", "x"},     {"a", "\"x\" \"-a\" \"y z\"", "x y z"},  // two or more: one entry each
      {"", "\"A B\" \"a b\"", "a b"}, {"a", "", "a"},
  };
  for (const eCase& c : cases) {
    eTags tags = Tags(c.start);
    ReadText(c.text, [&](eSDLReader& reader) { tags.Load(reader, false); });
    EXPECT_EQ(tags.ToString(' '), c.result) << c.text;
  }
}

TEST(TagsForm, ReadingStopsAtTheFirstTokenThatIsNotAString) {
  eTags tags;
  ReadText("\"a\" \"b\" 5}", [&](eSDLReader& reader) {
    tags.Load(reader, false);
    EXPECT_EQ(reader.GetInt(), 5);
  });
  EXPECT_EQ(tags.ToString(' '), "a b");
}

TEST(TagsForm, TranslatedNamesPassThroughTheScenesTable) {
  eTags::SetNameTranslator([](const std::string& name) { return name == "old" ? std::string("new") : name; });
  eTags translated;
  eTags plain;
  ReadText("\"old\" \"x\"", [&](eSDLReader& reader) { translated.Load(reader, true); });
  ReadText("\"old\" \"x\"", [&](eSDLReader& reader) { plain.Load(reader, false); });
  eTags::SetNameTranslator(nullptr);
  EXPECT_EQ(translated.ToString(' '), "new x");
  EXPECT_EQ(plain.ToString(' '), "old x");
}

TEST(TagsForm, SavingAgainstABaseWritesAdditionsThenRemovals) {
  const eTags base = Tags("a b");
  EXPECT_EQ(Written([&](eSDLWriter& writer) { Tags("a c").Save(writer, &base); }), "\"c\" \"-b\"");
  EXPECT_EQ(Written([&](eSDLWriter& writer) { Tags("c a").Save(writer); }), "\"c\" \"a\"");
  EXPECT_EQ(Written([&](eSDLWriter& writer) { Tags("b a").Save(writer, &base); }), "");
}

TEST(TagsForm, WhatIsSavedAgainstABaseLoadsBackIntoACopyOfTheBase) {
  const eTags base = Tags("a b");
  // A lone removal, or a lone name with a blank, would be read in the
  // blank-separated form and lost: an empty entry follows it.
  eTags spaced;
  spaced.AddName("x y");
  for (const eTags& list : {Tags("a c"), Tags("a"), Tags(""), Tags("c"), Tags("b d a"), spaced}) {
    const std::string text = RoundTrip<eTags>(
        list, [&](const eTags& tags, eSDLWriter& writer) { tags.Save(writer, &base); },
        [](eTags& tags, eSDLReader& reader) { tags.Load(reader, false); }, base);
    eTags loaded = base;
    ReadText(text, [&](eSDLReader& reader) { loaded.Load(reader, false); });
    EXPECT_TRUE(loaded.ContainsAll(list) && list.ContainsAll(loaded)) << text;
  }
  EXPECT_EQ(Written([&](eSDLWriter& writer) { Tags("a").Save(writer, &base); }), "\"-b\" \"\"");
}

TEST_F(DataForms, ANameOtherThanClearBeforeTheTagsIsRefusedWithItsPlace) {
  const eResourceName name = File("tags.set", "\"a\"\nkeep \"b\"\n");
  const std::string message = RaisedMessage([&] {
    eSDLReader reader(name);
    eTags tags;
    tags.Load(reader, false);
    tags.Load(reader, false);
  });
  EXPECT_THAT(message, AllOf(HasSubstr("unexpected token"), HasSubstr("file \"/forms/tags.set\""),
                             HasSubstr("2:\tkeep\xAB \"b\"")));
}

// --- the quant control's scene block ------------------------------------------

TEST(QuantControlForm, GameTimeAndItsOwnSpeedRequestReadBack) {
  eQuantControl control;
  control.SetTime(123456);
  control.SetRequest(eQuantControl::IdOf(&control), 0.5f, 3.0f);
  control.SetRequest(eQuantControl::IdOf(&control) + 1, 2.0f, 3.0f);  // someone else's: not saved
  eQuantControl loaded;
  const std::string text = Written([&](eSDLWriter& writer) { control.Write(writer); });
  EXPECT_EQ(text, "{scenequant 123456}\r\n{speed 0.5}\r\n");
  ReadText(text, [&](eSDLReader& reader) { loaded.Read(reader); });
  EXPECT_EQ(loaded.GetTime(), 123456);
  const eQuantControl::eRequest* speed = loaded.FindRequest(eQuantControl::IdOf(&loaded));
  ASSERT_NE(speed, nullptr);
  EXPECT_FLOAT_EQ(speed->target, 0.5f);
  EXPECT_FLOAT_EQ(speed->duration, 20.0f);  // a loaded speed is reached over 20 quanta
  EXPECT_EQ(Written([&](eSDLWriter& writer) { loaded.Write(writer); }), text);

  // Without a request of its own only the time is written; names ignore case.
  eQuantControl plain;
  plain.SetTime(7);
  EXPECT_EQ(Written([&](eSDLWriter& writer) { plain.Write(writer); }), "{scenequant 7}\r\n");
  ReadText("{SceneQuant 9}", [&](eSDLReader& reader) { plain.Read(reader); });
  EXPECT_EQ(plain.GetTime(), 9);
}

TEST_F(DataForms, AnUnknownBlockInTheQuantControlsPartIsRefusedWithItsPlace) {
  const eResourceName name = File("quant.set", "{scenequant 5}\n{pace 2}\n");
  eQuantControl control;
  const std::string message = RaisedMessage([&] {
    eSDLReader reader(name);
    control.Read(reader);
  });
  EXPECT_THAT(message, AllOf(HasSubstr("unexpected token"), HasSubstr("file \"/forms/quant.set\""),
                             HasSubstr("2:\t{pace\xAB 2}")));
  EXPECT_THAT(RaisedMessage([&] {
                eSDLReader reader(File("quant2.set", "{scenequant 1.5}"));
                control.Read(reader);
              }),
              HasSubstr("Integer expected!"));
}

// --- times and deadlines ------------------------------------------------------

// The program's game time set for one test.
class GameTime : public testing::Test {
 protected:
  void SetUp() override { saved_ = Core::GetQuantControl().GetTime(); }
  void TearDown() override { Core::GetQuantControl().SetTime(saved_); }
  static void SetNow(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

 private:
  int32_t saved_ = 0;
};

TEST_F(GameTime, IntegersAndSecondsReadBackAsTheyWereWritten) {
  for (int32_t value : {0, -7, 2147483647, 1500, 1234567}) {
    RoundTrip<int32_t>(
        value, [](const int32_t& v, eSDLWriter& writer) { Core::SaveInt(writer, &v); },
        [&](int32_t& v, eSDLReader& reader) {
          Core::LoadInt(reader, &v);
          EXPECT_EQ(v, value);
        });
    RoundTrip<int32_t>(
        value, [](const int32_t& v, eSDLWriter& writer) { Core::SaveSeconds(writer, &v); },
        [&](int32_t& v, eSDLReader& reader) {
          Core::LoadSeconds(reader, &v);
          if (value > -16777216 && value < 16777216) {
            EXPECT_EQ(v, value);  // exact while a float holds the seconds
          }
        });
  }
  EXPECT_EQ(Written([](eSDLWriter& writer) {
              const int32_t ms = 1500;
              Core::SaveSeconds(writer, &ms);
            }),
            "1.5");
}

TEST_F(GameTime, DeadlinesAreWrittenAsTheSecondsLeftAndReadFromNow) {
  SetNow(10000);
  auto save = [](int32_t deadline) {
    return Written([&](eSDLWriter& writer) { Core::SaveDeadline(&deadline, writer); });
  };
  auto load = [](const std::string& text) {
    int32_t deadline = 12345;
    ReadText(text, [&](eSDLReader& reader) { Core::LoadDeadline(&deadline, reader); });
    return deadline;
  };
  EXPECT_EQ(save(0), "-1");
  EXPECT_EQ(save(11500), "1.5");
  // Reached but not yet seen by its owner: due at once after loading, not lost.
  EXPECT_EQ(save(9000), "0");
  EXPECT_EQ(load("-1"), 0);
  EXPECT_EQ(load("-0.5"), 0);
  EXPECT_EQ(load("0"), 10000);
  EXPECT_EQ(load("1.5"), 11500);

  // Saved at one time, loaded at another: the time left is kept.
  const std::string text = save(10250);
  SetNow(50000);
  EXPECT_EQ(load(text), 50250);
  EXPECT_EQ(save(50250), text);

  SetNow(0);  // "now" at the scene's start is still a deadline
  int32_t atStart = load("0");
  EXPECT_NE(atStart, 0);
  EXPECT_TRUE(Core::DeadlinePassed(&atStart));
}

// A periodic owner's due time keeps where it stands against now, behind it
// too, so that a loaded owner catches up as the saved one would have.
TEST_F(GameTime, PeriodDueTimesAreWrittenAsTheWholeMillisecondsFromNow) {
  SetNow(10000);
  auto save = [](int32_t due) { return Written([&](eSDLWriter& writer) { Core::SavePeriodDue(&due, writer); }); };
  auto load = [](const std::string& text) {
    int32_t due = 0;
    ReadText(text, [&](eSDLReader& reader) { Core::LoadPeriodDue(&due, reader); });
    return due;
  };
  const struct {
    int32_t due;
    const char* text;
  } cases[] = {{10137, "137"}, {10000, "0"}, {9100, "-900"}, {-2147483000, "2147474296"}};
  for (const auto& c : cases) {
    EXPECT_EQ(save(c.due), c.text) << c.due;
    EXPECT_EQ(load(c.text), c.due) << c.text;
  }
  // Behind by more than one period: the loaded owner fires on as many
  // calls in a row.
  int32_t saved = 9100;
  int32_t loaded = load(save(saved));
  for (int32_t call = 0; call < 4; ++call) {
    EXPECT_EQ(Core::CheckPeriod(&loaded, 400), Core::CheckPeriod(&saved, 400)) << call;
    EXPECT_EQ(loaded, saved);
  }
}

// --- pairs and random parameters ---------------------------------------------

TEST(RandomParameterForm, NumbersOrATextRangeAreRead) {
  struct eCase {
    const char* text;
    float center;
    float spread;
  } const cases[] = {
      {"", 0, 0}, {"3", 3, 0}, {"3 1", 3, 1}, {"\"2 4\"", 3, 1}, {"\"5\"", 5, 0}, {"(+ 1 1) 0.5", 2, 0.5f},
  };
  for (const eCase& c : cases) {
    eRandomParameter parameter(9, 9);
    ReadText(c.text, [&](eSDLReader& reader) { parameter.Load(reader); });
    EXPECT_EQ(parameter, eRandomParameter(c.center, c.spread)) << c.text;
  }
  for (const eRandomParameter& parameter :
       {eRandomParameter(3, 1), eRandomParameter(5, 0), eRandomParameter(-1.25f, -2)}) {
    RoundTrip<eRandomParameter>(
        parameter, [](const eRandomParameter& p, eSDLWriter& writer) { p.Save(writer); },
        [&](eRandomParameter& p, eSDLReader& reader) {
          p.Load(reader);
          EXPECT_EQ(p, parameter);
        });
  }
  EXPECT_EQ(Written([](eSDLWriter& writer) { eRandomParameter(5, 0).Save(writer); }), "5");

  // Numbers outside the float range are refused in both forms: the writer
  // would save them as 0. So is a range whose centre is past it on the way.
  for (const char* text : {"1e39", "2 1e39", "\"1e39\"", "\"0 inf\"", "\"nan\"", "\"3e38 3.4e38\""}) {
    eRandomParameter parameter;
    EXPECT_THAT(RaisedMessage([&] { ReadText(text, [&](eSDLReader& reader) { parameter.Load(reader); }); }),
                testing::HasSubstr("Number out of range!"))
        << text;
  }
}

TEST(Vec2Form, UpToTwoNumbersAreReadAndTheRestIsLeft) {
  Vec2 value(7, 7);
  ReadText("1.5 -2 3", [&](eSDLReader& reader) {
    value.Load(reader);
    EXPECT_EQ(reader.GetInt(), 3);
  });
  EXPECT_EQ(value.x, 1.5f);
  EXPECT_EQ(value.y, -2.0f);
  ReadText("4 \"x\"", [&](eSDLReader& reader) {
    value.Load(reader);
    EXPECT_EQ(reader.GetString(), "x");
  });
  EXPECT_EQ(value.x, 4.0f);
  EXPECT_EQ(value.y, 0.0f);
}

TEST_F(DataForms, APointIsTwoIntegers) {
  ReadText("3 -4", [](eSDLReader& reader) { EXPECT_EQ(reader.GetPoint(), tPoint2<int>(3, -4)); });
  const eResourceName name = File("point.set", "3\n4.5\n");
  EXPECT_THAT(RaisedMessage([&] {
                eSDLReader reader(name);
                reader.GetPoint();
              }),
              AllOf(HasSubstr("Integer expected!"), HasSubstr("file \"/forms/point.set\""), HasSubstr("2:\t4.5\xAB")));
}

// --- resources read by blocks --------------------------------------------------

constexpr int32_t kSheetSize = 1;
constexpr int32_t kSheetName = 2;
eSDLKeyword* g_sheetKeywords = nullptr;
const eSDLKeyword g_sheetSize(g_sheetKeywords, "Size", kSheetSize);
const eSDLKeyword g_sheetName(g_sheetKeywords, "Name", kSheetName);

// A text resource kind: its own words, the rest handed to the base.
class eSheet : public eResource {
 public:
  void Read(int32_t phase, eSDLReader& reader) override {
    if (phase != PhaseBlock) {
      phases.push_back(phase);
      return;
    }
    reader.PushKeywordList(g_sheetKeywords);
    if (!reader.Peek(eSDLToken::Keyword)) {
      reader.PopKeywordList();
      eResource::Read(phase, reader);
      return;
    }
    switch (reader.GetKeywordId()) {
      case kSheetSize:
        size = reader.GetInt();
        break;
      case kSheetName:
        names.push_back(reader.GetString());
        break;
    }
    reader.PopKeywordList();
  }
  void Write(eSDLWriter& writer, uint32_t context) override {
    eResource::Write(writer, context);
    writer.PushKeywordList(g_sheetKeywords);
    writer.OpenBlock(kSheetSize).Stream().WriteInt(size);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    for (const std::string& name : names) {
      writer.OpenBlock(kSheetName).WriteString(name) << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
    writer.PopKeywordList();
  }

  std::vector<int32_t> phases;
  int32_t size = 0;
  std::vector<std::string> names;
};

TEST_F(DataForms, AResourceReadsItsBlocksAndThoseOfItsExtensionFiles) {
  File("sheets/more.set", "{name \"from extension\"}\n{Extension \"../last.set\"}\n");
  File("last.set", "{size 9}");
  const eResourceName name =
      File("sheets/main.set", "{sheet\n{Size 3}\n{extension \"more.set\"}\n{Name \"after\"}\n}\n");
  eSheet sheet;
  {
    eSDLReader reader(name, "sheet");
    sheet.Load(reader);
    reader.Close();
  }
  EXPECT_EQ(sheet.phases, (std::vector<int32_t>{eResource::PhaseBegin, eResource::PhaseEnd}));
  EXPECT_EQ(sheet.size, 9);
  EXPECT_EQ(sheet.names, (std::vector<std::string>{"from extension", "after"}));

  eSheet copy;
  const std::string text = RoundTrip<eSheet>(
      sheet, [](const eSheet& s, eSDLWriter& writer) { const_cast<eSheet&>(s).Write(writer, 0); },
      [](eSheet& s, eSDLReader& reader) { s.LoadBlocks(reader); });
  EXPECT_EQ(text, "{Size 9}\r\n{Name \"from extension\"}\r\n{Name \"after\"}\r\n");
}

TEST_F(DataForms, AWordNoKindKnowsIsRefusedWithItsPlace) {
  const eResourceName name = File("bad.set", "{sheet\n{Size 3}\n{Colour 4}\n}\n");
  eSheet sheet;
  EXPECT_THAT(
      RaisedMessage([&] {
        eSDLReader reader(name, "sheet");
        sheet.Load(reader);
      }),
      AllOf(HasSubstr("unexpected token"), HasSubstr("file \"/forms/bad.set\""), HasSubstr("3:\t{Colour\xAB 4}")));
}

TEST_F(DataForms, BadExtensionFilesAreRefusedNamingBothFiles) {
  File("trailing.set", "{Size 1}\nleft over\n");
  const eResourceName trailing = File("uses_trailing.set", "{sheet {Extension \"trailing.set\"}}");
  const std::string message = RaisedMessage([&] {
    eSheet sheet;
    eSDLReader reader(trailing, "sheet");
    sheet.Load(reader);
  });
  EXPECT_THAT(message, AllOf(HasSubstr("End of SDL file expected"), HasSubstr("file \"/forms/uses_trailing.set\""),
                             HasSubstr("file \"trailing.set\"")));

  // A file that names itself ends with an error, not a stack overflow.
  const eResourceName loop = File("loop.set", "{Extension \"loop.set\"}\n");
  EXPECT_THAT(RaisedMessage([&] {
                eSheet sheet;
                eSDLReader reader(loop);
                sheet.LoadBlocks(reader);
              }),
              AllOf(HasSubstr("Extension files are nested more than 16 deep"), HasSubstr("file \"loop.set\"")));
  EXPECT_THAT(RaisedMessage([&] {
                eSheet sheet;
                eSDLReader reader(File("missing.set", "{Extension \"none.set\"}"));
                sheet.LoadBlocks(reader);
              }),
              HasSubstr("File not found - resource/forms/none.set"));
}

// --- patch descriptions ----------------------------------------------------------

// A game folder with numbered patch archives; the repository starts empty.
class PatchDescriptions : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    folder_.Write("resource/a.set", "a");
    folder_.Write("resource/b.set", "b");
    folder_.Write("resource/textures/t1.ebm", "t1");
    folder_.Write("resource/textures/t2.ebm", "t2");
    IO::Repository::Mount(Base() + "resource/", "resource/");
  }
  void TearDown() override { IO::Repository::Clear(); }

  std::string Base() const { return folder_.Path() + "/"; }
  void Patch(int n, const std::string& description, const std::string& member = "p.set") const {
    TestSupport::eZipWriter zip;
    zip.Add(member, "patch " + std::to_string(n));
    zip.Add("Patch" + std::to_string(n) + ".patch", description);
    zip.Save(folder_ / (std::to_string(n) + ".pat"));
  }
  int Mount() const { return IO::MountPatches(Base(), "resource/", -1); }

  TestSupport::eTempFolder folder_;
};

TEST_F(PatchDescriptions, EntriesDeleteAndRemapInFileOrder) {
  Patch(1,
        "{patch\n"
        "\t{id 1}\n"
        "\t{delete \"Textures/\"}\n"
        "\t{remap \"A.SET\" \"c.set\"}\n"
        "\t{remap \"p.set\" \"a.set\"}\n"
        "\t{note}\n"  // other words are ignored
        "}\n");
  Patch(2, "{patch {delete \"b.set\"}}");  // no id: accepted
  EXPECT_EQ(Mount(), 2);
  EXPECT_FALSE(IO::Repository::Exists("/textures/t1.ebm"));
  EXPECT_FALSE(IO::Repository::Exists("/textures/t2.ebm"));
  EXPECT_FALSE(IO::Repository::Exists("/b.set"));
  EXPECT_TRUE(IO::Repository::Exists("/c.set"));
  EXPECT_TRUE(IO::Repository::Exists("/a.set"));
  auto read = [](const char* name) {
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeRead);
    std::string text(static_cast<size_t>(stream->GetLength()), '\0');
    stream->Read(text.data(), static_cast<int32_t>(text.size()));
    return text;
  };
  EXPECT_EQ(read("/c.set"), "a");
  EXPECT_EQ(read("/a.set"), "patch 1");
  EXPECT_EQ(read("/p.set"), "patch 2");  // patch 2's own member
  // Each description is taken out once read.
  EXPECT_FALSE(IO::Repository::Exists("/patch1.patch"));
  EXPECT_FALSE(IO::Repository::Exists("/patch2.patch"));
}

TEST_F(PatchDescriptions, ABadDescriptionIsRefusedWithItsPlace) {
  struct eCase {
    const char* description;
    const char* message;
    const char* place;
  } const cases[] = {
      {"{patch\n{id 2}\n}", "Wrong patch 1 version", "2:\t{id 2\xAB}"},
      {"{patch\n{remap \"none.set\" \"x.set\"}\n}", "File is not found - resource/none.set",
       "2:\t{remap \"none.set\" \"x.set\"\xAB}"},
      {"{patch\n{note 5}\n}", "Block terminator expected!", "2:\t{note 5\xAB}"},
      {"{mod}", "File signature mismatch (read 'mod' instead of 'patch')", "1:\t{mod\xAB}"},
  };
  for (const eCase& c : cases) {
    IO::Repository::Clear();
    Patch(1, c.description);
    EXPECT_THAT(RaisedMessage([&] { Mount(); }),
                AllOf(HasSubstr(c.message), HasSubstr("file \"/patch1.patch\""), HasSubstr(c.place)))
        << c.description;
  }
}

TEST_F(PatchDescriptions, AnEmptyDescriptionHasNoEntries) {
  Patch(1, "");
  EXPECT_EQ(Mount(), 1);
  EXPECT_TRUE(IO::Repository::Exists("/p.set"));
}

}  // namespace
