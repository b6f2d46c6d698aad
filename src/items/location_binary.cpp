// The binary form of a location, as player commands and replays carry it.
// Read takes outside bytes: everything is parsed into locals first, with
// every length checked, and only a command that parsed whole is applied.
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/tag.h"
#include "entity/game_entity/game_entity.h"
#include "io/stream.h"
#include "items/bounded_reader.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/stuff_object.h"
#include "scene/id_registries.h"

namespace Inventory {

namespace {

// The flags follow from which fields are filled, not from the kind, and they alone tell Read which
// parts come next.
enum : uint8_t {
  FlagOwner = 0x01,
  FlagItem = 0x02,
  FlagItemEntity = 0x04,
  FlagHolder = 0x08,
  FlagCell = 0x10,
  FlagAmount = 0x20,
  FlagBox = 0x40,
};

// Read starts its ids with this value, so an id that was not sent resolves to no entity.
constexpr uint16_t kNoEntity = 0xFFFF;
constexpr int32_t kMaxAmount = 65535;

void WriteU16(IO::eStream& stream, uint16_t value) { stream.WriteInt(2, value); }

eGameEntity* EntityOf(uint16_t id) { return id == kNoEntity ? nullptr : Scene::FindEntity(id); }

}  // namespace

// The parts must be written in the order Read takes them. A box location with an owner, cell (2,
// 1) and amount 3 has flags 0x01 + 0x10 + 0x20 + 0x40 = 0x71 and takes 8 bytes: kind, flags, owner
// id, two cell bytes and the amount.
void eLocation::Write(IO::eStream& stream) const {
  eGameEntity* owner = owner_.Get();
  eGameEntity* itemEntity = item_ ? item_->GetEntity() : nullptr;
  uint8_t flags = 0;
  if (owner) flags |= FlagOwner;
  if (item_) flags |= FlagItem;
  if (itemEntity) flags |= FlagItemEntity;
  if (holder_) flags |= FlagHolder;
  if (!cell_.IsNone()) flags |= FlagCell;
  // An unspecified amount is left out, and Read then keeps the -1 set by InitEmpty. Zero is a real
  // amount and is sent.
  if (amount_ >= 0) flags |= FlagAmount;
  if (owner && box_) flags |= FlagBox;
  stream.WriteInt(1, kind_);
  stream.WriteInt(1, flags);
  if (owner) WriteU16(stream, owner->GetId());
  if (itemEntity) WriteU16(stream, itemEntity->GetId());
  if (item_) item_->GetData().WriteBinary(stream);
  if (holder_) {
    const std::string& name = holder_->GetName();
    stream.Write(name.data(), static_cast<int32_t>(name.size()));
    stream.WriteInt(1, 0);
  }
  if (!cell_.IsNone()) {
    stream.WriteInt(1, static_cast<uint8_t>(cell_.x));
    stream.WriteInt(1, static_cast<uint8_t>(cell_.y));
  }
  if (amount_ >= 0) {
    int32_t amount = amount_;
    if (amount > kMaxAmount) {
      ERROR_WARNING_FMT(eFormat("amount %1% clipped to 65535") << amount);
      amount = kMaxAmount;
    }
    WriteU16(stream, static_cast<uint16_t>(amount));
  }
}

bool eLocation::Read(IO::eStream& stream) {
  eBoundedReader in(stream);
  uint8_t kind = 0;
  uint8_t flags = 0;
  if (!in.U8(kind) || !in.U8(flags) || kind > KindItem) return false;
  uint16_t ownerId = kNoEntity;
  uint16_t itemEntityId = kNoEntity;
  eStuffObject::eRaw itemData;
  std::string holderName;
  uint8_t cell[2] = {0xFF, 0xFF};
  uint16_t amount = 0;
  if ((flags & FlagOwner) && !in.U16(ownerId)) return false;
  // The entity id is present only when both flags are set, as Write sets the second just for a
  // direct item.
  if ((flags & FlagItem) && (flags & FlagItemEntity) && !in.U16(itemEntityId)) return false;
  if ((flags & FlagItem) && !eStuffObject::ReadRaw(in, itemData)) return false;
  if ((flags & FlagHolder) && !in.ZeroTerminated(holderName)) return false;
  if ((flags & FlagCell) && (!in.U8(cell[0]) || !in.U8(cell[1]))) return false;
  if ((flags & FlagAmount) && !in.U16(amount)) return false;

  // The command parsed whole: apply it.
  InitEmpty();
  // This has to follow InitEmpty, which resets the kind to nowhere.
  kind_ = kind;
  eGameEntity* owner = (flags & FlagOwner) ? EntityOf(ownerId) : nullptr;
  owner_.Set(owner);
  if (flags & FlagItem) {
    eStuffObject data;
    data.Apply(itemData);
    // SetItem reserves the new item for this location, and that reservation decides its life:
    // ReleaseItem deletes it once nothing else holds it.
    SetItem(new eItem(data, (flags & FlagItemEntity) ? EntityOf(itemEntityId) : nullptr));
  }
  // A holder name sent without an owner is still parsed, to stay in step with the stream, but
  // names nothing.
  if ((flags & FlagHolder) && owner) holder_ = Inventory::FindHolder(owner, eTag(holderName));
  if ((flags & FlagBox) && owner) box_ = Inventory::GetBox(owner);
  if (flags & FlagCell) {
    const eCell read{static_cast<int8_t>(cell[0]), static_cast<int8_t>(cell[1])};
    // The box must be set before this check, as a cell without a box is dropped. Bytes from 0x80
    // up turn negative in the cast and fail the lower bound.
    const bool inside = box_ && read.x >= 0 && read.y >= 0 && read.x < box_->GetWidth() && read.y < box_->GetHeight();
    cell_ = inside ? read : eCell::None();
  }
  if (flags & FlagAmount) amount_ = amount;
  return true;
}

}  // namespace Inventory
