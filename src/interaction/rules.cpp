/*
 * Moves the rules between unloaded and loaded. A type data is remembered the first time its table
 * is asked for, and from then on Init fills in its table pointer and Deinit nulls it. Init starts
 * with Deinit and Reload starts with Init, so neither reads new data on top of old.
 */
#include "interaction/rules.h"

#include <algorithm>
#include <vector>

#include "core/log_message.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "interaction/entity_handler.h"
#include "interaction/entity_info.h"
#include "interaction/event.h"
#include "interaction/terrain_effects.h"
#include "io/sdl_reader.h"
#include "platform/counted_ref.h"
#include "scene/scene_object.h"

namespace Interaction {

namespace {

bool g_loaded = false;

// The type data the rules gave a table, each counted so that it stays
// while its table may be set.
std::vector<tRef<eGameEntity::eGeneric>>& KeptTypes() {
  // Never destroyed: type data released late must not find the list gone.
  static auto* types = new std::vector<tRef<eGameEntity::eGeneric>>;
  return *types;
}

// Holds a type data at most once. A second entry would keep its count above one, and Deinit's test
// for type data held by nobody else would not let it go.
void Keep(eGameEntity::eGeneric* generic) {
  std::vector<tRef<eGameEntity::eGeneric>>& types = KeptTypes();
  if (std::find_if(types.begin(), types.end(), [&](const auto& kept) { return kept.Get() == generic; }) ==
      types.end()) {
    types.emplace_back(generic);
  }
}

void ReadEntityTables() {
  eSDLReader reader(eResourceName("/set/interaction_entity/entity.set"), "entities");
  ReadEntityBlocks(reader);
  reader.Close();
}

}  // namespace

void Init() {
  Deinit();
  try {
    TerrainInit();
    ReadEntityTables();
  } catch (...) {
    // The entity tables may fail after the terrain effects are in, so the half-loaded data is
    // taken down before the error goes on to the caller.
    Deinit();
    throw;
  }
  g_loaded = true;
  for (const tRef<eGameEntity::eGeneric>& generic : KeptTypes()) {
    generic->interactionType = GetEntityInfo(generic->props);
  }
}

void Deinit() {
  eEntityHandler::ForgetRulesOfAll();
  std::vector<tRef<eGameEntity::eGeneric>>& types = KeptTypes();
  // The pointers are nulled before ClearEntityInfos deletes the tables they name.
  for (const tRef<eGameEntity::eGeneric>& generic : types) generic->interactionType = nullptr;
  // The type data nobody else holds any more go.
  std::erase_if(types, [](const tRef<eGameEntity::eGeneric>& generic) { return generic->RefCount() == 1; });
  g_loaded = false;
  ClearEntityInfos();
  ClearEvents();
  TerrainDeinit();
  ClearActionIds();
}

void Reload() {
  Init();
  for (const auto& [name, desc] : Entity::Raw::eDescs::Table()) {
    auto* prototype = dynamic_cast<eGameEntity*>(desc.prototype.Get());
    if (prototype && prototype->GetGeneric()) ChooseEntityType(prototype);
  }
  for (const tRef<eGameEntity>& entity : Scene::EntityList()) {
    if (eEntityHandler* handler = entity->CreateInteractionHandler()) handler->Reset();
  }
  Core::eLogMessage(Core::eLogMessage::Debug) << "interactions successfully reloaded\n";
}

bool IsLoaded() { return g_loaded; }

const eEntityInfo* ChooseEntityType(eGameEntity* entity) {
  eGameEntity::eGeneric* generic = entity ? entity->GetGeneric() : nullptr;
  if (!generic) return nullptr;
  Keep(generic);
  // Type data asked for before loading is kept with a null table, and the next Init fills it in.
  generic->interactionType = g_loaded ? GetEntityInfo(generic->props) : nullptr;
  return generic->interactionType;
}

size_t KeptTypeCount() { return KeptTypes().size(); }

}  // namespace Interaction
