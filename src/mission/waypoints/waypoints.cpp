/*
 * Owns the mission's waypoints and keeps three views of them in step: the map by name, which holds
 * the references, the hashed index by name record, and the dense slot array. Load and Create both
 * end in Register, which enters a waypoint in all three; Remove and Clear take it out again and
 * give its numeric identifier back. A change to the slots also marks the link table stale, and
 * GetLinkSlots rebuilds it when next asked. World events trigger the clearing and the placing on
 * the ground.
 */
#include "mission/waypoints/waypoints.h"

#include <limits>
#include <string>

#include "bone/bone.h"
#include "core/error.h"
#include "core/format.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "scene/files/load_progress.h"

namespace Helper {

namespace {
// The lambdas call Instance when they run, so building this static object does not itself create
// the collection.
const eBlockBinding g_waypointsBlock(kBlockWaypoints,
                                     {[](eSDLReader& reader) { eWaypoints::Instance().Load(reader); },
                                      [](eSDLWriter& writer) { eWaypoints::Instance().Save(writer); }});
}  // namespace

// Made on the first call and held by a plain pointer, so its destructor does not run at program
// exit.
eWaypoints& eWaypoints::Instance() {
  static eWaypoints* waypoints = new eWaypoints();
  return *waypoints;
}

eWaypoints::eWaypoints() {
  Subscribe(kEventWorldGone);
  Subscribe(kEventInitEnding);
}

const char* eWaypoints::GetName() const { return BlockKeyword(kBlockWaypoints); }

eWaypoints::~eWaypoints() { Clear(); }

eWaypoint* eWaypoints::Find(const eRemapableId& name) const {
  const auto it = byRecord_.find(&name.GetText());
  return it == byRecord_.end() ? nullptr : it->second;
}

// "4095" gives 4095, while "4096" and "12a" give -1. Leading zeros are dropped, so "7" and "007"
// stand for the same identifier.
int32_t eWaypoints::NumericId(const eRemapableId& name, bool warn) {
  const std::string& text = name.GetText();
  if (text.empty()) return -1;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    // Growth stops once the value passes the int32_t maximum, so a long run of digits cannot
    // overflow the int64_t. The loop still goes on, because a later character that is not a digit
    // makes the text a plain name without a warning.
    if (value <= std::numeric_limits<int32_t>::max()) value = value * 10 + (c - '0');
  }
  if (value >= kIdCapacity) {
    // Beyond the allocator: the name stays a plain name.
    if (warn) ERROR_WARNING_FMT(eFormat("Waypoint id %1% out of range, used as a name") << text);
    return -1;
  }
  return static_cast<int32_t>(value);
}

// Allocate already takes the identifier, so callers set reservedId_ from the name and must not
// reserve it again.
eRemapableId eWaypoints::FreshName() {
  int id = 0;
  if (!ids_.Allocate(id)) ERROR_REPORT("Can't allocate waypoint id");
  return eRemapableId(std::to_string(id));
}

void eWaypoints::Register(tRef<eWaypoint> waypoint) {
  // Taken before the move below empties the reference.
  eWaypoint* added = waypoint.Get();
  added->SetViewFrom(GetView());
  const auto [it, inserted] = waypoints_.emplace(added->name_, std::move(waypoint));
  if (!inserted) return;
  byRecord_[&added->name_.GetText()] = added;
  // The size before the push is the index the new slot gets.
  added->slot_ = static_cast<int32_t>(slots_.size());
  slots_.push_back({added, &added->name_.GetText()});
  // Links to its name, dangling until now, lead somewhere.
  InvalidateLinkSlots();
}

// Waypoints with 2, 0 and 1 links in slot order give offsets 0, 2, 2, 3, so slot 1 has an empty
// range. The extra last offset lets the final slot be read like the others.
const eWaypoints::eLinkSlots& eWaypoints::GetLinkSlots() const {
  if (linkSlotsValid_) return linkSlots_;
  linkSlots_.offsets.clear();
  linkSlots_.targets.clear();
  linkSlots_.offsets.reserve(slots_.size() + 1);
  linkSlots_.offsets.push_back(0);
  for (const eSlot& slot : slots_) {
    for (const eWaypointLink& link : slot.waypoint->GetLinks()) {
      // FindTarget runs first and renews the link's hint, so targetSlot is current when it is
      // stored.
      linkSlots_.targets.push_back(FindTarget(link) != nullptr ? link.targetSlot : -1);
    }
    linkSlots_.offsets.push_back(static_cast<uint32_t>(linkSlots_.targets.size()));
  }
  linkSlotsValid_ = true;
  return linkSlots_;
}

void eWaypoints::Load(eSDLReader& reader) {
  currentGroup_ = eRemapableId();
  if (reader.Peek(eSDLToken::String)) {
    currentGroup_ = eRemapableId(reader.GetString());
    if (std::find(groups_.begin(), groups_.end(), currentGroup_) == groups_.end()) groups_.push_back(currentGroup_);
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    LoadWaypoint(reader);
    reader.ExpectBlockEnd();
  }
  // Reset again so that waypoints created afterwards do not join the group of the last block read.
  currentGroup_ = eRemapableId();
}

eWaypoint* eWaypoints::LoadWaypoint(eSDLReader& reader, std::map<eRemapableId, eRemapableId>* renames) {
  tRef<eWaypoint> waypoint(new eWaypoint(), kAdoptRef);
  waypoint->group_ = currentGroup_;
  eRemapableId name;
  ReadName(reader, name);
  if (renames != nullptr) {
    // The name in the file may already be in use here, so it serves just as the key by which the
    // caller can find the new one.
    waypoint->name_ = FreshName();
    waypoint->reservedId_ = NumericId(waypoint->name_, false);
    (*renames)[name] = waypoint->name_;
  } else {
    const int32_t id = NumericId(name, true);
    if (id >= 0) {
      if (!ids_.Reserve(id)) ERROR_REPORT("Can't use waypoint id, it already used");
      waypoint->reservedId_ = id;
    }
    if (waypoints_.find(name) != waypoints_.end()) {
      // The guard below does not exist yet, so the identifier is given back by hand before the
      // error is raised.
      if (waypoint->reservedId_ >= 0) {
        (void)ids_.Release(waypoint->reservedId_, 0);
        waypoint->reservedId_ = -1;
      }
      ERROR_REPORT("waypoint ID must be unique");
    }
    waypoint->name_ = name;
  }
  // Until it is registered the waypoint gives its identifier back itself
  // when a block of it fails.
  struct eUnreserve {
    eWaypoints& owner;
    eWaypoint& waypoint;
    bool armed = true;
    // The guard is declared after the waypoint and so is destroyed before it, while reservedId_
    // can still be read.
    ~eUnreserve() {
      if (armed && waypoint.reservedId_ >= 0) (void)owner.ids_.Release(waypoint.reservedId_, 0);
    }
  } unreserve{*this, *waypoint};
  waypoint->LoadBlocks(reader);
  // From here the identifier belongs to the registered waypoint, and Remove or Clear releases it.
  unreserve.armed = false;
  eWaypoint* added = waypoint.Get();
  Register(std::move(waypoint));
  return added;
}

void eWaypoints::AddGroup(const eRemapableId& group) {
  if (!group.IsEmpty() && std::find(groups_.begin(), groups_.end(), group) == groups_.end()) groups_.push_back(group);
}

void eWaypoints::RemoveGroup(const eRemapableId& group) { std::erase(groups_, group); }

// Uses the same mark as MarkSelected, so whichever of the two is called last decides what is
// shown.
void eWaypoints::SetVisibleGroups(const std::vector<eRemapableId>& groups) {
  for (auto& [name, waypoint] : waypoints_) {
    waypoint->SetSelected(std::find(groups.begin(), groups.end(), waypoint->group_) != groups.end());
  }
}

eWaypoint* eWaypoints::Create() {
  tRef<eWaypoint> waypoint(new eWaypoint(), kAdoptRef);
  waypoint->group_ = currentGroup_;
  waypoint->name_ = FreshName();
  waypoint->reservedId_ = NumericId(waypoint->name_, false);
  eWaypoint* added = waypoint.Get();
  Register(std::move(waypoint));
  return added;
}

void eWaypoints::Remove(eWaypoint* waypoint) {
  const auto it = waypoints_.find(waypoint->name_);
  // A waypoint that is not the one held under its name is ignored, so removing it twice while it
  // is still alive does nothing.
  if (it == waypoints_.end() || it->second.Get() != waypoint) return;
  if (waypoint->reservedId_ >= 0) (void)ids_.Release(waypoint->reservedId_, 0);
  waypoint->reservedId_ = -1;
  byRecord_.erase(&waypoint->name_.GetText());
  // The last slot fills the gap.
  const eSlot last = slots_.back();
  // With slots A, B, C, D, removing B puts D in slot 1 and leaves three. Removing the last copies
  // it onto itself, which is why slot_ is set to -1 after this and not before.
  slots_[static_cast<size_t>(waypoint->slot_)] = last;
  last.waypoint->slot_ = waypoint->slot_;
  slots_.pop_back();
  waypoint->slot_ = -1;
  InvalidateLinkSlots();
  // Last, because dropping the map's reference may destroy the waypoint and the name text the
  // other tables point to.
  waypoints_.erase(it);
}

void eWaypoints::Clear() {
  for (auto& [name, waypoint] : waypoints_) {
    if (waypoint->reservedId_ >= 0) (void)ids_.Release(waypoint->reservedId_, 0);
    waypoint->reservedId_ = -1;
    // Reset on the waypoint itself, as another reference may keep it alive after the map lets go.
    waypoint->slot_ = -1;
  }
  // The index and slots hold plain pointers into the waypoints, so they are emptied before the map
  // releases them.
  byRecord_.clear();
  slots_.clear();
  InvalidateLinkSlots();
  waypoints_.clear();
  groups_.clear();
  currentGroup_ = eRemapableId();
  // The names went with the waypoints: the next mission's waypoints of the
  // same names must not show its link as highlighted.
  highlightFrom_ = eRemapableId();
  highlightTo_ = eRemapableId();
  view_ = nullptr;
  viewLooked_ = false;
  lines_ = nullptr;
}

void eWaypoints::Save(eSDLWriter& writer) const {
  std::vector<eRemapableId> order;
  order.emplace_back();
  for (const eRemapableId& group : groups_) {
    // The empty group is already first in the order, and listing it again would write its
    // waypoints twice.
    if (!group.IsEmpty()) order.push_back(group);
  }
  // Each group takes one pass over the whole map, so waypoints come in name order inside a block.
  // A waypoint reaches the file when its group is empty or listed.
  for (const eRemapableId& group : order) {
    writer.PushKeywordList(HelperKeywords());
    writer.OpenBlock(kBlockWaypoints);
    writer.PopKeywordList();
    writer.MarkOptional();
    bool named = false;
    for (const auto& [name, waypoint] : waypoints_) {
      if (!(waypoint->group_ == group)) continue;
      // The group's name goes first, so an empty group's block stays
      // droppable until its first waypoint.
      if (!group.IsEmpty() && !named) {
        WriteName(group, writer);
        named = true;
      }
      writer << eSDLWriter::NewLine;
      waypoint->WriteWaypoint(writer);
      Scene::LoadProgress::Advance("storing/waypoints", 0.5f);
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
}

void eWaypoints::RemoveDanglingLinks() {
  for (auto& [name, waypoint] : waypoints_) {
    // One pass is enough, since removing a link takes no waypoint away and so leaves no other link
    // dangling.
    waypoint->RemoveLinksIf([this](const eWaypointLink& link) { return Find(link.target) == nullptr; });
  }
}

void eWaypoints::MarkSelected(const std::vector<eWaypoint*>& selected) {
  for (auto& [name, waypoint] : waypoints_) {
    // The listed pointers are compared and not followed. An empty list clears the mark everywhere.
    waypoint->SetSelected(std::find(selected.begin(), selected.end(), waypoint.Get()) != selected.end());
  }
}

void eWaypoints::SetHighlightedLink(const eRemapableId& from, const eRemapableId& to) {
  highlightFrom_ = from;
  highlightTo_ = to;
}

eBone* eWaypoints::GetView() {
  // A separate flag records the attempt, so a null result is remembered too and Register does not
  // load again for each waypoint.
  if (!viewLooked_) {
    view_ = LoadEditorView("editor/view/waypoint");
    viewLooked_ = true;
  }
  return view_.Get();
}

void eWaypoints::HandleEvent(eEvent& event) {
  if (event.id == kEventWorldGone) {
    Clear();
  } else if (event.id == kEventInitEnding) {
    for (auto& [name, waypoint] : waypoints_) waypoint->PlaceOnGround();
  }
}

}  // namespace Helper
