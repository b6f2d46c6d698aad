// Extenders: the named, optional components of a game entity (terrain
// patches, structures, lamps, mines, railways, speakers, windows, burning,
// and outside the entities the inventory, chassis, talk and vitality). Each
// kind derives from eExtender and registers its name and factory beside its
// class, one line:
//
//   const Entity::eExtenderRegistrar g_landKind("land", &Entity::MakeExtender<eLandHeightmapExtender>);
//
// An extender is made by kind name (Create), attached to one game entity (its
// owner), configured from the entity's "Extender" block (Load), copied for
// every entity spawned from a description (CopyFrom), written with its
// entity where it differs from the description's (Write), and released with
// its entity's list (extenders.h). It hears the entity's events whose bits
// its event mask holds; bits 2, 3, 4, 5 and 14 of the mask are capabilities
// instead (saved, listed, grouped, written through its reflected
// properties, shared by every copy of the entity).
//
// Auto-extender hooks give an entity a kind of extender without an
// "Extender" block when their predicate accepts it; they run at the end of
// every game entity block, "detail" before "window" and the rest after them
// in registration order:
//
//   const Entity::eAutoExtenderRegistrar g_detailHook("detail", &NeedsDetail);
//
// Both lists are complete before the program starts and never change.
// Extenders take no locks: events arrive on the thread that runs the
// entity's operation (the quant step, or the render step for drawing).
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "dda/server.h"
#include "io/resource.h"
#include "platform/counted_ref.h"

class eGameEntity;

namespace Interaction {
class eInfo;
}

namespace Entity {

// One extender event: a kind (an event mask bit) and its argument, an
// integer or a pointer by kind.
struct eExtenderEvent {
  int32_t kind = 0;
  intptr_t argument = 0;
};

class eExtender : public DDA::eServer, public eResource {
 public:
  // Event kinds, each the bit of the mask that asks for it.
  enum eEventKind : int32_t {
    EventRefresh = 0,    // the entity's volumes and obstacles were refreshed (also at spawn)
    EventLoadEnd = 1,    // the description finished loading
    EventShutdown = 6,   // the entity leaves the world
    EventTransform = 7,  // argument: what moved, 1 position, 2 rotation, 3 both
    EventActor = 8,      // the actor's own events
    EventSkeleton = 9,   // refreshed after its skeleton changed
    EventSignal = 10,    // argument: the scene signal (const Entity::eSignal*)
    EventQuant = 11,     // once per quant; the bit also makes the entity quantable
    EventDraw = 12,      // before its bones draw; argument: the render context
    EventActorArgument = 13,
    EventState = 15,  // hidden, visible or active changed
    EventHuman = 16,
    EventLink = 17,  // its linking changed
    EventActorFirst = 18,
    EventActorSecond = 19,
  };
  // Capability bits of the mask.
  static constexpr uint32_t MaskSaved = 1u << 2;
  static constexpr uint32_t MaskListed = 1u << 3;
  static constexpr uint32_t MaskGrouped = 1u << 4;
  static constexpr uint32_t MaskReflected = 1u << 5;
  static constexpr uint32_t MaskShared = 1u << 14;

  // No owner, the empty name, an empty mask: each kind's constructor sets
  // its bits.
  eExtender() = default;
  ~eExtender() override = default;
  eExtender(const eExtender&) = delete;
  eExtender& operator=(const eExtender&) = delete;

  // --- Reflection ---------------------------------------------------------------
  const char* GetServerName() const override { return "DDA server"; }

  // --- What each kind may change ------------------------------------------------
  // After the owner was set to a new entity.
  virtual void OnAttach() {}
  // Whether the kind may only come from a description: a scene entity may
  // configure such an extender, not add it.
  virtual bool IsFixed() const { return true; }
  // The owner list's quick slot (0 to 2) the kind fills, or -1.
  virtual int32_t GetQuickSlot() const { return -1; }
  // One event whose bit the mask holds.
  virtual void HandleEvent(const eExtenderEvent& event) { (void)event; }
  // A handler of the owner's interaction rules to which the extender bound
  // itself runs.
  virtual void OnInteraction(int32_t handler, const Interaction::eInfo& info) {
    (void)handler;
    (void)info;
  }

  // --- The resource ---------------------------------------------------------------
  // With the reflected bit, the property blocks at the reader's position;
  // otherwise the kind's own keys (Read, one block each).
  void Load(eSDLReader& reader) override;
  using eResource::Write;
  // With the reflected bit, every written property; otherwise nothing. A
  // kind with its own keys writes what differs from the reference (the
  // description's extender of its name, or null).
  virtual void Write(eSDLWriter& writer, const eExtender* reference);
  // A new bare extender of the same kind; each kind gives its own.
  tRef<eResource> New() const override;
  // The base copy, then AssignBase; kinds copy their own fields after it.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The base's own operations --------------------------------------------------
  // A new, unattached extender of the kind registered under the tag's name
  // (compared without regard to case), named by the tag; null when no kind
  // has the name.
  static tRef<eExtender> Create(const eTag& kind);
  // Sets or clears a mask bit; a change makes the owner's list recompute
  // its combined mask.
  void Subscribe(int32_t bit, bool on);
  // Subscribes or unsubscribes the quant event and, when the owner's
  // quantable state no longer agrees, has it recomputed.
  void SetQuantable(bool on);
  // The name and the mask of the source.
  void AssignBase(const eExtender& source);
  // Gives the entity the extender of every hook whose predicate accepts it.
  static void RunAutoHooks(eGameEntity& entity);

  eGameEntity* GetOwner() const { return owner_; }
  void SetOwner(eGameEntity* owner) { owner_ = owner; }
  const eTag& GetName() const { return name_; }
  void SetName(const eTag& name) { name_ = name; }
  uint32_t GetMask() const { return mask_; }
  bool HasMaskBit(int32_t bit) const { return (mask_ >> bit & 1u) != 0; }

 private:
  eGameEntity* owner_ = nullptr;
  eTag name_;
  uint32_t mask_ = 0;
};

// A new extender of the kind, for registrations.
template <class T>
tRef<eExtender> MakeExtender() {
  return tRef<eExtender>(new T(), kAdoptRef);
}

// Registers an extender kind from a static initialiser; the first kind of a
// name wins.
struct eExtenderRegistrar {
  using eFactory = tRef<eExtender> (*)();

  eExtenderRegistrar(const char* name, eFactory create);
  eExtenderRegistrar(const eExtenderRegistrar&) = delete;
  eExtenderRegistrar& operator=(const eExtenderRegistrar&) = delete;

  const char* name;
  eFactory create;
  eExtenderRegistrar* next = nullptr;
};

// Registers an auto-extender hook from a static initialiser.
struct eAutoExtenderRegistrar {
  using ePredicate = bool (*)(eGameEntity& entity);

  eAutoExtenderRegistrar(const char* name, ePredicate accepts);
  eAutoExtenderRegistrar(const eAutoExtenderRegistrar&) = delete;
  eAutoExtenderRegistrar& operator=(const eAutoExtenderRegistrar&) = delete;

  const char* name;
  ePredicate accepts;
  eAutoExtenderRegistrar* next = nullptr;
};

}  // namespace Entity
