/*
 * Checks the repository, which maps keys such as "resource/a.set" to storages, on game folders
 * built on disk. Tests write files and packs, mount them, and then read names back as streams or
 * as shared resources. A name beginning with "/" stands for a key below "resource/", "//" for a
 * key without that prefix, and "@" for a file in the user's folder. The table, the cached
 * resources and the viewer mode are shared by the whole process, so the fixture resets them after
 * each test. The resource kinds registered near the top supply the objects for the caching tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/file_storage.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "platform/posix_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/stream_modes.h"
#include "testsupport/scripted_message_box.h"
#include "testsupport/temp_folder.h"
#include "testsupport/zip_writer.h"

namespace {

using CoreTests::RaisedMessage;
using testing::ElementsAre;
using testing::HasSubstr;
using TestSupport::ReadFile;

namespace Repository = IO::Repository;

using IoTests::kCreate;
using IoTests::kRead;

// Test-only resource kinds: the real ones (bitmaps, meshes, animations,
// sounds) are registered by their own areas.
class eTestResource : public eResource {
 public:
  explicit eTestResource(std::string kind = "") : kind(std::move(kind)) {}
  void LoadBinary(IO::eStream& stream) override {
    // Takes the full length of the stream, so a test can see whether the signature bytes are still
    // there when loading starts.
    text.resize(static_cast<size_t>(stream.GetLength()));
    stream.Read(text.data(), static_cast<int32_t>(text.size()));
  }
  tRef<eResource> New() const override { return tRef<eResource>(new eTestResource, kAdoptRef); }
  eResource* CopyFrom(const eResource& source, uint32_t flags) override {
    eResource::CopyFrom(source, flags);
    // The cast relies on the source being an eTestResource as well; nothing checks it.
    const auto& other = static_cast<const eTestResource&>(source);
    kind = other.kind;
    text = other.text;
    return this;
  }

  // Tells which registrar's factory made the resource.
  std::string kind;
  // The bytes read from the stream, or, for a picture, the name it was made from.
  std::string text;
};

// The tRef takes over the reference the new object starts with instead of adding one, so a fresh
// resource has a count of 1.
tRef<eResource> Make(const char* kind) { return tRef<eResource>(new eTestResource(kind), kAdoptRef); }

tRef<eResource> MakePicture(const eResourceName& name) {
  tRef<eResource> picture = Make("picture");
  static_cast<eTestResource*>(picture.Get())->text = name.str();
  return picture;
}

// These static objects register their kinds before a test runs. The fields are the extension, the
// signature the file must begin with (null for none), whether the kind is made without opening a
// stream, and the factory.
const eResourceKindRegistrar g_blobKind({".tblob", nullptr, false,
                                         [](const eResourceName&) -> tRef<eResource> { return Make("blob"); }});
const eResourceKindRegistrar g_meshKind({".tmesh", "EPLY", false,
                                         [](const eResourceName&) -> tRef<eResource> { return Make("mesh"); }});
// Shares its extension with g_meshKind, so the first four bytes of the file decide between the
// two.
const eResourceKindRegistrar g_bigMeshKind({".tmesh", "BPLY", false,
                                            [](const eResourceName&) -> tRef<eResource> { return Make("big mesh"); }});
const eResourceKindRegistrar g_pictureKind({".tpic", nullptr, true, &MakePicture});

// Valid only for resources made by the kinds above, as the cast is unchecked.
eTestResource* AsTest(const tRef<eResource>& resource) { return static_cast<eTestResource*>(resource.Get()); }

std::string ReadName(const eResourceName& name) {
  std::unique_ptr<IO::eStream> stream = Repository::Open(name, kRead);
  std::string text(static_cast<size_t>(stream->GetLength()), '\0');
  stream->Read(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

// The save is completed when the stream is destroyed at the end of the function, so both file and
// entry are in place once it returns.
void WriteName(const eResourceName& name, const std::string& text) {
  std::unique_ptr<IO::eStream> stream = Repository::Open(name, kCreate);
  stream->Write(text.data(), static_cast<int32_t>(text.size()));
}

// Keys come in the table's ascending order, which the ElementsAre checks below rely on.
std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (const auto& [key, storage] : Repository::GetTable()) keys.push_back(key);
  return keys;
}

// A game folder built by the test, which is also the working folder while
// the test runs; the repository starts and ends empty.
class GameFolder : public IoTests::GameFolderTest {
 protected:
  void TearDown() override {
    // Left on, viewer mode would let later tests find disk files they never mounted.
    Repository::SetViewerMode(false);
    Repository::ReleaseResources();
    GameFolderTest::TearDown();
  }

  // Ends with '/', because the tests and the mount calls append relative names directly.
  std::string Base() const { return folder_.Path() + "/"; }
  std::string File(const std::string& name, const std::string& content) const { return folder_.Write(name, content); }
  void Pack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) const {
    TestSupport::eZipWriter zip;
    for (const auto& [member, content] : members) zip.Add(member, content);
    zip.Save(folder_ / name);
  }
};

TEST_F(GameFolder, LooseFilesOverrideThePackPatchesOverrideBothLocalisationComesLast) {
  Pack("resource.pak", {{"a.set", "pack"}, {"b.set", "pack"}, {"c.set", "pack"}, {"interface/text/de.lng", "pack"}});
  File("resource/a.set", "loose");
  File("resource/c.set", "loose");
  File("resource/interface/text/en.lng", "loose");
  Pack("1.pat", {{"a.set", "patch 1"}, {"1.patch", ""}});
  Pack("2.pat", {{"b.set", "patch 2"}, {"2.patch", ""}});
  Pack("4.pat", {{"c.set", "patch 4"}, {"4.patch", ""}});
  // Localised files are keyed below "resource/interface/text/", so "de.lng" here replaces the main
  // pack's "interface/text/de.lng".
  Pack("localization.pak", {{"de.lng", "localised pack"}, {"en.lng", "localised pack"}});
  File("localization/en.lng", "localised folder");

  EXPECT_EQ(IO::MountResources(Base(), -1), 2);  // 4 is not mounted without 3
  EXPECT_EQ(ReadName("/a.set"), "patch 1");
  EXPECT_EQ(ReadName("/b.set"), "patch 2");
  // Patch 4 also holds this name and would have won had it been mounted.
  EXPECT_EQ(ReadName("/c.set"), "loose");
  EXPECT_EQ(ReadName("/interface/text/de.lng"), "localised pack");
  EXPECT_EQ(ReadName("/interface/text/en.lng"), "localised folder");
  // Each patch's description is taken out once its patch is mounted.
  EXPECT_FALSE(Repository::Exists("/1.patch"));
  EXPECT_FALSE(Repository::Exists("/2.patch"));

  Repository::Clear();
  // The limit 1 stops before patch 2, so "b.set" is still the pack's; -1 sets no limit.
  EXPECT_EQ(IO::MountResources(Base(), 1), 1);
  EXPECT_EQ(ReadName("/a.set"), "patch 1");
  EXPECT_EQ(ReadName("/b.set"), "pack");
}

TEST_F(GameFolder, FolderMountKeysDiskNamesInLowerCaseAndSkipsBackupsAndTexts) {
  File("resource/Textures/Tree.EBM", "tree");
  // A folder mount leaves out these four endings; the last is written in upper case on disk and is
  // skipped all the same.
  File("resource/readme.txt", "x");
  File("resource/x.backup", "x");
  File("resource/y.s_tmp", "x");
  File("resource/z.SCC", "x");
  // Members are keyed below the folder the pack lies in, "resource/maps/", without the pack's own
  // name. The backslash becomes '/', and the member "folder/" gives no key.
  Pack("resource/Maps/x.pak", {{"m.scn", "map"}, {"Sub\\N.SCN", "sub"}, {"folder/", ""}});

  IO::MountResources(Base(), -1);
  EXPECT_THAT(Keys(), ElementsAre("resource/maps/m.scn", "resource/maps/sub/n.scn", "resource/textures/tree.ebm"));
  // The disk path keeps the case the disk has.
  EXPECT_EQ(ReadName("/Textures\\Tree.EBM"), "tree");
  EXPECT_EQ(Repository::GetDiskPath("/Textures/Tree.ebm"), Base() + "resource/Textures/Tree.EBM");
  EXPECT_EQ(ReadName("/maps/sub/n.scn"), "sub");
}

// Names of a patch's entries stay below the key it is mounted under: an entry
// naming anything else is refused with a warning and the others apply.
TEST_F(GameFolder, PatchEntriesLeavingThePatchFolderAreRefused) {
  File("resource/b.set", "b");
  File("resource/c.set", "c");
  Pack("1.pat", {{"a.set", "patch 1"},
                 {"1.patch",
                  "{patch {id 1} {remap \"a.set\" \"../../y.set\"} {delete \"../resource/b.set\"}"
                  " {delete \"x/../../c.set\"} {remap \"a.set\" \"d.set\"}}"}});
  CoreTests::eWarnings warnings;
  EXPECT_EQ(IO::MountResources(Base(), -1), 1);
  // Refused are the remap to "y.set" and both deletes. "../resource/b.set" would lead back into
  // the folder, but climbing out is enough; "x/../../c.set" goes down one level and then up two.
  EXPECT_EQ(warnings.Count("Patch 1: name leaves the patch's folder"), 3u);
  // The files named by the refused deletes are still there. The last remap moves "a.set" to
  // "d.set", so the old key is gone.
  EXPECT_THAT(Keys(), ElementsAre("resource/b.set", "resource/c.set", "resource/d.set"));
  EXPECT_EQ(ReadName("/d.set"), "patch 1");
}

TEST_F(GameFolder, APatchWithoutDescriptionIsRefused) {
  // The pack lacks the member "1.patch", which would describe the patch. Mounting stops with an
  // error instead of passing the pack over.
  Pack("1.pat", {{"a.set", "patch 1"}});
  EXPECT_THAT(RaisedMessage([&] { IO::MountResources(Base(), -1); }), HasSubstr("Wrong patch 1"));
}

TEST_F(GameFolder, ReadingAnUnknownNameIsFileNotFound) {
  // The message shows the normalised key, not the name as it was asked for.
  EXPECT_THAT(RaisedMessage([] { Repository::Open("/None.set", kRead); }),
              HasSubstr("File not found - resource/none.set"));
}

TEST_F(GameFolder, WritingANewNameCreatesItsFoldersAndRegistersIt) {
  WriteName("/new/deep/x.set", "written");
  EXPECT_EQ(ReadFile(Base() + "resource/new/deep/x.set"), "written");
  EXPECT_TRUE(Repository::Exists("/new/deep/x.set"));
  EXPECT_EQ(ReadName("/new/deep/x.set"), "written");

  // The file is stored under the user's root in lower case. The '/' after '@' makes no difference:
  // both spellings lead to the same file.
  WriteName("@Profiles/P.set", "profile");
  EXPECT_EQ(ReadFile(eResourceName::GetUserRoot() + "profiles/p.set"), "profile");
  EXPECT_EQ(ReadName("@/profiles/p.set"), "profile");
}

TEST_F(GameFolder, WritingANameFromThePackMakesALooseFileThatLaterReadsFind) {
  Pack("resource.pak", {{"set/a.set", "pack"}});
  IO::Init();
  // A pack member has no disk file of its own, so there is no path to give.
  EXPECT_EQ(Repository::FindDiskPath("/set/a.set"), std::nullopt);
  WriteName("/set/a.set", "edited");
  EXPECT_EQ(ReadFile(Base() + "resource/set/a.set"), "edited");
  EXPECT_EQ(ReadName("/set/a.set"), "edited");
  // IO::Init is given no folder and mounts from the working folder, so this path is relative,
  // unlike those mounted from Base().
  EXPECT_EQ(Repository::FindDiskPath("/set/a.set"), "resource/set/a.set");
}

TEST_F(GameFolder, RemovingAFolderRemovesEverythingBelowItOnly) {
  File("resource/a.set", "a");
  File("resource/sub/b.set", "b");
  File("other/c.set", "c");
  IO::MountResources(Base(), -1);
  Repository::Mount(Base() + "other/", "other/");
  Repository::Remove("/sub/b.set");
  // Removing a name that has no entry does nothing.
  Repository::Remove("/missing.set");
  EXPECT_THAT(Keys(), ElementsAre("other/c.set", "resource/a.set"));
  // "/" stands for the prefix "resource/", so keys below "other/" are out of its reach.
  Repository::Remove("/");
  EXPECT_THAT(Keys(), ElementsAre("other/c.set"));
}

TEST_F(GameFolder, RenameMovesTheEntryButNotItsResource) {
  File("resource/a.tblob", "content of a");
  IO::MountResources(Base(), -1);
  // This makes the resource and caches it in the entry of "a.tblob", so that the rename has
  // something to let go of.
  tRef<eResource> resource = Repository::GetResource("/a.tblob");
  // Rename takes table keys, without the leading '/' that names have.
  Repository::Rename("resource/a.tblob", "resource/b.tblob");
  EXPECT_FALSE(Repository::Exists("/a.tblob"));
  EXPECT_EQ(ReadName("/b.tblob"), "content of a");
  // The old entry let go of its resource; the new one makes its own.
  EXPECT_FALSE(resource->IsInRepository());
  EXPECT_EQ(resource->RefCount(), 1);
  EXPECT_NE(Repository::GetResource("/b.tblob"), resource);
  EXPECT_THAT(RaisedMessage([] { Repository::Rename("resource/zz.set", "resource/b.set"); }),
              HasSubstr("File is not found - resource/zz.set"));
}

TEST_F(GameFolder, ResourcesAreCreatedByExtensionAndSignatureAndShared) {
  File("resource/a.tblob", "blob bytes");
  File("resource/small.tmesh", "EPLY mesh");
  File("resource/big.tmesh", "BPLY mesh");
  File("resource/odd.tmesh", "XPLY mesh");
  // Two bytes are too few for a four-byte signature, so neither mesh kind matches.
  File("resource/tiny.tmesh", "EP");
  File("resource/empty.tblob", "");
  File("resource/a.unknown", "bytes");
  IO::MountResources(Base(), -1);

  tRef<eResource> blob = Repository::GetResource("/A.tblob");
  EXPECT_EQ(AsTest(blob)->kind, "blob");
  EXPECT_EQ(AsTest(blob)->text, "blob bytes");
  EXPECT_TRUE(blob->IsInRepository());
  EXPECT_EQ(blob->RefCount(), 2);  // the repository's and ours
  {
    const tRef<eResource> again = Repository::GetResource("/a.tblob");
    // The second request returns the cached object and adds one reference, which goes away with
    // the block.
    EXPECT_EQ(again, blob);
    EXPECT_EQ(blob->RefCount(), 3);
  }
  EXPECT_EQ(blob->RefCount(), 2);

  const tRef<eResource> small = Repository::GetResource("/small.tmesh");
  const tRef<eResource> big = eResource::FindInRepository("/big.tmesh");
  EXPECT_EQ(AsTest(small)->kind, "mesh");
  EXPECT_EQ(AsTest(big)->kind, "big mesh");
  EXPECT_EQ(AsTest(big)->text, "BPLY mesh");  // the signature was looked at, not consumed

  EXPECT_THAT(RaisedMessage([] { Repository::GetResource("/odd.tmesh"); }),
              HasSubstr("Can't create resource object : \"/odd.tmesh\""));
  EXPECT_THAT(RaisedMessage([] { Repository::GetResource("/tiny.tmesh"); }),
              HasSubstr("Can't create resource object : \"/tiny.tmesh\""));
  EXPECT_THAT(RaisedMessage([] { Repository::GetResource("/a.unknown"); }),
              HasSubstr("Can't create resource object : \"/a.unknown\""));
  // An empty file is a read error even for a kind that asks for no signature.
  EXPECT_THAT(RaisedMessage([] { Repository::GetResource("/empty.tblob"); }),
              HasSubstr("Resource file '/empty.tblob' read error"));
  EXPECT_THAT(RaisedMessage([] { Repository::GetResource("/none.tblob"); }),
              HasSubstr("Resource not found - resource/none.tblob"));
  EXPECT_THAT(RaisedMessage([] { Repository::GetResource(""); }), HasSubstr("Can't get resource with empty name"));
  // A failed creation caches nothing.
  EXPECT_EQ(Repository::GetTable().at("resource/odd.tmesh")->GetResource(), nullptr);
}

TEST_F(GameFolder, KindsThatReadThemselvesOpenNoStream) {
  // No file at all: the kind is made from the name alone.
  const tRef<eResource> picture = eResource::Create("/Textures/Tree.tpic");
  EXPECT_EQ(AsTest(picture)->kind, "picture");
  // The factory receives the normalised name, in lower case.
  EXPECT_EQ(AsTest(picture)->text, "/textures/tree.tpic");
  EXPECT_EQ(picture->RefCount(), 1);
}

TEST_F(GameFolder, InstanceSharesOrCopiesOnRequest) {
  File("resource/a.tblob", "shared");
  IO::MountResources(Base(), -1);
  const tRef<eResource> shared = Repository::GetResource("/a.tblob");
  const tRef<eResource> same = shared->Instance(0);
  EXPECT_EQ(same, shared);
  // Three holders: the repository, `shared` and `same`.
  EXPECT_EQ(shared->RefCount(), 3);
  const tRef<eResource> copy = shared->Instance(eResource::CopyFlag);
  EXPECT_NE(copy, shared);
  EXPECT_EQ(AsTest(copy)->text, "shared");
  // The copy belongs to the caller alone; the repository neither caches nor counts it.
  EXPECT_EQ(copy->RefCount(), 1);
  EXPECT_EQ(shared->RefCount(), 3);
  EXPECT_FALSE(copy->IsInRepository());
}

TEST_F(GameFolder, PurgeDropsResourcesOnlyTheRepositoryHoldsAndDisposableEntries) {
  File("resource/kept.tblob", "kept");
  File("resource/dropped.tblob", "dropped");
  IO::MountResources(Base(), -1);
  // A bare storage has no file behind it, which makes its entry disposable.
  Repository::Register(std::make_unique<IO::eStorage>(), "resource/disposable.bmp");
  const tRef<eResource> kept = Repository::GetResource("/kept.tblob");
  // The resource is made and cached, and our reference is dropped at once, so the repository is
  // its only holder when the purge runs.
  Repository::GetResource("/dropped.tblob").Reset();

  Repository::Purge();
  EXPECT_EQ(Repository::GetTable().at("resource/kept.tblob")->GetResource(), kept);
  EXPECT_EQ(Repository::GetTable().at("resource/dropped.tblob")->GetResource(), nullptr);
  EXPECT_FALSE(Repository::Exists("/disposable.bmp"));
  EXPECT_TRUE(Repository::Exists("/dropped.tblob"));  // disk entries stay

  // Unlike a purge, this also lets go of resources still in use. The object itself lives on
  // through our reference.
  Repository::ReleaseResources();
  EXPECT_FALSE(kept->IsInRepository());
  EXPECT_EQ(kept->RefCount(), 1);
}

// Each way an entry is entered, replaced or removed moves the change count;
// look-ups and walks leave it.
TEST_F(GameFolder, TheChangeCountMovesWithEveryChangeOfTheEntriesOnly) {
  File("resource/a.set", "a");
  File("resource/sub/b.set", "b");
  IO::MountResources(Base(), -1);
  Repository::Register(std::make_unique<IO::eStorage>(), "resource/disposable.bmp");
  uint64_t count = Repository::ChangeCount();
  // Tells whether the count has moved since the last call and takes the new value as the base, so
  // each check covers just the steps since the one before.
  const auto changed = [&count] {
    const uint64_t now = Repository::ChangeCount();
    const bool moved = now != count;
    count = now;
    return moved;
  };
  EXPECT_NE(Repository::FindStorage("/a.set"), nullptr);
  EXPECT_TRUE(Repository::Exists("/sub/b.set"));
  EXPECT_EQ(Repository::GetTable().size(), Keys().size());
  EXPECT_FALSE(changed());
  Repository::RegisterFile(Base() + "resource/a.set", "resource/a2.set", 1);
  EXPECT_TRUE(changed());
  Repository::RegisterFile(Base() + "resource/sub/b.set", "resource/a2.set", 1);  // replaced
  EXPECT_TRUE(changed());
  Repository::Rename("resource/a2.set", "resource/a3.set");
  EXPECT_TRUE(changed());
  Repository::Remove("/a3.set");
  EXPECT_TRUE(changed());
  Repository::Remove("/sub/");
  EXPECT_TRUE(changed());
  Repository::Purge();  // drops the disposable entry
  EXPECT_TRUE(changed());
  Repository::Clear();
  EXPECT_TRUE(changed());
}

TEST_F(GameFolder, MountHandlerOnTopIsToldEachRegisteredKey) {
  // Keeps the keys it is told of in the order of registration.
  struct eRecorder : Repository::eMountHandler {
    void OnRegister(const IO::eFileName& key) override { keys.push_back(key); }
    std::vector<std::string> keys;
  };
  File("mod/resource/a.set", "a");
  File("mod/resource/b.set", "b");
  eRecorder below;
  eRecorder top;
  // Handlers are handed over by pointer, so each must be popped before its recorder goes out of
  // scope.
  Repository::PushMountHandler(&below);
  Repository::PushMountHandler(&top);
  Repository::Mount(Base() + "mod/resource/", "resource/");
  Repository::PopMountHandler();
  // With `top` popped, this registration reaches `below`. The mount before it was reported to
  // `top` alone; nothing is passed down the stack.
  Repository::RegisterFile(Base() + "mod/resource/a.set", "resource/c.set", 1);
  Repository::PopMountHandler();
  EXPECT_THAT(top.keys, ElementsAre("resource/a.set", "resource/b.set"));
  EXPECT_THAT(below.keys, ElementsAre("resource/c.set"));
}

TEST_F(GameFolder, DeletePathDeletesTheDiskFileOrFolderAndTheEntries) {
  File("resource/a.set", "a");
  File("resource/sub/b.set", "b");
  File("resource/sub/deeper/c.set", "c");
  File("resource/unmounted.set", "x");
  IO::MountResources(Base(), -1);
  // Takes out only the entry. The file stays on disk for the unregistered case at the end.
  Repository::Remove("/unmounted.set");

  Repository::DeletePath("/a.set");
  EXPECT_FALSE(Platform::FileExists(Base() + "resource/a.set"));
  EXPECT_FALSE(Repository::Exists("/a.set"));
  // The closing '/' names a folder: it goes from disk with all its contents, and so do the entries
  // of both files below it.
  Repository::DeletePath("/sub/");
  EXPECT_FALSE(Platform::FileExists(Base() + "resource/sub"));
  EXPECT_TRUE(Keys().empty());
  // Not registered: the disk file of the name goes all the same.
  Repository::DeletePath("/unmounted.set");
  EXPECT_FALSE(Platform::FileExists(Base() + "resource/unmounted.set"));
}

TEST_F(GameFolder, CopyCopiesTheDataOfOneNameIntoAnother) {
  Pack("resource.pak", {{"a.set", "from the pack"}});
  IO::Init();
  // A missing source is reported by the return value, whereas opening an unknown name for reading
  // raises an error.
  EXPECT_FALSE(Repository::Copy("/missing.set", "/b.set"));
  EXPECT_TRUE(Repository::Copy("/a.set", "/copies/b.set"));
  EXPECT_EQ(ReadFile(Base() + "resource/copies/b.set"), "from the pack");
  // The two entries are the pack's member and the new copy.
  EXPECT_EQ(Repository::Describe(), "Repository: 2 resources");
}

// Links back to a folder being mounted (itself or one above it) would mount
// it again inside itself, without end; a link to a folder beside it is
// mounted like a folder.
TEST_F(GameFolder, LinksBackToAFolderBeingMountedAreSkipped) {
  File("resource/a.set", "a");
  File("resource/sub/b.set", "b");
  // If followed, these two links would contain each other at every level, as in
  // "self1/self2/self1", so the walk would branch as well as never end.
  ASSERT_EQ(::symlink(".", (Base() + "resource/self1").c_str()), 0);
  ASSERT_EQ(::symlink(".", (Base() + "resource/self2").c_str()), 0);
  ASSERT_EQ(::symlink("..", (Base() + "resource/sub/up1").c_str()), 0);
  ASSERT_EQ(::symlink("..", (Base() + "resource/sub/up2").c_str()), 0);
  // This link points sideways, so its file is mounted a second time under the link's own name.
  ASSERT_EQ(::symlink("sub", (Base() + "resource/beside").c_str()), 0);
  IO::MountResources(Base(), -1);
  EXPECT_THAT(Keys(), ElementsAre("resource/a.set", "resource/beside/b.set", "resource/sub/b.set"));
}

// Names with no file of their own: deleting one deletes nothing, saving to
// one fails like a file that cannot be opened and registers nothing.
TEST_F(GameFolder, NamesWithoutAFileOfTheirOwnAreNeitherDeletedNorWritten) {
  File("resource/a.set", "a");
  File("kept.txt", "kept");
  IO::MountResources(Base(), -1);
  // What counts is where the path ends up: "a/.." comes back to the working folder and "/tmp/.."
  // to "/", while "a/../b" still names "b".
  for (const char* path : {"", "/", "//", "./", "a/..", "/tmp/.."}) EXPECT_TRUE(IO::IsTopFolder(path)) << path;
  for (const char* path : {"a", "/tmp", "a/../b", "./a/"}) EXPECT_FALSE(IO::IsTopFolder(path)) << path;
  EXPECT_FALSE(IO::DeleteFolder("./", true));
  EXPECT_FALSE(IO::DeleteFolder("resource/..", true));
  // Both names resolve to the working folder, so deleting them for real would take "kept.txt" and
  // the mounted files along.
  Repository::DeletePath("//./");
  Repository::DeletePath("//resource/../");
  EXPECT_EQ(ReadFile(Base() + "kept.txt"), "kept");
  EXPECT_TRUE(Repository::Exists("/a.set"));

  const size_t keys = Keys().size();
  std::unique_ptr<IO::eStream> stream = Repository::Open("//", kCreate);
  // Without Strict, a failed open still returns a stream and marks it with a flag; with Strict, as
  // below, it raises an error.
  EXPECT_TRUE(stream->HasFlags(IO::eStream::OpenFailed));
  // The stream is closed before the keys are counted, since an entry would be registered only at
  // that point.
  stream.reset();
  EXPECT_FALSE(Repository::Copy("/a.set", "//"));
  EXPECT_EQ(Keys().size(), keys);
  EXPECT_THAT(RaisedMessage([] { Repository::Open("//", kCreate | IO::eStream::Strict); }), HasSubstr("open error!"));
  EXPECT_EQ(Keys().size(), keys);
}

// The entry of a saved name changes once the file is stored: a save of a
// pack member that cannot open, fails or is given up leaves the member
// readable, and a new name gets no entry.
TEST_F(GameFolder, AnUnfinishedSaveLeavesTheEntryAsItWas) {
  Pack("resource.pak", {{"set/a.set", "pack"}});
  IO::Init();
  // A folder standing where the loose file would go makes the open fail. It has to be removed
  // again before the later saves can work.
  ASSERT_TRUE(Platform::MakeDirectories(Base() + "resource/set/a.set/"));
  EXPECT_TRUE(Repository::Open("/set/a.set", kCreate)->HasFlags(IO::eStream::OpenFailed));
  EXPECT_EQ(ReadName("/set/a.set"), "pack");
  ASSERT_TRUE(Platform::RemoveDirectory(Base() + "resource/set/a.set"));

  try {
    std::unique_ptr<IO::eStream> stream = Repository::Open("/set/a.set", kCreate);
    stream->Write("half", 4);
    // While the save is still open, readers get the pack's data.
    EXPECT_EQ(ReadName("/set/a.set"), "pack");
    std::unique_ptr<IO::eStream> fresh = Repository::Open("/set/new.set", kCreate);
    fresh->Write("half", 4);
    // The exception destroys both streams while the stack unwinds, and that gives the saves up.
    // Leaving the block normally would have stored "half".
    throw std::runtime_error("save failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadName("/set/a.set"), "pack");
  EXPECT_FALSE(Repository::Exists("/set/new.set"));

  WriteName("/set/a.set", "saved");
  EXPECT_EQ(ReadName("/set/a.set"), "saved");
}

TEST_F(GameFolder, TheViewerMountsWhatItAsksForFromDiskWhateverTheCaseOfItsNames) {
  File("loose/x.set", "x");
  File("loose/dir/y.set", "y");
  // Names are asked for in lower case; the disk keeps the case they were
  // given.
  File("resource/Shader/PostProcess/fogOverlay.fx", "fog");
  File("Mixed/Dir/Z.set", "z");
  // Outside viewer mode, a file that was never mounted is not found, even though it is on disk.
  EXPECT_FALSE(Repository::Exists("//loose/x.set"));
  Repository::SetViewerMode(true);
  EXPECT_TRUE(Repository::Exists("//loose/x.set"));
  EXPECT_EQ(ReadName("//loose/x.set"), "x");
  EXPECT_EQ(ReadName("/shader/postprocess/fogoverlay.fx"), "fog");
  EXPECT_EQ(ReadName("//mixed/dir/z.set"), "z");
  EXPECT_FALSE(Repository::Exists("/shader/postprocess/missing.fx"));
  // A walk lists the folder from disk.
  for (const char* folder : {"//loose/dir/", "//mixed/dir/"}) {
    IO::Repository::eIterator walk(folder, ".set");
    ASSERT_TRUE(walk.IsValid()) << folder;
    // folder[2] is the first letter after "//": 'l' for the loose folder, whose file is "y.set",
    // and 'm' for the mixed one. The walk yields lower-case names even where the disk has "Z.set".
    EXPECT_EQ(walk.GetName().str(), std::string(folder) + (folder[2] == 'l' ? "y.set" : "z.set"));
  }
}

TEST(ResourceDeathTest, DestroyingAResourceTheRepositoryHoldsEndsTheProgram) {
  // The block runs in a child process, so ending the program does not end the test run. The flag
  // is set by hand, without an entry; Reset then drops the last reference and destroys a resource
  // still marked as held, which must exit with code 1.
  EXPECT_EXIT(
      {
        TestSupport::eScriptedMessageBox boxes;
        tRef<eResource> resource = Make("held");
        resource->SetInRepository(true);
        resource.Reset();
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
