/*
 * Brings resources into the caches ahead of play by following references from entities to item
 * types and on to further descriptions. Run handles what the scene's entities carry first, then
 * the set of named pairs. PreloadEntity, PreloadInventory and PreloadStuff call one another, and
 * the shared set of visited item types is what ends that recursion.
 */
#include "scene/files/preload.h"

#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/key_tree.h"
#include "io/resource.h"
#include "io/resource_name.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "scene/actor_services.h"
#include "scene/files/load_progress.h"
#include "scene/scene_object.h"
#include "scene/services.h"

namespace Scene {

namespace {

// Kept for the options pages; nothing depends on its value.
Core::eConsoleVariable s_fullPreload("s_fullPreload", true);

// By name, then by the variant's text.
struct eEntryOrder {
  // The variants are compared through their text, so two tags with equal text count as the same
  // entry.
  bool operator()(const std::pair<std::string, eTag>& a, const std::pair<std::string, eTag>& b) const {
    if (a.first != b.first) return a.first < b.first;
    return a.second.GetText() < b.second.GetText();
  }
};
using eEntrySet = std::set<std::pair<std::string, eTag>, eEntryOrder>;

// Allocated once and never deleted, so it stays usable while other static objects are destroyed at
// exit.
eEntrySet& PreloadSet() {
  static auto* entries = new eEntrySet;
  return *entries;
}

// The item types followed during one Run (or one call from outside a run):
// item data whose tags lead back to a type being preloaded would otherwise
// recurse without end.
std::set<const eStuff*>& VisitedStuff() {
  static auto* visited = new std::set<const eStuff*>;
  return *visited;
}

// The visited set lives as long as the outermost preload call.
class eVisitScope {
 public:
  // Scopes nest through the shared depth count: an inner one leaves the visited set alone, and
  // only the last to close clears it. A type can therefore be followed again by a later, separate
  // call.
  eVisitScope() { ++depth_; }
  ~eVisitScope() {
    if (--depth_ == 0) VisitedStuff().clear();
  }
  eVisitScope(const eVisitScope&) = delete;
  eVisitScope& operator=(const eVisitScope&) = delete;

 private:
  static inline int depth_ = 0;
};

std::string NormalizedValue(const char* path) {
  std::string value = eRegistry::eKey(path).GetNode()->value;
  eResourceName::NormalizeBytes(value.data(), value.size());
  return value;
}

void PreloadStuffList(const std::vector<const eStuff*>& list) {
  for (const eStuff* stuff : list) Preload::PreloadStuff(stuff);
}

}  // namespace

namespace Preload {

void AddEntity(const std::string& name, const eTag& variant) { PreloadSet().emplace(name, variant); }

void AddDefaults() {
  AddEntity(NormalizedValue("editor/human_model"), eTag());
  AddEntity(NormalizedValue("editor/view/cover"), eTag());
  AddEntity("human_for_cover", eTag());
}

std::vector<std::pair<std::string, eTag>> GetSet() { return {PreloadSet().begin(), PreloadSet().end()}; }

// The defaults join whatever pairs were added earlier. The simulation state is pushed before any
// preloading, and the local guard pops it and empties the set even when an exception ends the run.
void Run() {
  AddDefaults();
  eEvent event;
  event.id = kEventPreloadBegins;
  eEvent::Send(event);
  LoadProgress::Advance("loading/caching", 0.0f);
  eQuantControl& control = Core::GetQuantControl();
  control.PushState(1);
  // Whatever ends the run, the simulation's state and the set are left as
  // they were found.
  struct eRunEnd {
    eQuantControl& control;
    ~eRunEnd() {
      PreloadSet().clear();
      control.PopState();
    }
  } runEnd{control};
  // Held for the whole run, so an item type carried by ten units is followed once, not ten times.
  const eVisitScope visits;
  const std::vector<tRef<eGameEntity>>& entities = EntityList();
  for (size_t i = 0; i < entities.size(); ++i) PreloadInventory(entities[i].Get());
  // An amount of zero still raises the step count and sends the event while a load is open, but
  // leaves the fraction where it was.
  for (size_t i = 0; i < entities.size(); ++i) LoadProgress::Advance("loading/caching", 0.0f);
  // GetSet returns a copy, so a pair added during this loop cannot disturb it; such a pair is not
  // preloaded either, as the set is emptied when the run ends.
  for (const auto& [name, variant] : GetSet()) PreloadEntity(name, variant);
}

void PreloadEntity(const std::string& name, const eTag& variant) {
  eEntity* prototype = Entity::Raw::GetPrototype(name);
  if (!prototype) {
    ERROR_WARNING_FMT(eFormat("Can't preload the '%s' entity") << name);
    return;
  }
  if (eSkeleton* skeleton = prototype->GetSkeleton()) PreloadSkeleton(skeleton, variant);
  PreloadInventory(prototype);
  const eActorCalls& actors = ActorCalls();
  if (const eActor* actor = actors.fromEntity(prototype)) {
    std::string folder = actors.pictureFolder(actor);
    if (!folder.empty()) {
      // Either form of folder works: "a/b" and "a/b/" both give "a/b/scheme".
      if (folder.back() != '/') folder += '/';
      TouchBitmap(folder + "scheme");
    }
  }
}

void PreloadSkeleton(eSkeleton* skeleton, const eTag& variant) {
  if (!skeleton) return;
  if (variant.IsEmpty()) {
    skeleton->PrepareViews();
    return;
  }
  // The variant goes on a copy: the prototype's own skeleton keeps its
  // textures.
  const tRef<eResource> instance = skeleton->Instance(eResource::CopyFlag);
  auto* copy = static_cast<eSkeleton*>(instance.Get());
  copy->SetTexMod(variant, true);
  copy->PrepareViews();
}

void PreloadInventory(eEntity* entity) {
  // The cast gives null for a null entity as well as for one that is no game entity, and both are
  // passed over silently.
  auto* gameEntity = dynamic_cast<eGameEntity*>(entity);
  if (!gameEntity) return;
  const eVisitScope visits;
  PreloadStuffList(ItemCalls().inventoryStuff(gameEntity));
  const eActorCalls& actors = ActorCalls();
  if (const eActor* actor = actors.fromEntity(entity)) PreloadStuffList(actors.weaponStuff(actor));
}

void PreloadStuff(const eStuff* stuff) {
  const eVisitScope visits;
  // The type is marked before its references are followed. If A's tags name B and B's name A, the
  // second visit to A fails to insert and returns here.
  if (!stuff || !VisitedStuff().insert(stuff).second) return;
  const eItemCalls& items = ItemCalls();
  // A type without an entity name has no description to preload, yet its tagged types are still
  // followed.
  if (const std::string name = items.stuffEntityName(stuff); !name.empty()) PreloadEntity(name, eTag());
  PreloadStuffList(items.taggedStuff(stuff));
}

void TouchBitmap(const std::string& name) { Bitmap::LoadBitmap(name); }

}  // namespace Preload

}  // namespace Scene
