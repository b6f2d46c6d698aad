#include "io/repository.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/service.h"
#include "io/backup_files.h"
#include "io/file_storage.h"
#include "io/file_set.h"
#include "io/file_stream.h"
#include "io/file_system.h"
#include "io/key_index.h"
#include "io/repository_iterator.h"
#include "io/resource.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/services.h"
#include "io/stream.h"
#include "io/zip_storage.h"
#include "platform/char_table.h"
#include "platform/posix_files.h"

namespace IO {
namespace Repository {
namespace {

struct eState {
  eTable table;
  // Finds single keys; the ordered table serves walks. Every entry of the
  // table is in the index, and leaves it before it leaves the table.
  tKeyIndex<eTable::value_type> index;
  std::vector<eMountHandler*> handlers;
  bool viewer = false;
  uint64_t changes = 0;  // ChangeCount
};

// Never destroyed: resources cached in the table may refer to objects of
// other areas that are gone by the time static destructors run. IO::Shutdown
// empties the table in the orderly shut-down.
eState& State() {
  static auto* state = new eState;
  return *state;
}

// Files that a folder mount leaves out: backups, source-control and
// temporary files of the editor, and plain texts.
constexpr const char* kSkippedExtensions[] = {".backup", ".scc", ".s_tmp", ".s_msg", ".org", ".s_bcp", ".msg", ".txt"};

// Symbolic links may make a folder contain itself; no real tree is this deep.
constexpr int kMaxFolderDepth = 64;

bool IsWriteMode(uint16_t mode) { return (mode & (eStream::ModeWrite | eStream::ModeCreate)) != 0; }

bool EndsWithSlash(std::string_view text) { return !text.empty() && text.back() == '/'; }

uint32_t ClampSize(int64_t size) {
  return static_cast<uint32_t>(std::clamp<int64_t>(size, 0, std::numeric_limits<uint32_t>::max()));
}

// Buffers for the keys of looked-up names, kept per thread, so that a
// look-up allocates nothing once its thread has made a few. Look-ups nest (a
// mount handler or a resource being created asks for other names): each live
// key takes a buffer of its own.
class eKeyBuffers {
 public:
  ~eKeyBuffers() { Closed() = true; }

  static std::unique_ptr<std::string> Take() {
    if (!Closed()) {
      eKeyBuffers& buffers = Get();
      if (buffers.count_ > 0) return std::move(buffers.free_[--buffers.count_]);
    }
    return std::make_unique<std::string>();
  }

  static void Give(std::unique_ptr<std::string> buffer) {
    if (Closed()) return;
    eKeyBuffers& buffers = Get();
    if (buffers.count_ < kKept) buffers.free_[buffers.count_++] = std::move(buffer);
  }

 private:
  static constexpr int kKept = 8;
  // Set when the thread's buffers are gone (a look-up from a destructor that
  // runs at thread or process exit then just allocates).
  static bool& Closed() {
    thread_local bool closed = false;
    return closed;
  }
  static eKeyBuffers& Get() {
    thread_local eKeyBuffers buffers;
    return buffers;
  }

  std::unique_ptr<std::string> free_[kKept];
  int count_ = 0;
};

// The repository key of a name, in a borrowed buffer.
class eKey {
 public:
  explicit eKey(const eResourceName& name) : buffer_(eKeyBuffers::Take()) { name.GetRepositoryKey(*buffer_); }
  ~eKey() { eKeyBuffers::Give(std::move(buffer_)); }
  eKey(const eKey&) = delete;
  eKey& operator=(const eKey&) = delete;

  const std::string& str() const { return *buffer_; }

 private:
  std::unique_ptr<std::string> buffer_;
};

eStorage* Find(const eState& state, std::string_view key) {
  eTable::value_type* entry = state.index.Find(key);
  return entry ? entry->second.get() : nullptr;
}

eStorage* Find(std::string_view key) { return Find(State(), key); }

// Destroys the entries of the range. They leave the table first, so that a
// resource released on the way finds a consistent table.
void EraseRange(eTable::iterator first, eTable::iterator last) {
  eState& state = State();
  ++state.changes;
  std::vector<std::unique_ptr<eStorage>> doomed;
  for (auto entry = first; entry != last; ++entry) {
    state.index.Erase(entry->first);
    doomed.push_back(std::move(entry->second));
  }
  state.table.erase(first, last);
}

void RemoveKey(const std::string& key) {
  eTable& table = State().table;
  if (EndsWithSlash(key)) {
    auto last = table.lower_bound(key);
    while (last != table.end() && last->first.starts_with(key)) ++last;
    EraseRange(table.lower_bound(key), last);
  } else if (State().index.Find(key)) {
    const auto entry = table.find(key);
    EraseRange(entry, std::next(entry));
  }
}

// The folders being mounted, outermost first, by device and inode: a link
// back to one of them would mount it again inside itself.
using eFolderPath = std::vector<std::pair<uint64_t, uint64_t>>;

void MountFolderAt(const eFileName& path, const eFileName& key, int depth, eFolderPath& onPath) {
  if (depth > kMaxFolderDepth) {
    ERROR_WARNING_FMT(eFormat("Folder %1% is nested too deep to mount") << path);
    return;
  }
  const Platform::eFileInfo self = Platform::Stat(path.empty() ? "." : path);
  const std::pair<uint64_t, uint64_t> identity(self.device, self.inode);
  if (self.exists && std::find(onPath.begin(), onPath.end(), identity) != onPath.end()) return;
  onPath.push_back(identity);
  std::vector<Platform::eDirectoryEntry> entries;
  if (!Platform::ListDirectory(path, entries)) entries.clear();
  for (const Platform::eDirectoryEntry& entry : entries) {
    // The disk name keeps its case in the path; the key gets it normalised.
    const eResourceName name(entry.name);
    if (entry.isDirectory) {
      MountFolderAt(path + entry.name + "/", key + name.str() + "/", depth + 1, onPath);
    } else {
      const std::string file = path + entry.name;
      MountFile(file, key + name.str(), ClampSize(Platform::Stat(file).size));
    }
  }
  onPath.pop_back();
}

void MountFolderAt(const eFileName& path, const eFileName& key, int depth) {
  eFolderPath onPath;
  MountFolderAt(path, key, depth, onPath);
}

}  // namespace

eStorage* Register(std::unique_ptr<eStorage> storage, const eFileName& key) {
  eState& state = State();
  ++state.changes;
  eStorage* result = storage.get();
  std::unique_ptr<eStorage> replaced;
  const uint64_t hash = HashKey(key);
  eTable::value_type* entry = state.index.Find(key, hash);
  if (entry) {
    replaced = std::move(entry->second);
  } else {
    entry = &*state.table.try_emplace(key).first;
    state.index.Insert(entry, hash);
  }
  entry->second = std::move(storage);
  replaced.reset();
  if (!state.handlers.empty()) state.handlers.back()->OnRegister(key);
  return result;
}

eFileStorage* RegisterFile(const eFileName& path, const eFileName& key, uint32_t size) {
  auto storage = std::make_unique<eFileStorage>(path, size);
  eFileStorage* result = storage.get();
  Register(std::move(storage), key);
  return result;
}

void Mount(const eFileName& path, const eFileName& key) {
  std::string lookup = path;
  if (EndsWithSlash(lookup) && lookup.size() > 1) lookup.pop_back();
  const Platform::eFileInfo info = Platform::Stat(lookup.empty() ? "." : lookup);
  if (!info.exists) return;
  if (info.isDirectory) {
    std::string folder = path;
    std::string folderKey = key;
    if (!folder.empty() && !EndsWithSlash(folder)) folder += '/';
    if (!folderKey.empty() && !EndsWithSlash(folderKey)) folderKey += '/';
    MountFolderAt(folder, folderKey, 0);
  } else {
    MountFile(lookup, key, ClampSize(info.size));
  }
}

void MountFile(const eFileName& path, const eFileName& key, uint32_t size) {
  const std::string extension = Platform::ToLowerCopy(eResourceName::GetPartOf(path, eResourceName::PartExtension));
  for (const char* skipped : kSkippedExtensions) {
    if (extension == skipped) return;
  }
  if (extension == ".pak") {
    MountZip(path, key);
  } else {
    RegisterFile(path, key, size);
  }
}

void MountFolder(const eFileName& path, const eFileName& key) { MountFolderAt(path, key, 0); }

void MountOnDemand(const eFileName& key) {
  // Keys are lower case and the disk's names need not be: the file the key
  // names is found whatever its case.
  Mount(Platform::FindPathIgnoringCase(key), key);
}

void RemountBase() {
  RemoveKey(eResourceName::GetResourceRoot());
  IO::Init();
}

void Remove(const eResourceName& name) { RemoveKey(eKey(name).str()); }

void RemoveEntry(const eFileName& key) { RemoveKey(key); }

void Rename(const eFileName& from, const eFileName& to) {
  eStorage* source = Find(from);
  if (!source) ERROR_RAISE(eFormat("File is not found - %1%") << from);
  if (from == to) return;
  std::unique_ptr<eStorage> copy = source->Clone();
  copy->CopyFrom(*source);
  Register(std::move(copy), to);
  RemoveKey(from);
}

bool Exists(const eResourceName& name) {
  const eKey key(name);
  const eState& state = State();
  if (state.viewer) MountOnDemand(key.str());
  return Find(state, key.str()) != nullptr;
}

bool ImageExists(const eResourceName& name) {
  // The bitmap layer owns the search for a bitmap's description or image
  // file; unbound, the name itself must be registered.
  return Services::Images().imageExists(name.str());
}

namespace {

std::string WriteTarget(const eStorage* storage, const std::string& key, const eResourceName& name) {
  return storage ? storage->GetFileName(key) : name.ToFileName();
}

}  // namespace

std::string GetWritePath(const eResourceName& name) {
  const eKey key(name);
  return WriteTarget(Find(key.str()), key.str(), name);
}

std::unique_ptr<eStream> Open(const eResourceName& name, uint16_t mode) {
  // Building the key checks the name as building its disk path would: the
  // path is only needed for a new file.
  const eKey key(name);
  if (State().viewer) MountOnDemand(key.str());
  eStorage* storage = Find(key.str());
  if (!storage && !IsWriteMode(mode)) ERROR_RAISE(eFormat("File not found - %1%") << key.str());
  if (!IsWriteMode(mode)) return storage->Open(mode);
  // Writing always goes to a disk file: a name that lived in a pack gets a
  // loose file beside the pack, which later reads find. The entry changes
  // only once the file is stored: a save that fails to open, fails or is
  // given up leaves the entry as it was (a pack member stays readable, a new
  // name gets no entry).
  const std::string target = WriteTarget(storage, key.str(), name);
  eFileStorage file(target, 0);
  std::unique_ptr<eStream> stream = file.Open(mode);
  if (auto* written = dynamic_cast<eFileStream*>(stream.get()); written && written->IsOpen()) {
    written->OnStored([target, key = key.str()] { RegisterFile(target, key, 0); }, key.str());
  }
  return stream;
}

tRef<eResource> GetResource(const eResourceName& name) {
  if (name.empty()) ERROR_REPORT("Can't get resource with empty name");
  const eKey key(name);
  if (State().viewer) MountOnDemand(key.str());
  eStorage* found = Find(key.str());
  if (!found) ERROR_RAISE(eFormat("Resource not found - %1%") << key.str());
  if (eResource* cached = found->GetResource()) return tRef<eResource>(cached);
  tRef<eResource> resource = eResource::Create(name);
  // Creating may have mounted or replaced entries: look the key up again.
  // When the entry went away the caller holds the only reference.
  if (eStorage* storage = Find(key.str())) storage->CacheResource(resource);
  return resource;
}

const eStorage* FindStorage(const eResourceName& name) { return Find(eKey(name).str()); }

std::optional<std::string> FindDiskPath(const eResourceName& name) {
  const auto* file = dynamic_cast<const eFileStorage*>(FindStorage(name));
  if (!file) return std::nullopt;
  return file->GetPath();
}

std::string GetDiskPath(const eResourceName& name) {
  std::optional<std::string> path = FindDiskPath(name);
  return path ? *path : name.ToFileName();
}

void DeletePath(const eResourceName& name) {
  const std::string path = GetDiskPath(name);
  // A name with no file or folder of its own ("//", "@/" without a user
  // folder) deletes nothing, and its entries stay.
  if (IsTopFolder(path)) {
    ERROR_WARNING_FMT(eFormat("Can't delete %1%") << name.str());
    return;
  }
  if (eFileSet* set = eFileSet::Current(); set && !EndsWithSlash(name.str())) {
    const std::string key = eKey(name).str();
    set->Delete(path, key, [key] { RemoveKey(key); });
    return;
  }
  const bool deleted = EndsWithSlash(name.str()) ? IO::DeleteFolder(path, true) : Platform::DeleteFile(path);
  // Nothing there is nothing to delete; what stays comes back on the next
  // mount, so it is said.
  if (!deleted && Platform::FileExists(path)) ERROR_WARNING_FMT(eFormat("Can't delete %1%") << path);
  Remove(name);
}

bool Copy(const eResourceName& from, const eResourceName& to) {
  if (!Exists(from)) return false;
  std::unique_ptr<eStream> source = Open(from, eStream::ModeRead);
  std::unique_ptr<eStream> target = Open(to, eStream::ModeWrite | eStream::ModeCreate);
  if (target->HasFlags(eStream::OpenFailed)) return false;
  target->WriteFrom(*source);
  // A file stream stores its data when it closes: only then is it known
  // whether the copy arrived.
  auto* file = dynamic_cast<eFileStream*>(target.get());
  const bool closed = !file || file->Close();
  return closed && !target->HasFlags(eStream::WriteFailed);
}

void ReleaseResources() {
  for (auto& [key, storage] : State().table) storage->ReleaseResource();
}

void Purge() {
  eTable& table = State().table;
  for (auto entry = table.begin(); entry != table.end();) {
    eStorage& storage = *entry->second;
    if (eResource* resource = storage.GetResource(); resource && resource->RefCount() < 2) {
      storage.ReleaseResource();
    }
    if (!storage.GetResource() && storage.IsDisposable()) {
      const auto next = std::next(entry);
      EraseRange(entry, next);
      entry = next;
    } else {
      ++entry;
    }
  }
}

void Clear() {
  eTable doomed;
  doomed.swap(State().table);
  State().index.Clear();
  ++State().changes;
}

void PushMountHandler(eMountHandler* handler) { State().handlers.push_back(handler); }

void PopMountHandler() {
  if (!State().handlers.empty()) State().handlers.pop_back();
}

std::string Describe() {
  return (eFormat("Repository: %d resources") << static_cast<int32_t>(State().table.size())).GetText();
}

void SetViewerMode(bool viewer) { State().viewer = viewer; }

bool IsViewerMode() { return State().viewer; }

const eTable& GetTable() { return State().table; }

uint64_t ChangeCount() { return State().changes; }

}  // namespace Repository

namespace {

// A patch's description, "{patch ...}", holds blocks that each begin with a
// name: {id n} must give the patch's own number; {delete "name"} removes an
// entry (a folder with all below it when the name ends in '/'); {remap "a"
// "b"} moves an entry to another name. Names are relative to the key the
// patch is mounted under; other names are ignored. The entries act in file
// order on the table as the patch's own members left it.
// A name of a patch's entry that would leave the key the patch is mounted
// under is refused, with a warning, and the entry is skipped.
bool Inside(const eResourceName& name, int n) {
  if (StaysInsideFolder(name.str())) return true;
  ERROR_WARNING_FMT(eFormat("Patch %1%: name leaves the patch's folder - %2%") << n << name.str());
  return false;
}

void ApplyPatchDescription(const Repository::eIterator& description, const eFileName& key, int n) {
  // A description without a single byte has no entries (and no id, which is
  // allowed).
  const auto entry = Repository::GetTable().find(description.GetKey());
  if (entry != Repository::GetTable().end() && entry->second->GetSize() == 0) return;

  eSDLReader reader(description.GetName(), "patch");
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    if (word == "id") {
      if (reader.GetInt() != n) ERROR_RAISE(eFormat("Wrong patch %d version") << n);
    } else if (word == "delete") {
      const eResourceName name(reader.GetString());
      if (Inside(name, n)) Repository::Remove(eResourceName::FromFileName(key + name.str()));
    } else if (word == "remap") {
      const eResourceName from(reader.GetString());
      const eResourceName to(reader.GetString());
      if (Inside(from, n) && Inside(to, n)) Repository::Rename(key + from.str(), key + to.str());
    }
    reader.ExpectBlockEnd();
  }
  reader.Close();
}

}  // namespace

int MountPatches(const eFileName& base, const eFileName& key, int count) {
  int mounted = 0;
  for (int n = 1; count < 0 || n <= count; ++n) {
    const std::string path = base + std::to_string(n) + ".pat";
    if (!Platform::FileExists(path)) break;
    Repository::MountZip(path, key);
    // Each patch carries a ".patch" description; it is taken out of the table
    // so that the next patch finds its own.
    Repository::eIterator description(eResourceName::FromFileName(key), ".patch");
    if (!description.IsValid()) ERROR_RAISE(eFormat("Wrong patch %d") << n);
    ApplyPatchDescription(description, key, n);
    Repository::RemoveKey(description.GetKey());
    mounted = n;
  }
  return mounted;
}

int MountResources(const eFileName& base, int count) {
  const std::string root = eResourceName::GetResourceRoot();
  const std::string pack = base + eResourceName::GetResourcePack();
  if (Platform::FileExists(pack)) Repository::Mount(pack, root);
  Repository::Mount(base + root, root);
  const int patches = MountPatches(base, root, count);
  const std::string text = "resource/interface/text/";
  if (Platform::FileExists(base + "localization.pak")) Repository::Mount(base + "localization.pak", text);
  Repository::Mount(base + "localization/", text);
  return patches;
}

int Init() {
  const int patches = MountResources("", -1);
  // The version report (diagnostics) is not built yet: it will show the
  // patch count; until then the log does.
  Core::eLogMessage(Core::eLogMessage::Message) << "Patches mounted: " << patches << "\n";
  return patches;
}

void Shutdown() {
  Repository::ReleaseResources();
  Repository::Clear();
  DeleteBackupFiles();
}

}  // namespace IO
