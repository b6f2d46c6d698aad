/*
 * Keeps one inventory item on a game entity, with a countdown and an activator beside it. The item
 * comes in through Read, CopyFrom or SetItem, and leaves through ReleaseItem, which hands it on,
 * or DeleteItem, which detaches and frees it. SetArmed stores an absolute end time and turns
 * quants on; OnQuant compares that time with the game clock, marks the item prepared and may go on
 * to Detonate, which removes the owner. Stuff types and items are handled through StuffCalls(), so
 * the code here sees an item's contents as an eItemData snapshot that goes stale once the item is
 * changed.
 */
#include "entity/extenders/stuff_extender.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/service.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/value_list.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Entity {

namespace {

// Read and Write push this list around their own blocks, and each push needs its pop on every way
// out.
eSDLKeyword* g_stuffKeywords = nullptr;
const eSDLKeyword g_stuffItem(g_stuffKeywords, "Item", eStuffExtender::kItem);
const eSDLKeyword g_stuffActivator(g_stuffKeywords, "Activator", eStuffExtender::kActivator);
const eSDLKeyword g_stuffPreparation(g_stuffKeywords, "Preparation", eStuffExtender::kPreparation);

const eExtenderRegistrar g_stuffKind("stuff", &MakeExtender<eStuffExtender>);

// The editor's name of "no filling".
constexpr const char* kNoFilling = "???";
// The save-content bit that leaves free items out.
constexpr uint32_t kSaveWithoutFreeItems = 0x40;

// The filling choices of the holder's stuff: none, then every stuff that
// fits.
void ListFillingChoices(DDA::eBrowseItems& list, intptr_t argument, int) {
  // DDA_Handle compares the chosen text with this same constant to turn it back into a null
  // filling, so the two must stay identical.
  list.Add(kNoFilling);
  const auto* stuff = reinterpret_cast<const eStuff*>(argument);
  if (!stuff) return;
  for (const std::string& names : StuffCalls().listFillings(stuff)) list.Add(names.c_str());
}

// Stuff and filling are compared by pointer, so equal means the very same type objects.
bool SameItemData(const eItemData& a, const eItemData& b) {
  return a.stuff == b.stuff && a.amount == b.amount && a.filling == b.filling && a.fillingAmount == b.fillingAmount;
}

// Whether the game time has reached the time (on the 32-bit circle).
bool Reached(int32_t time) {
  // The unsigned subtraction wraps, so the test survives the clock passing the int32 limit: with
  // time 0x7FFFFFF0 and a clock of 0x80000010 the difference is 32, hence reached. It holds while
  // the two lie less than 2^31 apart.
  return static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(time)) >= 0;
}

}  // namespace

bool eStuffExtender::HoldsItem(const eGameEntity* entity) {
  if (!entity) return false;
  // The cast also gives null when slot 1 is empty or filled by another kind of extender.
  const auto* stuff = dynamic_cast<const eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1));
  return stuff && stuff->GetItem();
}

int32_t eStuffExtender::ContactCause(const eGameEntity* entity, const eStuff*& item) {
  // Cleared first, so every return of kCollisionCause leaves the caller with a null item type.
  item = nullptr;
  const auto* holder = entity ? dynamic_cast<const eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1)) : nullptr;
  if (!holder || !holder->GetItem()) return kCollisionCause;
  eStuffCalls& stuffs = StuffCalls();
  const eItemData data = stuffs.getItemData(holder->GetItem());
  if (!data.stuff || !stuffs.isThrowable(data.stuff)) return kCollisionCause;
  item = data.stuff;
  return kThrowCause;
}

namespace {

const Core::tBinding g_holdsItem(ItemCalls().holdsItem, &eStuffExtender::HoldsItem);

}  // namespace

eStuffExtender::eStuffExtender() {
  // Quants are not subscribed here: SetQuantable turns them on for the length of a countdown.
  Subscribe(4, true);
  Subscribe(EventRefresh, true);
  Subscribe(2, true);
  Subscribe(3, true);
}

eStuffExtender::~eStuffExtender() { DeleteItem(); }

// --- The extender -----------------------------------------------------------------------

void eStuffExtender::DDA_Handle() {
  eStuffCalls& stuffs = StuffCalls();
  const eItemData data = GetItemData();
  // A local copy for display; nothing is written back to the item from it.
  std::string names = data.stuff ? stuffs.getNames(data.stuff) : std::string();
  static const DDA::eParamHints readOnly(DDA::eParamHints::FlagWrite, false);
  DDA::Parameter<std::string>("", &names, &readOnly);
  if (!item_ || !data.stuff || !stuffs.acceptsFillings(data.stuff)) return;

  std::string filling = data.filling ? stuffs.getNames(data.filling) : std::string(kNoFilling);
  DDA::eParamHints choices;
  choices.SetEditor(DDA::eParamHints::EditorCombo)
      .SetListCallback(&ListFillingChoices, reinterpret_cast<intptr_t>(data.stuff));
  if (DDA::Parameter<std::string>("stuff", &filling, &choices)) {
    const eStuff* chosen = filling == kNoFilling ? nullptr : stuffs.findStuff(filling);
    // The new filling keeps the old amount; the amount parameter below can then change it.
    stuffs.setFilling(item_, chosen, data.fillingAmount);
  }
  int amount = data.fillingAmount;
  if (DDA::Parameter<int>("amount", &amount)) {
    // Clamped to 0 up to the stuff's capacity: with a capacity of 30, 50 becomes 30 and -5 becomes
    // 0.
    amount = amount < 0 ? 0 : std::min(amount, stuffs.getFillingCapacity(data.stuff));
    // The filling is read afresh because the choice above may just have replaced it; the one in
    // data would undo that choice.
    stuffs.setFilling(item_, GetItemData().filling, amount);
  }
}

void eStuffExtender::OnAttach() {
  // An item set before the holder had an owner is attached here; DeleteItem does the matching
  // detach.
  if (item_ && GetOwner()) StuffCalls().attachItem(item_, GetOwner());
}

void eStuffExtender::HandleEvent(const eExtenderEvent& event) {
  if (event.kind == EventRefresh) {
    eGameEntity* owner = GetOwner();
    if (item_ && owner) {
      eStuffCalls& stuffs = StuffCalls();
      const eItemData data = GetItemData();
      float weight = data.stuff ? stuffs.getWeight(data.stuff) : 0.0f;
      // The filling counts for each item of the stack: a stuff of weight 2 holding 30 units of
      // 0.01 weighs 2.3, and a stack of 3 gives a mass of 6.9.
      if (data.stuff && data.filling) weight += static_cast<float>(data.fillingAmount) * stuffs.getWeight(data.filling);
      owner->SetMass(weight * static_cast<float>(data.amount));
      stuffs.showFilling(item_, owner->GetSkeleton());
    }
    // Read stores only the end time, so a loaded countdown begins to tick with this refresh.
    SetQuantable(preparationEnd_ != 0);
  } else if (event.kind == EventQuant) {
    OnQuant();
  }
}

void eStuffExtender::OnQuant() {
  if (preparationEnd_ == 0 || !Reached(preparationEnd_)) return;
  // The countdown is closed before Detonate, which removes the owner. A stuff of another
  // activation kind just stays prepared, and IsBusy keeps reporting it.
  preparationEnd_ = 0;
  prepared_ = 1;
  SetQuantable(false);
  const eItemData data = GetItemData();
  if (data.stuff && StuffCalls().getActivationKind(data.stuff) == kDetonate) Detonate(Vec3::UnitZ);
}

void eStuffExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_stuffKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // Popped before the base reads, so that it does not run under this extender's keywords.
    reader.PopKeywordList();
    eExtender::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kItem:
      ReadItem(reader);
      break;
    case kActivator:
      activator_.Load(reader);
      break;
    case kPreparation:
      preparationEnd_ = reader.GetInt();
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

void eStuffExtender::ReadItem(eSDLReader& reader) {
  eStuffCalls& stuffs = StuffCalls();
  eItemData data;
  if (!stuffs.readItemData(reader, data)) return;
  if (data.amount != 1 && !stuffs.isStackable(data.stuff)) {
    ERROR_WARNING_FMT(eFormat("Invalid amount for non-stack item in stuff holder (%1%, must be 1)") << data.amount);
    data.amount = 1;
  }
  // With ownership, a second Item block replaces the item of the first instead of leaking it.
  SetItem(stuffs.createItem(data, GetOwner()), true);
}

void eStuffExtender::Write(eSDLWriter& writer, const eExtender* reference) {
  eExtender::Write(writer, reference);
  writer.PushKeywordList(g_stuffKeywords);
  if (item_) {
    const auto* other = dynamic_cast<const eStuffExtender*>(reference);
    // Without a reference of this type the item counts as different and is written, unless the
    // save leaves free items out.
    const bool differs = !other || !SameItemData(GetItemData(), other->GetItemData());
    const bool leftOut =
        (PlayerCalls().getSaveContentFlags() & kSaveWithoutFreeItems) && StuffCalls().isFreeItem(item_);
    if (differs && !leftOut) {
      writer.OpenBlock(kItem);
      StuffCalls().writeItemData(writer, item_);
      writer << eSDLWriter::EndBlock;
    }
  }
  if (activator_.GetPlayer() != ePlayerCalls::kNoPlayer) {
    writer.OpenBlock(kActivator);
    activator_.Save(writer);
    writer << eSDLWriter::EndBlock;
  }
  if (preparationEnd_ != 0) {
    writer.OpenBlock(kPreparation).Stream().WriteInt(preparationEnd_);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

tRef<eResource> eStuffExtender::New() const { return tRef<eResource>(new eStuffExtender(eBare{}), kAdoptRef); }

eResource* eStuffExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eStuffExtender*>(&source);
  // A new item is built from the data, so two holders never own the same one. It has no owner yet;
  // OnAttach attaches it.
  if (other && other->item_) SetItem(StuffCalls().createItem(other->GetItemData(), nullptr), true);
  return this;
}

// --- Its own operations -------------------------------------------------------------------

void eStuffExtender::SetItem(Inventory::eItem* item, bool takeOwnership) {
  // Without this check, setting the held item again with ownership would delete it and then store
  // the dangling pointer.
  if (item == item_) return;
  if (takeOwnership) DeleteItem();
  item_ = item;
}

Inventory::eItem* eStuffExtender::ReleaseItem() {
  Inventory::eItem* item = item_;
  item_ = nullptr;
  return item;
}

void eStuffExtender::DeleteItem() {
  if (!item_) return;
  Inventory::eItem* item = item_;
  // Forgotten before the calls below, so code they reach through this holder finds no item half
  // deleted.
  item_ = nullptr;
  eStuffCalls& stuffs = StuffCalls();
  if (GetOwner()) stuffs.detachItem(item, GetOwner());
  stuffs.deleteItem(item);
}

eItemData eStuffExtender::GetItemData() const { return item_ ? StuffCalls().getItemData(item_) : eItemData{}; }

void eStuffExtender::SetArmed(bool on) {
  if (on) {
    if (preparationEnd_ != 0) return;
    prepared_ = 0;
    const eItemData data = GetItemData();
    const float seconds = data.stuff ? StuffCalls().getPreparationTime(data.stuff) : -1.0f;
    // No stuff or a negative time gives 0 ms, and below 1 ms no countdown starts, so the item
    // never becomes prepared this way. 3.5 seconds give 3500 ms.
    const int32_t ms = seconds < 0.0f ? 0 : Core::SecondsToMs(seconds);
    if (ms >= 1) preparationEnd_ = Core::DeadlineAfter(ms);
  } else {
    prepared_ = 0;
    preparationEnd_ = 0;
  }
  SetQuantable(preparationEnd_ != 0);
}

bool eStuffExtender::IsBusy() const { return item_ && (preparationEnd_ != 0 || prepared_ != 0); }

void eStuffExtender::Detonate(const Vec3& direction) {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  eStuffCalls& stuffs = StuffCalls();
  const eItemData data = GetItemData();
  if (data.stuff) {
    const int32_t effects = stuffs.getDamageEffectCount(data.stuff);
    for (int32_t i = 0; i < effects; ++i) {
      Vec3 along = direction;
      if (owner->HasFlag(eGameEntity::FlagSimulated)) {
        const Vec3 velocity = owner->GetVelocity();
        const float squared = DotProduct(velocity, velocity);
        const float scale = squared > 0.0f ? 1.0f / std::sqrt(squared) : 0.0f;
        // While simulated, the unit vector of the velocity replaces the given direction: (3, 0, 4)
        // has the square 25 and the scale 0.2, giving (0.6, 0, 0.8). An entity at rest uses UnitZ,
        // which avoids a division by zero.
        along = squared > 0.0f ? Vec3(velocity.x * scale, velocity.y * scale, velocity.z * scale) : Vec3::UnitZ;
      }
      stuffs.applyDamageEffect(data.stuff, i, owner->GetPosition(), along, activator_.Get());
    }
    eGameEntity* actor = activator_.GetEntity();
    // The owner stands in as the actor when the activator has no entity.
    stuffs.applyTerrainEffect(kDetonate, actor ? actor : owner, owner->GetPosition(), data.stuff,
                              kDetonationContextFlags);
  }
  // Comes last because the effects above still need the owner's position; it runs even when no
  // item is held.
  owner->Remove(0);
}

}  // namespace Entity
