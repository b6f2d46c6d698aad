// Waypoints: named points of the map joined by directed, weighted links
// along which units and squads move. A link may carry a filter (unit mission
// ids, a unit tag, inverted or not) that says which units may take it. A
// waypoint has an arrival radius, a vertical offset the editor shows, and
// the commands a unit runs when it arrives.
//
// The choice of the next waypoint is weighted and draws from the shared
// random generator, one draw per choice with candidates, so the order of
// choices is part of the simulation's behaviour.
//
// A waypoint whose name is a number below 4096 holds that number in the
// waypoint identifier allocator (so the editor's fresh names never collide
// with it); larger numbers stay plain names.
//
// Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/soft_link.h"
#include "core/tag.h"
#include "mission/objects/pointed.h"
#include "mission/remapable_id.h"
#include "mission/threads/thread_statement.h"

class eActor;
class eLineMesh;

namespace Helper {

class eSearch;


class eWaypointLink {
 public:
  // True for every unit when no actor is given; otherwise the tag decides
  // when set (the mission ids are then not consulted), else the mission ids;
  // inverse negates.
  bool Accepts(eActor* actor) const;
  bool IsFiltered() const { return inverse || !mids.empty() || !tag.IsEmpty(); }

  std::vector<uint16_t> mids;
  eTag tag;
  bool inverse = false;
  eRemapableId target;
  int32_t weight = 1;
  // The collection slot where the target was last found (a hint only:
  // eWaypoints::FindTarget checks it against the name).
  mutable int32_t targetSlot = -1;
};

// Soft-linkable so that editor panels holding a waypoint see it go.
class eWaypoint : public ePointed, public SoftLinkable {
 public:
  static constexpr float kDefaultRadius = 200.0f;

  eWaypoint();
  ~eWaypoint() override;

  // The waypoint registered under the name, or null.
  static eWaypoint* Find(eRemapableId name);

  const char* GetServerName() const override { return "waypoint"; }
  // The base's "position", "uid" (the name, read only), "radius", "offset".
  void DDA_Handle() override;

  // The target of a weighted choice among the links that do not lead back
  // to cameFrom and that the actor may take; the came-from name when only a
  // back link is left; the empty name at a dead end.
  eRemapableId ChooseNext(eActor* actor, const eRemapableId& cameFrom) const;
  // The waypoint from which a link leads here on a depth-first walk from
  // the first waypoint (filters and weights play no part); empty when none.
  eRemapableId FindPredecessor(eActor* actor, const eRemapableId& first) const;
  // The arrival commands report their references, inside the command
  // context.
  void Search(eSearch& search);
  // Link targets found in the table take the table's name.
  void RemapLinks(const std::map<eRemapableId, eRemapableId>& renames);

  void Read(int32_t phase, eSDLReader& reader) override;
  void WriteWaypoint(eSDLWriter& writer) const;
  // The editor's drawing: the view, the name above the position and the
  // vertical offset as a line.
  void DrawEditor(Render::eContext& context, eLineMesh& lines);

  const eRemapableId& GetWaypointName() const { return name_; }
  const eRemapableId& GetGroup() const { return group_; }
  void SetGroup(const eRemapableId& group) { group_ = group; }
  // The slot in the collection (eWaypoints::GetSlotCount); -1 when not
  // registered.
  int32_t GetSlot() const { return slot_; }
  // The identifier the numeric name holds, -1 for none.
  int32_t GetReservedId() const { return reservedId_; }

  // The links in order. Every change of them goes through the methods
  // below, which tell the collection that its table of link targets by slot
  // (eWaypoints::GetLinkSlots) is out of date.
  const std::vector<eWaypointLink>& GetLinks() const { return links_; }
  void AddLink(eWaypointLink link);
  // Removes the links the predicate picks, keeping the order of the others;
  // the number removed.
  template <class Predicate>
  size_t RemoveLinksIf(Predicate remove) {
    const size_t removed = std::erase_if(links_, remove);
    if (removed != 0) LinksChanged();
    return removed;
  }
  void ClearLinks();
  // The weight, or the filter, of the first link to the target (which
  // stays): false when there is none.
  bool SetLinkWeight(const eRemapableId& target, int32_t weight);
  bool SetLinkFilter(const eRemapableId& target, std::vector<uint16_t> mids, eTag tag, bool inverse);

  float radius = kDefaultRadius;
  float offsetz = 0.0f;

  // The arrival commands (statements run for the unit that arrives).
  Thread::eBlock& GetCommands() const { return commands_; }

 private:
  friend class eWaypoints;

  void ReadLink(eSDLReader& reader);
  eWaypointLink* FirstLinkTo(const eRemapableId& target);
  void LinksChanged();
  void ReadFilter(eSDLReader& reader, eWaypointLink& link);

  std::vector<eWaypointLink> links_;
  // Held in the waypoint, not beside it: a search reaches the commands
  // without another object to fetch. The commands are edited through a
  // waypoint read as constant, as they always were.
  mutable Thread::eBlock commands_;
  eRemapableId name_;
  eRemapableId group_;
  int32_t reservedId_ = -1;
  int32_t slot_ = -1;
};

}  // namespace Helper
