// The land files beside the map: "map.ply" (the big mesh), "map.net" (the
// land heightmap) and "map.grs" (the grass grid), written when the map is
// saved.
//
// The map's save (event 1034, once the map file is written) brings them
// along: the land is written when it changed since the last save, when a
// file is missing or when the map went to a new folder (Save As), so that a
// folder never holds a map without its land. The map's save stores its
// files as one set (io/file_set.h): the land files take their places with
// the map file or, when any of them fails, none does, and the land counts
// as saved only then. A saved game (save flag 0x20) leaves the level's
// folder alone. The grass manager writes "map.grs" on its own for a map
// saved under a new name or a folder without one; this save writes it for
// changed grass, so one save writes it once.
//
// While a land patch is applied to the map mesh, the mesh and the heights
// carry the patches' changes and are not the map's own: they are never
// written. A map saved under a new name then takes the old level's files
// along; otherwise the designer is told the land is not saved.
#include "editor/land/land_save.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/log_message.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/grass_extender.h"
#include "entity/land/land_patch.h"
#include "gui/widgets/standard_boxes.h"
#include "io/file_set.h"
#include "io/file_stream.h"
#include "io/repository.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/terrain/heightmap.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

// The save flag of a saved game: the level's own files stay as they are.
constexpr uint32_t kSaveFlagKeepLandFiles = 0x20;

constexpr const char* kNotSaved = "Land was patched after modification. Land is NOT SAVED!";

std::function<bool()>& PatchedForTests() {
  static std::function<bool()> patched;
  return patched;
}

// Whether the map mesh carries some entity's land patch.
bool LandIsPatched() {
  if (PatchedForTests()) return PatchedForTests()();
  const eScene* scene = Scene::GetCurrent();
  if (!scene) return false;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    if (entity && Entity::eLandPatchExtender::IsAppliedToMapMesh(entity.Get())) return true;
  }
  return false;
}

// A new file takes the old one's place only once it is stored whole.
template <class tWrite>
bool StoreLandFile(const std::string& file, tWrite&& write) {
  std::unique_ptr<IO::eStream> stream =
      IO::Repository::Open(eResourceName(file), IO::eStream::ModeWrite | IO::eStream::ModeCreate);
  if (!stream || stream->HasFlags(IO::eStream::OpenFailed)) return false;
  write(*stream);
  bool stored = !stream->HasFlags(IO::eStream::WriteFailed) && stream->Flush();
  if (auto* disk = dynamic_cast<IO::eFileStream*>(stream.get())) stored = disk->Close() && stored;
  return stored;
}

// The bytes of a resource; false when it cannot be read whole.
bool ReadLandFile(const std::string& file, std::string& out) {
  std::unique_ptr<IO::eStream> stream = IO::Repository::Open(eResourceName(file), IO::eStream::ModeRead);
  if (!stream || stream->HasFlags(IO::eStream::OpenFailed)) return false;
  out.resize(static_cast<size_t>(stream->GetLength()));
  if (!out.empty()) stream->Read(out.data(), static_cast<int32_t>(out.size()));
  return !stream->HasFlags(IO::eStream::PastEnd) && stream->GetPosition() == static_cast<int32_t>(out.size());
}

void CannotWrite(const std::string& file) {
  Core::eLogMessage(Core::eLogMessage::Error) << "Land file not saved - " << file << "\n";
}

void CannotRead(const std::string& file) {
  Core::eLogMessage(Core::eLogMessage::Error) << "Land file not read - " << file << "\n";
}

}  // namespace

void SetLandPatchedForTests(std::function<bool()> patched) { PatchedForTests() = std::move(patched); }

bool eLandEditor::Save(bool force, const std::string& sourceLevel, bool renamed) {
  const Scene::eLevelLocation& level = Scene::GetLevelLocation();
  const std::string meshFile = level.GetFileInFolder("map.ply");
  const std::string heightsFile = level.GetFileInFolder("map.net");
  const std::string grassFile = level.GetFileInFolder("map.grs");
  if (meshFile.empty()) return true;
  bool saved = true;

  // A new folder or one without grass gets it from the grass manager's own
  // handler of the same save. The changed bits go once the files are
  // stored: with the rest of the map's files when the map is saved (a save
  // that fails keeps them).
  const auto grassStored = [land = land_] { land->changedFlags &= ~eLandContext::kChangedGrass; };
  if (land_->grassExtender && (force || ((land_->changedFlags & eLandContext::kChangedGrass) && !renamed))) {
    if (land_->grassExtender->Save(eResourceName(grassFile))) {
      IO::eFileSet::WhenStored(grassStored);
    } else {
      saved = false;
    }
  } else if (land_->grassExtender && renamed) {
    // The grass manager writes the new folder's grass in the same save (and
    // fails the save when it cannot): stored with it, the grass is saved.
    IO::eFileSet::WhenStored(grassStored);
  }

  if (!land_->IsBound()) return saved;
  const bool changed = (land_->changedFlags & (eLandContext::kChangedMesh | eLandContext::kChangedHeights)) != 0;
  const bool missing =
      !IO::Repository::Exists(eResourceName(meshFile)) || !IO::Repository::Exists(eResourceName(heightsFile));
  if (!force && !changed && !missing && !renamed) return saved;

  if (!LandIsPatched()) {
    if (!StoreLandFile(meshFile, [this](IO::eStream& stream) { land_->bigMesh->WriteBody(stream); })) {
      CannotWrite(meshFile);
      return false;
    }
    Core::eLogMessage(Core::eLogMessage::Debug) << "Mesh is saved\n";
    if (const eHeightmap* heights = land_->GetHeightmap(); heights && heights->GetLevelCount() > 0) {
      if (!StoreLandFile(heightsFile, [heights](IO::eStream& stream) { heights->Write(stream); })) {
        CannotWrite(heightsFile);
        return false;
      }
    }
    // Writing the map file compacted the mesh: the context takes it anew,
    // and the decals lie on the land as saved.
    const uint32_t flags = land_->changedFlags;
    BindLand();
    RefreshDecals();
    land_->changedFlags = flags;
    IO::eFileSet::WhenStored([land = land_] {
      land->changedFlags &= ~(eLandContext::kChangedMesh | eLandContext::kChangedHeights);
    });
    Core::eLogMessage(Core::eLogMessage::Debug) << "Heightmap is saved\n";
    return saved;
  }

  Scene::eLevelLocation source;
  if (!sourceLevel.empty()) source.Parse(sourceLevel);
  if (source.mapName.empty() || source.folder == level.folder) {
    // The designer must see it: the land stays modified and unsaved.
    ERROR_WARNING_FMT(eFormat("%1%") << kNotSaved);
    (void)GUI::ShowMessage(kNotSaved);
    return false;
  }
  // A source level without one of the files gives none; one whose file
  // cannot be read fails the save, which then stores nothing.
  const auto copy = [](const std::string& from, const std::string& to) {
    if (!IO::Repository::Exists(eResourceName(from))) return true;
    std::string bytes;
    if (!ReadLandFile(from, bytes)) {
      CannotRead(from);
      return false;
    }
    if (!StoreLandFile(
            to, [&bytes](IO::eStream& stream) { stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())); })) {
      CannotWrite(to);
      return false;
    }
    return true;
  };
  if (!copy(source.GetFileInFolder("map.ply"), meshFile)) return false;
  Core::eLogMessage(Core::eLogMessage::Debug) << "Mesh is copied\n";
  if (!copy(source.GetFileInFolder("map.net"), heightsFile)) return false;
  Core::eLogMessage(Core::eLogMessage::Debug) << "Heightmap is copied\n";
  return saved;
}

namespace {

// The land goes with the map: once a map file is stored (event 1034), the
// terrain editing mode writes the land files beside it. The event's
// parameter says the map was saved under a new name, its data the old one.
class eLandGoesWithTheMap : public eEventable {
 public:
  eLandGoesWithTheMap() { Subscribe(Scene::kEventMapSaved); }
  void HandleEvent(eEvent& event) override {
    if (event.id != Scene::kEventMapSaved) return;
    if (Scene::Record().saveFlags & kSaveFlagKeepLandFiles) return;
    auto* editor = dynamic_cast<eLandEditor*>(eSceneControl::Get(eLandEditor::kModeName));
    if (!editor) return;
    const bool renamed = event.param != 0;
    const auto* previous = reinterpret_cast<const std::string*>(event.data);
    const std::string source = renamed && previous ? *previous : std::string();
    // A map whose land could not be stored is not saved whole: the save
    // fails, naming the map.
    if (!editor->Save(false, source, renamed)) {
      ERROR_RAISE(eFormat("Map \"%1%\" saved without its land") << Scene::GetLevelLocation().GetMapFile());
    }
  }
};

const eLandGoesWithTheMap s_landGoesWithTheMap;

}  // namespace

}  // namespace SceneEditor
