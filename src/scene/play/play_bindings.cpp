// The entries of the devices, the views and the entities that the scene's
// signals, identities and statistics serve.
#include "device/services.h"
#include "entity/extenders/extender_services.h"
#include "entity/extenders/speaker.h"
#include "entity/services.h"
#include "scene/files/scene_file.h"
#include "scene/play/entity_identity.h"
#include "scene/play/play_services.h"
#include "scene/play/signal.h"
#include "scene/play/statistics.h"
#include "view/services.h"

namespace {

// FindType returns 0 for a name it does not know.
bool IsSceneSignalKind(const std::string& kind) { return Scene::Signal::FindType(kind) != 0; }

// The devices name the kind and give the radius in world units already; an
// unknown kind sends nothing.
void SendDeviceSignal(const Device::Services::eSceneSignal& signal, const void* sender, const Vec3& position,
                      const void* extra) {
  // The name is looked up again here, so a caller need not ask IsSceneSignalKind first.
  const int32_t type = Scene::Signal::FindType(signal.kind);
  if (type == 0) return;
  Scene::eSignal(type, signal.radius).Send(static_cast<eEntity*>(const_cast<void*>(sender)), position, extra);
}

// Debris an entity generator spawns names the owner as its originator.
void SetSpawnedOriginator(eEntity* spawned, eEntity* owner) {
  // Writes into the identity that the physics body itself records. SetFromSource on the debris
  // later finds that identity and copies it, so damage done by the debris is put down to the
  // owner. A body that records no identity is left alone, and a null owner clears the record.
  if (Scene::eEntityIdentity* identity = Scene::IdentityCalls().getSourceIdentity(spawned)) identity->Set(owner);
}

// The caller owns the result and gives it back through DestroyIdentity, which also accepts null.
Scene::eEntityIdentity* CreateIdentity() { return new Scene::eEntityIdentity(); }
void DestroyIdentity(Scene::eEntityIdentity* identity) { delete identity; }
void LoadIdentity(Scene::eEntityIdentity* identity, eSDLReader& reader) {
  // For a null identity nothing is read, so the reader stays where it was.
  if (identity) identity->Load(reader);
}
void SaveIdentity(const Scene::eEntityIdentity* identity, eSDLWriter& writer) {
  if (identity) identity->Save(writer);
}
// A null source means nobody and empties the target, while a null target is ignored.
void AssignIdentity(Scene::eEntityIdentity* identity, const Scene::eEntityIdentity* other) {
  if (!identity) return;
  if (other) {
    identity->Assign(*other);
  } else {
    identity->Clear();
  }
}
uint8_t IdentityPlayer(const Scene::eEntityIdentity* identity) {
  // kNoPlayer answers for a null pointer only; an empty identity gives the value of a default
  // ePlayerId.
  return identity ? identity->GetPlayer().Get() : Entity::ePlayerCalls::kNoPlayer;
}
eGameEntity* IdentityEntity(const Scene::eEntityIdentity* identity) {
  // The result is null in three cases: no identity, an identified entity that is gone, or one that
  // is not an eGameEntity. The dynamic_cast passes a null entity through.
  return identity ? dynamic_cast<eGameEntity*>(identity->GetEntity()) : nullptr;
}
// The party of the damage in progress, while there is one.
const Scene::eEntityIdentity* DamageSource() {
  const Scene::eDamageCause& cause = Scene::CurrentDamageCause();
  // Points into the shared cause, so its content changes with the next Clear or Assign there. A
  // caller that wants to keep the party has to copy it, for example through AssignIdentity.
  return cause.kind != Scene::kDamageNone ? &cause.who : nullptr;
}
// A collision: the entity that hit, as whoever it acts for.
void SetCollisionCause(eGameEntity* cause, int32_t kind, const eStuff* item) {
  Scene::eDamageCause& current = Scene::CurrentDamageCause();
  // Clearing first removes the second item and the kind of an earlier cause. A call with a null
  // cause stops after this, which leaves kind 0, and DamageSource then returns null.
  current.Clear();
  if (!cause) return;
  // For a thrown item this stores its thrower. If nobody can be named, the kind and the item are
  // still recorded.
  current.who.SetFromSource(cause);
  current.kind = kind;
  current.firstItem = item;
}

void ReadStatistics(eSDLReader& reader) { Scene::GetStatisticsCollector().Read(reader); }
void WriteStatistics(eSDLWriter& writer) { Scene::GetStatisticsCollector().Write(writer); }

// The speakers' signal kinds reach the scene by number: both lists must
// number every kind alike.
template <Entity::eSignalType kSpeaker, Scene::Signal::eType kScene>
constexpr bool kSameSignal = static_cast<int32_t>(kSpeaker) == static_cast<int32_t>(kScene);
// Compares the two enums kind by kind while compiling. If one were renumbered alone, a speaker's
// number would select another kind in the scene, so the build stops instead. A kind added to both
// enums needs its own line here.
static_assert(kSameSignal<Entity::eSignalType::Movement, Scene::Signal::eType::Movement> &&
              kSameSignal<Entity::eSignalType::Shot, Scene::Signal::eType::Shot> &&
              kSameSignal<Entity::eSignalType::Hit, Scene::Signal::eType::Hit> &&
              kSameSignal<Entity::eSignalType::Injure, Scene::Signal::eType::Injure> &&
              kSameSignal<Entity::eSignalType::Explosion, Scene::Signal::eType::Explosion> &&
              kSameSignal<Entity::eSignalType::ManDie, Scene::Signal::eType::ManDie> &&
              kSameSignal<Entity::eSignalType::Sound, Scene::Signal::eType::Sound> &&
              kSameSignal<Entity::eSignalType::AllyInfo, Scene::Signal::eType::AllyInfo>);

// Each of these objects connects one function above to a service entry when it is constructed,
// during static initialisation. The devices, views and entities thus call into the scene through
// their own service headers, without including the scene's.
const Core::tBinding g_signalKindForDevices(Device::Services::Scene().isSignalKind, &IsSceneSignalKind);
const Core::tBinding g_signalSendForDevices(Device::Services::Scene().sendSignal, &SendDeviceSignal);
const Core::tBinding g_signalNameForEntities(Entity::SceneCalls().getSignalName, &Scene::Signal::GetTypeName);
const Core::tBinding g_originatorForViews(View::SceneCalls().setOriginator, &SetSpawnedOriginator);
const Core::tBinding g_createIdentity(Entity::PlayerCalls().createIdentity, &CreateIdentity);
const Core::tBinding g_destroyIdentity(Entity::PlayerCalls().destroyIdentity, &DestroyIdentity);
const Core::tBinding g_loadIdentity(Entity::PlayerCalls().loadIdentity, &LoadIdentity);
const Core::tBinding g_saveIdentity(Entity::PlayerCalls().saveIdentity, &SaveIdentity);
const Core::tBinding g_assignIdentity(Entity::PlayerCalls().assignIdentity, &AssignIdentity);
const Core::tBinding g_identityPlayer(Entity::PlayerCalls().getIdentityPlayer, &IdentityPlayer);
const Core::tBinding g_identityEntity(Entity::PlayerCalls().getIdentityEntity, &IdentityEntity);
const Core::tBinding g_damageSource(Entity::PlayerCalls().getDamageSource, &DamageSource);
const Core::tBinding g_collisionCause(Entity::SceneCalls().setDamageCause, &SetCollisionCause);
const Core::tBinding g_readStatistics(Scene::SceneFileCalls().readStatistics, &ReadStatistics);
const Core::tBinding g_writeStatistics(Scene::SceneFileCalls().writeStatistics, &WriteStatistics);

}  // namespace
