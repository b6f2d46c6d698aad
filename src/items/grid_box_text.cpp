// The grid box's copies and its text form inside an inventory block.
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/grid_box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "scene/id_registries.h"

namespace Inventory {

namespace {

enum : int32_t { kSize = 1, kWeight, kClear, kItem, kCell, kUser };

eSDLKeyword* g_boxKeywords = nullptr;
const eSDLKeyword g_size(g_boxKeywords, "size", kSize);
const eSDLKeyword g_weight(g_boxKeywords, "weight", kWeight);
const eSDLKeyword g_clear(g_boxKeywords, "clear", kClear);
const eSDLKeyword g_item(g_boxKeywords, "item", kItem);
const eSDLKeyword g_cell(g_boxKeywords, "cell", kCell);
const eSDLKeyword g_user(g_boxKeywords, "user", kUser);

bool IsHumanOwner(const eGameEntity* entity) {
  static const eTag human("human");
  return entity && entity->GetGeneric() && entity->GetGeneric()->props.Contains(human);
}

// The item of a world entity lying in the scene, taken from its stuff
// holder; null (warned) when the id names none.
eItem* TakeSceneItem(uint16_t id) {
  Scene::RemapEntityId(id);
  eGameEntity* entity = Scene::FindEntity(id);
  auto* holder =
      entity ? dynamic_cast<Entity::eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1)) : nullptr;
  eItem* item = holder ? holder->ReleaseItem() : nullptr;
  if (!item) ERROR_WARNING("Entity item not found");
  return item;
}

// Whether the entity is written to the scene file, where an item can find
// it again by id.
bool IsSavedById(const eGameEntity* entity) {
  return entity && entity->HasState(eEntity::StateStoreable) && !entity->HasState(eEntity::StateRemoved);
}

}  // namespace

// Items already in this box are not cleared and the clones are appended behind them, so the target
// is expected to be empty.
void eGridBox::CopyFrom(const eGridBox& source, bool withoutItems) {
  width_ = source.width_;
  height_ = source.height_;
  weight_ = source.weight_;
  Invalidate();
  if (withoutItems) return;
  for (const eItem* item : source.items_) {
    eItem* clone = item->Clone(true);
    clone->SetUser(item->GetUser());
    // The cell must be set before Append, which paints the item's area into the covering grid.
    clone->SetBoxCell(this, item->GetCell());
    Append(clone);
  }
}

// Silence keeps LinkItem and NotifyOwner from acting while blocks are read. The former value is
// put back at the end, since the caller may have silenced the box already.
void eGridBox::Load(eSDLReader& reader) {
  const bool wasSilent = silent_;
  silent_ = true;
  reader.PushKeywordList(g_boxKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kSize: {
        // Read into a variable first: the order in which two calls within one argument list are
        // evaluated is not fixed.
        const int32_t width = reader.GetInt();
        SetSize(width, reader.GetInt());
        break;
      }
      case kWeight:
        weight_ = reader.GetFloat();
        break;
      case kClear:
        Clear();
        break;
      case kItem: {
        eItem* item = nullptr;
        if (reader.Peek(eSDLToken::Number)) {
          item = TakeSceneItem(static_cast<uint16_t>(reader.GetInt()));
          if (!item) {
            // The break leaves only the switch, so the end of the block is still expected below.
            reader.SkipBlock(true);
            break;
          }
        } else {
          eStuffObject data;
          data.Read(reader);
          item = new eItem(data);
        }
        eCell cell = eCell::None();
        std::string user;
        bool hasUser = false;
        // Until it is put into the box the item belongs to this function, so an error in a nested
        // block must delete it before going on.
        try {
          while (reader.Peek(eSDLToken::BlockStart)) {
            reader.ExpectBlockStart();
            const int32_t id = reader.GetKeywordId();
            if (id == kCell) {
              const int32_t x = reader.GetInt();
              const int32_t y = reader.GetInt();
              // Out of the cell range: no given cell, the item finds a place.
              if (x >= -128 && x <= 127 && y >= -128 && y <= 127) {
                // The range test has to precede these casts: 200 would wrap to -56 and name
                // another cell.
                cell = eCell{static_cast<int8_t>(x), static_cast<int8_t>(y)};
              }
            } else if (id == kUser) {
              user = reader.GetString();
              hasUser = true;
            } else {
              ERROR_RAISE(eFormat("unexpected token"));
            }
            reader.ExpectBlockEnd();
          }
        } catch (...) {
          delete item;
          throw;
        }
        if (hasUser && item->GetAmount() != 1 && !(item->GetStuff() && item->GetStuff()->IsStackable())) {
          ERROR_WARNING_FMT(eFormat("Invalid amount for non-stack item in holder box (%1%, must be 1)")
                            << item->GetAmount());
        }
        item->SetUser(hasUser ? eTag(user) : eTag());
        // The given cell is used only when the whole amount goes there. With 5 units and room for
        // 3 the item is not split here but handed to the location, which looks for places in the
        // whole box.
        if (!cell.IsNone() && IsValidCell(cell) && item->GetAmount() > 0 &&
            CountFitAt(*item, cell) == item->GetAmount()) {
          item->SetBoxCell(this, cell);
          Append(item);
        } else {
          eLocation location;
          location.InitBox(this);
          location.PutOrWarn(item);
        }
        break;
      }
      default:
        ERROR_RAISE(eFormat("unexpected token"));
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
  silent_ = wasSilent;
}

bool eGridBox::SameContents(const eGridBox& other) const {
  if (items_.size() != other.items_.size()) return false;
  for (const eItem* item : items_) {
    const eItem* twin = other.GetItemAt(item->GetCell());
    // GetItemAt answers for every cell an item covers, so the corners are compared too: a 2x2 item
    // at (3, 1) is also found at (4, 2).
    if (!twin || !(twin->GetCell() == item->GetCell())) return false;
    const eHolderGeneric* holder = item->IsMounted() ? item->GetHolder() : nullptr;
    // The reference names its holder only by the user tag, so the name is looked up among this
    // owner's holders; an item mounted nowhere matches an empty name.
    const eHolderGeneric* named = twin->GetUser().IsEmpty() ? nullptr : FindHolder(owner_, twin->GetUser());
    if (holder != named || item->GetEntity() || !item->GetData().Equals(twin->GetData())) return false;
  }
  return true;
}

void eGridBox::Write(eSDLWriter& writer, const eGridBox* reference) const {
  if (!IsHumanOwner(owner_) && reference && SameContents(*reference)) return;
  writer.PushKeywordList(g_boxKeywords);
  // The leading clear makes a later Load drop what the description put into the box before the
  // saved items are read.
  writer.OpenBlock(kClear) << eSDLWriter::EndBlock;
  for (const eItem* item : items_) {
    if (!item->GetStuff() || item->GetAmount() == 0) continue;
    writer.OpenBlock(kItem);
    // An item with a saved entity is written as the entity's id alone, which Load follows back to
    // the item through the stuff holder; otherwise the item's data stand in the block.
    if (IsSavedById(item->GetEntity())) {
      writer.Stream().hexNext = true;
      writer.Stream().WriteInt(item->GetEntity()->GetId());
    } else {
      item->GetData().Write(writer);
    }
    writer.OpenBlock(kCell);
    writer.Stream().WriteInt(item->GetCell().x);
    writer.Stream().WriteInt(item->GetCell().y);
    writer << eSDLWriter::EndBlock;
    if (item->IsMounted()) {
      if (const auto* holder = dynamic_cast<const eHolder*>(item->GetHolder())) {
        writer.OpenBlock(kUser).WriteString(holder->GetName()) << eSDLWriter::EndBlock;
      }
    }
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

void eGridBox::ReattachItems() {
  // Walks a copy, so that a change of items_ during AttachToUser cannot invalidate the loop.
  const std::vector<eItem*> items = items_;
  for (eItem* item : items) item->AttachToUser(owner_);
}

}  // namespace Inventory
