#include "scene/files/save_info.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "core/version.h"
#include "dda/handlers.h"
#include "io/file_stream.h"
#include "io/file_system.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/counted_ref.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/image/target.h"
#include "render/image/target_manager.h"
#include "render/render_device.h"
#include "render/sprite/sprite_mesh.h"
#include "scene/files/save_slot.h"
#include "scene/files/scene_manager.h"
#include "scene/scene_object.h"

namespace Scene {

namespace {

constexpr char kSaveSignature[] = "saveinfo";
constexpr char kStatusName[] = "status";
constexpr char kAutosave[] = "autosave";
constexpr int kAutosaveCount = 5;

// Asked for while the program starts, so that the first video mode makes
// its target; the manager keeps the target beyond the handle.
Render::eTargetManager::eHandle& SavePictureHandle() {
  static Render::eTargetManager::eHandle handle({eSaveInfo::kPictureWidth, eSaveInfo::kPictureHeight}, true);
  return handle;
}
const Render::eTargetManager::eHandle& g_savePicture = SavePictureHandle();

// The scene drawn into the save picture target and stored beside the save
// as "<screenshot path>.jpg". Without a device or before the first video
// mode there is no picture to take.
void SaveScreenshot(const eManager& manager) {
  Render::eTarget* target = GetSavePictureTarget();
  Render::eSurface* colour = target ? target->GetSurface() : nullptr;
  if (!colour || !Render::GetDevice()) return;
  {
    Render::eContext context;
    context.Init(true);
    context.SetTarget(tRef<Render::eSurface>(colour), tRef<Render::eSurface>(target->GetDepth()));
    context.BeginScene(true);
    context.Clear();
    if (eScene* scene = GetCurrent()) scene->Draw(context);
    if (eSpriteMesh* mesh = Render::GetCommonMesh()) mesh->Reset();
    context.Draw(true);
  }
  (void)colour->Save(eResourceName(manager.GetScreenshotPath() + ".jpg"), nullptr);
}

// The base name of a save folder: "@save/autosave3/" gives "autosave3".
std::string FolderBaseName(const std::string& folder) {
  std::string trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  return eResourceName::GetPartOf(trimmed, eResourceName::PartBase);
}

}  // namespace

// --- eSaveInfo ----------------------------------------------------------------------------------

eSaveInfo::eSaveInfo() = default;

eSaveInfo::~eSaveInfo() = default;

std::string eSaveInfo::GetSaveFolder() const { return manager_ ? manager_->GetSaveFolder() : std::string(); }

void eSaveInfo::Write(eManager& manager) {
  eSaveInfo2 info;
  info.written_ = &manager;
  info.time_ = static_cast<uint32_t>(std::time(nullptr));
  info.gameVersion_ = Core::GetVersionText();
  {
    // The repository writes through a file stream that replaces the old
    // "status" only once the new one is complete.
    eSDLWriter writer{eResourceName(manager.GetSaveFolder() + kStatusName)};
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.Stream().WriteIdent(kSaveSignature, -1);
    writer << eSDLWriter::NewLine;
    DDA::Pack(info, writer);
    writer << eSDLWriter::NewLine << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    writer.Close();
  }
  SaveScreenshot(manager);
}

void eSaveInfo::Read(const std::string& path) {
  const eResourceName name(path);
  // Saves of earlier runs are files of the user folder the repository has
  // not seen: they are read from disk.
  IO::eFileStream stream(name.ToFileName(), IO::eStream::ModeRead | IO::eStream::Strict);
  eSaveInfo2 info;
  {
    eSDLReader reader(stream);
    if (!reader.Peek(eSDLToken::BlockStart)) ERROR_REPORT("Not SDL file!");
    reader.ExpectBlockStart();
    const eSDLToken& signature = reader.Next();
    if (!eSDLKeyword::SameName(signature.text, kSaveSignature)) {
      ERROR_RAISE(eFormat("File signature mismatch (read '%1%' instead of '%2%')") << signature.text << kSaveSignature);
    }
    DDA::Unpack(info, reader);
    reader.ExpectBlockEnd();
    reader.Close();
  }
  if (info.manager_) info.manager_->SetSaveFolder(name.GetPart(eResourceName::PartFolder));
  manager_ = std::move(info.manager_);
  time_ = info.time_;
  gameVersion_ = std::move(info.gameVersion_);
}

// --- eSaveInfo2 ---------------------------------------------------------------------------------

void eSaveInfo2::DDA_Handle() {
  auto time = static_cast<int32_t>(time_);
  DDA::Parameter<int32_t>("time", &time);
  time_ = static_cast<uint32_t>(time);
  DDA::NonEmptyStringParameter("game_version", &gameVersion_);
  eManager* manager = Current();
  std::string type;
  if (manager) type = eSDLKeyword::SameName(manager->GetModeName(), "editor") ? "default" : manager->GetModeName();
  const std::string before = type;
  DDA::Parameter<std::string>("type", &type);
  if (type != before) {
    manager_.reset(CreateManager(type, false));
    written_ = nullptr;
    manager = manager_.get();
  }
  if (manager && DDA::BeginGroup("manager")) {
    manager->DDA_Handle();
    DDA::EndGroup();
  }
}

void eSaveInfo2::MoveTo(eSaveInfo2& target) {
  target.manager_ = std::move(manager_);
  target.time_ = time_;
  target.gameVersion_ = std::move(gameVersion_);
}

// --- eSaveList ----------------------------------------------------------------------------------

eSaveList::eSaveList() { Refresh(); }

eSaveList::~eSaveList() { Clear(); }

void eSaveList::Clear() { entries_.clear(); }

void eSaveList::Refresh() {
  Clear();
  const std::string root = GetSaveRoot();
  std::string disk;
  if (!eResourceName(root).TryToFileName(disk)) return;
  std::error_code error;
  // Links to folders are not followed: a save is a folder of its own.
  std::filesystem::recursive_directory_iterator walk(disk, error);
  std::vector<std::string> found;
  for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    // A slot's work folder holds a save being written, or the old one of a
    // save that died before it was cleared away: no save to offer.
    if (walk->is_directory(error) && SaveSlot::IsWorkFolder(walk->path().filename().string())) {
      walk.disable_recursion_pending();
      continue;
    }
    if (walk->path().filename() != kStatusName || !walk->is_regular_file(error)) continue;
    found.push_back(root + std::filesystem::relative(walk->path(), disk, error).generic_string());
  }
  // The same order on every system before the sort by time.
  std::sort(found.begin(), found.end());
  for (const std::string& path : found) {
    auto entry = std::make_unique<eSaveInfo2>();
    try {
      const Error::eQuietScope quiet;
      entry->Read(path);
    } catch (const Error::eCustom& failure) {
      const std::string reason =
          failure.location.empty() ? failure.message : failure.message + " (" + failure.location + ")";
      ERROR_WARNING_FMT(eFormat("Save \"%1%\" skipped: %2%") << path << reason);
      Error::Clear();
      continue;
    }
    entries_.push_back(std::move(entry));
  }
  // Newest first; the time is unsigned, so saves after 2038 stay newest.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const auto& a, const auto& b) { return a->GetTime() > b->GetTime(); });
}

eSaveInfo* eSaveList::Find(const std::string& folder) const {
  for (const auto& entry : entries_) {
    if (entry->GetManager() && entry->GetManager()->GetSaveFolder() == folder) return entry.get();
  }
  return nullptr;
}

bool eSaveList::Delete(const std::string& folder) {
  if (!Find(folder)) return false;
  const std::string root = GetSaveRoot();
  // Only a folder inside the save folder goes, whatever a "status" claimed.
  if (folder.size() <= root.size() || folder.compare(0, root.size(), root) != 0) return false;
  const std::string inside = folder.substr(root.size());
  if (!IO::StaysInsideFolder(inside) || IO::IsTopFolder(inside)) return false;
  std::string disk;
  if (!eResourceName(folder).TryToFileName(disk)) return false;
  const bool deleted = IO::DeleteFolder(disk, true);
  IO::Repository::Remove(eResourceName(folder));
  Refresh();
  return deleted;
}

std::string eSaveList::NextAutosaveName() const {
  int next = 1;
  for (const auto& entry : entries_) {
    const std::string base = FolderBaseName(entry->GetSaveFolder());
    if (base.compare(0, sizeof kAutosave - 1, kAutosave) != 0) continue;
    int number = 0;
    Core::StringToInt(number, base.c_str() + sizeof kAutosave - 1);
    next = number < 0 || number >= kAutosaveCount ? 1 : number + 1;
    break;
  }
  return kAutosave + std::to_string(next);
}

// --- Program-wide -------------------------------------------------------------------------------

std::string GetSaveRoot() { return ManagerCalls().profilePath("save/"); }

Render::eTarget* GetSavePictureTarget() { return SavePictureHandle().GetTarget(); }

}  // namespace Scene
