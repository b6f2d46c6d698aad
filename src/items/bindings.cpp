// The entries the areas below declare for the items: the start-up's stuff
// steps, the stuff holders' items and stuff, the entities' delivery, the
// preloading of item types, the mission logic's ground items and the GUI's
// item drag with its icon.
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/service.h"
#include "entity/extenders/extender_services.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "gui/cursors.h"
#include "gui/item_location.h"
#include "gui/services.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/box.h"
#include "items/delivery.h"
#include "items/item.h"
#include "items/location.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/stuff_icons.h"
#include "items/stuff_object.h"
#include "mission/unit_services.h"
#include "scene/services.h"
#include "startup/services.h"

namespace Inventory {

namespace {

using Entity::eItemData;

// Both conversions fill the other struct by position, in the order stuff, amount, filling, filling
// amount. A member added or moved in either type has to be matched here and in ToItemData.
eStuffObject FromItemData(const eItemData& data) {
  return eStuffObject{data.stuff, data.amount, data.filling, data.fillingAmount};
}

eItemData ToItemData(const eStuffObject& data) {
  return eItemData{data.stuff, data.amount, data.filling, data.fillingAmount};
}

// data is replaced whether or not a stuff was found; false reports that it holds a null stuff, so
// the caller must check the result before using it.
bool ReadItemData(eSDLReader& reader, eItemData& data) {
  eStuffObject object;
  object.Read(reader);
  data = ToItemData(object);
  return object.stuff != nullptr;
}

std::vector<std::string> ListFillings(const eStuff* stuff) {
  std::vector<std::string> names;
  // A stuff without filling tags takes no filling. It is answered before the scan, because an
  // empty set gives ContainsAll nothing to refuse and the whole list of stuffs would match.
  if (!stuff || stuff->GetFillingTags().IsEmpty()) return names;
  for (const tRef<eStuff>& candidate : Stuff::All()) {
    // Patterns are not concrete items, and a candidate must carry all the filling tags, not just
    // one of them.
    if (!candidate->IsPattern() && candidate->GetAllTags().ContainsAll(stuff->GetFillingTags())) {
      names.push_back(candidate->GetNames());
    }
  }
  return names;
}

// The item a stuff holder of the entity holds, or null.
const eItem* GroundItem(const eGameEntity* entity) {
  // Quick slot 1 is the one place looked at. The cast gives null for an empty slot as well as for
  // an extender of another kind, so both count as no item.
  const auto* holder =
      entity ? dynamic_cast<const Entity::eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1)) : nullptr;
  return holder ? holder->GetItem() : nullptr;
}

// tags is written only when the result is true; on false it keeps what the caller had in it.
bool GetGroundItem(const eGameEntity* entity, eTags& tags) {
  const eItem* item = GroundItem(entity);
  if (!item || !item->GetStuff()) return false;
  tags = item->GetStuff()->GetAllTags();
  return true;
}

bool GetGroundItemState(const eGameEntity* entity, Helper::eBoxItem& state) {
  const eItem* item = GroundItem(entity);
  if (!item || !item->GetStuff()) return false;
  const eStuffObject& data = item->GetData();
  state.entity = const_cast<eGameEntity*>(entity);
  state.stuffTags = data.stuff->GetAllTags();
  // Set to no tags when there is no filling, so that a state used for several entities does not
  // keep the tags of the one before.
  state.fillingTags = data.filling ? data.filling->GetAllTags() : eTags();
  state.filling = data.fillingAmount;
  state.amount = data.amount;
  state.mounted = item->IsMounted();
  return true;
}

// The GUI's location as ours.
void ToLocation(const GUI::DragNDrop::eItemLocation& from, eLocation& to) {
  using GUI::DragNDrop::eItemLocation;
  // The pointers arrive untyped, and the kind alone tells which one is valid and what it points
  // to. A kind without a case, kItem among them, becomes an empty location, which is why ItemFacts
  // handles kItem before coming here.
  switch (from.kind) {
    case eItemLocation::kEntity:
      to.InitEntity(static_cast<eGameEntity*>(const_cast<void*>(from.owner)));
      break;
    case eItemLocation::kBoxCell:
      to.InitBoxCell(static_cast<eBox*>(const_cast<void*>(from.box)),
                     eCell{static_cast<int8_t>(from.cell[0]), static_cast<int8_t>(from.cell[1])}, from.amount);
      break;
    case eItemLocation::kHolder:
      // eHolder has two bases, so the pointer must have been stored as an eHolder: a cast from
      // void cannot correct the offset of a pointer stored as the second base.
      to.InitHolder(static_cast<eHolder*>(const_cast<void*>(from.holder)));
      break;
    default:
      to.InitEmpty();
      break;
  }
}

GUI::DragNDrop::eItemFacts ItemFacts(const GUI::DragNDrop::eItemLocation& from) {
  GUI::DragNDrop::eItemFacts facts;
  // An item named directly is read where it is: a location made for it
  // here would be the last to let go of a loose item and delete it under
  // the drag that carries it.
  const eItem* item = static_cast<const eItem*>(from.item);
  // The location lives only inside this block; just the plain item pointer is carried out of it.
  if (from.kind != GUI::DragNDrop::eItemLocation::kItem) {
    eLocation location;
    ToLocation(from, location);
    item = location.GetItem();
  }
  // Default facts answer for no item and for an item without stuff; the icon binding below reads
  // their item pointer to see whether there is a picture to give.
  if (!item || !item->GetStuff()) return facts;
  const eStuffObject& data = item->GetData();
  const eStuff::eInventoryParams& params = data.stuff->GetInventoryParams();
  facts.item = item;
  facts.amount = data.amount;
  facts.block = params.block;
  facts.cells = tPoint2<int>(params.width, params.height);
  facts.description = data.GetDescription();
  facts.box = item->GetBox();
  // The cell is narrowed to unsigned bytes. A coordinate of -1 is kept as 255, and a cast to
  // int8_t like the one in ToLocation turns it back into -1.
  facts.cell = {static_cast<uint8_t>(item->GetCell().x), static_cast<uint8_t>(item->GetCell().y)};
  facts.holder = item->GetHolder();
  return facts;
}

// Gives at most one entry, the stuff that Stuff::Find picks for the filling tags, where
// ListFillings names all the matching ones.
std::vector<const eStuff*> TaggedStuff(const eStuff* stuff) {
  std::vector<const eStuff*> tagged;
  if (stuff && !stuff->GetFillingTags().IsEmpty()) {
    if (const eStuff* filling = Stuff::Find(stuff->GetFillingTags())) tagged.push_back(filling);
  }
  return tagged;
}

// The table is reached through its accessor each time, since the order in which globals of
// different source files are constructed is not fixed.
Entity::eStuffCalls& Stuffs() { return Entity::StuffCalls(); }

const Core::tBinding g_init(Startup::Stuff().init, &Stuff::Init);
const Core::tBinding g_deinit(Startup::Stuff().clear, &Stuff::Deinit);

const Core::tBinding g_readItemData(Stuffs().readItemData, &ReadItemData);
// A null item writes nothing at all, not even an empty block.
const Core::tBinding g_writeItemData(Stuffs().writeItemData, [](eSDLWriter& writer, const eItem* item) {
  if (item) item->GetData().Write(writer);
});
// The caller receives a bare new item that nothing here keeps track of; deleteItem is the matching
// way to get rid of it.
const Core::tBinding g_createItem(Stuffs().createItem, [](const eItemData& data, eGameEntity* owner) {
  return new eItem(FromItemData(data), owner);
});
const Core::tBinding g_deleteItem(Stuffs().deleteItem, [](eItem* item) { delete item; });
const Core::tBinding g_getItemData(Stuffs().getItemData,
                                   [](const eItem* item) { return item ? ToItemData(item->GetData()) : eItemData{}; });
const Core::tBinding g_attachItem(Stuffs().attachItem, [](eItem* item, eGameEntity* entity) {
  if (item) item->SetEntity(entity);
});
// The entity passed in is ignored: the item is unlinked from whichever entity it has, so the
// caller must know that it is the right one.
const Core::tBinding g_detachItem(Stuffs().detachItem, [](eItem* item, eGameEntity*) {
  if (item) item->SetEntity(nullptr);
});
// An item lying in the world in no box and no holder is a free item.
const Core::tBinding g_isFreeItem(Stuffs().isFreeItem,
                                  [](const eItem* item) { return item && !item->GetBox() && !item->GetHolder(); });
const Core::tBinding g_setFilling(Stuffs().setFilling, [](eItem* item, const eStuff* filling, int32_t amount) {
  if (item) item->Fill(filling, amount);
});
const Core::tBinding g_showFilling(Stuffs().showFilling, [](const eItem* item, eSkeleton* skeleton) {
  if (item) item->GetData().ShowFilling(skeleton, 0);
});
const Core::tBinding g_isStackable(Stuffs().isStackable,
                                   [](const eStuff* stuff) { return stuff && stuff->IsStackable(); });
// The tag is made once, on the first question, and not during static initialization.
const Core::tBinding g_isThrowable(Stuffs().isThrowable, [](const eStuff* stuff) {
  static const eTag throwable("throwable");
  return stuff && stuff->GetAllTags().Contains(throwable);
});
const Core::tBinding g_getNames(Stuffs().getNames,
                                [](const eStuff* stuff) { return stuff ? stuff->GetNames() : std::string(); });
// The weight of a stuff as a world entity weighs it: the mass of one item.
const Core::tBinding g_getWeight(Stuffs().getWeight,
                                 [](const eStuff* stuff) { return stuff ? stuff->GetMass() : 0.0f; });
const Core::tBinding g_getFillingCapacity(Stuffs().getFillingCapacity,
                                          [](const eStuff* stuff) { return stuff ? stuff->GetFillingCapacity() : 0; });
// The same emptiness test as in ListFillings. True does not promise a listed filling: no stuff may
// carry all the tags.
const Core::tBinding g_acceptsFillings(Stuffs().acceptsFillings,
                                       [](const eStuff* stuff) { return stuff && !stuff->GetFillingTags().IsEmpty(); });
const Core::tBinding g_listFillings(Stuffs().listFillings, &ListFillings);
const Core::tBinding g_findStuff(Stuffs().findStuff, [](const std::string& names) { return Stuff::Get(names); });

const Core::tBinding g_notify(Entity::ItemCalls().notifyReceivers, &Entity::Delivery::Notify);

const Core::tBinding g_stuffEntityName(Scene::ItemCalls().stuffEntityName, [](const eStuff* stuff) {
  return stuff ? stuff->GetEntityName() : std::string();
});
const Core::tBinding g_taggedStuff(Scene::ItemCalls().taggedStuff, &TaggedStuff);

const Core::tBinding g_groundItem(Helper::InventoryCalls().getGroundItem, &GetGroundItem);
const Core::tBinding g_groundItemState(Helper::InventoryCalls().getGroundItemState, &GetGroundItemState);

const Core::tBinding g_itemFacts(GUI::Services::Items().itemFacts, &ItemFacts);
// The dragged item's picture is its stuff's inventory icon (variant 0).
const Core::tBinding g_icon(GUI::Services::Items().icon, [](const GUI::DragNDrop::eItemLocation& location) {
  // ItemFacts gives a null item when the stuff is missing, so the stuff handed to GetIcon is not
  // null.
  const auto* item = static_cast<const eItem*>(ItemFacts(location).item);
  return item ? Stuff::GetIcon(item->GetStuff(), 0) : nullptr;
});
// The size is asked for on each call, because the function behind InterfaceCalls may be bound only
// after this binding is constructed.
const Core::tBinding g_cellSize(GUI::Services::Items().cellSize, [] { return InterfaceCalls().cellSize(); });

const Core::tBinding g_cursorSprite(GuiCalls().createSprite, &GUI::CreateSprite);

}  // namespace

}  // namespace Inventory
