/*
 * Drives servers through loading, packing, copying, listing and setting by path, and checks the
 * fields, the text and the warnings that result. The fixtures declare their properties once, in
 * DDA_Handle, and that one declaration serves all these operations. Two tests place servers by
 * hand in raw storage to check that the modified mark ends with the server and is not inherited by
 * the next one at the same address. Two more cover the order of paths, first by direct comparison
 * and then as the key order of a set.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/tags.h"
#include "dda/dispatcher.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/value.h"
#include "io/resource_name.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using CoreTests::FatalMessage;
using CoreTests::RaisedMessage;
using DDA::ePath;
using DDATests::Load;
using DDATests::Packed;

// Options with a top-level property and a group.
class eOptions : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "options"; }
  void DDA_Handle() override {
    DDA::Parameter<int>("quality", &quality);
    DDA::Parameter<int>("volume", &volume);
    // EndGroup is called only inside the branch where BeginGroup returned true, so the two calls
    // stay paired when the group is not entered.
    if (DDA::BeginGroup("video")) {
      DDA::Parameter<int>("full_screen", &fullScreen);
      DDA::EndGroup();
    }
    // Left out of the written text while empty, so copying from a server with no note cannot wipe
    // the note of the target.
    DDA::NonEmptyStringParameter("note", &note);
  }
  int quality = 0, volume = 0, fullScreen = 0;
  std::string note;
};

TEST(Server, UnpackReadsGroupsAndWarnsAboutWhatItCannotPlace) {
  struct eCase {
    const char* text;
    int quality, volume, fullScreen;
    const char* warning;  // null: none
  };
  // Blocks need not follow the order of declaration: video comes before quality here. Names are
  // matched by exact case, so Full_Screen does not reach full_screen. In "{volume 1 2}" the
  // property takes the 1 and the 2 is reported as unread. For an unknown group the warning names
  // the block inside it, with the path down to it.
  const eCase cases[] = {
      {"{video {full_screen 1}} {quality 2}", 2, 0, 1, nullptr},
      {"{video {Full_Screen 1}} {quality 2}", 2, 0, 0, "Property \"video/Full_Screen/\" is obsolete"},
      {"{volume 1 2} {quality 3}", 3, 1, 0, "Unreaded data detected in value of property \"volume/\""},
      {"{unknown {deep 1} 7} {quality 4}", 4, 0, 0, "Property \"unknown/deep/\" is obsolete"},
      {"{retired \"old\" 1 2 3} {volume 5}", 0, 5, 0, "Property \"retired/\" is obsolete"},
  };
  for (const eCase& c : cases) {
    // Made before the load, so that the warnings of this case alone are collected.
    CoreTests::eWarnings warnings;
    eOptions options;
    Load(options, c.text);
    EXPECT_EQ(options.quality, c.quality) << c.text;
    EXPECT_EQ(options.volume, c.volume) << c.text;
    EXPECT_EQ(options.fullScreen, c.fullScreen) << c.text;
    if (c.warning) {
      EXPECT_EQ(warnings.Count(c.warning), 1u) << c.text;
    } else {
      EXPECT_TRUE(warnings.Lines().empty()) << c.text;
    }
  }
}

// A group with a value of its own (an unnamed declaration) beside its
// properties, and a group inside it likewise.
class eValuedGroups : public DDA::eServer {
 public:
  void DDA_Handle() override {
    if (DDA::BeginGroup("video")) {
      // The empty name gives the value to the group itself: a mode of 3 is packed as "{video 3" on
      // the opening line and not as a block of its own.
      DDA::Parameter<int>("", &mode);
      DDA::Parameter<int>("full_screen", &fullScreen);
      if (DDA::BeginGroup("gamma")) {
        DDA::Parameter<float>("", &gamma);
        DDA::Parameter<int>("curve", &curve);
        DDA::EndGroup();
      }
      DDA::EndGroup();
    }
    DDA::Parameter<int>("after", &after);
  }
  int mode = 0, fullScreen = 0, curve = 0, after = 0;
  float gamma = 0;
};

TEST(Server, AGroupWithAValueOfItsOwnReadsBackItsValueAndItsProperties) {
  eValuedGroups saved;
  saved.mode = 3;
  saved.fullScreen = 1;
  saved.gamma = 1.5f;
  saved.curve = 2;
  saved.after = 9;
  const std::string text = Packed(saved);
  // Each level of nesting adds one tab. A group with blocks inside closes on a line of its own,
  // while a plain property opens and closes on one line.
  EXPECT_EQ(text,
            "\r\n{video 3\r\n"
            "\t{full_screen 1}\r\n"
            "\t{gamma 1.5\r\n"
            "\t\t{curve 2}\r\n"
            "\t}\r\n"
            "}\r\n"
            "{after 9}\r\n");

  CoreTests::eWarnings warnings;
  eValuedGroups loaded;
  Load(loaded, text);
  // The streamed message is evaluated only when the check fails, so front() is reached only if
  // there is at least one line.
  EXPECT_TRUE(warnings.Lines().empty()) << warnings.Lines().front();
  EXPECT_EQ(loaded.mode, 3);
  EXPECT_EQ(loaded.fullScreen, 1);
  EXPECT_EQ(loaded.gamma, 1.5f);
  EXPECT_EQ(loaded.curve, 2);
  EXPECT_EQ(loaded.after, 9);
  EXPECT_EQ(Packed(loaded), text);

  // What the group cannot place is still reported, and reading goes on.
  struct eCase {
    const char* text;
    const char* warning;
  };
  // In the first case mode takes the 4 and the 5 is left over; in the second the group's value is
  // good but one of its blocks is unknown.
  const eCase cases[] = {
      {"{video 4 5 {full_screen 1}} {after 2}", "Unreaded data detected in value of property \"video/\""},
      {"{video 4 {retired 1} {full_screen 1}} {after 2}", "Property \"video/retired/\" is obsolete"},
  };
  for (const eCase& c : cases) {
    CoreTests::eWarnings caseWarnings;
    eValuedGroups partly;
    Load(partly, c.text);
    EXPECT_EQ(partly.mode, 4) << c.text;
    // This block follows the group in the text, so its 2 shows that reading resumed just past the
    // group's closing brace.
    EXPECT_EQ(partly.after, 2) << c.text;
    EXPECT_EQ(caseWarnings.Count(c.warning), 1u) << c.text;
  }
}

TEST(Server, ABlockWhoseNameIsNotAWordEndsTheLoad) {
  eOptions options;
  // The fatal error does not undo what was read before it: quality keeps the 1 from the first
  // block.
  EXPECT_EQ(FatalMessage([&] { Load(options, "{quality 1} {5 2}"); }), "unexpected token");
  EXPECT_EQ(options.quality, 1);
}

TEST(Server, BlocksNestedBeyondTheBoundAreRefusedAndTheNextLoadCountsAfresh) {
  // Blocks of a group nobody declares, one inside another, the innermost
  // holding a value.
  auto nested = [](int depth) {
    // A depth of 3 gives two opening lines "{deep", then "{deep 1}" and two closing braces, three
    // blocks in all. The depth must be at least 1, because depth - 1 becomes an unsigned count.
    std::string text;
    for (int i = 1; i < depth; ++i) text += "{deep\n";
    return text + "{deep 1}" + std::string(static_cast<size_t>(depth - 1), '}');
  };
  const int bound = DDA::kMaxPropertyDepth;
  eOptions options;
  // One past the bound tests the edge itself; 100000 tests that very deep text ends in the same
  // error instead of using up the stack.
  for (int depth : {bound + 1, 100000}) {
    // The search must return 0, so the raised message has to begin with this text; anything may
    // follow it.
    EXPECT_EQ(RaisedMessage([&] {
                Load(options, nested(depth));
              }).find("Property blocks are nested more than " + std::to_string(bound) + " deep"),
              0u)
        << depth;
  }
  // The refused loads left no count behind: the bound itself still loads.
  CoreTests::eWarnings warnings;
  // The quality block after the nested ones shows that the reader came back out of all the levels.
  Load(options, nested(bound) + " {quality 5}");
  EXPECT_EQ(options.quality, 5);
  EXPECT_EQ(warnings.Lines().size(), 1u) << "the innermost block is obsolete";
}

TEST(Server, CopyPropertiesCopiesWrittenPropertiesOnly) {
  eOptions source, target;
  source.quality = 3;
  source.fullScreen = 1;
  target.note = "kept";  // the source's empty note is not written, so not copied
  // The target is the first argument and the source the second.
  DDA::CopyProperties(target, source);
  EXPECT_EQ(target.quality, 3);
  EXPECT_EQ(target.fullScreen, 1);
  EXPECT_EQ(target.note, "kept");

  source.note = "copied";
  DDA::CopyProperties(target, source);
  EXPECT_EQ(target.note, "copied");

  // A source that writes nothing leaves the target alone, without warnings.
  CoreTests::eWarnings warnings;
  DDA::eServer nothing;
  DDA::CopyProperties(target, nothing);
  EXPECT_EQ(target.quality, 3);
  EXPECT_TRUE(warnings.Lines().empty());
}

TEST(Server, APlainServerIsModifiedOnlyBySetsThatFindTheirPropertyUntilCleared) {
  eOptions options, other;
  EXPECT_FALSE(DDA::IsModified(options));
  // Clearing a server that carries no mark is allowed and changes nothing.
  DDA::ClearModified(options);
  EXPECT_FALSE(DDA::IsModified(options));

  // Reading, loading and a set that finds nothing change no mark.
  DDA::eValue value;
  value.Set(4);
  EXPECT_TRUE(DDA::Get(options, ePath("quality"), value, nullptr));
  Load(options, "{quality 2}");
  // The group video exists but has no such property, so the set reports false and must not leave a
  // mark on the way.
  EXPECT_FALSE(DDA::Set(options, ePath("video/retired"), value, nullptr));
  EXPECT_FALSE(DDA::IsModified(options));

  // An edit of a plain value, by the editor's set or a set by path, marks
  // that server alone.
  DDA::eListEntry entry;
  entry.path = ePath("quality");
  entry.value.Set(7);
  // The editor's set takes path and value together in a list entry, where the plain set takes them
  // apart.
  EXPECT_TRUE(DDA::SetFromEditor(options, entry));
  EXPECT_EQ(options.quality, 7);
  EXPECT_TRUE(DDA::IsModified(options));
  EXPECT_FALSE(DDA::IsModified(other));
  DDA::ClearModified(options);
  EXPECT_FALSE(DDA::IsModified(options));
  // The value no longer holds 4: the Get above filled it from quality, which was 0 at that moment.
  // As full_screen is 0 too, the mark follows a set that found its property, not a change of the
  // number.
  EXPECT_TRUE(DDA::Set(options, ePath("video/full_screen"), value, nullptr));
  EXPECT_TRUE(DDA::IsModified(options));
  DDA::ClearModified(options);
  EXPECT_FALSE(DDA::IsModified(options));
}

TEST(Server, AModifiedServerDestroyedLeavesNoMarkForTheNextOneInItsPlace) {
  // Raw storage lets the second server be built at the very address of the first, where a mark
  // remembered by address and not dropped would show up again. Nothing destroys the objects by
  // itself here, so each destructor is called by hand.
  alignas(eOptions) unsigned char place[sizeof(eOptions)];
  auto* first = new (place) eOptions();
  DDA::eValue value;
  value.Set(1);
  EXPECT_TRUE(DDA::Set(*first, ePath("quality"), value, nullptr));
  EXPECT_TRUE(DDA::IsModified(*first));
  first->~eOptions();
  auto* second = new (place) eOptions();
  EXPECT_FALSE(DDA::IsModified(*second));
  second->~eOptions();
}

// Servers in many places, some marked, destroyed in any order with new
// ones made in their places: every server is modified exactly while it was
// set and neither cleared nor destroyed since, whichever other servers
// share its bucket.
TEST(Server, ModifiedMarksFollowTheirServersAcrossManyPlacesMadeAgain) {
  std::mt19937 random(5150);
  constexpr size_t kPlaces = 3000;
  // Carries the alignment of eOptions into the vector's elements, so that every place can hold a
  // server.
  struct ePlace {
    alignas(eOptions) unsigned char bytes[sizeof(eOptions)];
  };
  // Must not be resized while servers live in it, since they are built inside its elements and the
  // pointers in servers refer to them.
  std::vector<ePlace> places(kPlaces);
  std::vector<eOptions*> servers(kPlaces);
  // The expected state, kept beside the servers: set by case 0, reset by cases 1 and 2, and
  // compared in the default case.
  std::vector<bool> marked(kPlaces, false);
  for (size_t i = 0; i < kPlaces; ++i) servers[i] = new (places[i].bytes) eOptions();
  DDA::eValue value;
  value.Set(5);
  for (int step = 0; step < 20000; ++step) {
    const size_t i = random() % kPlaces;
    switch (random() % 4) {
      case 0:
        EXPECT_TRUE(DDA::Set(*servers[i], ePath("quality"), value, nullptr));
        marked[i] = true;
        break;
      case 1:
        DDA::ClearModified(*servers[i]);
        marked[i] = false;
        break;
      case 2:
        servers[i]->~eOptions();
        // The new server takes over the old address, so its mark must start clear even if the old
        // one was set.
        servers[i] = new (places[i].bytes) eOptions();
        marked[i] = false;
        break;
      default:
        ASSERT_EQ(DDA::IsModified(*servers[i]), marked[i]) << "place " << i << ", step " << step;
        break;
    }
  }
  for (size_t i = 0; i < kPlaces; ++i) {
    ASSERT_EQ(DDA::IsModified(*servers[i]), marked[i]) << "place " << i;
    servers[i]->~eOptions();
  }
  // All servers are gone by now, and some were destroyed while marked. A mark left behind would
  // appear on the fresh server made in that place.
  for (size_t i = 0; i < kPlaces; ++i) {
    auto* fresh = new (places[i].bytes) eOptions();
    EXPECT_FALSE(DDA::IsModified(*fresh)) << "place " << i;
    fresh->~eOptions();
  }
}

TEST(Server, PathsAreOrderedComponentByComponent) {
  auto withIndex = [](const char* name, int32_t index) {
    ePath path;
    path.Push(name, index);
    return path;
  };
  struct eCase {
    ePath a, b;
    int order;
  };
  // A path sorts before the longer paths it begins. Indices decide between equal names only when
  // both sides have one: 1 comes before 2, but a plain "x" compares equal to "x" with index 2. A
  // trailing slash adds no component, so "a/b" equals "a/b/".
  const eCase cases[] = {
      {ePath("a"), ePath("a/b"), -1},
      {ePath("a/b"), ePath("a/c"), -1},
      {ePath("a/c"), ePath("a/b"), 1},
      {ePath("B"), ePath("a"), -1},  // byte order: upper case first
      {withIndex("x", 1), withIndex("x", 2), -1},
      {ePath("x"), withIndex("x", 2), 0},
      {ePath(""), ePath("/"), 0},
      {ePath("a/b"), ePath("a/b/"), 0},
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(DDA::ComparePaths(c.a, c.b), c.order) << c.a.ToString() << " vs " << c.b.ToString();
    // Swapping the sides must exactly negate the result, which also fixes the values as -1, 0 and
    // 1.
    EXPECT_EQ(DDA::ComparePaths(c.b, c.a), -c.order) << c.b.ToString() << " vs " << c.a.ToString();
  }
}

TEST(Server, PathSetsHoldAStrictWeakOrderWhenIndexedAndPlainComponentsMix) {
  auto path = [](std::initializer_list<std::pair<const char*, int32_t>> items) {
    ePath result;
    for (const auto& [name, index] : items) result.Push(name, index);
    return result;
  };
  // An index of -1 stands for a plain component. With ComparePaths, plain "x" equals both "x" 1
  // and "x" 2 although those two differ, and a set cannot be ordered that way. The order of
  // ePathLess has to tell all three apart.
  const std::vector<ePath> paths = {path({{"x", 2}, {"a", -1}}),
                                    path({{"x", -1}, {"b", -1}}),
                                    path({{"x", 1}, {"c", -1}}),
                                    path({{"x", -1}}),
                                    path({{"x", 1}}),
                                    path({{"y", 0}, {"x", 3}}),
                                    path({{"y", -1}, {"x", -1}})};
  const DDA::ePathLess less;
  for (const ePath& a : paths) {
    EXPECT_FALSE(less(a, a));
    for (const ePath& b : paths) {
      for (const ePath& c : paths) {
        if (less(a, b) && less(b, c)) {
          EXPECT_TRUE(less(a, c)) << a.ToString() << " " << b.ToString() << " " << c.ToString();
        }
        // Two paths are equivalent when neither is less than the other. This relation must carry
        // over from a, b and b, c to a, c, or a set could lose or duplicate keys.
        const bool ab = !less(a, b) && !less(b, a), bc = !less(b, c) && !less(c, b);
        if (ab && bc) {
          EXPECT_TRUE(!less(a, c) && !less(c, a));
        }
      }
    }
  }
  DDA::ePathSet set(paths.begin(), paths.end());
  // No two of the paths are equivalent, so none may be dropped on insertion.
  EXPECT_EQ(set.size(), paths.size());
  std::vector<int32_t> firstIndices;
  for (const ePath& p : set) firstIndices.push_back(p[0].index);
  // The order is x, x/b, x 1, x 1/c, x 2/a, y/x, y 0/x 3: names first, then a plain component
  // before an indexed one, and a lower index before a higher.
  EXPECT_EQ(firstIndices, (std::vector<int32_t>{-1, -1, 1, 1, 2, -1, 0}));
}

// A nested object with a summary.
class eChild : public DDA::eServer {
 public:
  void DDA_Handle() override { DDA::Parameter<int>("value", &value); }
  // Supplies the text that a listing shows for the object as a whole, such as "child 4" for a
  // value of 4.
  void GetText(SharedBuffer& text, DDA::eOperation*) override {
    text.Assign(("child " + std::to_string(value)).c_str());
  }
  int value = 0;
};

// One property of every handler kind, some in groups.
class eEverything : public DDA::eServer {
 public:
  // The order of the declarations is the order of the packed blocks, so moving one changes the
  // text expected by the round trip below.
  void DDA_Handle() override {
    DDA::eParamHints hex;
    // The hint does not change the saved form: 0x1F00 is still packed as the decimal 7936.
    hex.SetFlag(DDA::eParamHints::FlagHex, true);
    DDA::Parameter<int>("count", &count);
    DDA::Parameter<int>("mask", &mask, &hex);
    DDA::Parameter<int>("level", &level, LevelHints());
    DDA::Parameter<bool>("enabled", &enabled);
    DDA::Parameter<bool>("hidden", &hidden);
    DDA::SwitchParameter("switch", &switchOn);
    if (DDA::BeginGroup("shape")) {
      DDA::Parameter<float>("scale", &scale);
      DDA::Parameter<Vec2>("offset", &offset);
      if (DDA::BeginGroup("text")) {
        DDA::Parameter<std::string>("word", &word);
        DDA::Parameter<std::string>("phrase", &phrase);
        DDA::Parameter<std::string>("digits", &digits);
        DDA::NonEmptyStringParameter("note", &note);
        DDA::EndGroup();
      }
      DDA::EndGroup();
    }
    DDA::Parameter<eTag>("tag", &tag);
    DDA::Parameter<eResourceName>("texture", &texture);
    DDA::NestedServerParameter("child", &child);
    DDA::Parameter<std::vector<eStringKey>>("keys", &keys);
  }

  static const DDA::eParamHints* LevelHints() {
    // Both this table and the hints are static, so the returned pointer stays valid after the
    // call. The null entry ends the table.
    static const char* const kLevels[] = {"low", "two words", "high", nullptr};
    static const DDA::eParamHints hints = [] {
      DDA::eParamHints made;
      // The number is an index into the table, and it is the entry that gets written: level 1 is
      // packed as "two words".
      made.SetListMode(DDA::eParamHints::ListIndex)
          .SetStringTable(kLevels)
          .SetFlag(DDA::eParamHints::FlagBound, true)
          .SetFlag(DDA::eParamHints::FlagFreeText, false);
      return made;
    }();
    return &hints;
  }

  int count = 0, mask = 0, level = 0;
  // The flag hidden starts as true, so the false saved in the round trip has to be written out, as
  // "{hidden 0}", for a load to restore it.
  bool enabled = false, hidden = true, switchOn = false;
  float scale = 0;
  Vec2 offset{0, 0};
  std::string word, phrase, digits, note;
  eTag tag;
  eResourceName texture;
  eChild ownChild;
  // Points at a member of the same object. Loading fills that object in place and leaves the
  // pointer as it is.
  DDA::eServer* child = &ownChild;
  std::vector<eStringKey> keys;
};

TEST(Server, ASaveAndLoadRoundTripOfEveryHandlerKindReproducesTheText) {
  // Each field set below differs from its default, so a property that was not read back would
  // show. The note stays empty and is absent from the text.
  eEverything saved;
  saved.count = -12;
  saved.mask = 0x1F00;
  saved.level = 1;
  saved.enabled = true;
  saved.hidden = false;
  saved.switchOn = true;
  saved.scale = 1.5f;
  saved.offset = Vec2{0.25f, -3.0f};
  saved.word = "north_gate";
  saved.phrase = "two \"quoted\"\twords";
  // Must stay text all the way: read as a number it would lose its leading zeros.
  saved.digits = "0042";
  // Tag and texture are given in mixed case and come out in lower case, "veteran" and
  // "/textures/sky.dds".
  saved.tag = eTag("Veteran");
  saved.texture = eResourceName("/Textures/Sky.dds");
  saved.ownChild.value = 7;
  saved.keys = {eStringKey("alpha"), eStringKey("beta gamma")};

  const std::string text = Packed(saved);
  EXPECT_EQ(text,
            "\r\n{count -12}\r\n"
            "{mask 7936}\r\n"
            "{level \"two words\"}\r\n"
            "{enabled}\r\n"
            "{hidden 0}\r\n"
            "{switch}\r\n"
            "{shape\r\n"
            "\t{scale 1.5}\r\n"
            "\t{offset 0.25 -3}\r\n"
            "\t{text\r\n"
            "\t\t{word north_gate}\r\n"
            "\t\t{phrase \"two \\\"quoted\\\"\\twords\"}\r\n"
            "\t\t{digits 0042}\r\n"
            "\t}\r\n"
            "}\r\n"
            "{tag veteran}\r\n"
            "{texture \"/textures/sky.dds\"}\r\n"
            "{child\r\n"
            "\t{value 7}\r\n"
            "}\r\n"
            "{keys\r\n"
            "\t\"alpha\"\r\n"
            "\t\"beta gamma\"\r\n"
            "}\r\n");

  CoreTests::eWarnings warnings;
  eEverything loaded;
  Load(loaded, text);
  EXPECT_TRUE(warnings.Lines().empty());
  EXPECT_EQ(Packed(loaded), text);

  EXPECT_EQ(loaded.count, -12);
  EXPECT_EQ(loaded.mask, 0x1F00);
  EXPECT_EQ(loaded.level, 1);
  EXPECT_TRUE(loaded.enabled);
  EXPECT_FALSE(loaded.hidden);
  EXPECT_TRUE(loaded.switchOn);
  EXPECT_EQ(loaded.scale, 1.5f);
  EXPECT_EQ(loaded.offset.y, -3.0f);
  EXPECT_EQ(loaded.phrase, saved.phrase);
  EXPECT_EQ(loaded.digits, "0042");
  EXPECT_EQ(loaded.tag, saved.tag);
  EXPECT_EQ(loaded.texture, saved.texture);
  EXPECT_EQ(loaded.ownChild.value, 7);
  EXPECT_EQ(loaded.child, &loaded.ownChild);
  EXPECT_EQ(loaded.keys, saved.keys);
}

TEST(Server, NestedObjectsShowTheirSummaryAndAreNotReplacedThroughAValue) {
  eEverything everything;
  everything.ownChild.value = 4;
  DDA::eListing listing;
  {
    // DDA_Handle takes no argument and answers the request alive at the time, so the request must
    // be made before the call. The braces end it before the checks below run.
    DDA::eRequest request;
    request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
    request.listing = &listing;
    everything.DDA_Handle();
  }
  const DDA::eListEntry* child = DDA::FindListEntry(listing, ePath("child"));
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(child->text.c_str(), "child 4");
  EXPECT_EQ(child->value.hints.GetEditor(), DDA::eParamHints::EditorInput);
  EXPECT_TRUE(child->value.hints.GetFlag(DDA::eParamHints::FlagBound));

  eChild other;
  DDA::eValue value;
  // The template argument stores the pointer as the base type, to match the type named in the Set
  // call.
  value.Set<DDA::eServer*>(&other);
  // The result is true because the property was found, yet the next line shows that the pointer
  // was not replaced.
  EXPECT_TRUE(DDA::Set(everything, ePath("child"), value, &typeid(DDA::eServer*)));
  EXPECT_EQ(everything.child, &everything.ownChild);

  // Without an object the block is skipped with the usual warning.
  everything.child = nullptr;
  CoreTests::eWarnings warnings;
  // The count block follows the skipped one, so reading its 2 shows that the skip ended at the
  // right brace.
  Load(everything, "{child {value 3}} {count 2}");
  EXPECT_EQ(everything.count, 2);
  EXPECT_EQ(warnings.Count("Unreaded data detected in value of property \"child/\""), 1u);
}

}  // namespace
