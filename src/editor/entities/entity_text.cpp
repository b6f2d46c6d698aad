/*
 * Turns entities of the current scene into scene-file text and back, and offers both directions
 * and the walk over held entities as services. Writing collects the held entities, puts them ahead
 * of the given ones and lets the scene write the list into memory. Reading passes the text block
 * by block to the scene's own reader, then takes whatever was added to the scene's entity list as
 * the result. Both directions change the global scene record for a while, through scope objects
 * that put the old value back on every way out.
 */
#include "editor/entities/entity_text.h"

#include <algorithm>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "io/buffer_stream.h"
#include "io/file_refusal.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/editing_layer.h"
#include "scene/files/scene_file.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"

namespace SceneEditor {

namespace {

// Puts the scene's save flags back however the write ends.
class eSaveFlagsScope {
 public:
  // The initialiser saves the old flags before the body overwrites them.
  explicit eSaveFlagsScope(uint32_t flags) : saved_(Scene::Record().saveFlags) { Scene::Record().saveFlags = flags; }
  ~eSaveFlagsScope() { Scene::Record().saveFlags = saved_; }
  eSaveFlagsScope(const eSaveFlagsScope&) = delete;
  eSaveFlagsScope& operator=(const eSaveFlagsScope&) = delete;

 private:
  uint32_t saved_;
};

// The entities come back on the layer being edited, as a level file's
// entities take the file's.
class eLoadOriginScope {
 public:
  eLoadOriginScope() : saved_(Scene::Record().loadOrigin) { Scene::Record().loadOrigin = Scene::GetEditingLayer(); }
  ~eLoadOriginScope() { Scene::Record().loadOrigin = saved_; }
  eLoadOriginScope(const eLoadOriginScope&) = delete;
  eLoadOriginScope& operator=(const eLoadOriginScope&) = delete;

 private:
  int32_t saved_;
};

// The blocks the entity writer gives (an actor's brain and sensor blocks
// among them, which name the actor they belong to). Anything else a scene
// file may hold (players, environment, helpers, clip regions ...) would
// change the scene beyond the pasted entities, so pasted text may not carry
// it.
bool IsEntityTextBlock(int32_t keyword) {
  // A list of what is allowed: a new kind of entity block is refused on reading until it is added
  // here.
  switch (keyword) {
    case Scene::kSceneEntity:
    case Scene::kSceneHuman:
    case Scene::kSceneLand:
    case Scene::kSceneLink:
    case Scene::kSceneLinkTrailer:
    case Scene::kSceneInventory:
    case Scene::kSceneTags:
    case Scene::kSceneBrain:
    case Scene::kSceneSensor:
      return true;
    default:
      return false;
  }
}

// Expects the caller's references to cover the whole set, as they keep the entities alive until
// the purge is done.
void RemoveCreated(const std::vector<tRef<eGameEntity>>& created) {
  for (auto it = created.rbegin(); it != created.rend(); ++it) (*it)->Remove(0);
  if (eScene* scene = Scene::GetCurrent()) scene->PurgeRemovedEntities();
}

// Adapts the service's signed flags to the unsigned parameter; the bit pattern is unchanged.
std::string Serialize(const std::vector<eEntity*>& entities, int32_t mode, int32_t flags) {
  return SerializeEntities(entities, mode, static_cast<uint32_t>(flags));
}

const Core::tBinding g_serialize(Services::EntityManagers().serializeEntities, &Serialize);
const Core::tBinding g_deserialize(Services::EntityManagers().deserializeEntities, &DeserializeEntities);
const Core::tBinding g_collect(Services::EntityManagers().collectLinkedEntities, &CollectHeldEntities);

}  // namespace

// Appends to `out` without clearing it and leaves out the entity itself. If A holds B and B holds
// C, a call for A appends C, then B. Anything that is not a game entity adds nothing.
void CollectHeldEntities(eEntity* entity, std::vector<eEntity*>& out) {
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return;
  for (eGameEntity* held : game->GetLinker().GetChildren()) {
    if (!held) continue;
    CollectHeldEntities(held, out);
    out.push_back(held);
  }
}

std::string SerializeEntities(const std::vector<eEntity*>& entities, int32_t mode, uint32_t saveFlags) {
  eScene* scene = Scene::GetCurrent();
  if (!scene) return std::string();
  const eSaveFlagsScope flags(saveFlags);
  std::vector<eEntity*> held;
  for (eEntity* entity : entities) CollectHeldEntities(entity, held);
  std::vector<tRef<eGameEntity>> list;
  list.reserve(held.size() + entities.size());
  const auto add = [&list](eEntity* entity) {
    auto* game = dynamic_cast<eGameEntity*>(entity);
    if (!game) return;
    // A held entity that is also given is written once, where it is held.
    if (std::any_of(list.begin(), list.end(), [game](const tRef<eGameEntity>& e) { return e.Get() == game; })) return;
    list.emplace_back(game);
  };
  // Held ones go first, and the check in `add` keeps the earliest place. Given A and B where A
  // holds B, the list becomes B, A, and the second B is dropped.
  for (eEntity* entity : held) add(entity);
  for (eEntity* entity : entities) add(entity);
  IO::eMemoryStream memory(512);
  {
    // The inner block closes and destroys the writer before the memory is read below.
    eSDLWriter writer(memory);
    writer.PushKeywordList(Scene::SceneKeywords());
    scene->WriteEntities(writer, list, mode);
    writer.PopKeywordList();
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

std::vector<tRef<eGameEntity>> DeserializeEntities(const std::string& text) {
  std::vector<tRef<eGameEntity>> created;
  eScene* scene = Scene::GetCurrent();
  if (!scene) return created;
  // Marks where this read begins: with 40 entities before and 43 after, indices 40 to 42 are the
  // new ones. This relies on reading adding at the end of the list.
  const size_t before = scene->GetEntities().size();
  Scene::ClearIdRemaps();
  // The stream points into this copy rather than the caller's string; being declared first, the
  // copy outlives the stream and the reader.
  std::string copy = text;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  const eLoadOriginScope origin;
  try {
    const Error::eQuietScope quiet;
    eSDLReader reader(stream);
    const IO::eFileRefusal refusal(reader);
    reader.PushKeywordList(Scene::SceneKeywords());
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      const int32_t keyword = reader.GetKeywordId();
      // Raising here lands in the handler below, which also removes the entities of blocks already
      // read.
      if (!IsEntityTextBlock(keyword)) ERROR_RAISE(eFormat("unexpected token"));
      // The keyword was taken only to check it; it goes back so that scene->Read can see which
      // block it has.
      reader.PutBack();
      scene->Read(eResource::PhaseBlock, reader);
      reader.ExpectBlockEnd();
    }
    reader.PopKeywordList();
    reader.Close();
    // Done after the last block, because a link or tag may name an entity that comes later in the
    // text.
    Scene::ResolvePendingLinks();
    Scene::ResolvePendingTags(false);
  } catch (const Error::eCustom& error) {
    Error::Clear();
    // Links and tags still waiting would refer to entities that are about to be removed.
    Scene::ClearPending();
    std::string message = "Entities deserialization error: " + error.message;
    if (!error.location.empty()) message += " (" + error.location + ")";
    Core::eLogMessage(Core::eLogMessage::Error).Append(message + "\n");
    const std::vector<tRef<eGameEntity>>& all = scene->GetEntities();
    // Copied out first, since the removal changes the scene's own list.
    for (size_t i = before; i < all.size(); ++i) created.push_back(all[i]);
    RemoveCreated(created);
    created.clear();
    return created;
  }
  const std::vector<tRef<eGameEntity>>& all = scene->GetEntities();
  for (size_t i = before; i < all.size(); ++i) created.push_back(all[i]);
  return created;
}

eEntity* FindEntityById(uint16_t id) {
  if (eEntity* entity = Scene::FindEntity(id)) return entity;
  eScene* scene = Scene::GetCurrent();
  if (!scene) return nullptr;
  // Reached only when the registry has no such id; this is a linear search that skips empty
  // entries.
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    if (entity && entity->GetId() == id) return entity.Get();
  }
  return nullptr;
}

}  // namespace SceneEditor
