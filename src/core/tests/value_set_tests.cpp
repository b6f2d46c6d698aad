/*
 * Exercises named, typed values and the structures that hold them: console variables and snapshots
 * of them, per-client data, parameter lists and slash-separated paths. Variables and data kinds
 * are registered by global objects and then found by name, without regard to case. Snapshots copy
 * a variable's value, a server owns the data handed to it, and a parameter list is filled by
 * parsing text. Errors are raised as messages, which the tests catch through RaisedMessage and
 * compare by their beginning.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/c_string.h"
#include "core/console.h"
#include "core/data_storage.h"
#include "core/name_path.h"
#include "core/parameters.h"
#include "core/set_access.h"
#include "core/tag.h"
#include "core/value_set.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Core::eConsoleVariable;
using CoreTests::RaisedMessage;
using eType = Core::eConsoleVariable::eType;

// AccessVariable finds these by name. Several tests rely on the start values 7 and "alpha", so a
// test that changed them would have to restore them.
eConsoleVariable g_setCount("tst_set_count", 7);
eConsoleVariable g_setScale("tst_set_scale", 1.0f);
eConsoleVariable g_setFlag("tst_set_flag", false);
eConsoleVariable g_setName("tst_set_name", "alpha");

TEST(SetAccess, ReturnsForTheVariablesOwnTypeAndRaisesOtherwise) {
  Core::CheckSetAccess("tst_set_count", eType::Int, eType::Int);
  EXPECT_EQ(&Core::AccessVariable("TST_SET_COUNT", eType::Int), &g_setCount);

  // rfind with position 0 returns 0 only when the message begins with this text, so whatever
  // follows the source file's name is left open.
  EXPECT_EQ(RaisedMessage([] {
              Core::CheckSetAccess("tst_set_count", eType::Float, eType::Int);
            }).rfind("set access \"tst_set_count\" failed: requested type float, set type int (set_access.cpp, ", 0),
            0u);
  EXPECT_EQ(RaisedMessage([] {
              Core::AccessVariable("tst_set_name", eType::Bool);
            }).rfind("set access \"tst_set_name\" failed: requested type bool, set type string (", 0),
            0u);
  EXPECT_EQ(RaisedMessage([] {
              Core::AccessVariable("tst_set_missing", eType::Int);
            }).rfind("set access \"tst_set_missing\" failed: unknown (", 0),
            0u);
  // The variables' own typed getters and setters check through the same path.
  EXPECT_EQ(RaisedMessage([] {
              g_setFlag.SetInt(1);
            }).rfind("set access \"tst_set_flag\" failed: requested type int, set type bool (", 0),
            0u);
  // The type check comes before the write, so the refused SetInt has not changed the flag.
  EXPECT_FALSE(g_setFlag.GetBool());
}

TEST(ValueSets, SnapshotsCopyTheValueOfEachKind) {
  Core::eSetValue value;
  EXPECT_EQ(value.Kind(), Core::eSetValue::None);
  value.Take(&g_setCount);
  EXPECT_EQ(value.Kind(), Core::eSetValue::Int);
  EXPECT_EQ(value.GetInt(), 7);
  EXPECT_EQ(value.Storage(), &g_setCount);
  value.Take(&g_setName);
  EXPECT_EQ(value.Kind(), Core::eSetValue::String);
  EXPECT_EQ(value.GetString(), "alpha");
  value.Take(&g_setFlag);
  EXPECT_EQ(value.Kind(), Core::eSetValue::Bool);
  // Taking null resets the snapshot, so neither the bool nor its variable remains from the call
  // before.
  value.Take(nullptr);
  EXPECT_EQ(value.Kind(), Core::eSetValue::None);
  EXPECT_EQ(value.Storage(), nullptr);
}

TEST(ValueSets, SnapshotsCompareByKindAndValueWithAFloatTolerance) {
  eConsoleVariable left("tst_set_left", 1.0f);
  eConsoleVariable right("tst_set_right", 1.0f);
  eConsoleVariable count("tst_set_other_count", 1);
  eConsoleVariable text("tst_set_text", "alpha");
  struct Case {
    float right;
    bool equal;
  };
  // The tolerance must lie between the tested differences: 0.000005 either way still counts as
  // equal, 0.00002 no longer does.
  for (const Case c : {Case{1.0f, true}, Case{1.000005f, true}, Case{0.999995f, true}, Case{1.00002f, false}}) {
    right.SetFloat(c.right);
    Core::eSetValue a, b;
    a.Take(&left);
    b.Take(&right);
    EXPECT_EQ(a.Equals(b), c.equal) << c.right;
  }

  Core::eSetValue a, b, none1, none2;
  a.Take(&count);
  b.Take(&g_setCount);
  EXPECT_FALSE(a.Equals(b));  // 1 and 7
  count.SetInt(7);
  // A snapshot does not follow its variable, so it has to be taken again after the change to 7.
  a.Take(&count);
  EXPECT_TRUE(a.Equals(b));
  b.Take(&left);
  EXPECT_FALSE(a.Equals(b));  // int against float
  a.Take(&text);
  b.Take(&g_setName);
  EXPECT_TRUE(a.Equals(b));
  text.SetString("beta");
  a.Take(&text);
  EXPECT_FALSE(a.Equals(b));
  none1.Take(nullptr);
  // A snapshot reset with null equals one that was never filled.
  EXPECT_TRUE(none1.Equals(none2));
  EXPECT_FALSE(none1.Equals(a));
}

// Stored data kinds of this test; each object counts its destructions.
int g_destroyed = 0;
struct eMorphState {
  int step = 0;
  // Temporaries and moved-from objects would count as well, so the tests below build the state in
  // place and the totals stay exact.
  ~eMorphState() { ++g_destroyed; }
};
struct eQueueState {
  std::vector<int> volumes;
};
// Constructing a registrar makes its name known to Create, so this has to happen before the tests
// run.
DataStorage::eKindRegistrar<eMorphState> g_morphKind("tst_tex_morph");
DataStorage::eKindRegistrar<eQueueState> g_queueKind("tst_volumes_queue");

TEST(DataStorage, KindsAreCreatedByNameWithoutRegardToCase) {
  std::unique_ptr<DataStorage::eDataGeneric> morph = DataStorage::Create("TST_TEX_MORPH");
  ASSERT_NE(dynamic_cast<DataStorage::eData<eMorphState>*>(morph.get()), nullptr);
  EXPECT_STREQ(morph->KindName(), "tst_tex_morph");
  EXPECT_STREQ(DataStorage::Create("tst_volumes_queue")->KindName(), "tst_volumes_queue");
  EXPECT_EQ(DataStorage::eDataSingle<int>().KindName(), nullptr);  // never saved

  EXPECT_EQ(RaisedMessage([] { DataStorage::Create("x"); }).rfind("unknown data \"x\" (", 0), 0u);
}

TEST(DataStorage, AServerOwnsTheDataOfEachClient) {
  DataStorage::eClient first, second;
  // Earlier tests may have destroyed such objects already, so the count starts afresh.
  g_destroyed = 0;
  {
    DataStorage::eServer server;
    EXPECT_EQ(server.Get(&first), nullptr);
    server.Remove(&first);  // nothing to remove

    auto data = std::make_unique<DataStorage::eDataSingle<eMorphState>>();
    data->value.step = 3;
    server.Set(std::move(data), &first);
    server.Set(DataStorage::Create("tst_tex_morph"), &second);
    auto* stored = dynamic_cast<DataStorage::eDataSingle<eMorphState>*>(server.Get(&first));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->value.step, 3);

    server.Remove(&first);
    EXPECT_EQ(server.Get(&first), nullptr);
    EXPECT_NE(server.Get(&second), nullptr);
    EXPECT_EQ(g_destroyed, 1);

    // Setting data for a client that has some deletes the old data.
    server.Set(std::make_unique<DataStorage::eDataSingle<eMorphState>>(), &second);
    EXPECT_EQ(g_destroyed, 2);
    // Both clients hold data again, so the end of the server adds two destructions to the two
    // counted so far.
    server.Set(std::make_unique<DataStorage::eDataSingle<eMorphState>>(), &first);
  }
  EXPECT_EQ(g_destroyed, 4);  // the server deleted what it still held
}

// Keeps three states apart: no entry, an entry whose text is null, and an entry with text. The
// quotes make empty values and trailing spaces visible.
std::string Describe(const eParameters& parameters, const std::vector<const char*>& names) {
  std::string result;
  for (const char* name : names) {
    const Core::eCString* entry = parameters.Find(eTag(name));
    result += name;
    result += entry ? (entry->Get() ? std::string("='") + entry->Get() + "'" : std::string(" (no value)")) : " absent";
    result += ';';
  }
  return result;
}

TEST(Parameters, ParseReadsNamesWithOptionalValues) {
  struct Case {
    const char* text;
    size_t size;
    const char* described;  // a, b and c
  };
  // Spaces around a name and its equals sign are skipped, but a value runs up to the semicolon and
  // keeps trailing spaces, as in 'x '. Only the first equals sign separates, so "c = x=y" gives
  // 'x=y'. Names ignore case and a later value replaces an earlier one, while a repeated name
  // without a value leaves the old value in place.
  const Case cases[] = {
      {"a=1; b = two words; c", 3, "a='1';b='two words';c (no value);"},
      {"", 0, "a absent;b absent;c absent;"},
      {"  \t ", 0, "a absent;b absent;c absent;"},
      {"A=1;a=2", 1, "a='2';b absent;c absent;"},
      {"a=1; a", 1, "a='1';b absent;c absent;"},
      {"b=x ;c=", 2, "a absent;b='x ';c='';"},
      {"a b", 2, "a (no value);b (no value);c absent;"},
      {"c = x=y", 1, "a absent;b absent;c='x=y';"},
  };
  // One object serves all cases, so Parse must drop the old entries, or the three of the first
  // case would spoil later sizes.
  eParameters parameters;
  for (const Case& c : cases) {
    parameters.Parse(c.text);
    EXPECT_EQ(parameters.Size(), c.size) << c.text;
    EXPECT_EQ(Describe(parameters, {"a", "b", "c"}), c.described) << c.text;
  }
  parameters.Parse("Bone_1 = 5");
  EXPECT_STREQ(parameters.Find(eTag("BONE_1"))->Get(), "5");
  parameters.GetEntry(eTag("added")).Assign("v");
  EXPECT_STREQ(parameters.Find(eTag("added"))->Get(), "v");
  parameters.Clear();
  EXPECT_EQ(parameters.Size(), 0u);
}

TEST(Parameters, ANameThatIsNotAnIdentifierIsInvalidBoneParams) {
  // Valid entries before the bad name do not help: "a=1; =2" raises at its second entry.
  for (const char* text : {"=5", "a=1; =2", "a; #b", "a=1;;-"}) {
    eParameters parameters;
    EXPECT_EQ(RaisedMessage([&] { parameters.Parse(text); }).rfind("Invalid bone params (parameters.cpp, ", 0), 0u)
        << text;
  }
}

TEST(Parameters, CStringsReuseTheirBufferWhenTheNewTextFits) {
  Core::eCString text;
  EXPECT_EQ(text.Get(), nullptr);
  text.Assign("longer text");
  const char* buffer = text.Get();
  text.Assign("short");
  EXPECT_EQ(text.Get(), buffer);
  EXPECT_STREQ(text.Get(), "short");
  // Source and target overlap here, so the text has to be moved within the buffer without being
  // released or overwritten first.
  text.Assign(text.Get() + 2);  // a text inside the buffer itself
  EXPECT_STREQ(text.Get(), "ort");
  text.Assign("much longer than the first text");
  EXPECT_STREQ(text.Get(), "much longer than the first text");
  const Core::eCString copy = text;
  EXPECT_NE(copy.Get(), text.Get());
  EXPECT_STREQ(copy.Get(), text.Get());
  text.Assign(nullptr);
  EXPECT_EQ(text.Get(), nullptr);
}

TEST(NamePaths, AssignSplitsAtSlashesAndMarksFolders) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    bool folder;
  };
  // Empty names between slashes vanish. A path is a folder when its text ends in a slash or holds
  // no names.
  const Case cases[] = {
      {"a//b/", {"a", "b"}, true}, {"a/b", {"a", "b"}, false}, {"", {}, true}, {"/", {}, true}, {"x", {"x"}, false},
  };
  for (const Case& c : cases) {
    eNamePath path;
    path.Assign(c.text);
    EXPECT_EQ(path.Names(), c.names) << c.text;
    EXPECT_EQ((path.Flags() & eNamePath::kFolder) != 0, c.folder) << c.text;
  }
  EXPECT_EQ(eNamePath().Flags() & eNamePath::kFolder, eNamePath::kFolder);
  // Compare looks at the names alone: these two differ in the folder flag and are still equal.
  EXPECT_EQ(eNamePath("a/b").Compare(eNamePath("a//b/")), 0);
  EXPECT_NE(eNamePath("a/b").Compare(eNamePath("a")), 0);
}

TEST(NamePaths, WalkingClosesTheBlocksTheTargetLacksThenOpensTheMissingOnes) {
  struct Case {
    const char* from;
    const char* to;
    const char* steps;
  };
  // Going from "a/b/c" to "a/d" closes c and b, which leaves the common start "a", and then opens
  // d. From "a/b" to "c/b" the equal last name does not help, because its parent differs, so both
  // blocks are closed.
  const Case cases[] = {
      {"a/b/c", "a/d", "close close open:d "},
      {"", "a/b", "open:a open:b "},
      {"a/b", "", "close close "},
      {"a/b", "a/b/", ""},
      {"a/b", "c/b", "close close open:c open:b "},
  };
  for (const Case& c : cases) {
    eNamePath current(c.from);
    const eNamePath target(c.to);
    std::string steps;
    current.WalkTo(
        target, [&](const std::string& name) { steps += "open:" + name + " "; }, [&] { steps += "close "; });
    EXPECT_EQ(steps, c.steps) << c.from << " -> " << c.to;
    EXPECT_EQ(current.Compare(target), 0);
  }

  eNamePath current("a/b/c");
  const eNamePath target("a/b");
  EXPECT_FALSE(current.IsPrefixOfTarget(target));
  EXPECT_EQ(current.PushNext(target), "");  // no next name: unchanged
  EXPECT_EQ(current.Names().size(), 3u);
  EXPECT_TRUE(current.Pop());
  // With c removed the path equals the target, and an equal path counts as a prefix.
  EXPECT_TRUE(current.IsPrefixOfTarget(target));
  eNamePath empty;
  EXPECT_FALSE(empty.Pop());
}

}  // namespace
