// The boarder: how soldiers get into, through and out of a vehicle or a
// building. Its graph's vertices are named bones of the holder (nodes), its
// doors and its places (placer.h); its edges are links that carry
// animations. Soldiers enter through a door, walk along the links to their
// place, move between places and leave through a door. The boarder keeps the
// doors with their users and queues, reserves places for boarding, builds
// the graph (across attached holders: the root holder's boarder holds the
// graph for itself and everything attached to it) and emits soldiers from
// their places.
//
// A walker moves one soldier along the graph (boarder_walker.cpp): it finds
// the cheapest route, then runs through each edge in steps (put away what he
// carries, hang on the start bone, play the begin animation, move or loop to
// the end bone while the holder plays its base animation, play the end
// animation, take his things back) and either goes on or arrives, where he
// takes his place or leaves through the door and runs his exit order.
// Walkers belong to the root's boarder, are stepped once per quant by their
// holder, and are saved with the mission.
//
// Every game entity points at the one shared empty boarder until it reads a
// "Boarder" block of its own. Place indices are checked as the placer checks
// them: an invalid one is warned about and the call refuses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "core/tag.h"
#include "io/resource.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eBone;
class eEntity;
class eGameEntity;
class eSDLKeyword;

namespace Bone {
class eAnimationSystem;
}

namespace Order {
class eOrder;
}

namespace Render {
class eContext;
}

namespace Entity {

// A counted hold on an order (the exit order of a walk).
class eOrderRef {
 public:
  eOrderRef() = default;
  // Takes over a reference the caller already holds.
  explicit eOrderRef(Order::eOrder* adopted) : order_(adopted) {}
  eOrderRef(const eOrderRef& other);
  eOrderRef& operator=(const eOrderRef& other);
  ~eOrderRef();
  Order::eOrder* Get() const { return order_; }
  explicit operator bool() const { return order_ != nullptr; }

 private:
  Order::eOrder* order_ = nullptr;
};

class eBoarder : public eResource {
 public:
  enum eNodeKind : int32_t { NodeNode = 0, NodeDoor = 1, NodePlace = 2, NodeAttach = 3 };
  // Link flags.
  static constexpr uint8_t FlagPutOff = 0x1;
  static constexpr uint8_t FlagPutOn = 0x2;
  // A slot's link mode.
  enum eLinkMode : int32_t { LinkModeNone = 0, LinkModeBegin = 1, LinkModeEnd = 2 };
  // Part flags.
  static constexpr uint8_t PartFixOrientation = 0x1;
  static constexpr uint8_t PartRotate = 0x2;
  // Exit flags: any reachable door, settle afterwards, the door nearest to
  // the target, the standing state, no door at all.
  static constexpr uint32_t ExitAnyDoor = 0x1;
  static constexpr uint32_t ExitSettle = 0x2;
  static constexpr uint32_t ExitNearest = 0x4;
  static constexpr uint32_t ExitStanding = 0x8;
  static constexpr uint32_t ExitNoDoor = 0x10;
  // What an actor's forced detach passes to EmitWorker: any door, settle,
  // standing state, no door.
  static constexpr uint32_t ExitForced = 27;
  // The animation name of links walked by the state machine.
  static constexpr char kFsmAnimation[] = "[fsm]";

  struct eNode {
    int32_t kind = NodeNode;
    eTag name;
    bool disabled = false;
  };
  struct eLink {
    eTag from;
    eTag to;
    eTag animation;
    eTag chain;
    uint8_t forward = 0;
    uint8_t reverse = 0;
  };
  struct eSlot {
    std::string animation;
    float rate = 1.0f;
    int32_t mode = LinkModeNone;
  };
  struct ePart {
    eSlot begin;
    eSlot loop;
    eSlot end;
    eSlot base;
    float speed = -1.0f;  // world units per millisecond
    uint8_t flags = 0;
  };
  struct eAnimation {
    eTag name;
    ePart forward;
    ePart reverse;
  };
  struct eDoor {
    eTag name;
    eBone* bone = nullptr;
    SoftLink<eEntity> user;
    int32_t tolerance = 1;
    int32_t releaseTime = 0;
    eTag chain;
    int32_t autoRelease = 0;
    int32_t claimTime = 0;
    std::vector<SoftLink<eEntity>> queue;
  };
  struct eEdge {
    int32_t target = -1;
    const ePart* part = nullptr;
    uint8_t flags = 0;
    eTag chain;
  };
  struct eVertex {
    int16_t place = -1;
    int32_t kind = NodeNode;
    eBone* bone = nullptr;
    // Null once the boarder that declared it went (ForgetBoarder).
    eBoarder* boarder = nullptr;
    std::vector<eEdge> edges;
    int32_t predecessor = -1;
    float cost = -1.0f;
  };
  // Where a vertex is, independent of memory: the holder's entity id, the
  // kind, and the place index (kind 2) or the bone's name.
  struct eNodeRef {
    bool set = false;
    uint16_t holder = 0xFFFF;
    int32_t kind = NodeNode;
    int32_t place = -1;
    std::string bone;
  };
  // A walker as a file holds it, until the holder's refresh restores it.
  struct eWalkerRecord {
    int32_t state = 0;
    uint16_t actor = 0xFFFF;
    bool selected = false;
    bool animating = false;
    float alpha = 0.0f;
    eNodeRef from;
    eNodeRef next;
    eNodeRef to;
    eTag chainDoor;
    eOrderRef exitOrder;
  };
  struct eWalker {
    int32_t state = 0;
    SoftLink<eEntity> actor;
    bool selected = false;
    bool keepPose = false;
    int32_t from = -1;
    int32_t next = -1;
    int32_t to = -1;
    int32_t edge = -1;  // index into from's edges
    Bone::eAnimationSystem* animations = nullptr;
    eTag animation;
    float alpha = 0.0f;
    float speed = 0.0f;
    int32_t itemOperation = 0;
    bool chained = false;
    eTag chain;
    eTag chainDoor;  // the door whose chain the walker uses
    eOrderRef exitOrder;
  };
  // What ExitPlace tells its caller.
  struct eExitResult {
    eGameEntity* entity = nullptr;
    eTag door;
  };

  eBoarder() = default;
  ~eBoarder() override;

  // The one boarder of the entities that have none of their own.
  static eBoarder& Empty();
  bool IsSharedEmpty() const { return this == &Empty(); }

  eGameEntity* GetOwner() const { return owner_; }
  void SetOwner(eGameEntity* owner) { owner_ = owner; }

  // --- Resource slots -------------------------------------------------------------------
  void Read(int32_t phase, eSDLReader& reader) override;
  using eResource::Write;
  // The walkers; nodes, links, animations and doors come from the
  // description.
  void Write(eSDLWriter& writer) const;
  tRef<eResource> New() const override;
  // The nodes, links, animation definitions and doors.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  const std::vector<eNode>& GetNodes() const { return nodes_; }
  const std::vector<eLink>& GetLinks() const { return links_; }
  const eAnimation* FindAnimation(const eTag& name) const;
  const std::vector<eDoor>& GetDoors() const { return doors_; }
  const std::vector<eVertex>& GetGraph() const { return graph_; }
  const std::vector<eWalker>& GetWalkers() const { return walkers_; }
  const std::vector<eWalkerRecord>& GetPendingWalkers() const { return pending_; }
  static const ePart& DefaultPart();
  static const ePart& FsmPart();

  // --- Doors ----------------------------------------------------------------------------
  void ResolveDoorBones();
  eDoor* FindDoor(const eTag& name);
  bool IsDoorFree(const eDoor& door) const;
  bool ClaimDoor(eEntity* entity, const eTag& door);
  void ReleaseDoorOf(eEntity* entity);
  void SetDoorReleaseDelay(eEntity* entity, float seconds);
  void EnqueueAtDoor(eEntity* entity, const eTag& door);
  void DequeueFromDoors(eEntity* entity);
  // On the root: the doors of the root from which the place can be reached
  // and whose load is at most the smallest plus their tolerance, in vertex
  // order; the root's holder. Whether any door was chosen.
  bool FindEntryDoors(int32_t place, eGameEntity*& holder, std::vector<eDoor*>& doors);

  // --- Places for boarding ----------------------------------------------------------------
  int16_t FindBoardPlace(eEntity* entity) const;
  int16_t CheckBoardPlace(int16_t& out, eEntity* entity, int32_t index) const;
  int16_t ReserveBoardPlace(int16_t& out, eEntity* entity, const eTag& name);
  void ReservePlace(eEntity* entity, int32_t index);
  void CancelReservation(eEntity* entity);
  bool TakeReservedPlace(eGameEntity* entity);

  // --- Leaving ----------------------------------------------------------------------------
  bool ExitPlace(eExitResult& result, int32_t place, uint32_t flags, const Vec3& target);
  bool EmitActor(eExitResult& result, int32_t place, Order::eOrder* emitTarget, const Vec3& position);
  bool EmitWorker(eGameEntity* actor, uint32_t flags);
  const char* GetStandingState(const eGameEntity* actor) const;
  // The chosen door, or null.
  eDoor* FindExitDoor(int32_t place, const Vec3& target, uint32_t flags);

  // --- Graph ------------------------------------------------------------------------------
  eBoarder& GetRootBoarder();
  void AddPlaceNodes();
  void RebuildGraph();
  void BuildGraph(std::vector<eVertex>& graph, eBoarder* parent);
  // Vertex indices in the root's graph, or -1.
  int32_t FindVertexOfPlace(int32_t place);
  int32_t FindVertexOfDoor(const eDoor& door);
  void OnLinkChanged();
  // The holder goes: its vertices in the root's graph are dropped from the
  // routes, and it has no owner any more.
  void OnOwnerGone();
  void ForgetBoarder(const eBoarder* gone);
  void OnSkeletonChanged(intptr_t argument);
  void DrawGraph(Render::eContext& context);

  // --- Walkers (boarder_walker.cpp) --------------------------------------------------------
  bool HasWalkers() const { return !walkers_.empty(); }
  void StartWalk(eGameEntity* actor, int32_t from, int32_t to, const eTag* chain, const eOrderRef& exitOrder);
  void WalkFromDoor(eGameEntity* actor, const eTag& door, int32_t to);
  void BoardFromDoor(eGameEntity* actor, const eTag& door);
  void WalkToDoor(eGameEntity* actor, int32_t place, const eTag& door, const eOrderRef& exitOrder);
  static bool MoveBetweenPlaces(eGameEntity* sourceHolder, int32_t source, eGameEntity* targetHolder, int32_t target);
  void Quant();
  void StopWalker(eGameEntity* actor);
  void AbortWalker(eWalker& walker);
  // The first vertex after the start on the cheapest route, or -1.
  int32_t FindPath(int32_t start, int32_t target, const eTag* chain);
  void SetPlacePose(eGameEntity* actor);
  void RestoreWalkers();

  // The boarder's keyword list and ids.
  static const eSDLKeyword* GetKeywords();
  enum : int32_t {
    kLink = 261,
    kNode = 262,
    kPlace = 263,
    kDoor = 264,
    kAttach = 265,
    kAnm = 266,
    kForward = 267,
    kReverse = 268,
    kBegin = 269,
    kLoop = 270,
    kEnd = 271,
    kBase = 272,
    kSpeed = 273,
    kQueue = 274,
    kPutOn = 275,
    kPutOff = 276,
    kLinkEnd = 277,
    kLinkBegin = 278,
    kChain = 279,
    kFixOrientation = 280,
    kRotate = 281,
    kAutoReleaseTime = 282,
    kWalker = 284,
    kState = 285,
    kActor = 286,
    kSelected = 287,
    kFrom = 288,
    kNext = 289,
    kTo = 290,
    kEdge = 291,
    kOnExit = 292,
    kAnimating = 293,
    kAlpha = 294,
    kChainDoor = 295,
  };

 private:
  friend class eWalkerStep;

  void ReadNode(eSDLReader& reader, int32_t kind);
  void ReadLink(eSDLReader& reader);
  void ReadAnimation(eSDLReader& reader);
  void ReadWalker(eSDLReader& reader);
  void WriteWalker(eSDLWriter& writer, const eWalker& walker) const;
  int32_t FindNode(const eTag& name) const;
  // Whether a route leads from the start to the target (no chain filter).
  bool IsReachable(int32_t start, int32_t target);
  // A node reference of a vertex of this (root) graph, and back.
  eNodeRef RefOf(int32_t vertex) const;
  int32_t Resolve(const eNodeRef& ref);
  // Walkers (boarder_walker.cpp): one step, whether the walker stays; the
  // arrival; what a walker plays, and where it hangs.
  bool Step(eWalker& walker);
  void Finish(eWalker& walker, eGameEntity* soldier);
  const ePart* PartOf(const eWalker& walker) const;
  void Play(eWalker& walker, eGameEntity* soldier, const eSlot& slot, bool loop, float speed);
  bool IsAnimationDone(const eWalker& walker) const;
  void StopAnimation(eWalker& walker);
  void LinkAtBone(eWalker& walker, eGameEntity* soldier, bool startSide);
  void StartLoop(eWalker& walker, eGameEntity* soldier);
  bool Move(eWalker& walker, eGameEntity* soldier);
  bool IsVertex(int32_t vertex) const {
    return vertex >= 0 && static_cast<size_t>(vertex) < graph_.size() && graph_[static_cast<size_t>(vertex)].kind >= 0;
  }

  std::vector<eNode> nodes_;
  std::vector<eLink> links_;
  std::vector<std::unique_ptr<eAnimation>> animations_;
  eGameEntity* owner_ = nullptr;
  std::vector<eWalker> walkers_;
  std::vector<eWalkerRecord> pending_;
  std::vector<eVertex> graph_;
  std::vector<eDoor> doors_;
  // Rises with every rebuild, so that a step that rebuilt the graph stops
  // the walkers still holding indices into the old one.
  uint32_t graphGeneration_ = 0;
};

// Never destroyed: an entity released late still finds it.
inline eBoarder& eBoarder::Empty() {
  static auto* empty = new eBoarder;
  return *empty;
}

}  // namespace Entity
