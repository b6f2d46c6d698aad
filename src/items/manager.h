// An entity's inventory: the extender kind "inventory" (quick slot 2 of
// the entity's extender list). It owns the entity's grid box and holders,
// read from the inventory block of the description or of the scene's
// "Inventory" record:
//
//   {Extender "inventory" {box {size 6 4} {weight 10} {item "rifle" {user "hand_right"}}}
//                         {hand_left} {hand_right} {weapon "rifle_place"}}
//
// and keeps the queue of inventory operations running for the entity (one
// pass each per quant while any is pending). It binds items to their
// holders once the owner is set up (event 0) and clears the box, spreading
// the items, when the owner is destroyed (event 6).
//
// Entities without an inventory answer the shared empty manager: no owner,
// no box, no holders; an operation given to it runs at once and is done.
// The free functions below reach an entity's inventory in one call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "core/tag.h"
#include "entity/extenders/extender.h"
#include "items/box.h"
#include "items/grid_box.h"
#include "items/location.h"
#include "items/operations/operation.h"

class eChecksum;
class eStuff;

namespace Actor::Weapon {
class ePlace;
}

namespace Inventory {

class eManager : public Entity::eExtender {
 public:
  // Hearing events 0 and 6.
  eManager();
  // Removes the remaining operations, then the holders and the box.
  ~eManager() override;

  // --- The extender -----------------------------------------------------------------
  // Only the manager answers slot 2 (final), so the slot's extender is a
  // manager without a cast that asks the type.
  int32_t GetQuickSlot() const final { return 2; }
  void OnAttach() override { OnOwnerSet(); }
  void HandleEvent(const Entity::eExtenderEvent& event) override;
  // The inventory block's content: `box` and holder blocks until the
  // enclosing block ends.
  void Load(eSDLReader& reader) override;
  using eExtender::Write;
  // The box against the reference's box (an optional block), then one
  // optional block per holder.
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  // The extender's copy, then private copies of the source's holders and
  // box with its items.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- Contents ---------------------------------------------------------------------
  void OnOwnerSet();
  eGridBox* GetBox() const { return box_.get(); }
  const std::vector<eHolder*>& GetHolders() const { return holderList_; }
  eHolder* FindHolder(const eTag& name) const;
  eHolder* FindHolder(const std::string& name) const;
  // FindHolder of "hand_right".
  eHolder* GetRightHand() const { return rightHand_; }
  // The box's state bytes unless mp_syncLevel is 1 or below 0.
  void WriteState(eChecksum& checksum) const;
  // Whether writing against the reference writes anything.
  bool DiffersFrom(const eManager* reference) const;

  // --- Operations -------------------------------------------------------------------
  // Queues the operation (the manager owns it) and answers its id; the
  // shared empty manager runs it at once, deletes it and answers -1.
  int32_t AddOperation(eOperation* operation);
  void RunOperations();
  bool IsOperationDone(int32_t id) const;
  void RemoveOperation(int32_t id);
  void RemoveAllOperations();
  void QueryOperations(eOperationQuery& query);
  size_t CountOperations() const;

  // The stuff the right hand held when the hands were freed, for
  // RestoreRightHand.
  const eStuff* GetRememberedStuff() const { return remembered_; }
  void SetRememberedStuff(const eStuff* stuff) { remembered_ = stuff; }

  // The one manager of entities without an inventory.
  static eManager& SharedEmpty();

 private:
  struct eEntry {
    int32_t id;
    std::unique_ptr<eOperation> operation;  // null once finished or removed
  };
  struct eBare {};
  explicit eManager(eBare) {}

  void ReadHolder(eSDLReader& reader, const std::string& kind);
  void AddHolder(std::unique_ptr<eHolder> holder);
  // Aborts and removes the entry at the position (later while a pass runs).
  void RemoveAt(size_t position);
  void Prune();

  std::vector<std::unique_ptr<eHolder>> holders_;
  std::vector<eHolder*> holderList_;
  // The holders' tags beside them, so that a lookup by tag (every actor's
  // right hand, every tick) reads one block instead of every holder.
  std::vector<eTag> holderTags_;
  // The first holder named "hand_right", which every actor's vitality
  // looks into on every tick: found without the walk over the tags.
  eHolder* rightHand_ = nullptr;
  std::unique_ptr<eGridBox> box_;
  std::vector<eEntry> operations_;
  // Operations removed while a pass runs: deleted when it ends.
  std::vector<std::unique_ptr<eOperation>> retired_;
  int32_t nextId_ = 0;
  int32_t running_ = 0;
  const eStuff* remembered_ = nullptr;
};

// Starts an inventory operation by name: fill the locations and the owner
// between construction and Run. A call that goes out of scope without Run
// still starts its operation (errors are logged, never thrown from the
// destructor).
class eOperationCall {
 public:
  explicit eOperationCall(const char* name) { Init(name); }
  ~eOperationCall();
  eOperationCall(const eOperationCall&) = delete;
  eOperationCall& operator=(const eOperationCall&) = delete;

  void Init(const char* name);
  eLocation& Source() { return source_; }
  eLocation& Target() { return target_; }
  void SetOwner(eGameEntity* owner);
  void SetParams(eParams* params) { params_ = tRef<eParams>(params); }
  // Creates and queues the operation once: its id, -1 when it had already
  // run or no operation of the name exists.
  int32_t Run();

 private:
  eLocation source_;
  eLocation target_;
  SoftLink<eGameEntity> owner_;
  const char* name_ = nullptr;
  tRef<eParams> params_;
};

// --- Access ---------------------------------------------------------------------------
eManager& GetManager(const eGameEntity* entity);
eHolder* GetLeftHand(const eGameEntity* entity);
eHolder* GetRightHand(const eGameEntity* entity);
// The right hand's item's stuff when it holds units, else null.
const eStuff* GetRightHandStuff(const eGameEntity* entity);
eGameEntity* GetRightHandEntity(const eGameEntity* entity);
bool IsRightHandBusy(const eGameEntity* entity);
eHolder* FindHolderForPlace(const Actor::Weapon::ePlace* place);
bool IsOperationDone(const eGameEntity* entity, int32_t id);
void CancelOperation(const eGameEntity* entity, int32_t id);
void QueryOperations(const eGameEntity* entity, eOperationQuery& query);
// Puts away what a human holds ("FreeHands"), remembering the right hand's
// stuff: the operation's id, -1 when there is nothing to do.
int32_t CreateFreeHandsOperation(eGameEntity* actor, bool byFsm);
// Takes the remembered stuff back into the right hand ("TakeToRight"): the
// operation's id, -1 when nothing is remembered or found.
int32_t RestoreRightHand(eGameEntity* actor);
// Sets the entity at the position and raises "crush_container" for it.
void PlaceSpreadEntity(eGameEntity* entity, const Vec3& position);

}  // namespace Inventory
