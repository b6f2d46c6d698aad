/*
 * Follows a waypoint route by name and saves its state. Resolve turns the target's name into a
 * waypoint and fills in the name the walk will need next: next_ when going forward, from_ when
 * going backward. Start and Advance shift the names and leave that choice to Resolve, so the name
 * Advance moves into to_ was picked one step earlier. GetPoints looks further along the route
 * without changing this state. Load restores the names but resolves nothing, so in a new iterator
 * current_ stays null until Resolve is called.
 */
#include "mission/waypoints/waypoint_iterator.h"

#include "core/error.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/waypoints/waypoint.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"

namespace Helper {

namespace {
// Null by constant initialisation, so it is ready before the keyword objects below, which take it
// in their constructors, are built.
eSDLKeyword* g_iteratorKeywords = nullptr;
enum : int32_t {
  kIteratorFirst = 127,
  kIteratorFrom = 128,
  kIteratorTo = 129,
  kIteratorNext = 130,
  kIteratorSuspended = 132,
  kIteratorDirection = 133,
  kIteratorActor = 134,
};
eSDLKeyword g_iteratorActor(g_iteratorKeywords, "Actor", kIteratorActor);
eSDLKeyword g_iteratorFirst(g_iteratorKeywords, "First", kIteratorFirst);
eSDLKeyword g_iteratorFrom(g_iteratorKeywords, "From", kIteratorFrom);
eSDLKeyword g_iteratorTo(g_iteratorKeywords, "To", kIteratorTo);
eSDLKeyword g_iteratorNext(g_iteratorKeywords, "Next", kIteratorNext);
eSDLKeyword g_iteratorSuspended(g_iteratorKeywords, "Suspended", kIteratorSuspended);
eSDLKeyword g_iteratorDirection(g_iteratorKeywords, "Direction", kIteratorDirection);

// Indexed by eDirection, so the order has to follow Forward = 0 and Backward = 1. Unknown is -1
// and must not be used as an index.
const char* const kDirectionNames[] = {"forward", "backward"};

// An empty name is left out: a new iterator's names are empty already, so Load restores it by
// finding no block.
void WriteIteratorName(eSDLWriter& writer, int32_t id, const eRemapableId& name) {
  if (name.IsEmpty()) return;
  writer.OpenBlock(id);
  WriteName(name, writer);
  writer << eSDLWriter::EndBlock;
}
}  // namespace

void eWaypointIterator::Start(const eRemapableId& first, eActor* actor) {
  actor_ = actor;
  first_ = first;
  from_ = eRemapableId();
  to_ = first;
  next_ = eRemapableId();
  flags_ &= ~FlagSuspended;
  Resolve();
}

eWaypoint* eWaypointIterator::Resolve() {
  current_ = eWaypoint::Find(to_);
  if (current_ == nullptr) return nullptr;
  if (direction_ == Forward) {
    next_ = current_->ChooseNext(actor_, from_);
  } else if (direction_ == Backward) {
    from_ = current_->FindPredecessor(actor_, first_);
  }
  return current_;
}

// Forward, from A, to B, next C becomes from B, to C, and Resolve then chooses what follows C.
// Backward, to C, from B becomes to B, next C, and Resolve looks up B's predecessor. In both cases
// the old target is stored before to_ is overwritten.
void eWaypointIterator::Advance() {
  if (direction_ == Forward) {
    from_ = to_;
    to_ = next_;
  } else if (direction_ == Backward) {
    next_ = to_;
    to_ = from_;
  }
  Resolve();
}

void eWaypointIterator::SetDirection(int32_t direction) {
  // Without this return, repeating the present direction would still run the Advance below and
  // move the route on.
  if (direction == direction_) return;
  direction_ = direction;
  if (direction == Forward) {
    to_ = next_;
  } else if (direction == Backward) {
    to_ = from_;
  }
  Resolve();
  Advance();
}

// Elements of out past the returned count are left untouched. With an Unknown direction a resolved
// target is the one point given.
int eWaypointIterator::GetPoints(Vec3 (&out)[3]) const {
  if (current_ == nullptr) return 0;
  out[0] = current_->GetPosition();
  if (direction_ == Forward) {
    const eWaypoint* next = next_.IsEmpty() ? nullptr : eWaypoint::Find(next_);
    if (next == nullptr) return 1;
    out[1] = next->GetPosition();
    const eWaypoint* after = eWaypoint::Find(next->ChooseNext(actor_, next_));
    if (after == nullptr) return 2;
    out[2] = after->GetPosition();
    return 3;
  }
  if (direction_ == Backward) {
    const eWaypoint* from = from_.IsEmpty() ? nullptr : eWaypoint::Find(from_);
    if (from == nullptr) return 1;
    out[1] = from->GetPosition();
    const eWaypoint* before = eWaypoint::Find(from->FindPredecessor(actor_, first_));
    if (before == nullptr) return 2;
    out[2] = before->GetPosition();
    return 3;
  }
  return 1;
}

void eWaypointIterator::Save(eSDLWriter& writer) const {
  writer.PushKeywordList(g_iteratorKeywords);
  if (actor_ != nullptr) {
    writer.OpenBlock(kIteratorActor);
    writer.Stream().WriteInt(Scene::ActorCalls().getId(actor_));
    writer << eSDLWriter::EndBlock;
  }
  WriteIteratorName(writer, kIteratorFirst, first_);
  WriteIteratorName(writer, kIteratorFrom, from_);
  WriteIteratorName(writer, kIteratorTo, to_);
  WriteIteratorName(writer, kIteratorNext, next_);
  if (IsSuspended()) writer.OpenBlock(kIteratorSuspended) << eSDLWriter::EndBlock;
  if (direction_ != Forward) {
    writer.OpenBlock(kIteratorDirection);
    // A direction read as unknown has no name: it comes back unknown.
    const bool named = direction_ == Backward;
    writer.WriteString(named ? kDirectionNames[Backward] : "");
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

// Nothing is reset first: a field without a block keeps the value it had, so loading into a used
// iterator would mix old and new state.
void eWaypointIterator::Load(eSDLReader& reader) {
  reader.PushKeywordList(g_iteratorKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kIteratorFirst:
        ReadName(reader, first_);
        break;
      case kIteratorFrom:
        ReadName(reader, from_);
        break;
      case kIteratorTo:
        ReadName(reader, to_);
        break;
      case kIteratorNext:
        ReadName(reader, next_);
        break;
      case kIteratorSuspended:
        flags_ |= FlagSuspended;
        break;
      case kIteratorDirection: {
        const std::string name = reader.GetString();
        // Set before the search, so a name that matches neither entry leaves the direction
        // Unknown. A match stores its index, 1 for "backward".
        direction_ = Unknown;
        for (int32_t i = 0; i < 2; ++i) {
          if (eSDLKeyword::SameName(name, kDirectionNames[i])) direction_ = i;
        }
        break;
      }
      case kIteratorActor: {
        auto id = static_cast<uint16_t>(reader.GetInt());
        // The identifier read is remapped in place first, so that the look-up uses the remapped
        // one.
        Scene::RemapActorId(id);
        actor_ = Scene::FindActor(id);
        break;
      }
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

}  // namespace Helper
