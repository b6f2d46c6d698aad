/*
 * Turns a picture's name into a registered bitmap, or into a copy of the checker when there is
 * none. LoadBitmap asks FindBitmapFile which repository file the name stands for; a description is
 * fetched as a resource, while a bare image goes through CreateBitmapFromImage, which registers a
 * generated description. The requester chain and the batch memo are thread-local, but the search
 * path is one unlocked static for the whole process. Requesters and batches work by scope, so they
 * must end in the reverse order of their creation.
 */
#include "render/image/bitmap_loading.h"

#include <array>
#include <cctype>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/services.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_manager.h"
#include "startup/mod.h"

namespace Bitmap {

namespace {

// While true, names that Mod::ClassifyPath puts in class 2 are barred, and LoadBitmap answers them
// with the checker even though the file exists.
Core::eConsoleVariable dbg_disable_old_textures("dbg_disable_old_textures", true);

// The position is the rank: Preference returns the index and FindBitmapFile keeps the highest, so
// reordering either list changes which file wins.
constexpr std::array<std::string_view, 2> kDescriptionExtensions = {".ebm", ".tex"};
constexpr std::array<std::string_view, 4> kImageExtensions = {".dds", ".tga", ".bmp", ".jpg"};
constexpr const char* kCheckerDescription = "/texture/common/checker.ebm";
constexpr const char* kCheckerImage = "/texture/common/checker.dds";

// Head of a chain linked through outer_. The requesters are not owned here; each one unhooks
// itself in its destructor.
thread_local eRequester* g_requester = nullptr;

// The bitmaps found while the outermost look-up batch of the thread lives,
// by the name asked for.
struct eBatchMemo {
  // Number of eLookupBatch objects alive on this thread. LoadBitmap uses the memo above 0, and the
  // return to 0 empties it.
  int depth = 0;
  // The references keep the bitmaps alive until the outermost batch ends. Checker copies are not
  // entered.
  std::unordered_map<std::string, tRef<eBitmap>> found;
};
thread_local eBatchMemo g_batch;

std::vector<std::string>& SearchPath() {
  // A function-local static is built on first use, so a push made during static initialisation
  // already finds it constructed.
  static std::vector<std::string> path;
  return path;
}

// The position of the extension in a preference list; -1 when absent.
template <size_t N>
int Preference(const std::array<std::string_view, N>& list, std::string_view extension) {
  for (size_t i = 0; i < N; ++i) {
    // The match is exact, so an extension must come with its dot and in lower case: ".tga" gives 1
    // in the image list, ".TGA" gives -1.
    if (list[i] == extension) return static_cast<int>(i);
  }
  return -1;
}

// The last component of a name without its extension.
std::string BaseName(const std::string& name) {
  return eResourceName::GetPartOf(eResourceName::GetPartOf(name, eResourceName::PartNoExtension),
                                  eResourceName::PartFileName);
}

// A name given with an image extension stands for the picture without it.
std::string WithoutImageExtension(const std::string& name) {
  const std::string extension = eResourceName::GetPartOf(name, eResourceName::PartExtension);
  // Other endings stay, because a dot may belong to the picture's own name: "a.dds" becomes "a",
  // but "a.v2" is kept whole.
  if (Preference(kImageExtensions, extension) < 0) return name;
  return eResourceName::GetPartOf(name, eResourceName::PartNoExtension);
}

bool IsOldModPicture(const std::string& name) {
  return dbg_disable_old_textures.GetBool() && Mod::ClassifyPath(eResourceName(name)) == 2;
}

// A generated description whose bitmap is gone: its entry holds no text to
// read (an image file, or nothing), so the image is looked up again.
bool IsStaleGeneratedDescription(const std::string& key) {
  const IO::Repository::eTable& table = IO::Repository::GetTable();
  const auto entry = table.find(key);
  // An entry whose bitmap is still cached can be used as it is, whatever its storage, so it does
  // not count as stale.
  if (entry == table.end() || entry->second->GetResource()) return false;
  const IO::eStorage& storage = *entry->second;
  // These are the two storages CreateBitmapFromImage registers. The plain one needs the exact
  // typeid test, since a dynamic_cast to the base would also match storages that do hold text.
  return dynamic_cast<const eFileStorageAbstract*>(&storage) || typeid(storage) == typeid(IO::eStorage);
}

bool ImageExists(const std::string& name) {
  bool isImage = false;
  // A description counts as well as an image file. Barring is not checked here, so a barred
  // picture still exists by this test.
  return FindBitmapFile(name, isImage).has_value();
}

const Core::tBinding g_imageExists(IO::Services::Images().imageExists, &ImageExists);

}  // namespace

void PushSearchPath(const std::string& folder) { SearchPath().push_back(folder); }

void PopSearchPath() {
  // A pop without a matching push does nothing, as pop_back on an empty vector would be undefined
  // behaviour.
  if (!SearchPath().empty()) SearchPath().pop_back();
}

void NormalizeName(std::string& name) {
  if (name.starts_with('#')) {
    // An unknown alias leaves the name as it was, "#" included. The target is taken as stored and
    // is not itself resolved as an alias again.
    if (std::optional<std::string> target = FindTextureAlias(eResourceName(name.substr(1)).str())) name = *target;
  } else if (name.starts_with('$')) {
    // Drops "$/". The min covers a lone "$", where substr(2) would start past the end and throw.
    std::string rest = name.substr(std::min<size_t>(name.size(), 2));
    if (!SearchPath().empty()) {
      const std::string& folder = SearchPath().back();
      // Adds a separator only if the folder needs one: "$/leaf" with "/texture/fx" or
      // "/texture/fx/" on top gives "/texture/fx/leaf" either way. Lower folders on the stack are
      // not tried.
      rest = folder + (folder.empty() || folder.back() == '/' || folder.back() == '\\' ? "" : "/") + rest;
    }
    name = eResourceName(rest).str();
  }
}

bool MatchFrameName(const std::string& baseName, const std::string& fileName) {
  const std::string fileBase = BaseName(fileName);
  if (fileBase == baseName) return true;
  if (!fileName.starts_with("/interface/") && !fileName.starts_with("/map/")) return false;
  const size_t n = fileBase.size();
  // At least four characters are needed, so "a01" never counts as frame 01 of "a". The casts
  // matter because isdigit is undefined for negative char values.
  if (n <= 3 || !std::isdigit(static_cast<unsigned char>(fileBase[n - 1])) ||
      !std::isdigit(static_cast<unsigned char>(fileBase[n - 2]))) {
    return false;
  }
  // For base "fire", "fire01" leaves "fire" and "fire_01" leaves "fire_", which both match;
  // "fire001" leaves "fire0" and does not.
  const std::string_view stem = std::string_view(fileBase).substr(0, n - 2);
  return stem == baseName || stem == baseName + "_";
}

std::optional<std::string> FindBitmapFile(const std::string& name, bool& isImage) {
  isImage = false;
  if (name.empty()) return std::nullopt;
  std::string normalized = name;
  NormalizeName(normalized);
  normalized = WithoutImageExtension(eResourceName(normalized).str());
  if (normalized.empty()) return std::nullopt;
  const std::string base = BaseName(normalized);
  int bestDescription = -1;
  std::string description;
  int bestImage = -1;
  for (IO::Repository::eIterator it(normalized, ""); it.IsValid(); it.Next()) {
    const std::string& candidate = it.GetName().str();
    // The iterator may yield names that merely resemble the one wanted, so each is checked against
    // the base name. Numbered siblings pass too and can supply the description or the image
    // extension.
    if (!MatchFrameName(base, candidate)) continue;
    const std::string extension = eResourceName::GetPartOf(candidate, eResourceName::PartExtension);
    if (const int d = Preference(kDescriptionExtensions, extension);
        d > bestDescription && !IsStaleGeneratedDescription(it.GetKey())) {
      bestDescription = d;
      description = candidate;
    }
    bestImage = std::max(bestImage, Preference(kImageExtensions, extension));
  }
  if (bestDescription >= 0) return description;
  if (bestImage < 0) return std::nullopt;
  isImage = true;
  // The name is composed, not copied from a candidate, and need not exist itself: if
  // "/interface/fire01.tga" is the sole match, "/interface/fire" yields "/interface/fire.tga".
  // CreateBitmapFromImage then uses it as a pattern for the frames.
  return normalized + std::string(kImageExtensions[static_cast<size_t>(bestImage)]);
}

tRef<eBitmap> CreateBitmapFromImage(const std::string& imageName) {
  const eResourceName image(imageName);
  const std::string folderAndBase = image.GetPart(eResourceName::PartNoExtension);
  const std::string extension = image.GetPart(eResourceName::PartExtension);
  const eResourceName description(folderAndBase + ".ebm");
  std::unique_ptr<IO::eStorage> storage;
  // An image without a disk path gets a plain storage. IsStaleGeneratedDescription recognises both
  // kinds, so a change of storage type here must be made there too.
  if (std::optional<std::string> path = IO::Repository::FindDiskPath(image)) {
    storage = std::make_unique<eFileStorageAbstract>(*path, 0);
  } else {
    storage = std::make_unique<IO::eStorage>();
  }
  IO::eStorage* entry = IO::Repository::Register(std::move(storage), description.GetRepositoryKey());
  tRef<eBitmap> bitmap(new eBitmap(description, false), kAdoptRef);
  const std::string base = BaseName(folderAndBase);
  // Frames share the extension that was asked for, so "fire02.tga" does not join "fire01.dds".
  // Their order is the iterator's.
  for (IO::Repository::eIterator it(folderAndBase, extension); it.IsValid(); it.Next()) {
    if (!MatchFrameName(base, it.GetName().str())) continue;
    eFrame frame;
    frame.image = it.GetName().str();
    bitmap->AddFrame(std::move(frame));
  }
  if (bitmap->GetFrames().empty()) {
    // The entry was registered before the frames were known, so it has to go before the error is
    // raised; otherwise a description without a bitmap would stay behind.
    IO::Repository::Remove(description);
    ERROR_RAISE(eFormat("Can't create bitmap by image \"%1%\"") << imageName);
  }
  // Must come before the look-up below, which fetches the bitmap through its repository entry and
  // casts it without a check.
  entry->CacheResource(bitmap);
  return tRef<eBitmap>(static_cast<eBitmap*>(eResource::FindInRepository(description).Get()));
}

// outer_ takes the old head in the initialiser list, before the body replaces it; the other way
// round the object would point to itself.
eRequester::eRequester(std::string name) : name_(std::move(name)), outer_(g_requester) { g_requester = this; }

eRequester::~eRequester() { g_requester = outer_; }

const eRequester* eRequester::Current() { return g_requester; }

eLookupBatch::eLookupBatch() { ++g_batch.depth; }

eLookupBatch::~eLookupBatch() {
  if (--g_batch.depth == 0) g_batch.found.clear();
}

namespace {

// The registered bitmap the name stands for; null for a missing picture and
// for a barred one (barred set).
tRef<eBitmap> FindRegisteredBitmap(const std::string& name, bool& barred) {
  bool isImage = false;
  const std::optional<std::string> resolved = FindBitmapFile(name, isImage);
  // Tested before anything is created, so a barred image never gets a generated description in the
  // repository.
  barred = resolved && IsOldModPicture(*resolved);
  if (!resolved || barred) return {};
  if (isImage) return CreateBitmapFromImage(*resolved);
  tRef<eResource> resource = eResource::FindInRepository(eResourceName(*resolved));
  // A null resource fails this cast too and ends in the same error as one of another type.
  if (auto* bitmap = dynamic_cast<eBitmap*>(resource.Get())) return tRef<eBitmap>(bitmap);
  ERROR_RAISE(eFormat("Resource '%1%' is not a bitmap") << *resolved);
}

}  // namespace

tRef<eBitmap> LoadBitmap(const std::string& name) {
  // Aliases and the search path may change inside a batch; their names are
  // looked up every time.
  const bool memo = g_batch.depth > 0 && !name.starts_with('#') && !name.starts_with('$');
  if (memo) {
    // The key is the name as the caller wrote it, so two spellings of one picture take two entries
    // holding the same bitmap.
    if (const auto found = g_batch.found.find(name); found != g_batch.found.end()) return found->second;
  }
  bool barred = false;
  if (tRef<eBitmap> bitmap = FindRegisteredBitmap(name, barred)) {
    if (memo) g_batch.found.emplace(name, bitmap);
    return bitmap;
  }

  // The checker stands in for the missing or barred picture. A game folder
  // without it is broken: the error says what was asked for, and by whom.
  tRef<eBitmap> fallback;
  bool checkerIsImage = false;
  // FindBitmapFile may resolve the ".ebm" name to the bare image instead, hence the second test;
  // that case is built from the image further down.
  const bool checkerDescription = FindBitmapFile(kCheckerDescription, checkerIsImage) && !checkerIsImage;
  if (!checkerDescription && !IO::Repository::Exists(eResourceName(kCheckerImage))) {
    std::string requested = name;
    NormalizeName(requested);
    // A material made from the picture's own name is named by the picture.
    const eRequester* requester = eRequester::Current();
    // Both names are compared in normalised form, so a mere difference in spelling does not repeat
    // the picture as its own material.
    const bool named = requester && eResourceName(requester->GetName()).str() != requested;
    ERROR_RAISE(eFormat("Missing picture \"%1%\"%2%: its stand-in \"%3%\" is missing too")
                << requested << (named ? " of material \"" + requester->GetName() + "\"" : std::string())
                << kCheckerImage);
  }
  if (checkerDescription) {
    fallback = LoadBitmap(kCheckerDescription);
    // Built now, so that every substitute shares the one texture.
    fallback->CreateTextures(eBitmap::KindMaterial, true);
  } else {
    fallback = CreateBitmapFromImage(kCheckerImage);
    fallback->CreateTextures(eBitmap::KindMaterial, true);
    const uint32_t flags = fallback->GetFlags();
    // A missing picture sets the Substitute bit and a barred one clears it; the other flags stay
    // as they were.
    fallback->SetFlags(barred ? flags & ~eBitmap::Substitute : flags | eBitmap::Substitute);
  }
  std::string requested = name;
  NormalizeName(requested);
  // Not registered: every request for a missing picture has its own.
  tRef<eBitmap> substitute(new eBitmap(eResourceName(requested), false), kAdoptRef);
  substitute->CopyPicture(*fallback);
  return substitute;
}

}  // namespace Bitmap
