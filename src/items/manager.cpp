/*
 * Keeps an entity's holders, its grid box and a queue of operations that act on them. Queued
 * operations advance on the quant event, which is switched on when one is added and off when the
 * queue runs dry; a manager without an owner runs an operation on the spot instead. Slots of the
 * queue are emptied during a pass and erased after it, so positions stay valid while operations
 * change the queue. The free functions reach a manager through the entity and fall back to a
 * shared empty one, and eOperationCall turns a name and two locations into a queued operation.
 */
#include "items/manager.h"

#include <utility>

#include "core/checksum.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/holders.h"
#include "items/item.h"
#include "items/services.h"
#include "items/stuff.h"

namespace Inventory {

namespace {

const Entity::eExtenderRegistrar g_inventoryKind("inventory", &Entity::MakeExtender<eManager>);

bool IsHumanEntity(const eGameEntity* entity) {
  static const eTag human("human");
  return entity && entity->GetGeneric() && entity->GetGeneric()->props.Contains(human);
}

// A holder with an item of zero units, or one without stuff, counts as empty here.
bool HoldsUnits(const eHolder* holder) {
  const eItem* item = holder ? holder->GetItem() : nullptr;
  return item && item->GetStuff() && item->GetAmount() != 0;
}

bool IsReserved(const eHolder* holder) { return holder && !holder->Reservations().empty(); }

}  // namespace

// --- The manager --------------------------------------------------------------------------

eManager::eManager() {
  // The quant event is not subscribed here: AddOperation turns it on when there is work to run.
  Subscribe(EventRefresh, true);
  Subscribe(EventShutdown, true);
}

eManager::~eManager() {
  RemoveAllOperations();
  retired_.clear();
  // The owner is going or gone: nobody hears the items leave.
  for (const std::unique_ptr<eHolder>& holder : holders_) holder->SetOwner(nullptr);
  if (box_) box_->SetOwner(nullptr);
  box_.reset();
  // The list, the tags and rightHand_ merely refer to holders owned by holders_, so they are
  // cleared before the holders are destroyed.
  holderList_.clear();
  holderTags_.clear();
  rightHand_ = nullptr;
  holders_.clear();
}

// Stands in for the manager of a null entity or of one without an inventory, so callers of
// GetManager need no null check.
eManager& eManager::SharedEmpty() {
  // Never destroyed: entities released late still find it.
  static auto* empty = new eManager(eBare{});
  return *empty;
}

tRef<eResource> eManager::New() const { return tRef<eResource>(new eManager(eBare{}), kAdoptRef); }

eResource* eManager::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eManager*>(&source);
  if (!other || other == this) return this;
  for (const std::unique_ptr<eHolder>& holder : other->holders_) AddHolder(holder->Clone());
  if (other->box_) {
    box_ = std::make_unique<eGridBox>();
    box_->SetSilent(true);
    box_->CopyFrom(*other->box_, false);
    box_->SetSilent(false);
  }
  // The clones and the copied box do not yet have this manager's owner, so it is handed to them
  // here.
  OnOwnerSet();
  return this;
}

void eManager::OnOwnerSet() {
  for (const std::unique_ptr<eHolder>& holder : holders_) {
    // Holders that already have this owner are passed over, so a repeated call does not run their
    // OnOwnerSet again.
    if (holder->GetOwner() != GetOwner()) {
      holder->SetOwner(GetOwner());
      holder->OnOwnerSet();
    }
  }
  if (box_) box_->SetOwner(GetOwner());
}

void eManager::HandleEvent(const Entity::eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh:
      for (eHolder* holder : holderList_) holder->NotifyOwner();
      if (box_) box_->ReattachItems();
      break;
    case EventShutdown:
      RemoveAllOperations();
      if (box_) box_->Clear();
      break;
    case EventQuant:
      RunOperations();
      break;
    default:
      break;
  }
}

void eManager::Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    // The first word of a block is either "box" or the kind of a holder. An existing box is loaded
    // into, not replaced.
    if (word == "box") {
      if (!box_) box_ = std::make_unique<eGridBox>();
      box_->SetOwner(GetOwner());
      box_->Load(reader);
    } else {
      ReadHolder(reader, word);
    }
    reader.ExpectBlockEnd();
  }
}

void eManager::ReadHolder(eSDLReader& reader, const std::string& kind) {
  // Without a name string the holder is named after its kind. A block that names an existing
  // holder adds to that holder.
  const std::string name = reader.Peek(eSDLToken::String) ? reader.GetString() : kind;
  eHolder* holder = FindHolder(name);
  if (!holder) {
    std::unique_ptr<eHolder> made = CreateHolder(kind);
    made->SetOwner(GetOwner());
    made->SetName(name);
    // The raw pointer is taken before the move and stays valid, as only ownership passes to
    // holders_.
    holder = made.get();
    AddHolder(std::move(made));
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    holder->ReadBlock(reader);
    reader.ExpectBlockEnd();
  }
}

// A holder has its name before it joins (reading and copying name it
// first), so its tag beside it stays right.
void eManager::AddHolder(std::unique_ptr<eHolder> holder) {
  static const eTag kRightHand("hand_right");
  // The first holder tagged hand_right is remembered, which spares GetRightHand a search. The list
  // and the tags are filled together because FindHolder by tag uses one index for both.
  if (!rightHand_ && holder->GetTag() == kRightHand) rightHand_ = holder.get();
  holderList_.push_back(holder.get());
  holderTags_.push_back(holder->GetTag());
  holders_.push_back(std::move(holder));
}

bool eManager::DiffersFrom(const eManager* reference) const {
  if (!box_) return false;
  const eGridBox* other = reference ? reference->GetBox() : nullptr;
  // A human's box is saved even when it equals the reference. Other entities save theirs only if
  // the reference has no box or different contents.
  return IsHumanEntity(GetOwner()) || !other || !box_->SameContents(*other);
}

void eManager::Write(eSDLWriter& writer, const eExtender* reference) {
  // Holders have no content of their own to write: only the box is saved.
  const auto* other = dynamic_cast<const eManager*>(reference);
  if (!DiffersFrom(other)) return;
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  writer.Stream().WriteIdent("box", -1);
  box_->Write(writer, other ? other->GetBox() : nullptr);
  writer << eSDLWriter::EndBlock;
}

eHolder* eManager::FindHolder(const std::string& name) const {
  for (eHolder* holder : holderList_) {
    if (holder->GetName() == name) return holder;
  }
  return nullptr;
}

eHolder* eManager::FindHolder(const eTag& name) const {
  for (size_t i = 0; i < holderTags_.size(); ++i) {
    if (holderTags_[i] == name) return holderList_[i];
  }
  return nullptr;
}

void eManager::WriteState(eChecksum& checksum) const {
  static Core::eConsoleVariable* const syncLevel = Core::FindVariable("mp_syncLevel");
  // The variable is looked up once but its value is read on each call. Level 1, also used when the
  // variable is not found, and negative levels add nothing; 0 or 2 includes the box.
  const int level = syncLevel ? syncLevel->GetInt() : 1;
  if (level == 1 || level < 0 || !box_) return;
  box_->WriteState(checksum);
}

// --- Operations ------------------------------------------------------------------------

int32_t eManager::AddOperation(eOperation* operation) {
  // Takes ownership of the operation. Without an owner it gets a single Run and is deleted at
  // once, and the -1 tells the caller that nothing was queued.
  if (!operation) return -1;
  if (!GetOwner()) {
    std::unique_ptr<eOperation> now(operation);
    (void)now->Run();
    return -1;
  }
  const int32_t id = nextId_++;
  operations_.push_back({id, std::unique_ptr<eOperation>(operation)});
  SetQuantable(true);
  return id;
}

void eManager::RunOperations() {
  ++running_;
  // By position: an operation may queue or remove others while it runs.
  for (size_t i = 0; i < operations_.size(); ++i) {
    // An emptied slot keeps its position until Prune, so the index stays right. For a plain
    // operation A, an exclusive B and a C behind it, the pass runs A and B and leaves C waiting,
    // even if B finishes now.
    eOperation* operation = operations_[i].operation.get();
    if (!operation) continue;
    const bool exclusive = operation->IsExclusive();
    const bool finished = operation->Run();
    // Run may have removed this very operation, so the slot is cleared only if it still holds it.
    if (finished && operations_[i].operation.get() == operation) operations_[i].operation.reset();
    if (exclusive) break;
  }
  --running_;
  Prune();
}

void eManager::Prune() {
  // Erasing during a pass would shift the positions RunOperations is counting through, and freeing
  // retired_ could destroy the operation being run.
  if (running_ > 0) return;
  retired_.clear();
  std::erase_if(operations_, [](const eEntry& entry) { return !entry.operation; });
  if (operations_.empty() && GetOwner()) SetQuantable(false);
}

bool eManager::IsOperationDone(int32_t id) const {
  for (const eEntry& entry : operations_) {
    if (entry.id == id && entry.operation) return false;
  }
  // An id that is not found counts as done, which covers finished and removed operations alike.
  return true;
}

size_t eManager::CountOperations() const {
  size_t n = 0;
  for (const eEntry& entry : operations_) n += entry.operation ? 1 : 0;
  return n;
}

void eManager::RemoveAt(size_t position) {
  // The slot is emptied before Abort, so if Abort leads back here for the same position, the
  // second call finds nothing to do.
  std::unique_ptr<eOperation> operation = std::move(operations_[position].operation);
  if (!operation) return;
  operation->Abort();
  // A pass may be inside this very operation: it goes when the pass ends.
  if (running_ > 0) {
    retired_.push_back(std::move(operation));
  } else {
    operation.reset();
    Prune();
  }
}

void eManager::RemoveOperation(int32_t id) {
  for (size_t i = 0; i < operations_.size(); ++i) {
    if (operations_[i].id == id && operations_[i].operation) {
      RemoveAt(i);
      return;
    }
  }
}

void eManager::RemoveAllOperations() {
  for (size_t i = 0; i < operations_.size(); ++i) RemoveAt(i);
  Prune();
}

void eManager::QueryOperations(eOperationQuery& query) {
  for (const eEntry& entry : operations_) {
    if (!entry.operation) continue;
    entry.operation->GetInnermost()->Query(query);
    // Stops where RunOperations would, so operations waiting behind an exclusive one are not
    // asked.
    if (entry.operation->IsExclusive()) break;
  }
}

// --- Operation calls ------------------------------------------------------------------------

eOperationCall::~eOperationCall() {
  // Dropping a call runs it, unless Run has been called already or Init(nullptr) has cleared the
  // name.
  try {
    (void)Run();
  } catch (...) {
    // Already reported where it was raised; a destructor must not throw.
  }
}

void eOperationCall::Init(const char* name) {
  source_.InitEmpty();
  target_.InitEmpty();
  owner_.Set(nullptr);
  name_ = name;
  params_ = nullptr;
}

void eOperationCall::SetOwner(eGameEntity* owner) { owner_.Set(owner); }

int32_t eOperationCall::Run() {
  if (!name_) return -1;
  const char* name = name_;
  // The name is cleared before anything is created, so the destructor cannot start the operation a
  // second time.
  name_ = nullptr;
  eGameEntity* owner = owner_.Get();
  // An owner set explicitly wins, then that of the source, then that of the target. If none is
  // found, GetManager gives the shared manager and the operation runs immediately.
  if (!owner) owner = source_.GetOwner();
  if (!owner) owner = target_.GetOwner();
  eOperation* operation = OperationCalls().create(name, owner, source_, target_, params_.Get());
  if (!operation) return -1;
  return GetManager(owner).AddOperation(operation);
}

// --- Access -------------------------------------------------------------------------------

eManager& GetManager(const eGameEntity* entity) {
  // The static_cast relies on quick slot 2 holding nothing but an eManager.
  auto* manager = entity ? static_cast<eManager*>(entity->GetExtenders().GetQuickSlot(2)) : nullptr;
  return manager ? *manager : eManager::SharedEmpty();
}

eHolder* GetLeftHand(const eGameEntity* entity) {
  static const eTag name("hand_left");
  return GetManager(entity).FindHolder(name);
}

eHolder* GetRightHand(const eGameEntity* entity) { return GetManager(entity).GetRightHand(); }

const eStuff* GetRightHandStuff(const eGameEntity* entity) {
  const eHolder* hand = GetRightHand(entity);
  return HoldsUnits(hand) ? hand->GetItem()->GetStuff() : nullptr;
}

eGameEntity* GetRightHandEntity(const eGameEntity* entity) {
  const eHolder* hand = GetRightHand(entity);
  // Unlike GetRightHandStuff, this does not ask for units, so an item with amount 0 still yields
  // its entity.
  return hand && hand->GetItem() ? hand->GetItem()->GetEntity() : nullptr;
}

bool IsRightHandBusy(const eGameEntity* entity) { return IsReserved(GetRightHand(entity)); }

eHolder* FindHolderForPlace(const Actor::Weapon::ePlace* place) {
  if (!place) return nullptr;
  return GetManager(WeaponryCalls().placeOwner(place)).FindHolder(WeaponryCalls().placeName(place));
}

bool IsOperationDone(const eGameEntity* entity, int32_t id) { return GetManager(entity).IsOperationDone(id); }

void CancelOperation(const eGameEntity* entity, int32_t id) {
  if (entity) GetManager(entity).RemoveOperation(id);
}

void QueryOperations(const eGameEntity* entity, eOperationQuery& query) { GetManager(entity).QueryOperations(query); }

int32_t CreateFreeHandsOperation(eGameEntity* actor, bool byFsm) {
  if (!actor || !(actor->GetKind() & eEntity::KindHuman)) return -1;
  const eHolder* left = GetLeftHand(actor);
  const eHolder* right = GetRightHand(actor);
  // A reserved hand needs freeing even when it is empty. With both hands empty and unreserved
  // there is nothing to do, and -1 is returned.
  if (!HoldsUnits(left) && !HoldsUnits(right) && !IsReserved(left) && !IsReserved(right)) return -1;
  // The stuff is noted while it is still in the hand, for RestoreRightHand to look up later.
  if (const eStuff* stuff = GetRightHandStuff(actor)) GetManager(actor).SetRememberedStuff(stuff);
  tRef<eParams> params(new eParams, kAdoptRef);
  static const eTag putByFsm("put_by_fsm");
  if (byFsm) params->Set(putByFsm, "true");
  eOperationCall call("FreeHands");
  call.SetOwner(actor);
  call.SetParams(params.Get());
  return call.Run();
}

int32_t RestoreRightHand(eGameEntity* actor) {
  if (!actor || !(actor->GetKind() & eEntity::KindHuman)) return -1;
  eManager& manager = GetManager(actor);
  const eStuff* remembered = manager.GetRememberedStuff();
  if (!remembered || !manager.GetBox()) return -1;
  eOperationCall call("TakeToRight");
  call.Source().InitBox(manager.GetBox());
  if (!call.Source().FindInBox(remembered->GetAllTags())) {
    call.Source().InitEmpty();
    // Without this, the destructor of call would run the operation with an empty source. The
    // remembered stuff is kept, so a later attempt can still find it.
    call.Init(nullptr);
    return -1;
  }
  // Forgotten only once a matching item was found, so one memory leads to one restore.
  manager.SetRememberedStuff(nullptr);
  return call.Run();
}

}  // namespace Inventory
