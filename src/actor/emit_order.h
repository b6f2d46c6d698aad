// Letting boarded soldiers out of a vehicle or building, and where they go.
//
// - Order::eEmitTo: what a boarder holds for a soldier it lets out (a
//   counted order shared by the emit order and every walk it starts): an
//   emit policy (Helper::eEmitPolicy, which supplies the exit point and
//   gives the soldier his next order) and the emission flags (4, the door
//   nearest to the point). OnEmit is told of each soldier that starts
//   leaving, Direct of each that is out.
// - Order::eEmitToPoint ("eEmitToPoint"): the policy that sends the soldier
//   to a point with a queued move task.
// - Order::eEmitToRegistration: the policies by class name (case-blind,
//   first match), entered by static initialisers or at run time by the
//   mission commands; Order::ReadEmitTo makes a saved policy again.
// - Order::eEmit ("eEmit"): the single order a vehicle or building runs to
//   let its boarded soldiers out one at a time, chosen by an id list (last
//   id first) or a mode (1 places without a visor, 2 places with one, 3
//   every occupant, with the weapons stopped and boarding locked while the
//   order lives), up to a count.
//
// Quant step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "entity/entity.h"
#include "math/vec3.h"
#include "mission/commands/services.h"
#include "order/order.h"
#include "order/single_order.h"

class eGameEntity;

namespace Order {

class eEmitTo : public eOrder {
 public:
  // The boarder's exit flag of the door nearest to the point.
  static constexpr uint32_t kDefaultFlags = 4;

  // The emission flags are the policy's (4 without one).
  static tRef<eEmitTo> Create(std::shared_ptr<Helper::eEmitPolicy> policy);

  // The policy's class name, or "eEmitTo" without one.
  const char* GetClassName() const override;
  // Never in the order registry: saved by the orders and walks that hold it.
  bool IsRegistered() const override { return false; }

  // A soldier starts leaving towards this destination: the policy hears
  // of him.
  virtual void OnEmit(eActor* actor);
  // The soldier is out: the policy hands him his next order.
  virtual void Direct(eActor* actor);
  // The point towards which the boarder picks the door (zero without a
  // policy).
  virtual Vec3 GetPoint() const;

  // The class name as a string, then the policy's own fields (nothing
  // without a policy).
  void SaveDestination(eSDLWriter& writer) const;

  uint32_t GetEmitFlags() const { return emitFlags_; }
  void SetEmitFlags(uint32_t flags) { emitFlags_ = flags; }
  const std::shared_ptr<Helper::eEmitPolicy>& GetPolicy() const { return policy_; }

 private:
  std::shared_ptr<Helper::eEmitPolicy> policy_;
  uint32_t emitFlags_ = kDefaultFlags;
};

class eEmitToPoint : public Helper::eEmitPolicy {
 public:
  static constexpr const char* kClassName = "eEmitToPoint";

  eEmitToPoint() = default;
  explicit eEmitToPoint(const Vec3& point) : point_(point) {}

  const char* GetClassName() const override { return kClassName; }
  Vec3 GetTargetPoint() const override { return point_; }
  // A queued move task to the point's x and y.
  void Apply(eActor* actor) const override;
  // x, y and z as three numbers.
  void Read(eSDLReader& reader) override;
  void Write(eSDLWriter& writer) const override;

 private:
  Vec3 point_;
};

// A point destination at the zero vector (its load sets the point).
std::shared_ptr<Helper::eEmitPolicy> CreateEmitToPoint();

struct eEmitToRegistration {
  // Appends the policy at the end of the list.
  eEmitToRegistration(const char* name, Helper::eEmitPolicyCreator create);
  eEmitToRegistration(const eEmitToRegistration&) = delete;
  eEmitToRegistration& operator=(const eEmitToRegistration&) = delete;

  // Appends a record made at run time; a name already listed with the same
  // creator is not added again.
  static void Register(const char* name, Helper::eEmitPolicyCreator create);
  // The creator of the first record of the name (case-blind), or null.
  static Helper::eEmitPolicyCreator Find(const char* name);
};

// Reads a policy's class name and makes it from the registry, then reads
// its fields. An unknown name warns "Undefined EmitTo function '<name>'",
// passes over the rest of the enclosing block and answers null.
std::shared_ptr<Helper::eEmitPolicy> ReadEmitTo(eSDLReader& reader);

class eEmit : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eEmit";
  enum eMode : int32_t { ModeList = -1, ModeNone = 0, ModeNoVisor = 1, ModeVisor = 2, ModeAll = 3 };
  // Refusals in a row of one place before the warning.
  static constexpr int32_t kRefusalWarning = 50;

  // The order adopts the destination (null: none).
  static tRef<eEmit> Create(int32_t count, int32_t mode, tRef<eEmitTo> destination);
  static tRef<eEmit> CreateForActors(const std::vector<uint16_t>& ids, tRef<eEmitTo> destination);
  static tRef<eEmit> CreateForActor(uint16_t id, tRef<eEmitTo> destination);
  // Whether the vehicle has an occupied place the mode takes (modes 1 to 3).
  static bool CanEmit(eGameEntity& vehicle, int32_t mode);

  // Releases the boarding lock of mode 3.
  ~eEmit() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  // The id list as one string ("3 7 12"), mode, count, then the
  // destination's class name and fields when there is one.
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  const std::vector<uint16_t>& GetIds() const { return ids_; }
  int32_t GetMode() const { return mode_; }
  int32_t GetCount() const { return count_; }
  int16_t GetCurrentPlace() const { return place_; }
  bool IsFinished() const { return finished_; }
  eEmitTo* GetDestination() const { return destination_.Get(); }

 private:
  // The next place to empty, into place_ (-1 when none).
  void ChoosePlace(eGameEntity& owner);
  void Lock(eGameEntity& owner, bool on);
  void HandSelection(eActor& owner, eActor& emitted);

  tRef<eEmitTo> destination_;
  std::vector<uint16_t> ids_;
  int16_t place_ = -1;
  int32_t mode_ = ModeNone;
  int32_t count_ = 0;
  bool finished_ = false;
  // The owner whose placer this order locked (mode 3).
  SoftLink<eEntity> locked_;
  int32_t refusals_ = 0;
  bool warned_ = false;
};

}  // namespace Order
