// The repair order (Order::eRepair, registered as "eRepair"): a soldier
// repairs the broken components of a target vehicle one after another. For
// each component it walks to the component's nearest hit volume (a volume
// bind), lays the tool it holds in its right hand on the ground
// ("DropToGround"), holds the state machine's "repair" request while the
// component's repair time runs down by the quant step, sets the component
// to work and picks the tool up again ("PickupToRight"); then it chooses
// the next one and ends done when none is left.
//
//   state 0 choose, 1 approach, 2 free hands, 3 start, 4 work, 5 end,
//         6 wait for the pick-up
//
// A component counts while it is broken, not marked repairing by another
// repairer, has a repair time and a hit volume; its repairing flag is held
// only from start to the end of work (or the stop), so two repairers never
// work on one component, and the time left a stopped repair leaves in the
// component is where the next repair goes on (a component with no time
// left takes its description's whole repair time). The order fails when
// the target goes (in every phase, the stop included, which then undoes
// nothing of its own), when the actor holds nothing in its right hand or
// has no right hand at its start, when the approach fails, when the target
// moves 40 units (2 m) or more during the work, and when the right hand is
// busy as the tool is to be picked up.
//
// Saved: the target (eTarget's text form); a loaded repair chooses again.
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "core/soft_link.h"
#include "entity/entity.h"
#include "items/targets/target.h"
#include "math/vec3.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;
class eGameEntity;

namespace Actor {
class eComponent;
}

namespace Order {

class eRepair : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eRepair";

  enum eState : int32_t {
    StateChoose = 0,
    StateApproach = 1,
    StateFreeHands = 2,
    StateStart = 3,
    StateWork = 4,
    StateEnd = 5,
    StatePickUp = 6
  };
  // The allowed drift of the target during the work: 2 m.
  static constexpr float kAllowedDrift = 40.0f;

  ~eRepair() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  // Kind 1 while started: true, the current component in words[0].
  bool Query(eOrderQuery& query) override;
  // The state's name (none for choose and pick-up), then the current
  // component's name as [\"engine\"].
  void GetDebugText(std::string& text) const override;

  int32_t GetState() const { return state_; }
  const eOperationTarget& GetTarget() const { return target_; }
  Actor::eComponent* GetComponent() const { return component_; }
  eEntity* GetTool() const { return tool_.Get(); }
  int32_t GetOperation() const { return operation_; }
  const Vec3& GetWorkPosition() const { return workPosition_; }

 private:
  friend tRef<eRepair> NewRepair(eActor* target);

  int32_t Work(eActor& actor, eActor& target);
  // The nearest hit volume of the first broken component: true with the
  // approach handed to the child; false when nothing is left to repair.
  bool ChooseComponent(eActor& actor, eActor& target);
  // The component's repairing flag cleared (while the target link holds
  // it), the link dropped and the component forgotten.
  void ReleaseComponent();
  eGameEntity* LinkedTool() const;

  int32_t state_ = StateChoose;
  Vec3 workPosition_;
  float allowedDrift_ = kAllowedDrift;
  eOperationTarget target_;
  Actor::eComponent* component_ = nullptr;
  SoftLink<eEntity> targetLink_;
  SoftLink<eEntity> tool_;
  int32_t operation_ = -1;
};

// A repair of the target actor (null: none, the order fails at its first
// step), in state choose with no component, no links and no operation.
tRef<eRepair> NewRepair(eActor* target);

}  // namespace Order
