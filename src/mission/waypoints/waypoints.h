// The waypoint collection: every waypoint of the mission by name (walked in
// name order), the waypoint groups in the order first met, the editor's
// selection and highlighted link, the shared editor view, and the
// identifier allocator of numeric names (0 to 4095). On event 1012 (the
// scene is initialised) every waypoint is put on the ground; on event 1010
// (the world has been destroyed) every waypoint and group goes.
//
// The file form, one "waypoints" block per group (the empty group first):
//
//   {waypoints ["group"] {"name" {position x y z} {radius r} {offsetz z}
//     {transition "target" {weight w} {filter {mids m ...} {tag t} {inverse}}} ... {commands ...}} ...}
//
// Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/uid_manager.h"
#include "mission/helpers.h"
#include "mission/remapable_id.h"
#include "mission/waypoints/waypoint.h"
#include "platform/counted_ref.h"
#include "view/line_mesh.h"

class eFrustum;

class eSDLReader;
class eSDLWriter;

namespace Helper {

class eWaypoints : public eHelpers {
 public:
  static constexpr int kIdCapacity = 4096;

  static eWaypoints& Instance();

  eWaypoints();
  ~eWaypoints() override;

  // The block keyword the waypoints are saved under.
  const char* GetName() const override;

  // By the name's interned record: one hashed look-up, as route searches
  // resolve every link they follow.
  eWaypoint* Find(const eRemapableId& name) const;
  // Every registered waypoint has a slot from 0 to GetSlotCount() - 1
  // (eWaypoint::GetSlot), for per-waypoint scratch arrays of searches;
  // removing a waypoint moves the last one into its slot.
  size_t GetSlotCount() const { return slots_.size(); }
  // The waypoint the link leads to, or null: the link's slot hint when it
  // still holds that name, else a look-up that renews the hint.
  eWaypoint* FindTarget(const eWaypointLink& link) const {
    const auto slot = static_cast<size_t>(link.targetSlot);
    // The slot's name is compared by its interned text's address, without
    // touching the waypoint.
    if (slot < slots_.size() && slots_[slot].name == &link.target.GetText()) return slots_[slot].waypoint;
    eWaypoint* found = Find(link.target);
    link.targetSlot = found ? found->slot_ : -1;
    return found;
  }
  // The waypoint in the slot, or null past the last.
  eWaypoint* GetSlotWaypoint(int32_t slot) const {
    return slot >= 0 && static_cast<size_t>(slot) < slots_.size() ? slots_[static_cast<size_t>(slot)].waypoint
                                                                    : nullptr;
  }
  // Every waypoint's link targets by slot, in link order (-1 for a link to
  // no waypoint): the targets of slot s are targets[offsets[s]] up to
  // targets[offsets[s + 1]]. Route searches walk this small table instead
  // of the waypoints and their links, which are spread over the heap.
  struct eLinkSlots {
    std::vector<uint32_t> offsets;
    std::vector<int32_t> targets;
  };
  // Made again on first use after any change that can alter it: a waypoint
  // registered or removed (a slot moves), the collection cleared, links
  // added, removed or retargeted (eWaypoint tells through
  // InvalidateLinkSlots).
  const eLinkSlots& GetLinkSlots() const;
  void InvalidateLinkSlots() { linkSlotsValid_ = false; }
  const std::map<eRemapableId, tRef<eWaypoint>>& GetWaypoints() const { return waypoints_; }
  const std::vector<eRemapableId>& GetGroups() const { return groups_; }
  // The group new waypoints join (the empty name: the default group).
  const eRemapableId& GetCurrentGroup() const { return currentGroup_; }
  void SetCurrentGroup(const eRemapableId& group) { currentGroup_ = group; }
  // Appends a non-empty group not listed yet.
  void AddGroup(const eRemapableId& group);
  // Takes the group off the list (its waypoints keep their group).
  void RemoveGroup(const eRemapableId& group);
  // The editor shows exactly the waypoints of the listed groups.
  void SetVisibleGroups(const std::vector<eRemapableId>& groups);

  // One "waypoints" block after its keyword: the optional group, then one
  // entry per waypoint. A numeric name whose identifier is taken, a name
  // already used and a radius of 0 are fatal errors.
  void Load(eSDLReader& reader);
  // Reads one waypoint entry (the reader just past its '{'); with a rename
  // table the waypoint takes a fresh name and the pair is entered in it.
  eWaypoint* LoadWaypoint(eSDLReader& reader, std::map<eRemapableId, eRemapableId>* renames = nullptr);
  // A new waypoint under a fresh numeric name, in the current group
  // (editor).
  eWaypoint* Create();
  // The waypoint leaves the collection; its numeric name's identifier is
  // free again.
  void Remove(eWaypoint* waypoint);
  void Clear();

  // One block per group: the empty group first, then the groups in order;
  // a block that receives no waypoint is dropped.
  void Save(eSDLWriter& writer) const;

  // Removes every link whose target is not a waypoint, keeping the order.
  void RemoveDanglingLinks();
  // The selection mark on the listed waypoints, off on the others.
  void MarkSelected(const std::vector<eWaypoint*>& selected);
  void SetHighlightedLink(const eRemapableId& from, const eRemapableId& to);
  const eRemapableId& GetHighlightedFrom() const { return highlightFrom_; }
  const eRemapableId& GetHighlightedTo() const { return highlightTo_; }

  // The editor's drawing: every selected waypoint in the camera's view and
  // an arrow for every link from or to one.
  void Draw(Render::eContext& context);
  // The same into the caller's line mesh, against the frustum given.
  void DrawInto(Render::eContext& context, eLineMesh& lines, const eFrustum& view);
  // The waypoints' shared view ("editor/view/waypoint"), made on first use.
  eBone* GetView();

  void HandleEvent(eEvent& event) override;

 private:
  // Registers the waypoint under its name.
  void Register(tRef<eWaypoint> waypoint);
  // Reserves the identifier of a numeric name: -1 when the name is not a
  // number below the capacity.
  static int32_t NumericId(const eRemapableId& name, bool warn);
  eRemapableId FreshName();

  std::map<eRemapableId, tRef<eWaypoint>> waypoints_;
  // The same waypoints by the address of their name's interned text (unique
  // per name while the name lives, and the map's keys keep it alive).
  std::unordered_map<const std::string*, eWaypoint*> byRecord_;
  struct eSlot {
    eWaypoint* waypoint;
    const std::string* name;
  };
  std::vector<eSlot> slots_;
  mutable eLinkSlots linkSlots_;
  mutable bool linkSlotsValid_ = false;
  std::vector<eRemapableId> groups_;
  eRemapableId currentGroup_;
  eRemapableId highlightFrom_;
  eRemapableId highlightTo_;
  eUIDManager ids_{kIdCapacity};
  tRef<eBone> view_;
  bool viewLooked_ = false;
  tRef<eLineMesh> lines_;
};

}  // namespace Helper
