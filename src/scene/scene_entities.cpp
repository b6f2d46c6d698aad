// The scene's entities: the land entity, spawning a list of entities, and
// what the scene answers about its actors (the player mark, audibility).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "io/file_system.h"
#include "io/localised_text.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "scene/actor_services.h"
#include "scene/files/load_progress.h"
#include "scene/id_registries.h"
#include "scene/play/fog_of_war.h"
#include "scene/scene_links.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/unbuilt_parts.h"

namespace {

// The description the land entity is made from; its outer block is named
// "land" rather than by an entity class.
constexpr const char* kLandDescription = "/entity/service/land/land.def";
constexpr uint32_t kActorPlayerMark = 0x20000;

// The level's folder on top of the current-folder stack while the land
// description is read (above the description's own folder), when a level
// is being loaded.
class eLandFolder {
 public:
  explicit eLandFolder(const std::string& levelFolder) : pushed_(!levelFolder.empty()) {
    if (pushed_) IO::System::PushPath(eResourceName(levelFolder).ToFileName());
  }
  ~eLandFolder() {
    if (pushed_) IO::System::PopPath();
  }
  eLandFolder(const eLandFolder&) = delete;
  eLandFolder& operator=(const eLandFolder&) = delete;

 private:
  bool pushed_;
};

}  // namespace

void eScene::CreateLand(bool fromLevelFile) {
  // Read from a level file, the land's block and everything after it in
  // that file resolve names against the folder beneath the level's: the
  // level's folder on top gives way to a second copy of the one beneath, so
  // the manager's pop still balances.
  if (fromLevelFile && Scene::Record().levelFolderPushed) {
    IO::System::PopPath();
    IO::System::PushPath(IO::System::CurrentPath());
  }
  eSDLReader reader(eResourceName(kLandDescription), "land");
  tRef<eGameEntity> made(new eGameEntity(), kAdoptRef);
  {
    // One description serves every level, but each level has its own land:
    // a relative name in it ("map.net") means that file of the level being
    // loaded, so a copy of a level reads its own ground. Absolute names mean
    // what they say.
    const eLandFolder folder(Scene::Record().levelFolder);
    made->SendEvent(eEntity::EventLoadBegin);
    made->Load(reader);
    made->SendEvent(eEntity::EventLoadEnd);
  }
  reader.Close();
  tRef<eResource> instance = made->Instance(0);
  land_ = tRef<eGameEntity>(static_cast<eGameEntity*>(instance.Get()));
  land_->SetState(eEntity::StateStoreable, false);
  land_->GetOrCreateSkeleton().SetFlag(eBone::FlagSceneListed, true);
  land_->UpdateState();
}

namespace Scene {

void CreateLandEntity(bool fromLevelFile) {
  if (eScene* scene = GetCurrent()) scene->CreateLand(fromLevelFile);
}

void SpawnEntities(const std::vector<tRef<eGameEntity>>& entities) {
  const std::string spawning = Core::GetText("loading/spawning");
  // Railways first: what runs on them is placed along them.
  for (const tRef<eGameEntity>& entity : entities) {
    if (!Unbuilt::HasRailway(entity.Get())) continue;
    LoadProgress::Advance(spawning, 1.0f);
    entity->Spawn();
  }
  for (const tRef<eGameEntity>& entity : entities) {
    LoadProgress::Advance(spawning, 1.0f);
    entity->Spawn();
    if (entity->GetSkeleton()) Unbuilt::ApplyTexMods(entity.Get());
  }
}

bool IsPlayerMarkFree(uint8_t player) {
  const eScene* scene = GetCurrent();
  if (!scene) return true;
  const eActorCalls& actors = ActorCalls();
  for (const auto& [id, actor] : Scene::GetActorMap()) {
    (void)id;
    if (actors.getPlayer(actor) == player && (actors.getFlags(actor) & kActorPlayerMark) != 0) return false;
  }
  return true;
}

float GetAudibility(const Vec3& point, float nearRadius, float farRadius) {
  const eScene* scene = GetCurrent();
  if (!scene || !FogOfWar::IsOn()) return 1.0f;
  const uint8_t player = LinkedCurrentPlayer();
  const eActorCalls& actors = ActorCalls();
  float nearest = std::numeric_limits<float>::infinity();
  for (const auto& [id, actor] : Scene::GetActorMap()) {
    (void)id;
    if (actors.getPlayer(actor) != player) continue;
    const eEntity* entity = actors.toEntity(actor);
    if (!entity) continue;
    const float squared = Vec3::DistanceSquared(entity->GetPosition(), point);
    if (squared <= nearRadius * nearRadius) return 1.0f;
    nearest = std::min(nearest, squared);
  }
  if (std::isinf(nearest)) return 0.0f;
  // Radii that meet leave nothing between them: past the near radius is out
  // of hearing.
  if (farRadius <= nearRadius) return 0.0f;
  const float fraction = (std::sqrt(nearest) - nearRadius) / (farRadius - nearRadius);
  return 1.0f - std::clamp(fraction, 0.0f, 1.0f);
}

}  // namespace Scene
