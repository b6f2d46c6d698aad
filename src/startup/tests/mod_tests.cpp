/*
 * Checks the life of a mod from its folder on disk to its files in the repository: scanning, the
 * option texts, applying, remounting, and telling a file's origin from its path. The fixture
 * writes a small game tree with good and bad mods, and the tests drive the Mod functions over it.
 * Order matters: ScanMods fills the list that ApplyOptions searches, and IO::Init mounts the base
 * tree that a mod's deletions and files then change. The option is written with SaveOptions before
 * each apply, and results are read through the repository, the mod's getters and the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/active_template.h"
#include "io/file_storage.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "startup/mod.h"
#include "startup/tests/startup_test_support.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/scripted_message_box.h"
#include "testsupport/zip_writer.h"

namespace {

using StartupTests::CountOf;

// Keeps the order of the list, so comparisons also check that folders are loaded in name order.
std::vector<std::string> ModNames() {
  std::vector<std::string> names;
  for (const tRef<Mod::eMod>& mod : Mod::GetMods()) names.push_back(mod->GetName());
  return names;
}

// Reads through the repository, so the text shows which tree won for that name. The resource must
// exist, as the opened stream is used unchecked.
std::string ReadResource(const char* name) {
  const auto stream = IO::Repository::Open(name, IO::eStream::ModeRead);
  std::string text(static_cast<size_t>(stream->GetLength()), '\0');
  stream->Read(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

// A game folder with a base tree and four mod folders:
//   abc      a valid mod with patches 1 and 3 (so one counts), deletions and files
//   old_x    a valid mod without patches, its folder marked "old"
//   bad      names another folder in its description
//   broken   a description that does not parse
//   plain    no description at all
class Mods : public StartupTests::eGameFolderTest {
 protected:
  // The base fixture comes first because it prepares the folder that the writes below go to. The
  // contents "base", "abc" and "old" tell later which tree a resource was read from.
  void SetUp() override {
    StartupTests::eGameFolderTest::SetUp();
    folder_.Write("resource/set/gone.set", "base");
    folder_.Write("resource/set/kept.set", "base");
    folder_.Write("resource/set/replaced.set", "base");
    folder_.Write("resource/old/a.set", "base");
    folder_.Write("resource/old/b.set", "base");

    // The name differs from the folder in case, and the first deletion mixes case and backslashes,
    // so the scan has to normalise both. The second deletion ends in a slash and stands for a
    // whole folder.
    folder_.Write("mods/abc/mod.info",
                  "{mod\n"
                  "  {Name \"ABC\"}\n"
                  "  {Desc \"Heavier tanks\"}\n"
                  "  {Delete \"Resource\\\\Set\\\\Gone.set\"}\n"
                  "  {Delete \"resource/old/\"}\n"
                  "}\n");
    folder_.Write("mods/abc/resource/set/replaced.set", "abc");
    folder_.Write("mods/abc/resource/set/new.set", "abc");
    Patch("mods/abc/1.pat", "from patch 1");
    Patch("mods/abc/3.pat", "from patch 3");
    folder_.Write("mods/old_x/mod.info", "{mod {Name \"old_x\"}}\n");
    folder_.Write("mods/old_x/resource/set/old_x.set", "old");
    folder_.Write("mods/bad/mod.info", "{mod {Name \"other\"}}\n");
    folder_.Write("mods/broken/mod.info", "{mod {Name \"broken\"\n");
    folder_.Write("mods/plain/resource/set/plain.set", "plain");
    // A plain file directly under "mods/" must not be taken for a mod.
    folder_.Write("mods/notes.txt", "a file, not a mod");
  }

  // Writes a zip with one resource and an empty marker entry named after the patch:
  // "mods/abc/1.pat" gives "1.patch". Just one character of the file name is taken, so patch
  // numbers here must have a single digit.
  void Patch(const std::string& path, const std::string& content) {
    TestSupport::eZipWriter zip;
    zip.Add("set/patched.set", content);
    zip.Add(std::string(path.substr(path.rfind('/') + 1, 1)) + ".patch", "");
    zip.Save(folder_ / path);
  }

  // EXPECT is used because ASSERT cannot return from a function with a result. The reference
  // points into the mod list, so fetch it again after a new scan or a clear.
  const Mod::eMod& Abc() const {
    const Mod::eMod* mod = Mod::FindMod("abc");
    EXPECT_NE(mod, nullptr);
    return *mod;
  }
};

TEST_F(Mods, ScanningDescribesEveryValidModAndSkipsTheOthersWithAnError) {
  TestSupport::eScriptedMessageBox box;
  Mod::ScanMods();
  // A damaged mod is one warning line naming it, its file and line; no box.
  EXPECT_TRUE(box.Shown().empty());
  EXPECT_EQ(CountOf(log_.Content(), "Exception"), 0);
  EXPECT_EQ(CountOf(log_.Content(), "Can't load mod \"mods/broken/\": Block terminator expected! (//mods/broken/mod.info, 2)"),
            1)
      << log_.Content();
  EXPECT_EQ(ModNames(), (std::vector<std::string>{"abc", "old_x"}));

  const Mod::eMod& abc = Abc();
  EXPECT_EQ(abc.GetFolder(), "mods/abc/");
  EXPECT_EQ(abc.GetDisplayName(), "ABC");  // the name check ignores case
  EXPECT_EQ(abc.GetDescription(), "Heavier tanks");
  // Deletions are held in lower case with forward slashes; the trailing slash that marks a folder
  // is kept.
  EXPECT_EQ(abc.GetDeletions(), (std::vector<std::string>{"resource/set/gone.set", "resource/old/"}));
  // 1.pat and 3.pat without 2.pat: one patch.
  EXPECT_EQ(abc.GetPatchCount(), 1);
  EXPECT_EQ(abc.GetPatchesFound(), 1);
  EXPECT_FALSE(abc.IsApplied());
  std::vector<std::string> files;
  for (const Mod::eMod::eFile& file : abc.GetFiles()) {
    files.push_back(file.path);
    // The file holds the three letters "abc", hence size 3.
    if (file.path.ends_with("new.set")) {
      EXPECT_EQ(file.size, 3);
    }
  }
  // The list goes down into subfolders and is sorted. It names 3.pat as well, although the gap at
  // 2 keeps that patch out of the count.
  EXPECT_EQ(files, (std::vector<std::string>{"mods/abc/1.pat", "mods/abc/3.pat", "mods/abc/mod.info",
                                             "mods/abc/resource/set/new.set", "mods/abc/resource/set/replaced.set"}));

  const std::string log = log_.Content();
  // The message quotes the name found in the description, not the folder "bad".
  EXPECT_EQ(CountOf(log, "Invalid mod name for \"other\"!"), 1);
  EXPECT_EQ(CountOf(log, "Can't load mod \"mods/broken/\""), 1);
  // A folder without a description is passed over without any log line.
  EXPECT_EQ(CountOf(log, "plain"), 0);

  // A second scan starts from an empty list.
  Mod::ScanMods();
  EXPECT_EQ(ModNames(), (std::vector<std::string>{"abc", "old_x"}));
  Mod::ClearMods();
  EXPECT_TRUE(Mod::GetMods().empty());
}

// Deletions name entries of the game folder: one that leaves it refuses the
// mod when its description is read.
TEST_F(Mods, AModDeletingOutsideTheGameFolderIsSkipped) {
  folder_.Write("mods/escape/mod.info", "{mod {Name \"escape\"} {Delete \"../outside.set\"}}\n");
  // Starting with a real folder does not help: "resource/" goes one level down and the two ".." go
  // two up, so the path ends outside the game folder.
  folder_.Write("mods/hidden/mod.info", "{mod {Name \"hidden\"} {Delete \"resource/../../x/\"}}\n");
  Mod::ScanMods();
  EXPECT_EQ(ModNames(), (std::vector<std::string>{"abc", "old_x"}));
  const std::string log = log_.Content();
  EXPECT_EQ(CountOf(log, "Can't load mod \"mods/escape/\""), 1);
  EXPECT_EQ(CountOf(log, "Can't load mod \"mods/hidden/\""), 1);
}

TEST_F(Mods, OtherBlocksAreTheResourcesOwnWords) {
  folder_.Write("resource/set/extra.info", "{Desc \"From an extension\"} {Delete \"resource/set/kept.set\"}");
  folder_.Write("mods/ext/mod.info", "{mod {Name \"ext\"} {Extension \"/set/extra.info\"}}");
  folder_.Write("mods/odd/mod.info", "{mod {Name \"odd\"} {Colour 1}}");
  // The extension is a resource name, "/set/extra.info", so the base tree has to be mounted before
  // the scan can open it.
  IO::Init();
  Mod::ScanMods();
  const Mod::eMod* ext = Mod::FindMod("ext");
  ASSERT_NE(ext, nullptr);
  // The extension's blocks count as if they stood in "mod.info" itself, so its Desc and Delete
  // land in the mod.
  EXPECT_EQ(ext->GetDescription(), "From an extension");
  EXPECT_EQ(ext->GetDeletions(), std::vector<std::string>{"resource/set/kept.set"});
  EXPECT_EQ(Mod::FindMod("odd"), nullptr);
  // "Colour" is known neither to the mod nor to the resource, and one such block is enough to
  // refuse the whole mod.
  EXPECT_EQ(CountOf(log_.Content(), "unexpected token"), 1);
  EXPECT_EQ(CountOf(log_.Content(), "Can't load mod \"mods/odd/\""), 1);
}

TEST_F(Mods, OptionTextsNameAModAndItsPatchCount) {
  struct eCase {
    const char* text;
    Mod::eEntry entry;
  };
  // The split is at the first colon: "a:b:3" leaves "b:3" as the number, which does not begin with
  // a digit and gives 0. An empty name is accepted here; it is the search for a loaded mod that
  // rejects it.
  const eCase cases[] = {
      {"abc:2", {"abc", 2}}, {"abc", {"abc", 0}}, {"abc:", {"abc", 0}}, {"abc:0x10", {"abc", 16}},
      {"a:b:3", {"a", 0}},   {":4", {"", 4}},     {"", {"", 0}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Mod::ParseEntry(c.text), c.entry);
  }
  EXPECT_EQ(Mod::FormatEntry({"abc", 2}), "abc:2");
  EXPECT_EQ(Mod::ParseEntry(Mod::FormatEntry({"abc", 12})), (Mod::eEntry{"abc", 12}));

  Mod::ScanMods();
  EXPECT_NE(Mod::FindMod("abc"), nullptr);
  EXPECT_EQ(Mod::FindMod("ABC"), nullptr);  // names compare exactly
  EXPECT_EQ(Mod::FindMod("ab"), nullptr);

  // The texts come back in the order they were saved, which is also the order in which mods are
  // applied.
  Mod::SaveOptions({{"abc", 1}, {"old_x", 0}});
  EXPECT_EQ(Mod::ReadOptions(), (std::vector<std::string>{"abc:1", "old_x:0"}));
}

TEST_F(Mods, ApplyingDeletesThenMountsTheModsTreeOverTheGame) {
  Mod::ScanMods();
  // The base tree must be mounted before the mod is applied; otherwise its deletions would find
  // nothing to remove and the base files would not lie beneath its own.
  IO::Init();
  // Unknown mods and requests for more patches than a mod has are skipped.
  Mod::SaveOptions({{"abc", 1}, {"missing", 0}, {"old_x", 2}});
  EXPECT_TRUE(Mod::ApplyOptions());

  const Mod::eMod& abc = Abc();
  EXPECT_TRUE(abc.IsApplied());
  EXPECT_EQ(abc.GetPatchCount(), 1);
  // Two patches were asked for and none exist. The entry is dropped as a whole, not applied with
  // fewer patches.
  EXPECT_FALSE(Mod::FindMod("old_x")->IsApplied());

  // gone.set is deleted by its own name, a.set and b.set through the folder entry "resource/old/".
  EXPECT_FALSE(IO::Repository::Exists("/set/gone.set"));
  EXPECT_FALSE(IO::Repository::Exists("/old/a.set"));
  EXPECT_FALSE(IO::Repository::Exists("/old/b.set"));
  EXPECT_TRUE(IO::Repository::Exists("/set/kept.set"));
  EXPECT_EQ(ReadResource("/set/replaced.set"), "abc");
  // Both patch archives hold this resource, so the text proves that 3.pat was not mounted.
  EXPECT_EQ(ReadResource("/set/patched.set"), "from patch 1");
  // Names are recorded as repository keys, which start with "resource/", while opening uses the
  // short form "/set/...".
  const std::vector<std::string>& names = abc.GetRegisteredNames();
  for (const char* key : {"resource/set/new.set", "resource/set/replaced.set", "resource/set/patched.set"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), key), names.end()) << key;
  }
  // Mounting the base and then the mod leaves a single such line in the log.
  EXPECT_EQ(CountOf(log_.Content(), "Repository: "), 1);

  // Where each file comes from; a walk's entries classify as their names do.
  EXPECT_EQ(Mod::ClassifyPath("/set/kept.set"), 0);
  EXPECT_EQ(Mod::ClassifyPath("/set/new.set"), 1);
  auto walkAgrees = [] {
    int walked = 0;
    for (IO::Repository::eIterator it(eResourceName("/set/"), ""); it.IsValid(); it.Next(), ++walked) {
      EXPECT_EQ(Mod::ClassifyStorage(it.GetStorage(), it.GetName()), Mod::ClassifyPath(it.GetName()))
          << it.GetName().str();
    }
    // Guards against a walk that finds next to nothing and so agrees trivially.
    EXPECT_GT(walked, 2);
  };
  walkAgrees();
  // A new apply also clears the flag of mods the option no longer names, so abc stops counting as
  // applied without a remount.
  Mod::SaveOptions({{"old_x", 0}});
  EXPECT_TRUE(Mod::ApplyOptions());
  EXPECT_FALSE(Mod::FindMod("abc")->IsApplied());
  EXPECT_EQ(Mod::ClassifyPath("/set/old_x.set"), 2);
  walkAgrees();

  // Nothing to apply.
  Mod::SaveOptions({{"abc", 5}});
  EXPECT_FALSE(Mod::ApplyOptions());
}

// The origin is read from the disk path as the repository holds it, in any
// case and with either separator, without a copy of the path.
TEST(ModOrigins, ADiskPathIsClassifiedByItsModsFolderInAnyCaseAndSeparator) {
  // The path must begin with "mods" and a separator: "mods/" counts, "mods" and "modsx/a.set" do
  // not, nor does a "mods" deeper down. Origin 2 needs the underscore too, so "mods/old" stays 1.
  const struct {
    const char* path;
    int origin;
  } cases[] = {
      {"mods/abc/set/a.set", 1}, {"MODS\\Abc\\a.set", 1}, {"mods/old_x/a.set", 2}, {"Mods\\OLD_x/a.set", 2},
      {"mods/old", 1},           {"mods/", 1},                {"mods", 0},            {"resource/mods/a.set", 0},
      {"modsx/a.set", 0},        {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Mod::ClassifyDiskPath(c.path), c.origin) << c.path;
  // Without an entry the name decides, and "/set/a.set" lies under "resource/", which is the
  // game's.
  EXPECT_EQ(Mod::ClassifyStorage(nullptr, eResourceName("/set/a.set")), 0);
}

// A disk-file entry of a kind of its own, as the bitmap layer makes.
class eOwnFileStorage : public IO::eFileStorage {
 public:
  using IO::eFileStorage::eFileStorage;
};

// Any entry classified as a search of its class tree would: a disk file of
// any kind by its path, anything else (or none) by the name's disk path.
TEST(ModOrigins, EntriesOfEveryKindAreClassifiedAsTheirClassTreeSays) {
  const char* const paths[] = {"mods/a/x.set",     "MODS\\Old_b\\x.set", "mods/old_/y.set", "resource/set/x.set",
                               "modsx/old_a.set",  "mods",               "",                "Mods/OLD_c/deep/z.tga"};
  // A name with two slashes starts at the game folder, one with a single slash below "resource/".
  // So "//MODS/old_q/y.set" is a mod's file, while "/mods/old_x/a.set" is the game's.
  const char* const names[] = {"/set/a.set", "//mods/a/x.set", "//MODS/old_q/y.set", "//mods", "/mods/old_x/a.set"};
  // The fixed seed gives the same 200 combinations on every run, so the round number in a failure
  // message can be reproduced.
  std::mt19937 random(17);
  for (int round = 0; round < 200; ++round) {
    const std::string path = paths[random() % std::size(paths)];
    const eResourceName name(names[random() % std::size(names)]);
    std::unique_ptr<IO::eStorage> storage;
    // The fourth outcome leaves the pointer null, which stands for a name without an entry.
    switch (random() % 4) {
      case 0:
        storage = std::make_unique<IO::eFileStorage>(path, 1);
        break;
      case 1:
        storage = std::make_unique<eOwnFileStorage>(path, 1);
        break;
      case 2:
        storage = std::make_unique<IoTests::eMemoryStorage>(path);
        break;
      default:
        break;
    }
    // The cast accepts derived classes as well and yields null for a null pointer. Where it yields
    // null, the entry's own path is ignored and the name's disk path gives the expected origin.
    const auto* file = dynamic_cast<const IO::eFileStorage*>(storage.get());
    const int expected = Mod::ClassifyDiskPath(file ? file->GetPath() : name.ToFileName());
    EXPECT_EQ(Mod::ClassifyStorage(storage.get(), name), expected) << path << " " << name.str() << " " << round;
  }
}

TEST_F(Mods, AModWithoutItsPatchesMountsNone) {
  Mod::ScanMods();
  IO::Init();
  Mod::SaveOptions({{"abc", 0}});
  EXPECT_TRUE(Mod::ApplyOptions());
  // After applying, the patch count is the number mounted, 0, and no longer the 1 that the scan
  // found.
  EXPECT_EQ(Abc().GetPatchCount(), 0);
  EXPECT_FALSE(IO::Repository::Exists("/set/patched.set"));
  EXPECT_EQ(ReadResource("/set/new.set"), "abc");
}

TEST_F(Mods, RemountingRestoresTheBaseBeforeTheOptionsApplyAgain) {
  Mod::ScanMods();
  IO::Init();
  Mod::SaveOptions({{"abc", 1}});
  Mod::ApplyOptions();
  ASSERT_FALSE(IO::Repository::Exists("/set/gone.set"));

  // The empty option means the reload inside Remount applies nothing, so what is seen afterwards
  // is the base alone.
  Mod::SaveOptions({});
  // Clearing the journal makes its first entry the first service call of Remount: the music stops
  // before anything is remounted.
  journal_.clear();
  Mod::Remount();
  EXPECT_EQ(journal_.front(), "GUI::Media::StopMusic");
  // The base file is back without being written again, so a deletion acts on the repository and
  // leaves the disk alone.
  EXPECT_TRUE(IO::Repository::Exists("/set/gone.set"));
  EXPECT_EQ(ReadResource("/set/replaced.set"), "base");
  EXPECT_FALSE(Abc().IsApplied());
}

TEST_F(Mods, TheStatusCommandListsLoadedAndAppliedMods) {
  ActiveTemplate::eContext context;
  // The option is saved before any scan. The first list is therefore empty, while the second still
  // shows "abc:1", because it prints the option's texts and not the mods in use.
  Mod::SaveOptions({{"abc", 1}});
  ActiveTemplate::Execute(context, "s_mods");
  EXPECT_EQ(context.error, "");
  EXPECT_EQ(CountOf(log_.Content(), "Mods loaded:\r\nMods applied:\r\n  abc:1\r\n"), 1);

  Mod::ScanMods();
  IO::Init();
  Mod::ApplyOptions();
  ActiveTemplate::Execute(context, "s_mods");
  // A "+" marks a mod that is applied; the others end in a blank, which the expected text has to
  // include.
  EXPECT_EQ(CountOf(log_.Content(), "Mods loaded:\r\n  abc:1 +\r\n  old_x:0 \r\nMods applied:\r\n  abc:1\r\n"), 1);
}

TEST_F(Mods, OriginsHaveTheirColours) {
  // The values hold alpha, red, green and blue from the highest byte down, so 0xFF00FFFF is opaque
  // cyan.
  EXPECT_EQ(Mod::GetClassColour(0).GetValue(), 0xFFFFFFFFu);
  EXPECT_EQ(Mod::GetClassColour(1).GetValue(), 0xFF00FFFFu);
  EXPECT_EQ(Mod::GetClassColour(2).GetValue(), 0xFFFF7F7Fu);
}

}  // namespace
