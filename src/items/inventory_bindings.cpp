// The entries the areas below declare for the inventory manager: the
// entities' carried mass and checksum, the scene's "Inventory" records,
// preloading and the debug pass, the mission logic's box and holder items,
// and boarding's freeing of the hands.
#include <algorithm>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "io/sdl_reader.h"
#include "items/grid_box.h"
#include "items/holders.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "mission/unit_services.h"
#include "scene/files/scene_file.h"
#include "scene/services.h"

namespace Inventory {

namespace {

float CarriedMass(const eGameEntity* entity) {
  const eGridBox* box = GetManager(entity).GetBox();
  return box ? box->GetTotalWeight() : 0.0f;
}

// An entity counts as having an inventory when GetManager returns anything but the shared empty
// manager. The test compares addresses, so a manager of its own with nothing in it still counts.
bool HasOwnManager(const eGameEntity* entity) { return &GetManager(entity) != &eManager::SharedEmpty(); }

void ReadInventory(eGameEntity* entity, eSDLReader& reader) {
  if (!HasOwnManager(entity)) {
    // An entity whose description gives it no inventory keeps none.
    reader.SkipBlock(true);
    return;
  }
  GetManager(entity).Load(reader);
}

void WriteInventory(eSDLWriter& writer, eGameEntity* entity, const eGameEntity* prototype) {
  if (!HasOwnManager(entity)) return;
  const eManager& reference = GetManager(prototype);
  // The reference is null when the prototype has no manager of its own, so the shared empty
  // manager is never handed over as something to compare with.
  GetManager(entity).Write(writer, HasOwnManager(prototype) ? &reference : nullptr);
}

// The answer is whether the inventory differs from the prototype's, not whether anything lies in
// it. An entity without a manager of its own has nothing to record.
bool HoldsSomething(const eGameEntity* entity, const eGameEntity* prototype) {
  if (!HasOwnManager(entity)) return false;
  const eManager* reference = HasOwnManager(prototype) ? &GetManager(prototype) : nullptr;
  return GetManager(entity).DiffersFrom(reference);
}

// The description's prototype of a scene entity, as the scene writer takes
// it.
const eGameEntity* PrototypeOf(const eGameEntity* entity) {
  // Null also when the prototype is not a game entity, since the cast then fails.
  if (!entity || entity->GetDescName().empty()) return nullptr;
  return dynamic_cast<const eGameEntity*>(Entity::Raw::GetPrototype(entity->GetDescName()));
}

// Collects the stuffs and fillings of the items in the box, each once and in order of first
// appearance: two rifles of one stuff with the same filling give two entries, not four. Holders
// are not walked here.
std::vector<const eStuff*> ItemTypes(eGameEntity* entity) {
  std::vector<const eStuff*> stuffs;
  const eGridBox* box = GetManager(entity).GetBox();
  if (!box) return stuffs;
  const auto add = [&stuffs](const eStuff* stuff) {
    if (stuff && std::find(stuffs.begin(), stuffs.end(), stuff) == stuffs.end()) stuffs.push_back(stuff);
  };
  for (const eItem* item : box->GetItems()) {
    add(item->GetStuff());
    add(item->GetData().filling);
  }
  return stuffs;
}

// Checks what the box and the holders say of each other; each mismatch is a
// warning naming the entity.
void DebugPass(eGameEntity* entity) {
  const eManager& manager = GetManager(entity);
  const std::string name = Entity::GetDebugName(entity);
  if (const eGridBox* box = manager.GetBox()) {
    for (const eItem* item : box->GetItems()) {
      // Both directions must agree: the item has to name this box, and the box has to find this
      // very item at the cell the item believes it is in.
      if (item->GetBox() != box || box->GetItemAt(item->GetCell()) != item) {
        ERROR_WARNING_FMT(eFormat("Inventory of %1%: item %2% is not where its box has it") << name
                                                                                             << item->ToString());
      }
    }
  }
  for (const eHolder* holder : manager.GetHolders()) {
    const eItem* item = holder->GetItem();
    // An empty holder passes; a filled one needs its item to point back at it.
    if (item && item->GetHolder() != holder) {
      ERROR_WARNING_FMT(eFormat("Inventory of %1%: holder \"%2%\" holds %3%, mounted elsewhere")
                        << name << holder->GetName() << item->ToString());
    }
  }
}

// Takes a snapshot for the mission logic. Without stuff or filling the matching tags keep their
// default, and the entity is null for an item not shown in the world.
Helper::eBoxItem BoxItemOf(const eItem& item) {
  Helper::eBoxItem state;
  const eStuffObject& data = item.GetData();
  state.entity = item.GetEntity();
  if (data.stuff) state.stuffTags = data.stuff->GetAllTags();
  if (data.filling) state.fillingTags = data.filling->GetAllTags();
  state.filling = data.fillingAmount;
  state.amount = data.amount;
  state.mounted = item.IsMounted();
  return state;
}

std::vector<Helper::eBoxItem> BoxItems(const eGameEntity* entity) {
  std::vector<Helper::eBoxItem> items;
  eGridBox* box = GetManager(entity).GetBox();
  if (!box) return items;
  // The location serves as a cursor: each FindInBox call moves it on to the next find, and the
  // walk ends when one fails. A find without an item behind it is passed over.
  eLocation walk;
  walk.InitBox(box);
  const eTags any;
  while (walk.FindInBox(any)) {
    if (const eItem* item = walk.GetItem()) items.push_back(BoxItemOf(*item));
  }
  return items;
}

std::vector<Helper::eBoxItem> HolderItems(const eGameEntity* entity) {
  std::vector<Helper::eBoxItem> items;
  for (const eHolder* holder : GetManager(entity).GetHolders()) {
    // Empty holders add no entry, so a position in the result does not tell which holder the item
    // came from; HolderItem asks by name.
    if (const eItem* item = holder->GetItem()) items.push_back(BoxItemOf(*item));
  }
  return items;
}

bool HolderItem(const eGameEntity* entity, const char* name, Helper::eBoxItem& state) {
  const eHolder* holder = name ? GetManager(entity).FindHolder(eTag(name)) : nullptr;
  // On a null name, an unknown holder or an empty one, the state is left untouched, so callers
  // must look at the result before reading it.
  if (!holder || !holder->GetItem()) return false;
  state = BoxItemOf(*holder->GetItem());
  return true;
}

// The bindings are made while these objects are constructed, during static initialisation. Their
// order against other source files' statics is not fixed, so no static initialiser elsewhere may
// count on these entries.
const Core::tBinding g_carriedMass(Entity::ItemCalls().getCarriedMass, &CarriedMass);
const Core::tBinding g_checksum(Entity::ItemCalls().addToChecksum, [](const eGameEntity* entity, eChecksum& sum) {
  GetManager(entity).WriteState(sum);
});

const Core::tBinding g_readInventory(Scene::SceneFileCalls().readInventory, &ReadInventory);
const Core::tBinding g_writeInventory(Scene::SceneFileCalls().writeInventory, &WriteInventory);
const Core::tBinding g_hasInventory(Scene::SceneFileCalls().hasInventory, [](const eGameEntity* entity) {
  // This entry gets the entity alone, so the prototype is looked up here, while WriteInventory is
  // given one. Both must mean the same prototype, or the answer will not match what is written.
  return HoldsSomething(entity, PrototypeOf(entity));
});
const Core::tBinding g_itemTypes(Scene::ItemCalls().inventoryStuff, &ItemTypes);
const Core::tBinding g_debugPass(Scene::ItemCalls().inventoryDebugPass, &DebugPass);

const Core::tBinding g_boxItems(Helper::InventoryCalls().getBoxItems, &BoxItems);
const Core::tBinding g_holderItems(Helper::InventoryCalls().getHolderItems, &HolderItems);
const Core::tBinding g_holderItem(Helper::InventoryCalls().getHolderItem, &HolderItem);

const Core::tBinding g_freeHands(Entity::InventoryCalls().freeHands,
                                 [](eGameEntity* actor) { return CreateFreeHandsOperation(actor, false); });
const Core::tBinding g_takeBack(Entity::InventoryCalls().takeBack, &RestoreRightHand);
const Core::tBinding g_isDone(Entity::InventoryCalls().isDone, &IsOperationDone);

}  // namespace

}  // namespace Inventory
