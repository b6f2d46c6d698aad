/*
 * Ties a scene grass manager to a terrain entity by holding one counted reference to it and
 * passing loading, painting, saving, drawing and rebuilding on to the scene's calls. Reading a
 * description makes the manager and fills it from the named file; copying takes another reference
 * to the same manager, so paint applied through one holder shows in all that share it. Drawing and
 * rebuilding are driven by events, and both do nothing while no manager is held.
 */
#include "entity/land/grass_extender.h"

#include <memory>
#include <string_view>

#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "io/file_stream.h"
#include "io/file_system.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/stream.h"

namespace Entity {

namespace {

enum : int32_t { kGrassFile = 109 };

eSDLKeyword* g_grassKeywords = nullptr;
const eSDLKeyword g_grassFile(g_grassKeywords, "Grass", kGrassFile);

// The engine event the editor's environment manager posts when its
// settings change.
constexpr int kEnvironmentChanged = 1061;
constexpr float kGrassCellSize = 20.0f;

const eExtenderRegistrar g_grassKind("grass", &MakeExtender<eLandGrassExtender>);

}  // namespace

eLandGrassExtender::eLandGrassExtender() { eExtender::Subscribe(4, true); }

eLandGrassExtender::~eLandGrassExtender() { ReleaseGrass(); }

// The bare constructor skips the registry's subscription; the mask of a blank copy comes from the
// base CopyFrom.
tRef<eResource> eLandGrassExtender::New() const { return tRef<eResource>(new eLandGrassExtender(eBare{}), kAdoptRef); }

// A source without grass leaves this extender's own grass in place, and a source sharing the same
// manager changes no reference count. Adopt is not used here because it takes over a reference
// instead of adding one.
eResource* eLandGrassExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eLandGrassExtender*>(&source);
  if (other && other->grass_ && other->grass_ != grass_) {
    SceneCalls().addGrassRef(other->grass_);
    ReleaseGrass();
    grass_ = other->grass_;
  }
  // Only copies listen for the environment event: neither constructor subscribes to it. It is
  // subscribed even without grass, since SetGrass may make some later.
  eEventable::Subscribe(kEnvironmentChanged, true);
  return this;
}

void eLandGrassExtender::ReleaseGrass() {
  if (grass_) SceneCalls().releaseGrass(grass_);
  grass_ = nullptr;
}

// The old manager goes first, so the caller must hand over a reference of its own, never the one
// already held here. Null just leaves the extender without grass.
void eLandGrassExtender::Adopt(Scene::Grass::eManager* grass) {
  ReleaseGrass();
  grass_ = grass;
  if (grass_) eExtender::Subscribe(EventDraw, true);
}

void eLandGrassExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) return;
  // The list must be popped on both paths below, and before the base reads, or the base would
  // parse its block with this keyword still in force.
  reader.PushKeywordList(g_grassKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eExtender::Read(phase, reader);
    return;
  }
  (void)reader.GetKeywordId();
  const eResourceName name(reader.GetString());
  reader.PopKeywordList();
  // A map without a grass file has no grass yet: nothing to say.
  if (name.empty() || !IO::Repository::Exists(name)) return;
  const std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeRead);
  const eSceneCalls& scene = SceneCalls();
  Scene::Grass::eManager* grass = scene.createGrass(kGrassCellSize);
  if (!grass) return;
  Adopt(grass);
  scene.loadGrass(grass_, *stream, name.str());
}

eLandGrassExtender* eLandGrassExtender::Find(eEntity* entity) {
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return nullptr;
  static const eTag kind("grass");
  return dynamic_cast<eLandGrassExtender*>(game->FindExtender(kind));
}

void eLandGrassExtender::SetGrass(const Scene::Grass::eSource* source) {
  const eSceneCalls& scene = SceneCalls();
  if (!grass_) Adopt(scene.createGrass(kGrassCellSize));
  if (grass_) scene.assignGrass(grass_, source);
}

// Extent along one axis is enough: corners (0, 0) and (20, 0) count as grass, two equal corners do
// not.
bool eLandGrassExtender::HasGrass() const {
  if (!grass_) return false;
  const Box2 area = SceneCalls().getGrassArea(grass_);
  return area.max.x != area.min.x || area.max.y != area.min.y;
}

bool eLandGrassExtender::Save(const eResourceName& name) {
  const auto refuse = [&] {
    ERROR_WARNING_FMT(eFormat("Grass not saved - %1%") << name.str());
    return false;
  };
  // Names of the game tree begin with '/': what follows must stay in it.
  std::string_view path = name.str();
  // Only the check uses the shortened path; the file is opened by its full name. "/map/grass.grs"
  // is checked as "map/grass.grs", and "/" alone becomes empty and is refused.
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty() || !IO::StaysInsideFolder(path)) return refuse();
  const eSceneCalls& scene = SceneCalls();
  if (!grass_ || scene.isGrassEmpty(grass_)) {
    // No grass: a stale file would bring erased grass back.
    if (IO::Repository::Exists(name)) IO::Repository::DeletePath(name);
    return true;
  }
  // A new file replaces the old one only once it is whole.
  std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeWrite | IO::eStream::ModeCreate);
  if (!stream || stream->HasFlags(IO::eStream::OpenFailed)) return refuse();
  scene.saveGrass(grass_, *stream);
  bool stored = !stream->HasFlags(IO::eStream::WriteFailed);
  if (auto* file = dynamic_cast<IO::eFileStream*>(stream.get())) {
    // Close stands first so that it runs even after a failed write; its own result counts too, as
    // buffered data may fail only now.
    stored = file->Close() && stored;
  } else {
    stored = stream->Flush() && stored;
  }
  return stored || refuse();
}

void eLandGrassExtender::HandleEvent(const eExtenderEvent& event) {
  if (event.kind != EventDraw || !grass_ || !event.argument) return;
  SceneCalls().renderGrass(grass_, *reinterpret_cast<Render::eContext*>(event.argument));
}

void eLandGrassExtender::HandleEvent(eEvent& event) {
  if (event.id != kEnvironmentChanged || !grass_) return;
  const eSceneCalls& scene = SceneCalls();
  // While a scene loads or goes, its grass is not whole.
  if (scene.getState() != 1) return;
  // Passing the manager's whole area rebuilds all of its grass, not just a part.
  scene.updateGrassArea(scene.getGrassArea(grass_));
}

}  // namespace Entity
