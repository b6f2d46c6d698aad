/*
 * Reads, writes and edits waypoints and picks the way a unit takes between them. Links hold the
 * name of their target rather than a pointer, so a walk looks each one up in the eWaypoints
 * collection and copes with names that are not registered. The collection also keeps a table
 * derived from the link targets, and methods here that change a target or the number of links call
 * LinksChanged to invalidate it. Reading fills a waypoint block by block, and writing leaves out
 * values equal to their defaults, which reading then leaves in place.
 */
#include "mission/waypoints/waypoint.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/random.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/threads/thread_executer.h"
#include "mission/threads/thread_statement.h"
#include "mission/waypoints/waypoints.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"

namespace Helper {

namespace {
// A waypoint entry's blocks.
eSDLKeyword* g_waypointKeywords = nullptr;
// Read switches on these ids and WriteWaypoint opens blocks with them. Each keyword list numbers
// from 1 again, so kWaypointRadius, kLinkWeight and kFilterMids are all 1, and the list pushed at
// the time tells them apart.
enum : int32_t { kWaypointRadius = 1, kWaypointOffsetZ, kWaypointTransition, kWaypointCommands };
eSDLKeyword g_waypointRadius(g_waypointKeywords, "radius", kWaypointRadius);
eSDLKeyword g_waypointOffsetZ(g_waypointKeywords, "offsetz", kWaypointOffsetZ);
eSDLKeyword g_waypointTransition(g_waypointKeywords, "transition", kWaypointTransition);
eSDLKeyword g_waypointCommands(g_waypointKeywords, "commands", kWaypointCommands);

// A transition's blocks, and a filter's.
eSDLKeyword* g_linkKeywords = nullptr;
enum : int32_t { kLinkWeight = 1, kLinkFilter };
eSDLKeyword g_linkWeight(g_linkKeywords, "weight", kLinkWeight);
eSDLKeyword g_linkFilter(g_linkKeywords, "filter", kLinkFilter);

eSDLKeyword* g_filterKeywords = nullptr;
enum : int32_t { kFilterMids = 1, kFilterTag, kFilterInverse };
eSDLKeyword g_filterMids(g_filterKeywords, "mids", kFilterMids);
eSDLKeyword g_filterTag(g_filterKeywords, "tag", kFilterTag);
eSDLKeyword g_filterInverse(g_filterKeywords, "inverse", kFilterInverse);

// The mode of statement blocks run for the unit that arrives.
constexpr int32_t kUnitCommandMode = 1;
// Offsets smaller than this are written as none.
constexpr float kOffsetZEpsilon = 0.00001f;

// Depth first, links in order, on an explicit stack: a mission's chain of
// waypoints may be far longer than the thread's stack is deep.
eRemapableId WalkToPredecessor(const eWaypoint& start, const eRemapableId& target) {
  // A waypoint is entered at most once, which ends the walk on routes that form a circle.
  std::set<const eWaypoint*> entered{&start};
  // Each step holds a waypoint and the index of the link to try next.
  std::vector<std::pair<const eWaypoint*, size_t>> path{{&start, 0}};
  while (!path.empty()) {
    const eWaypoint* waypoint = path.back().first;
    // The index moves on before anything is pushed, because emplace_back may relocate the elements
    // of path; coming back to this waypoint then continues with its next link.
    const size_t at = path.back().second++;
    const auto& links = waypoint->GetLinks();
    if (at >= links.size()) {
      path.pop_back();
      continue;
    }
    const eWaypointLink& link = links[at];
    // The name is compared before the lookup, so a link counts even if its target was entered
    // before. The first hit in depth order wins: with links A to B, A to D and B to D, a walk from
    // A to D enters B first and returns B, not A.
    if (link.target == target) return waypoint->GetWaypointName();
    const eWaypoint* next = eWaypoint::Find(link.target);
    if (next == nullptr || !entered.insert(next).second) continue;
    path.emplace_back(next, 0);
  }
  return eRemapableId();
}
}  // namespace

// --- Links -----------------------------------------------------------------------------

bool eWaypointLink::Accepts(eActor* actor) const {
  if (actor == nullptr) return true;
  bool result = false;
  if (tag.IsEmpty()) {
    const uint16_t mid = Scene::ActorCalls().getId(actor);
    // With no ids and no tag the result stays false, so a link that has only inverse set accepts
    // every actor.
    result = !mids.empty() && std::find(mids.begin(), mids.end(), mid) != mids.end();
  } else {
    // An actor that is not a game entity carries no tags here: it fails a tag filter and passes an
    // inverted one.
    const auto* entity = dynamic_cast<const eGameEntity*>(Scene::ActorCalls().toEntity(actor));
    if (entity != nullptr) {
      for (const eTag& carried : entity->GetTags()) {
        if (carried == tag) {
          result = true;
          break;
        }
      }
    }
  }
  return inverse ? !result : result;
}

// --- Waypoint --------------------------------------------------------------------------

eWaypoint::eWaypoint() {
  commands_.SetCommandMode(kUnitCommandMode);
  SetSelected(true);
}

// The threads of its commands stand on the block deleted with it.
eWaypoint::~eWaypoint() { Thread::EndThreadsOf(this); }

eWaypoint* eWaypoint::Find(eRemapableId name) { return eWaypoints::Instance().Find(name); }

void eWaypoint::DDA_Handle() {
  ePointed::DDA_Handle();
  // Shown and packed, but a set has no effect: the editor renames through
  // the collection.
  eRemapableId shown = name_;
  DDA::HandleRemapableIdParameter("uid", &shown);
  DDA::Parameter<float>("radius", &radius);
  // The property is called "offset" while the file keyword for the same value is "offsetz".
  DDA::Parameter<float>("offset", &offsetz);
}

void eWaypoint::LinksChanged() { eWaypoints::Instance().InvalidateLinkSlots(); }

void eWaypoint::AddLink(eWaypointLink link) {
  links_.push_back(std::move(link));
  LinksChanged();
}

void eWaypoint::ClearLinks() {
  if (links_.empty()) return;
  links_.clear();
  LinksChanged();
}

// Several links may share a target; only the first is found. The pointer goes into links_ and
// holds until a link is added or removed.
eWaypointLink* eWaypoint::FirstLinkTo(const eRemapableId& target) {
  const auto it =
      std::find_if(links_.begin(), links_.end(), [&](const eWaypointLink& link) { return link.target == target; });
  return it == links_.end() ? nullptr : &*it;
}

// The table of link targets stays valid, as neither a weight nor a filter changes where a link
// leads.
bool eWaypoint::SetLinkWeight(const eRemapableId& target, int32_t weight) {
  eWaypointLink* link = FirstLinkTo(target);
  if (link == nullptr) return false;
  link->weight = weight;
  return true;
}

// Replaces the whole filter. Empty ids, an empty tag and false for inverse leave the link
// unfiltered.
bool eWaypoint::SetLinkFilter(const eRemapableId& target, std::vector<uint16_t> mids, eTag tag, bool inverse) {
  eWaypointLink* link = FirstLinkTo(target);
  if (link == nullptr) return false;
  link->mids = std::move(mids);
  link->tag = std::move(tag);
  link->inverse = inverse;
  return true;
}

eRemapableId eWaypoint::ChooseNext(eActor* actor, const eRemapableId& cameFrom) const {
  if (links_.empty()) return eRemapableId();
  bool backLink = false;
  // Summed in 64 bits: two weights of 2,000,000,000 already exceed a 32-bit integer.
  int64_t sum = 0;
  std::vector<const eWaypointLink*> candidates;
  for (const eWaypointLink& link : links_) {
    // The back link is set aside before its filter and weight are looked at, so it remains the way
    // out of a dead end even when the filter would refuse the actor.
    if (link.target == cameFrom) {
      backLink = true;
      continue;
    }
    if (link.IsFiltered() && !link.Accepts(actor)) continue;
    candidates.push_back(&link);
    // A negative weight (a damaged file) counts as 0: never chosen.
    sum += std::max(link.weight, 0);
  }
  int64_t d = 0;
  // When the weights add up to 0 no random number is drawn, which keeps the shared sequence as it
  // was, and the loop below picks nothing because 0 is not greater than 0.
  if (sum != 0) d = static_cast<int64_t>(Core::Random()) % sum;
  int64_t running = 0;
  for (const eWaypointLink* link : candidates) {
    // Each link owns a stretch of the sum as long as its weight. With weights 1 and 3 and a random
    // number of 6, d is 6 % 4 = 2: the running sum 1 does not exceed it, 4 does, so the second
    // link is taken.
    running += std::max(link->weight, 0);
    if (running > d) return link->target;
  }
  return backLink ? cameFrom : eRemapableId();
}

eRemapableId eWaypoint::FindPredecessor(eActor* actor, const eRemapableId& first) const {
  (void)actor;
  const eWaypoint* start = Find(first);
  if (start == nullptr) return eRemapableId();
  return WalkToPredecessor(*start, name_);
}

void eWaypoint::Search(eSearch& search) {
  // A named local, so that it lives until the block has been searched; a temporary would be gone
  // at the end of its own statement.
  const eSearchContext commands(search, eSearch::ContextCommand);
  commands_.Search(search);
}

void eWaypoint::RemapLinks(const std::map<eRemapableId, eRemapableId>& renames) {
  bool changed = false;
  for (eWaypointLink& link : links_) {
    // Each target is looked up once, so renames do not chain: with A to B and B to C in the table,
    // a link to A ends at B.
    const auto it = renames.find(link.target);
    if (it == renames.end()) continue;
    link.target = it->second;
    changed = true;
  }
  if (changed) LinksChanged();
}

void eWaypoint::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    ePointed::Read(phase, reader);
    return;
  }
  // The list is pushed only to resolve the keyword and popped on both paths, before the base class
  // or a case below reads further.
  reader.PushKeywordList(g_waypointKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    ePointed::Read(phase, reader);
    return;
  }
  const int32_t id = reader.GetKeywordId();
  reader.PopKeywordList();
  switch (id) {
    case kWaypointRadius:
      radius = reader.GetFloat();
      if (radius == 0.0f) ERROR_REPORT("radius is zero!");
      break;
    case kWaypointOffsetZ:
      offsetz = reader.GetFloat();
      break;
    case kWaypointTransition:
      ReadLink(reader);
      break;
    case kWaypointCommands:
      DDA::Unpack(commands_, reader);
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
}

void eWaypoint::ReadLink(eSDLReader& reader) {
  // Read into a waypoint not registered yet, as a rule; told anyway, as the
  // link joins at once.
  LinksChanged();
  // The link is filled in place through this reference, so nothing may add to links_ until the
  // method returns. A transition without a weight block keeps weight 1.
  eWaypointLink& link = links_.emplace_back();
  ReadName(reader, link.target);
  reader.PushKeywordList(g_linkKeywords);
  // Stops at the first token that does not start a block; the end of the transition itself is left
  // to the caller.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kLinkWeight:
        link.weight = reader.GetInt();
        break;
      case kLinkFilter:
        ReadFilter(reader, link);
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

void eWaypoint::ReadFilter(eSDLReader& reader, eWaypointLink& link) {
  reader.PushKeywordList(g_filterKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kFilterTag:
        link.tag.InitFromString(reader.GetString());
        break;
      case kFilterMids:
        // A second list of ids replaces the first instead of adding to it.
        link.mids.clear();
        while (reader.Peek(eSDLToken::Int)) {
          auto mid = static_cast<uint16_t>(reader.GetInt());
          // The id goes through the scene's remapping before it is stored, so the filter is
          // compared with ids as they are after loading.
          Scene::RemapActorId(mid);
          link.mids.push_back(mid);
        }
        break;
      case kFilterInverse:
        // The block has no content: its presence means true, and WriteWaypoint leaves it out for
        // false.
        link.inverse = true;
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

void eWaypoint::WriteWaypoint(eSDLWriter& writer) const {
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  WriteName(name_, writer);
  WritePosition(writer);
  writer.PushKeywordList(g_waypointKeywords);
  // An omitted radius reads back as 200, so changing kDefaultRadius would change waypoints already
  // saved without one.
  if (radius != kDefaultRadius) {
    writer.OpenBlock(kWaypointRadius);
    writer.Stream().WriteFloat(radius);
    writer << eSDLWriter::EndBlock;
  }
  if (std::fabs(offsetz) >= kOffsetZEpsilon) {
    writer.OpenBlock(kWaypointOffsetZ);
    writer.Stream().WriteFloat(offsetz);
    writer << eSDLWriter::EndBlock;
  }
  for (const eWaypointLink& link : links_) {
    writer.OpenBlock(kWaypointTransition);
    WriteName(link.target, writer);
    // Pushed after the transition block is opened, since that keyword belongs to the waypoint
    // list, and popped again before the block is closed. The filter's list nests in the same way.
    writer.PushKeywordList(g_linkKeywords);
    if (link.weight != 1) {
      writer.OpenBlock(kLinkWeight);
      writer.Stream().WriteInt(link.weight);
      writer << eSDLWriter::EndBlock;
    }
    if (link.IsFiltered()) {
      writer.OpenBlock(kLinkFilter);
      writer.PushKeywordList(g_filterKeywords);
      if (!link.mids.empty()) {
        writer.OpenBlock(kFilterMids);
        for (const uint16_t mid : link.mids) writer.Stream().WriteInt(mid);
        writer << eSDLWriter::EndBlock;
      }
      if (!link.tag.IsEmpty()) {
        writer.OpenBlock(kFilterTag);
        writer.WriteString(link.tag.GetText());
        writer << eSDLWriter::EndBlock;
      }
      if (link.inverse) writer.OpenBlock(kFilterInverse) << eSDLWriter::EndBlock;
      writer.PopKeywordList();
      writer << eSDLWriter::EndBlock;
    }
    writer.PopKeywordList();
    writer << eSDLWriter::EndBlock;
  }
  writer.OpenBlock(kWaypointCommands);
  writer.MarkOptional();
  DDA::Pack(commands_, writer);
  writer << eSDLWriter::EndBlock;
  writer.PopKeywordList();
  writer << eSDLWriter::EndBlock;
}

}  // namespace Helper
