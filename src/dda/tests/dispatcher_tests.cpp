/*
 * Drives the reflection machinery through small probe servers: path parsing, the operation each
 * declaration receives, the text written for groups, and the per-thread stack of requests.
 * Constructing an eRequest makes it current, and a direct call of DDA_Handle then runs under it;
 * its destruction restores the stack. Tests that need a special mode fill in a request by hand,
 * while the others go through Get, Set, Pack and the helpers built on them. Probes either hold
 * real fields or record the codes they were given, so both results and dispatching are checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/value.h"
#include "testsupport/core/raised_errors.h"

namespace {

using CoreTests::FatalMessage;
using DDA::eOperation;
using DDA::ePath;
using DDA::eRequest;
using DDATests::Packed;

// Three properties at top level and in group video, through the full
// handler; `written` is the write bit of them all.
class eProbe : public DDA::eServer {
 public:
  void DDA_Handle() override {
    const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, written);
    DDA::Parameter<int>::Handle("quality", quality, hints);
    if (DDA::BeginGroup("video")) {
      DDA::Parameter<int>::Handle("full_screen", fullScreen, hints);
      DDA::Parameter<int>::Handle("vertical_sync", verticalSync, hints);
      DDA::EndGroup();
    }
    DDA::Parameter<int>::Handle("after", after, hints);
  }

  int quality = 2, fullScreen = 1, verticalSync = 0, after = 9;
  bool written = true;
};

// The same declarations, recording the code each one received and the
// groups entered. With `groupValue` it also declares the value of group video
// itself (an unnamed declaration).
class eCodeProbe : public DDA::eServer {
 public:
  void DDA_Handle() override {
    Declare("quality");
    if (DDA::BeginGroup("video")) {
      entered.push_back("video");
      if (groupValue) Declare("");
      Declare("full_screen");
      Declare("vertical_sync");
      DDA::EndGroup();
    }
    Declare("after");
  }
  // Records the code before answering, so even a declaration that gets None leaves an entry. The
  // unnamed declaration is stored as "video:" so that CodeOf can find it.
  void Declare(const char* name) {
    const int code = DDA::DeclareParameter(name, &typeid(int), DDA::eParamHints());
    codes.emplace_back(name[0] ? name : "video:", code);
    // A get has to be answered by the declaration itself; the 0 is arbitrary, since the tests with
    // this probe look at the codes and not at the value.
    if (code == eOperation::Get) DDA::GetInt(0);
  }

  bool groupValue = false;
  std::vector<std::pair<std::string, int>> codes;
  std::vector<std::string> entered;
};

// Gives the first code recorded under the name, or -1 if it was never declared, as happens to the
// members of a group that is not entered.
int CodeOf(const eCodeProbe& probe, const std::string& name) {
  for (const auto& [declared, code] : probe.codes) {
    if (declared == name) return code;
  }
  return -1;
}

// Runs a get request for the path on the server; true when found.
bool GetThrough(DDA::eServer& server, const char* path, DDA::eValue& value, const std::type_info* type = nullptr) {
  return DDA::Get(server, ePath(path), value, type);
}

TEST(Paths, TextFormsSplitAndJoinAsTheGroupBitSays) {
  struct eCase {
    const char* text;
    size_t components;
    bool group;
    const char* back;
  };
  // Empty components are dropped and only a trailing slash makes a group: "//a//b//" keeps a and b
  // and returns as "a/b/", while "/a" is the plain property a. The empty text is a group with no
  // components.
  for (const eCase& c : {eCase{"video/full_screen", 2, false, "video/full_screen"}, eCase{"video/", 1, true, "video/"},
                         eCase{"", 0, true, ""}, eCase{"//a//b//", 2, true, "a/b/"}, eCase{"/a", 1, false, "a"}}) {
    ePath path(c.text);
    EXPECT_EQ(path.Size(), c.components) << c.text;
    EXPECT_EQ(path.IsGroup(), c.group) << c.text;
    EXPECT_EQ(path.ToString(), c.back) << c.text;
  }
  ePath fresh;
  // A path without components stands for the whole server, hence a group from the start.
  EXPECT_TRUE(fresh.IsGroup());
  ePath named("video/full_screen");
  named.Clear();
  EXPECT_FALSE(named.IsGroup());  // Clear keeps the flags, Reset does not
  named.Reset();
  EXPECT_TRUE(named.IsGroup());
}

TEST(Paths, LongComponentNamesSurviveCopiesAndMoves) {
  // 40 characters exceed the 23 that fit inside a component, so this name lives on the heap.
  const std::string longName(40, 'n');
  ePath path("short/" + longName);
  ePath copy = path;
  ePath moved = std::move(path);
  EXPECT_EQ(copy[1].Name(), longName);
  EXPECT_EQ(moved.ToString(), "short/" + longName);
  copy[0].SetName(copy[1].Name());  // a name taken from another heap component
  EXPECT_EQ(copy[0].Name(), longName);
  // The new name is a view into the very storage being replaced, so it must be copied out before
  // that storage is released.
  copy[1].SetName(copy[1].Name().substr(0, 5));  // from its own text, back in place
  EXPECT_EQ(copy[1].Name(), "nnnnn");
}

TEST(Paths, ComponentCopiesAndAssignmentsKeepNameAndIndexAtEveryLength) {
  // Names in place (up to 23 characters) and on the heap, copied and
  // assigned over each other in both directions. A name of 23 characters
  // once lost its terminator to the length byte, so that CName (by which a
  // vector finds an item named in a path) ran on past the name.
  const std::string names[] = {"", "a", "offset", std::string(23, 'i'), std::string(24, 'h'), std::string(60, 'l')};
  for (const std::string& from : names) {
    const DDA::ePathItem source(from, 7);
    const DDA::ePathItem copy(source);
    EXPECT_EQ(copy.Name(), from);
    EXPECT_STREQ(copy.CName(), from.c_str());
    EXPECT_EQ(copy.index, 7);
    // Pairs every length with every other, so each assignment from heap to in-place storage, and
    // the reverse, occurs; SetName then goes back the other way on the same item.
    for (const std::string& over : names) {
      DDA::ePathItem target(over, 2);
      target = source;
      EXPECT_EQ(target.Name(), from) << over;
      EXPECT_STREQ(target.CName(), from.c_str()) << over;
      EXPECT_EQ(target.index, 7);
      const DDA::ePathItem& itself = target;
      target = itself;  // assigning an item to itself keeps its name
      EXPECT_EQ(target.Name(), from);
      target.SetName(over);
      EXPECT_EQ(target.Name(), over);
    }
  }
}

TEST(Dispatcher, AGetServesOnlyTheNamedPropertyAndStopsOnceHandled) {
  eCodeProbe probe;
  DDA::eValue value;
  EXPECT_TRUE(GetThrough(probe, "video/full_screen", value));
  // A property that does not match still runs its declaration and is told None; the path decides
  // the code, not whether DDA_Handle reaches the line.
  EXPECT_EQ(CodeOf(probe, "quality"), eOperation::None);
  EXPECT_EQ(probe.entered, std::vector<std::string>{"video"});
  EXPECT_EQ(CodeOf(probe, "full_screen"), eOperation::Get);
  EXPECT_EQ(CodeOf(probe, "vertical_sync"), eOperation::None);
  // DDA_Handle is not cut short once the get is served: "after" is still declared and receives
  // None.
  EXPECT_EQ(CodeOf(probe, "after"), eOperation::None);
}

TEST(Dispatcher, GroupAndPropertyNamesAreCaseSensitive) {
  for (const char* path : {"Video/full_screen", "video/Full_Screen", "Quality"}) {
    eCodeProbe probe;
    DDA::eValue value;
    EXPECT_FALSE(GetThrough(probe, path, value)) << path;
    // Only "Video" must keep the group closed by its group name; "video/Full_Screen" does enter
    // video and fails at the property.
    if (path[0] == 'V') {
      EXPECT_TRUE(probe.entered.empty()) << path;
    }
  }
}

TEST(Dispatcher, AnUnnamedDeclarationAnswersTheGroupPathOnly) {
  eCodeProbe probe;
  probe.groupValue = true;
  DDA::eValue value;
  // The trailing slash makes this a group path, which the unnamed declaration inside the group
  // answers.
  EXPECT_TRUE(GetThrough(probe, "video/", value));
  EXPECT_EQ(CodeOf(probe, "video:"), eOperation::Get);

  eCodeProbe other;
  other.groupValue = true;
  EXPECT_TRUE(GetThrough(other, "video/full_screen", value));
  // The unnamed declaration comes first in the group, yet must let a path to a member pass, or it
  // would take the request meant for full_screen.
  EXPECT_EQ(CodeOf(other, "video:"), eOperation::None);
  EXPECT_EQ(CodeOf(other, "full_screen"), eOperation::Get);
}

TEST(Dispatcher, GetAndSetMoveValuesThroughPaths) {
  eProbe probe;
  DDA::eValue value;
  ASSERT_TRUE(GetThrough(probe, "video/full_screen", value, &typeid(int)));
  int got = 0;
  ASSERT_TRUE(value.Get(got));
  EXPECT_EQ(got, 1);

  // The value still holds an int from the get above, and 7 differs from the field's initial 0, so
  // the change is visible.
  value.Set(7);
  EXPECT_TRUE(DDA::Set(probe, ePath("video/vertical_sync"), value, &typeid(int)));
  EXPECT_EQ(probe.verticalSync, 7);
  // An unknown path is no error; the caller learns of it only from the result.
  EXPECT_FALSE(DDA::Set(probe, ePath("video/missing"), value, &typeid(int)));
}

TEST(Dispatcher, ATypeMismatchNamesThePathTheDeclaredAndTheRequestedType) {
  eProbe probe;
  DDA::eValue value;
  // "Required" names the declared type and "Encounted" the type the caller asked with. The
  // spelling is part of the message and has to match exactly.
  EXPECT_EQ(FatalMessage([&] { GetThrough(probe, "video/full_screen", value, &typeid(float)); }),
            "Type mismatch when get property \"video/full_screen\"\nRequired type: 'int'\nEncounted type: 'float'");
  value.Set(2.5f);
  EXPECT_EQ(FatalMessage([&] { DDA::Set(probe, ePath("quality"), value, &typeid(float)); }),
            "Type mismatch when set property \"quality\"\nRequired type: 'int'\nEncounted type: 'float'");

  // With checks off the declaration is still served; the value of the wrong
  // type leaves the field alone.
  DDATests::eChecksOff off;
  // True means that a declaration took the request, not that the field changed: quality keeps its
  // 2.
  EXPECT_TRUE(DDA::Set(probe, ePath("quality"), value, &typeid(float)));
  EXPECT_EQ(probe.quality, 2);
  EXPECT_TRUE(GetThrough(probe, "video/full_screen", value, &typeid(float)));
}

TEST(Dispatcher, AListingHasEveryPropertyInOrderWithHintsAndDisplayTexts) {
  eProbe probe;
  DDA::eListing listing;
  {
    // The request is current only inside these braces; it is gone before the listing is examined.
    eRequest request;
    // WantText asks for the display texts compared below, in addition to the typed values.
    request.mode = eRequest::List | eRequest::WantText;
    request.listing = &listing;
    probe.DDA_Handle();
    EXPECT_FALSE(request.IsHandled());  // listings are never marked handled
  }
  ASSERT_EQ(listing.size(), 4u);
  const char* paths[] = {"quality", "video/full_screen", "video/vertical_sync", "after"};
  const char* texts[] = {"2", "1", "0", "9"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(listing[i].path.ToString(), paths[i]);
    EXPECT_FALSE(listing[i].path.IsGroup());
    EXPECT_STREQ(listing[i].text.c_str(), texts[i]);
    EXPECT_EQ(listing[i].value.GetType(), &typeid(int));
  }
}

TEST(Dispatcher, ApplyingAListingWithAnEmptyPathSetsEveryProperty) {
  eProbe probe;
  // The single entry keeps its default empty path, which matches each declaration in turn,
  // including those inside the group.
  DDA::eListing listing(1);
  listing[0].value.Set(7);
  {
    eRequest request;
    request.mode = eRequest::Apply;
    request.listing = &listing;
    probe.DDA_Handle();
  }
  EXPECT_EQ(probe.quality, 7);
  EXPECT_EQ(probe.fullScreen, 7);
  EXPECT_EQ(probe.verticalSync, 7);
  EXPECT_EQ(probe.after, 7);

  // An entry with a path sets only its own property.
  eProbe other;
  // The same mode with a path: video/vertical_sync becomes 5 and its neighbour full_screen keeps
  // 1.
  DDA::eListing one(1);
  one[0].path.Assign("video/vertical_sync");
  one[0].value.Set(5);
  {
    eRequest request;
    request.mode = eRequest::Apply;
    request.listing = &one;
    other.DDA_Handle();
  }
  EXPECT_EQ(other.verticalSync, 5);
  EXPECT_EQ(other.fullScreen, 1);
}

TEST(Dispatcher, PackAllOpensGroupsOnceAndLazily) {
  eProbe probe;
  // The block of video opens at full_screen and is still open for vertical_sync, so its name
  // appears once. Each level of nesting adds one tab.
  EXPECT_EQ(Packed(probe),
            "\r\n{quality 2}\r\n"
            "{video\r\n"
            "\t{full_screen 1}\r\n"
            "\t{vertical_sync 0}\r\n"
            "}\r\n"
            "{after 9}\r\n");
}

TEST(Dispatcher, PackAllWritesNothingWhenEveryWriteBitIsClear) {
  eProbe probe;
  probe.written = false;
  // Not even the leading line break appears, and entering video leaves no empty block, since a
  // group is written only when something inside it is.
  EXPECT_EQ(Packed(probe), "");
}

// A group in which nothing is written leaves no block, while its neighbours
// are written as usual.
class eSparse : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::Parameter<int>("a", &a);
    // Both members write nothing in their initial state: the switch is off and the note is empty.
    // So neither "deeper" nor "empty" gets a block, although both groups are declared.
    if (DDA::BeginGroup("empty")) {
      DDA::SwitchParameter("off", &off);
      if (DDA::BeginGroup("deeper")) {
        DDA::NonEmptyStringParameter("note", &note);
        DDA::EndGroup();
      }
      DDA::EndGroup();
    }
    // Nothing is written in outer before inner begins, so writing b has to open two blocks at
    // once. c must then land in outer after inner is closed.
    if (DDA::BeginGroup("outer")) {
      if (DDA::BeginGroup("inner")) {
        DDA::Parameter<int>("b", &b);
        DDA::EndGroup();
      }
      DDA::Parameter<int>("c", &c);
      DDA::EndGroup();
    }
  }
  int a = 1, b = 2, c = 3;
  bool off = false;
  std::string note;
};

TEST(Dispatcher, GroupsWithoutWrittenPropertiesLeaveNoBlock) {
  eSparse sparse;
  EXPECT_EQ(Packed(sparse),
            "\r\n{a 1}\r\n"
            "{outer\r\n"
            "\t{inner\r\n"
            "\t\t{b 2}\r\n"
            "\t}\r\n"
            "\t{c 3}\r\n"
            "}\r\n");
}

TEST(Contexts, PushingARequestTwiceKeepsOneRecordAndForeignPopsChangeNothing) {
  DDA::eContexts* stack = DDA::eContexts::Current();
  // Depths are compared with this base rather than with zero, so the test does not depend on what
  // the thread's stack already holds.
  const size_t base = stack->Depth();
  {
    eRequest request;
    EXPECT_EQ(DDA::CurrentRequest(), &request);
    // The request is already current from its construction, so a second push adds no record and
    // the depth stays at base + 1.
    DDA::eContexts::Push(&request);
    EXPECT_EQ(stack->Depth(), base + 1);

    eRequest other(false);
    // This request is not the current one; popping it must not take away the record of the one
    // that is.
    DDA::eContexts::Pop(&other);
    EXPECT_EQ(stack->Depth(), base + 1);
    EXPECT_EQ(DDA::CurrentRequest(), &request);

    {
      eRequest nested;
      EXPECT_EQ(DDA::CurrentRequest(), &nested);
      DDA::eContexts::Push(nullptr);  // a fresh record of the nested request
      EXPECT_EQ(DDA::CurrentRequest(), &nested);
      // Removes the fresh record only; the nested request's own record goes when the request is
      // destroyed at the end of the block.
      DDA::eContexts::Pop(nullptr);
    }
    EXPECT_EQ(DDA::CurrentRequest(), &request);
    // The operation must return to the outer request as well, because handlers reach their reader,
    // writer and text slot through it.
    EXPECT_EQ(DDA::CurrentOperation()->request, &request);
  }
  EXPECT_EQ(stack->Depth(), base);
}

TEST(Contexts, ThreadsRunRequestsOnStacksOfTheirOwn) {
  eProbe reference;
  const std::string expected = Packed(reference);
  // Sized before the threads start and never resized while they run; each thread writes its own
  // element, so no lock is needed.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t) {
    // The index is captured by value because the loop changes it while the threads run; results is
    // by reference and outlives them through the joins.
    threads.emplace_back([&results, t] {
      for (int round = 0; round < 200; ++round) {
        eProbe probe;
        DDA::eValue value;
        // Each thread first stores its own number, 0 to 3, and then 1 again, so the final text
        // equals the reference. A request that strayed onto another thread's stack could set or
        // pack the wrong probe.
        value.Set(static_cast<int>(t));
        DDA::Set(probe, ePath("video/full_screen"), value, &typeid(int));
        value.Set(1);
        DDA::Set(probe, ePath("video/full_screen"), value, &typeid(int));
        results[t] = Packed(probe);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& result : results) EXPECT_EQ(result, expected);
}

// An error inside a handler leaves its fresh records behind; the request
// that ends takes them with it, and the thread's next request starts clean.
class eFailing : public DDA::eServer {
 public:
  void DDA_Handle() override {
    if (DDA::DeclareParameter("x", &typeid(int), DDA::eParamHints()) != eOperation::None) {
      // There is no matching Pop: the error leaves the handler with this record still on top of
      // the request's own.
      DDA::eContexts::Push(nullptr);
      ERROR_REPORT("handler failed");
    }
  }
};

TEST(Contexts, ARequestEndedByAnErrorLeavesTheStackAsItFoundIt) {
  DDA::eContexts* stack = DDA::eContexts::Current();
  const size_t base = stack->Depth();
  eFailing failing;
  DDA::eValue value;
  EXPECT_EQ(FatalMessage([&] { GetThrough(failing, "x", value); }), "handler failed");
  EXPECT_EQ(stack->Depth(), base);
  // Null is what a thread sees when no request is running, so the failed get has left nothing
  // behind.
  EXPECT_EQ(DDA::CurrentRequest(), nullptr);
}

// A block whose body the class writes and reads itself.
class eCustomBlock : public DDA::eServer {
 public:
  void DDA_Handle() override {
    // The class handles only writing and reading; under other requests the default branch does
    // nothing.
    switch (DDA::DeclareBlock("points", write)) {
      case eOperation::Pack: {
        eSDLWriter& writer = DDA::CurrentOperation()->Writer();
        // Writes just the numbers; the name and the braces around them come from DeclareBlock, as
        // the expected "{points 3 1 4}" shows.
        for (int point : points) writer.Stream().WriteInt(point);
        break;
      }
      case eOperation::Unpack: {
        eSDLReader& reader = DDA::CurrentOperation()->Reader();
        // Cleared first so that loading replaces the points instead of adding to them. The loop
        // then stops at the first token that is not an integer, leaving the block's end for the
        // caller to read.
        points.clear();
        while (reader.Peek(eSDLToken::Int)) points.push_back(reader.GetInt());
        break;
      }
      default:
        break;
    }
  }
  std::vector<int> points;
  bool write = true;
};

TEST(Dispatcher, CustomBlocksAreWrittenAndReadByTheirClass) {
  eCustomBlock block;
  block.points = {3, 1, 4};
  const std::string text = Packed(block);
  EXPECT_EQ(text, "\r\n{points 3 1 4}\r\n");

  eCustomBlock loaded;
  DDATests::Load(loaded, text);
  EXPECT_EQ(loaded.points, block.points);

  block.write = false;
  EXPECT_EQ(Packed(block), "");

  // Other requests do not see the block at all.
  DDA::eListing listing;
  eRequest request;
  request.mode = eRequest::List;
  request.listing = &listing;
  block.DDA_Handle();
  EXPECT_TRUE(listing.empty());
}

// A group shown as an entry of its own in listings.
class eGroupEntry : public DDA::eServer {
 public:
  void DDA_Handle() override {
    if (DDA::BeginGroup("sound")) {
      // Declared right after BeginGroup, so the group's entry comes before the entries of its
      // members in a listing.
      DDA::DeclareGroupItem(keepName);
      DDA::Parameter<int>("rate", &rate);
      DDA::EndGroup();
    }
  }
  bool keepName = false;
  int rate = 44100;
};

TEST(Dispatcher, AGroupItemListsTheGroupAndIsNeverWritten) {
  for (bool keepName : {false, true}) {
    eGroupEntry entry;
    entry.keepName = keepName;
    DDA::eListing listing;
    {
      eRequest request;
      request.mode = eRequest::List;
      request.listing = &listing;
      entry.DDA_Handle();
    }
    ASSERT_EQ(listing.size(), 2u);
    // With keepName the entry's path has one component more than the group's "sound"; without it
    // the path is the group's alone.
    EXPECT_EQ(listing[0].path.Size(), keepName ? 2u : 1u);
    EXPECT_EQ(listing[0].path[0].Name(), "sound");
    EXPECT_TRUE(listing[0].value.hints.GetFlag(DDA::eParamHints::FlagGroupItem));
    EXPECT_EQ(listing[0].value.hints.GetEditor(), DDA::eParamHints::EditorPlain);
    EXPECT_STREQ(listing[0].value.UnpackStr(&typeid(std::string)), "");
    EXPECT_EQ(listing[1].path.ToString(), "sound/rate");
    // The group entry adds nothing to the text in either form: only rate is written.
    EXPECT_EQ(Packed(entry), "\r\n{sound\r\n\t{rate 44100}\r\n}\r\n");
  }
}

}  // namespace
