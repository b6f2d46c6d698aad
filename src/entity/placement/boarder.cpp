// The boarder's data, doors, places for boarding, leaving, and the graph.
// The walkers are in boarder_walker.cpp.
//
//   {Boarder
//       {Door "door_left" {Queue 2} {Chain "left"} {auto_release_time 1.5}}
//       {Node "step"} {Place "driver"}
//       {Anm "climb" {Forward {Begin "climb_in" 1.2 LinkEnd} {Loop "crawl"} {Speed 2} {fix_orientation}}
//                    {Reverse {End "climb_out"}}}
//       {Link "door_left" "step" {Anm "climb"} {Forward PutOff} {Reverse PutOn}}
//       {Link "step" "driver" {Anm "[fsm]"}}
//   }
#include "entity/placement/boarder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <string>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/string_helpers.h"
#include "entity/entity_api.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/vec2.h"
#include "render/text/text_labels.h"
#include "view/shape_area.h"
#include "view/shape_draw.h"

namespace {

// The one list the keyword objects below are constructed with and that Read and Write push, so a
// key is spelled the same in both directions. Its null is set by constant initialisation, before
// those constructors run.
eSDLKeyword* g_boarderKeywords = nullptr;
using eBoarderKeys = Entity::eBoarder;
const eSDLKeyword g_boarderLink(g_boarderKeywords, "Link", eBoarderKeys::kLink);
const eSDLKeyword g_boarderNode(g_boarderKeywords, "Node", eBoarderKeys::kNode);
const eSDLKeyword g_boarderPlace(g_boarderKeywords, "Place", eBoarderKeys::kPlace);
const eSDLKeyword g_boarderDoor(g_boarderKeywords, "Door", eBoarderKeys::kDoor);
const eSDLKeyword g_boarderAttach(g_boarderKeywords, "Attach", eBoarderKeys::kAttach);
const eSDLKeyword g_boarderAnm(g_boarderKeywords, "Anm", eBoarderKeys::kAnm);
const eSDLKeyword g_boarderForward(g_boarderKeywords, "Forward", eBoarderKeys::kForward);
const eSDLKeyword g_boarderReverse(g_boarderKeywords, "Reverse", eBoarderKeys::kReverse);
const eSDLKeyword g_boarderBegin(g_boarderKeywords, "Begin", eBoarderKeys::kBegin);
const eSDLKeyword g_boarderLoop(g_boarderKeywords, "Loop", eBoarderKeys::kLoop);
const eSDLKeyword g_boarderEnd(g_boarderKeywords, "End", eBoarderKeys::kEnd);
const eSDLKeyword g_boarderBase(g_boarderKeywords, "Base", eBoarderKeys::kBase);
const eSDLKeyword g_boarderSpeed(g_boarderKeywords, "Speed", eBoarderKeys::kSpeed);
const eSDLKeyword g_boarderQueue(g_boarderKeywords, "Queue", eBoarderKeys::kQueue);
const eSDLKeyword g_boarderPutOn(g_boarderKeywords, "PutOn", eBoarderKeys::kPutOn);
const eSDLKeyword g_boarderPutOff(g_boarderKeywords, "PutOff", eBoarderKeys::kPutOff);
const eSDLKeyword g_boarderLinkEnd(g_boarderKeywords, "LinkEnd", eBoarderKeys::kLinkEnd);
const eSDLKeyword g_boarderLinkBegin(g_boarderKeywords, "LinkBegin", eBoarderKeys::kLinkBegin);
const eSDLKeyword g_boarderChain(g_boarderKeywords, "Chain", eBoarderKeys::kChain);
const eSDLKeyword g_boarderFixOrientation(g_boarderKeywords, "fix_orientation", eBoarderKeys::kFixOrientation);
const eSDLKeyword g_boarderRotate(g_boarderKeywords, "rotate", eBoarderKeys::kRotate);
const eSDLKeyword g_boarderAutoRelease(g_boarderKeywords, "auto_release_time", eBoarderKeys::kAutoReleaseTime);
const eSDLKeyword g_boarderWalker(g_boarderKeywords, "Walker", eBoarderKeys::kWalker);
const eSDLKeyword g_boarderState(g_boarderKeywords, "State", eBoarderKeys::kState);
const eSDLKeyword g_boarderActor(g_boarderKeywords, "Actor", eBoarderKeys::kActor);
const eSDLKeyword g_boarderSelected(g_boarderKeywords, "Selected", eBoarderKeys::kSelected);
const eSDLKeyword g_boarderFrom(g_boarderKeywords, "From", eBoarderKeys::kFrom);
const eSDLKeyword g_boarderNext(g_boarderKeywords, "Next", eBoarderKeys::kNext);
const eSDLKeyword g_boarderTo(g_boarderKeywords, "To", eBoarderKeys::kTo);
const eSDLKeyword g_boarderEdge(g_boarderKeywords, "Edge", eBoarderKeys::kEdge);
const eSDLKeyword g_boarderOnExit(g_boarderKeywords, "OnExit", eBoarderKeys::kOnExit);
const eSDLKeyword g_boarderAnimating(g_boarderKeywords, "Animating", eBoarderKeys::kAnimating);
const eSDLKeyword g_boarderAlpha(g_boarderKeywords, "Alpha", eBoarderKeys::kAlpha);
const eSDLKeyword g_boarderChainDoor(g_boarderKeywords, "ChainDoor", eBoarderKeys::kChainDoor);

// Speeds in data files are metres per second: 20 world units a metre, 1000
// milliseconds a second.
constexpr float kSpeedScale = 0.02f;
// Larger than the squared distances FindExitDoor compares, so the first suitable door replaces it.
constexpr float kNoDoorYet = 1e38f;
constexpr int32_t kGraphCircleLayer = 18;
constexpr int32_t kGraphLabelLayer = 19;
constexpr uint32_t kGraphLabelFlags = 33;
constexpr uint32_t kGraphLineColour = 0xFF00FFFF;
constexpr float kGraphCircleRadius = 5.0f;
constexpr uint8_t kWaterTerrain = 3;
constexpr uint8_t kDeepWaterTerrain = 4;
constexpr uint8_t kSwampTerrain = 5;

// Consumes the opening brace and the key. The caller reads the values and must finish with
// ExpectBlockEnd.
int32_t OpenBoarderBlock(eSDLReader& reader) {
  reader.ExpectBlockStart();
  return reader.GetKeywordId();
}

// A fraction in [0, 1) from the program's generator.
float RandomFraction() { return static_cast<float>(Core::Random() & 0xFFFFFF) * (1.0f / 16777216.0f); }

uint32_t KindColour(int32_t kind) {
  switch (kind) {
    case Entity::eBoarder::NodeNode:
      return 0xFFFFFF00;
    case Entity::eBoarder::NodeDoor:
      return 0xFF00FF00;
    case Entity::eBoarder::NodePlace:
    case Entity::eBoarder::NodeAttach:
      return 0xFFFF0000;
    default:
      return 0xFF000000;
  }
}

// The kind bit is what makes the static_cast valid; a null entity or one of another kind gives
// null, which callers treat as no soldier or no holder.
eGameEntity* AsGame(eEntity* entity) {
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

}  // namespace

namespace Entity {

// --- The exit order's hold --------------------------------------------------------------------

eOrderRef::eOrderRef(const eOrderRef& other) : order_(other.order_) {
  if (order_) OrderCalls().addRef(order_);
}

// The new reference is taken before the old one is released. On self-assignment the other order
// could drop the last reference and leave a dead order behind.
eOrderRef& eOrderRef::operator=(const eOrderRef& other) {
  if (other.order_) OrderCalls().addRef(other.order_);
  if (order_) OrderCalls().release(order_);
  order_ = other.order_;
  return *this;
}

eOrderRef::~eOrderRef() {
  if (order_) OrderCalls().release(order_);
}

// --- Data -------------------------------------------------------------------------------------

const eSDLKeyword* eBoarder::GetKeywords() { return g_boarderKeywords; }

// A function-local static, so the pointers that graph edges keep to it stay valid through every
// rebuild.
const eBoarder::ePart& eBoarder::DefaultPart() {
  static const ePart part;
  return part;
}

// As empty as DefaultPart but a separate object: an edge's part pointer can then tell an "[fsm]"
// link from a link without an animation.
const eBoarder::ePart& eBoarder::FsmPart() {
  static const ePart part;
  return part;
}

eBoarder::~eBoarder() = default;

tRef<eResource> eBoarder::New() const { return tRef<eResource>(new eBoarder(), kAdoptRef); }

// Copies what was declared, not what is going on: graph, walkers and pending records stay out. A
// source of another resource type gives only its base part.
eResource* eBoarder::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eBoarder*>(&source);
  if (!other) return this;
  nodes_ = other->nodes_;
  links_ = other->links_;
  animations_.clear();
  // The animations are cloned, not shared, because graph edges point into their parts and the two
  // boarders may be destroyed at different times.
  for (const auto& animation : other->animations_) animations_.push_back(std::make_unique<eAnimation>(*animation));
  doors_.clear();
  for (const eDoor& declared : other->doors_) {
    // Only the declared settings are taken over. The bone, user, queue and release time belong to
    // the other entity's doors, so they start fresh here.
    eDoor& door = doors_.emplace_back();
    door.name = declared.name;
    door.tolerance = declared.tolerance;
    door.chain = declared.chain;
    door.autoRelease = declared.autoRelease;
  }
  return this;
}

const eBoarder::eAnimation* eBoarder::FindAnimation(const eTag& name) const {
  for (const auto& animation : animations_) {
    if (animation->name == name) return animation.get();
  }
  return nullptr;
}

int32_t eBoarder::FindNode(const eTag& name) const {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// --- Reading ----------------------------------------------------------------------------------

void eBoarder::Read(int32_t phase, eSDLReader& reader) {
  // Phases other than the block phase hold nothing of the boarder's and go straight to the base.
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_boarderKeywords);
  // The boarder's keywords are tried first. If the next token is none of them, the list is popped
  // before the base reads, so the base does not see these keys and the pushes stay balanced.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kNode:
      ReadNode(reader, NodeNode);
      break;
    case kPlace:
      ReadNode(reader, NodePlace);
      break;
    case kDoor:
      ReadNode(reader, NodeDoor);
      break;
    case kAttach:
      ReadNode(reader, NodeAttach);
      break;
    case kLink:
      ReadLink(reader);
      break;
    case kAnm:
      ReadAnimation(reader);
      break;
    case kWalker:
      ReadWalker(reader);
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
  reader.PopKeywordList();
}

void eBoarder::ReadNode(eSDLReader& reader, int32_t kind) {
  const eTag name(reader.GetString());
  // All node kinds share one set of names, so a Place named like an earlier Door is skipped as
  // well. FindNode relies on names being unique.
  if (FindNode(name) >= 0) {
    // The first declaration stands.
    (void)reader.SkipBlock(true);
    return;
  }
  nodes_.push_back({kind, name, false});
  if (kind != NodeDoor) return;
  // A door has two records: the node for the graph and this one for its queue and user. They share
  // the name, which ResolveDoorBones also uses as the bone's name.
  eDoor& door = doors_.emplace_back();
  door.name = name;
  while (reader.Peek(eSDLToken::BlockStart)) {
    switch (OpenBoarderBlock(reader)) {
      case kQueue:
        // A bare {Queue} sets no limit on how much longer this door's queue may be than the
        // shortest one. FindEntryDoors adds this value in 64 bits because of INT_MAX.
        door.tolerance = reader.Peek(eSDLToken::Number) ? reader.GetInt() : INT_MAX;
        break;
      case kChain:
        door.chain = eTag(reader.GetString());
        break;
      case kAutoReleaseTime:
        door.autoRelease = reader.ReadMilliseconds();
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eBoarder::ReadLink(eSDLReader& reader) {
  // The end names are stored unchecked. BuildGraph looks them up, so a link may stand before its
  // nodes in the file, and one with an unknown end is passed over there.
  eLink& link = links_.emplace_back();
  link.from = eTag(reader.GetString());
  link.to = eTag(reader.GetString());
  while (reader.Peek(eSDLToken::BlockStart)) {
    const int32_t key = OpenBoarderBlock(reader);
    switch (key) {
      case kAnm:
        link.animation = eTag(reader.GetString());
        break;
      case kChain:
        link.chain = eTag(reader.GetString());
        break;
      case kForward:
      case kReverse: {
        uint8_t& flags = key == kForward ? link.forward : link.reverse;
        // Naming a side discards the flags it had, so an empty {Forward} leaves none set. The
        // words that follow then switch single bits on or off.
        flags = 0;
        while (reader.Peek(eSDLToken::Keyword)) {
          const int32_t word = reader.GetKeywordId();
          if (word != kPutOn && word != kPutOff) ERROR_REPORT("unexpected token");
          const uint8_t bit = word == kPutOn ? FlagPutOn : FlagPutOff;
          flags = reader.GetBool() ? (flags | bit) : (flags & ~bit);
        }
        break;
      }
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eBoarder::ReadAnimation(eSDLReader& reader) {
  const eTag name(reader.GetString());
  // Unlike a repeated node, a repeated animation name extends the existing entry: slots given
  // again are overwritten and the others keep their values.
  eAnimation* animation = const_cast<eAnimation*>(FindAnimation(name));
  if (!animation) {
    // Held by pointer, so growing the vector moves no animation and pointers to its parts stay
    // valid.
    animations_.push_back(std::make_unique<eAnimation>());
    animation = animations_.back().get();
    animation->name = name;
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    const int32_t side = OpenBoarderBlock(reader);
    if (side != kForward && side != kReverse) ERROR_REPORT("unexpected token");
    ePart& part = side == kForward ? animation->forward : animation->reverse;
    while (reader.Peek(eSDLToken::BlockStart)) {
      const int32_t key = OpenBoarderBlock(reader);
      switch (key) {
        case kBegin:
        case kLoop:
        case kEnd:
        case kBase: {
          eSlot& slot = key == kBegin ? part.begin : key == kLoop ? part.loop : key == kEnd ? part.end : part.base;
          slot.animation = reader.GetString();
          // Rate and link mode are both optional but come in this order: {Begin "climb_in" 1.2
          // LinkEnd} sets rate 1.2 and LinkModeEnd, and a missing one leaves the slot's value
          // alone.
          if (reader.Peek(eSDLToken::Number)) slot.rate = reader.GetFloat();
          if (reader.Peek(eSDLToken::Keyword)) {
            const int32_t mode = reader.GetKeywordId();
            if (mode != kLinkEnd && mode != kLinkBegin) ERROR_REPORT("unexpected token");
            slot.mode = mode == kLinkEnd ? LinkModeEnd : LinkModeBegin;
          }
          break;
        }
        case kSpeed:
          // {Speed 2} becomes 2 * 0.02 = 0.04 world units per millisecond, which is 40 units or 2
          // metres a second.
          part.speed = reader.GetFloat() * kSpeedScale;
          break;
        case kFixOrientation:
        case kRotate: {
          const uint8_t bit = key == kFixOrientation ? PartFixOrientation : PartRotate;
          part.flags = reader.GetBool() ? (part.flags | bit) : (part.flags & ~bit);
          break;
        }
        default:
          ERROR_REPORT("unexpected token");
      }
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
  }
}

namespace {

// The order holder, kind, then place or bone has to match WriteNodeRef. Entity ids pass through
// the remapping, so they fit the scene being loaded and not the one that was saved.
void ReadNodeRef(eSDLReader& reader, eBoarder::eNodeRef& ref) {
  ref.set = true;
  ref.holder = PlacementSceneCalls().remapEntityId(static_cast<uint16_t>(reader.GetInt()));
  ref.kind = reader.GetInt();
  if (ref.kind == eBoarder::NodePlace) {
    ref.place = reader.GetInt();
  } else {
    ref.bone = reader.GetString();
  }
}

// An unset reference writes no block at all. Reading then leaves it unset, and Resolve answers -1
// for it.
void WriteNodeRef(eSDLWriter& writer, int32_t key, const eBoarder::eNodeRef& ref) {
  if (!ref.set) return;
  writer.OpenBlock(key);
  writer.Stream().WriteInt(ref.holder);
  writer.Stream().WriteInt(ref.kind);
  if (ref.kind == eBoarder::NodePlace) {
    writer.Stream().WriteInt(ref.place);
  } else {
    writer.WriteString(ref.bone);
  }
  writer << eSDLWriter::EndBlock;
}

}  // namespace

void eBoarder::ReadWalker(eSDLReader& reader) {
  // The walker is kept as ids and names, not as live links. Resolve can turn a reference into a
  // vertex once its holder exists and the graph is built.
  eWalkerRecord& record = pending_.emplace_back();
  while (reader.Peek(eSDLToken::BlockStart)) {
    switch (OpenBoarderBlock(reader)) {
      case kActor:
        record.actor = PlacementSceneCalls().remapActorId(static_cast<uint16_t>(reader.GetInt()));
        break;
      case kState:
        record.state = reader.GetInt();
        break;
      case kSelected:
        record.selected = reader.GetBool();
        break;
      case kFrom:
        ReadNodeRef(reader, record.from);
        break;
      case kNext:
        ReadNodeRef(reader, record.next);
        break;
      case kTo:
        ReadNodeRef(reader, record.to);
        break;
      case kAnimating:
        record.animating = reader.GetBool();
        break;
      case kAlpha:
        record.alpha = reader.GetFloat();
        break;
      case kOnExit:
        record.exitOrder = eOrderRef(OrderCalls().readOrder(reader));
        break;
      case kChainDoor:
        record.chainDoor = eTag(reader.GetString());
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

// --- Writing ----------------------------------------------------------------------------------

void eBoarder::Write(eSDLWriter& writer) const {
  // Nodes, links, doors and animations are not written, just the walkers, so a boarder with nobody
  // under way adds nothing to the output.
  if (walkers_.empty() && pending_.empty()) return;
  writer.PushKeywordList(g_boarderKeywords);
  for (const eWalker& walker : walkers_) WriteWalker(writer, walker);
  // Records not restored yet are kept as they were read.
  for (const eWalkerRecord& record : pending_) {
    // Uses the keys and omissions of WriteWalker, so live and pending walkers give blocks of one
    // form. A key added in one place belongs in the other and in ReadWalker.
    writer.OpenBlock(kWalker);
    if (record.actor != 0xFFFF) {
      writer.OpenBlock(kActor);
      writer.Stream().WriteInt(record.actor);
      writer << eSDLWriter::EndBlock;
    }
    if (record.state != 0) {
      writer.OpenBlock(kState);
      writer.Stream().WriteInt(record.state);
      writer << eSDLWriter::EndBlock;
    }
    if (record.selected) writer.OpenBlock(kSelected) << eSDLWriter::EndBlock;
    WriteNodeRef(writer, kFrom, record.from);
    WriteNodeRef(writer, kNext, record.next);
    WriteNodeRef(writer, kTo, record.to);
    if (record.animating) writer.OpenBlock(kAnimating) << eSDLWriter::EndBlock;
    if (record.alpha != 0.0f) {
      writer.OpenBlock(kAlpha);
      writer.Stream().WriteFloat(record.alpha);
      writer << eSDLWriter::EndBlock;
    }
    if (record.exitOrder) {
      writer.OpenBlock(kOnExit);
      OrderCalls().writeOrder(record.exitOrder.Get(), writer);
      writer << eSDLWriter::EndBlock;
    }
    if (!record.chainDoor.IsEmpty())
      writer.OpenBlock(kChainDoor).WriteString(record.chainDoor.GetText()) << eSDLWriter::EndBlock;
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}

void eBoarder::WriteWalker(eSDLWriter& writer, const eWalker& walker) const {
  writer.OpenBlock(kWalker);
  // A walker whose actor is gone, or is no game entity, gets no Actor key.
  if (const eGameEntity* soldier = AsGame(walker.actor.Get())) {
    writer.OpenBlock(kActor);
    writer.Stream().WriteInt(CrewCalls().getActorId(soldier));
    writer << eSDLWriter::EndBlock;
  }
  if (walker.state != 0) {
    writer.OpenBlock(kState);
    writer.Stream().WriteInt(walker.state);
    writer << eSDLWriter::EndBlock;
  }
  if (walker.selected) writer.OpenBlock(kSelected) << eSDLWriter::EndBlock;
  // Vertex numbers are valid just for the present graph, so the ends are saved as a holder with a
  // place number or a bone name.
  WriteNodeRef(writer, kFrom, RefOf(walker.from));
  WriteNodeRef(writer, kNext, RefOf(walker.next));
  WriteNodeRef(writer, kTo, RefOf(walker.to));
  // The speed itself is not saved, just the fact that it is not 0.
  if (walker.speed != 0.0f) writer.OpenBlock(kAnimating) << eSDLWriter::EndBlock;
  if (walker.alpha != 0.0f) {
    writer.OpenBlock(kAlpha);
    writer.Stream().WriteFloat(walker.alpha);
    writer << eSDLWriter::EndBlock;
  }
  if (walker.exitOrder) {
    writer.OpenBlock(kOnExit);
    OrderCalls().writeOrder(walker.exitOrder.Get(), writer);
    writer << eSDLWriter::EndBlock;
  }
  // The door's name is written while the chain is active; a name left over from an earlier chain
  // is not.
  if (walker.chained && !walker.chainDoor.IsEmpty()) {
    writer.OpenBlock(kChainDoor).WriteString(walker.chainDoor.GetText()) << eSDLWriter::EndBlock;
  }
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

eBoarder::eNodeRef eBoarder::RefOf(int32_t vertex) const {
  eNodeRef ref;
  // Covers -1, the mark for no vertex, as well as numbers beyond the graph. These and vertices
  // whose boarder has no owner give an unset reference.
  if (vertex < 0 || static_cast<size_t>(vertex) >= graph_.size()) return ref;
  const eVertex& v = graph_[static_cast<size_t>(vertex)];
  const eGameEntity* holder = v.boarder ? v.boarder->GetOwner() : nullptr;
  if (!holder) return ref;
  ref.set = true;
  ref.holder = holder->GetId();
  ref.kind = v.kind;
  if (v.kind == NodePlace) {
    ref.place = v.place;
  } else if (v.bone) {
    ref.bone = v.bone->GetTag().GetText();
  }
  return ref;
}

// The reverse of RefOf: gives a vertex number in the graph of the holder's root boarder, or -1
// when the holder, its boarder, the bone or the vertex cannot be found.
int32_t eBoarder::Resolve(const eNodeRef& ref) {
  if (!ref.set) return -1;
  eGameEntity* holder = AsGame(SceneCalls().findEntity(ref.holder));
  if (!holder || holder->GetBoarder().IsSharedEmpty()) return -1;
  eBoarder& boarder = holder->GetBoarder();
  if (ref.kind == NodePlace) return boarder.FindVertexOfPlace(ref.place);
  eSkeleton* skeleton = holder->GetSkeleton();
  eBone* bone = skeleton ? skeleton->FindBone(eTag(ref.bone)) : nullptr;
  if (!bone) return -1;
  // The holder may itself be attached to another entity, in which case its vertices stand in the
  // root's graph. Comparing the boarder as well keeps to the vertices the holder added.
  std::vector<eVertex>& graph = boarder.GetRootBoarder().graph_;
  for (size_t i = 0; i < graph.size(); ++i) {
    if (graph[i].boarder == &boarder && graph[i].bone == bone) return static_cast<int32_t>(i);
  }
  return -1;
}

// --- Doors ------------------------------------------------------------------------------------

void eBoarder::ResolveDoorBones() {
  eSkeleton* skeleton = owner_ ? owner_->GetSkeleton() : nullptr;
  // A door whose bone is missing keeps its record but gets null, and the door searches pass over
  // it. The pointers belong to the present skeleton, so this has to be repeated when the skeleton
  // changes.
  for (eDoor& door : doors_) door.bone = skeleton ? skeleton->FindBone(door.name) : nullptr;
}

// A door without a bone counts as absent, so nobody can claim it or queue at it.
eBoarder::eDoor* eBoarder::FindDoor(const eTag& name) {
  for (eDoor& door : doors_) {
    if (door.name == name && door.bone) return &door;
  }
  return nullptr;
}

bool eBoarder::IsDoorFree(const eDoor& door) const {
  // A release time of 0 means no delay. With release time 5000, the door is still taken at 4999
  // and free at 5000, provided it has no user.
  return !door.user && (door.releaseTime == 0 || door.releaseTime <= Core::GetTime());
}

bool eBoarder::ClaimDoor(eEntity* entity, const eTag& name) {
  eDoor* door = FindDoor(name);
  // Claiming a door again for its present user succeeds. The release delay is not looked at here;
  // IsDoorFree is the test that includes it.
  if (!door || (door->user && door->user.Get() != entity)) return false;
  door->user.Set(entity);
  return true;
}

void eBoarder::ReleaseDoorOf(eEntity* entity) {
  for (eDoor& door : doors_) {
    if (door.user && door.user.Get() == entity) {
      // Just the user is cleared. A release time set earlier stays and keeps IsDoorFree false
      // until it has passed.
      door.user.Set(nullptr);
      return;
    }
  }
}

void eBoarder::SetDoorReleaseDelay(eEntity* entity, float seconds) {
  for (eDoor& door : doors_) {
    // The door is found through its user, so the delay has to be set before ReleaseDoorOf clears
    // that user. A delay of 1.5 seconds gives the current time plus 1500.
    if (door.user && door.user.Get() == entity) {
      door.releaseTime = Core::GetTime() + static_cast<int32_t>(seconds * 1000.0f);
      return;
    }
  }
}

void eBoarder::EnqueueAtDoor(eEntity* entity, const eTag& name) {
  // An unknown door is ignored. Nothing checks for an entry already there, so an entity queued
  // twice counts twice, and DequeueFromDoors takes out one entry per call.
  if (eDoor* door = FindDoor(name)) door->queue.emplace_back(entity);
}

void eBoarder::DequeueFromDoors(eEntity* entity) {
  for (eDoor& door : doors_) {
    const auto found = std::find_if(door.queue.begin(), door.queue.end(),
                                    [&](const SoftLink<eEntity>& waiting) { return waiting.Get() == entity; });
    if (found != door.queue.end()) {
      door.queue.erase(found);
      return;
    }
  }
}

// Offers the root boarder's doors from which the place can be reached and whose load is near the
// smallest. The holder is set once an owner exists, even when the result is false; the door list
// is then empty.
bool eBoarder::FindEntryDoors(int32_t place, eGameEntity*& holder, std::vector<eDoor*>& doors) {
  doors.clear();
  if (!owner_) return false;
  eBoarder& root = GetRootBoarder();
  holder = root.owner_;
  const int32_t target = FindVertexOfPlace(place);
  if (target < 0) return false;
  struct eCandidate {
    int32_t vertex;
    eDoor* door;
    int32_t load;
  };
  std::vector<eCandidate> candidates;
  for (eDoor& door : root.doors_) {
    if (!door.bone) continue;
    const int32_t vertex = root.FindVertexOfDoor(door);
    // Both numbers index the root's graph, even when the place belongs to an attached entity, so
    // they can be compared and searched together.
    if (vertex < 0 || !root.IsReachable(vertex, target)) continue;
    int32_t load = 0;
    // Entries whose entity is gone stay in the queue but do not count.
    for (const SoftLink<eEntity>& waiting : door.queue) load += waiting ? 1 : 0;
    candidates.push_back({vertex, &door, load + (door.user ? 1 : 0)});
  }
  if (candidates.empty()) return false;
  int32_t smallest = INT_MAX;
  for (const eCandidate& c : candidates) smallest = std::min(smallest, c.load);
  // Puts the doors in graph order, so the result does not follow the order of their loads.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const eCandidate& a, const eCandidate& b) { return a.vertex < b.vertex; });
  for (const eCandidate& c : candidates) {
    // With loads 0, 2 and 3 and a tolerance of 2 for each door, the limit is 2 and the first two
    // are offered. The 64-bit sum holds even a tolerance of INT_MAX.
    const int64_t limit = static_cast<int64_t>(smallest) + c.door->tolerance;
    if (c.load <= limit) doors.push_back(c.door);
  }
  return !doors.empty();
}

// --- Places for boarding ------------------------------------------------------------------------

int16_t eBoarder::FindBoardPlace(eEntity* entity) const {
  if (!owner_) return ePlacer::kNone;
  const std::vector<ePlacer::ePlace>& places = owner_->GetPlacer().GetPlaces();
  for (size_t i = 0; i < places.size(); ++i) {
    const ePlacer::ePlace& place = places[i];
    const bool reserved = place.reservation && place.reservation == entity;
    // A reservation on a disabled or broken place ends the search with no place, instead of moving
    // the entity on to a later one.
    if (reserved && (place.Has(ePlacer::FlagDisabled) || place.Has(ePlacer::FlagBroken))) return ePlacer::kNone;
    // Places with FlagNoCollect match anybody, because ReservePlace stores no reservation on them.
    // One that stands before the reserved place in the list is therefore returned first.
    if (place.Has(ePlacer::FlagNoCollect) || reserved) return static_cast<int16_t>(i);
  }
  return ePlacer::kNone;
}

// Gives the same answer through out and as the result, and reserves nothing. The owner cannot
// board itself. kAny picks the first suitable place, while a given index is accepted or refused
// with no substitute.
int16_t eBoarder::CheckBoardPlace(int16_t& out, eEntity* entity, int32_t index) const {
  out = ePlacer::kNone;
  if (!owner_ || index == ePlacer::kNone || entity == owner_) return out;
  const ePlacer& placer = owner_->GetPlacer();
  const std::vector<ePlacer::ePlace>& places = placer.GetPlaces();
  if (index == ePlacer::kAny) {
    for (size_t i = 0; i < places.size(); ++i) {
      if (places[i].Has(ePlacer::FlagNoCollect) || places[i].IsFree()) return out = static_cast<int16_t>(i);
    }
    return out;
  }
  const ePlacer::ePlace* place = placer.GetPlace(index);
  if (place && (place->Has(ePlacer::FlagNoCollect) || place->IsFree())) out = static_cast<int16_t>(index);
  return out;
}

int16_t eBoarder::ReserveBoardPlace(int16_t& out, eEntity* entity, const eTag& name) {
  out = ePlacer::kNone;
  if (!owner_) return out;
  const int16_t found = owner_->GetPlacer().FindPlaceIndex(name, true, true);
  if (found == ePlacer::kNone) return out;
  // The check also refuses the owner itself and a place that is not free, so ReservePlace is
  // reached with an index it may overwrite.
  if (CheckBoardPlace(out, entity, found) >= 0) ReservePlace(entity, out);
  return out;
}

void eBoarder::ReservePlace(eEntity* entity, int32_t index) {
  if (!owner_) return;
  ePlacer::ePlace* place = owner_->GetPlacer().GetPlace(index);
  if (!place) return;
  // Overwrites an existing reservation without asking, so the caller has to check first. A place
  // with FlagNoCollect stays unreserved and open to others, yet the event is still sent.
  if (!place->Has(ePlacer::FlagNoCollect)) place->reservation = entity;
  owner_->SendEvent(ePlacer::EventOccupancyChanged);
}

void eBoarder::CancelReservation(eEntity* entity) {
  if (!owner_) return;
  ePlacer& placer = owner_->GetPlacer();
  for (size_t i = 0; i < placer.Size(); ++i) {
    ePlacer::ePlace* place = placer.GetPlace(static_cast<int32_t>(i));
    // The search ends at the first match, so one call frees one place. The event goes out even
    // when the entity had no reservation.
    if (place->reservation && place->reservation == entity) {
      place->reservation = nullptr;
      break;
    }
  }
  owner_->SendEvent(ePlacer::EventOccupancyChanged);
}

bool eBoarder::TakeReservedPlace(eGameEntity* entity) {
  const int16_t index = FindBoardPlace(entity);
  // FindBoardPlace gives kNone without an owner, so the index test also guards the use of owner_
  // after it.
  return index >= 0 && owner_->GetPlacer().TakePlace(entity, index);
}

// --- Leaving ----------------------------------------------------------------------------------

const char* eBoarder::GetStandingState(const eGameEntity* actor) const {
  if (!actor) return "stand";
  const auto terrain = static_cast<uint8_t>(actor->GetTerrainType() & 0xFF);
  // Deep water and swamp mean swimming in any case; plain water does so only when the chassis mode
  // is 1.
  const bool inWater = terrain == kDeepWaterTerrain || terrain == kSwampTerrain ||
                       (terrain == kWaterTerrain && ChassisCalls().getMode(actor) == 1);
  return inWater ? "swim_idle" : "stand";
}

bool eBoarder::ExitPlace(eExitResult& result, int32_t place, uint32_t flags, const Vec3& target) {
  // Reset first, so a failed call leaves no entity and no door in the result.
  result.entity = nullptr;
  result.door = eTag::Empty();
  if (!owner_) return false;
  ePlacer& placer = owner_->GetPlacer();
  const ePlacer::ePlace* seat = placer.GetPlace(place);
  eGameEntity* soldier = seat ? seat->GetOccupant() : nullptr;
  if (!soldier || !(soldier->GetKind() & eEntity::KindActor)) return false;
  eDoor* door = nullptr;
  if (!(flags & ExitNoDoor)) {
    // The owner's own obstacle areas would block the points tested in front of its doors, so they
    // are off during the search. They are switched on again before the result is examined, so the
    // failing return restores them too.
    owner_->SetObstacleAreasFlag(false);
    // The door is sought while the soldier still sits in the place, because the search takes the
    // radius from the occupant. Without a door the call fails here and the soldier stays seated.
    door = FindExitDoor(place, target, flags);
    owner_->SetObstacleAreasFlag(true);
    if (!door) return false;
    result.door = door->name;
  }
  // Holds the soldier through the calls below, as the place gives up its occupant in FreePlace.
  tRef<eGameEntity> keep(soldier);
  result.entity = soldier;
  (void)placer.FreePlace(place);
  if (flags & ExitSettle) soldier->MoveTo(nullptr, nullptr);
  if (door && door->bone) {
    // The soldier is set on the door bone's position; the rotation argument is null, so none is
    // given.
    const Vec3 at = door->bone->GetWorldMatrix().T;
    soldier->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    soldier->OnTransformChanged(eEntity::ChangedPosition, 0);
  }
  if (flags & ExitStanding) {
    // Leaving without a door always gives "stand". Otherwise the state follows the terrain, and
    // this step comes after the move to the door.
    OrderCalls().forceState(soldier, (flags & ExitNoDoor) ? "stand" : GetStandingState(soldier));
    OrderCalls().applyState(soldier);
  }
  return true;
}

bool eBoarder::EmitActor(eExitResult& result, int32_t place, Order::eOrder* emitTarget, const Vec3& position) {
  // An order supplies both the point and the exit flags. Without one, the given position is used
  // and the nearest door is asked for.
  const Vec3 target = emitTarget ? OrderCalls().getEmitPoint(emitTarget) : position;
  const uint32_t flags = emitTarget ? OrderCalls().getEmitFlags(emitTarget) : ExitNearest;
  // The vertex of the place before it is freed.
  const int32_t from = FindVertexOfPlace(place);
  if (!ExitPlace(result, place, flags, target)) return false;
  // An exit without a door leaves the name empty, so the soldier is not sent walking. The same
  // holds when the place had no vertex in the graph.
  if (!result.door.IsEmpty() && from >= 0) {
    // The reference added here is the one that eOrderRef gives back when it is destroyed, so the
    // caller's own reference is untouched.
    if (emitTarget) OrderCalls().addRef(emitTarget);
    const eOrderRef order(emitTarget);
    GetRootBoarder().WalkToDoor(result.entity, place, result.door, order);
  }
  return true;
}

bool eBoarder::EmitWorker(eGameEntity* actor, uint32_t flags) {
  if (!owner_ || !actor) return false;
  ePlacer& placer = owner_->GetPlacer();
  for (int16_t index : placer.GetWorkerPlaces()) {
    if (placer.GetPlaces()[static_cast<size_t>(index)].occupant.Get() == actor) {
      eExitResult result;
      // The zero point matters just when the place has no link bone; otherwise FindExitDoor
      // measures from that bone.
      return ExitPlace(result, index, flags, Vec3::Zero);
    }
  }
  return false;
}

// A door qualifies if it has a bone and can be reached from the place. Unless ExitAnyDoor is set,
// it must also be free and have open ground before it. ExitNearest then picks the closest; without
// it, each suitable door replaces the one before, so the last is returned.
eBoarder::eDoor* eBoarder::FindExitDoor(int32_t place, const Vec3& target, uint32_t flags) {
  if (!owner_) return nullptr;
  eBoarder& root = GetRootBoarder();
  const int32_t start = FindVertexOfPlace(place);
  const ePlacer::ePlace* seat = owner_->GetPlacer().GetPlace(place);
  if (start < 0 || !seat) return nullptr;
  eGameEntity* soldier = seat->GetOccupant();
  // An occupant that is no actor is treated as nobody, which makes the radius below 0.
  if (soldier && !(soldier->GetKind() & eEntity::KindActor)) soldier = nullptr;
  // Distances are measured from the seat's bone. The target point stands in for it when the place
  // has no link bone.
  const Vec3 from = seat->linkBone ? seat->linkBone->GetWorldMatrix().T : target;
  eDoor* best = nullptr;
  float bestDistance = kNoDoorYet;
  for (eDoor& door : root.doors_) {
    if (!door.bone) continue;
    const int32_t vertex = root.FindVertexOfDoor(door);
    if (vertex < 0 || !root.IsReachable(start, vertex)) continue;
    if (!(flags & ExitAnyDoor)) {
      if (!root.IsDoorFree(door)) continue;
      // Three tries to find ground in front of the door.
      const Mat34& world = door.bone->GetWorldMatrix();
      const float radius = soldier ? BoardingPathCalls().getRadius(soldier) : 0.0f;
      // The door is taken to face against the first axis of its bone.
      const float facing = std::atan2(-world.R0.y, -world.R0.x);
      bool open = false;
      for (int i = 0; i < 3 && !open; ++i) {
        // Draws a random point in the half circle before the door: for radius 10 it lies less than
        // 30 units away and at most 90 degrees to either side. The draws use the program's
        // generator, so two calls may judge the same door differently.
        const float distance = RandomFraction() * 3.0f * radius;
        const float angle = facing + (RandomFraction() * 2.0f - 1.0f) * 1.5707964f;
        const Vec3 point(world.T.x + std::cos(angle) * distance, world.T.y + std::sin(angle) * distance, world.T.z);
        open = !BoardingPathCalls().isBlocked(soldier, point);
      }
      if (!open) continue;
    }
    if (flags & ExitNearest) {
      // Squared distances order the doors in the same way and save the root.
      const float distance = Vec3::DistanceSquared(door.bone->GetWorldMatrix().T, from);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = &door;
      }
    } else {
      best = &door;
    }
  }
  return best;
}

// --- Graph ------------------------------------------------------------------------------------

eBoarder& eBoarder::GetRootBoarder() {
  eGameEntity* at = owner_;
  if (!at) return *this;
  // Climbs while the entity is linked as an attached place and its parent has a boarder of its
  // own. A gun attached to a truck that is attached to a ship gives the ship's boarder; any other
  // link kind ends the climb.
  while (true) {
    const eLinker& linker = at->GetLinker();
    eGameEntity* parent = linker.GetParent();
    if (!parent || linker.GetLinkKind() != eLinker::LinkPlace || parent->GetBoarder().IsSharedEmpty()) break;
    at = parent;
  }
  return at->GetBoarder();
}

void eBoarder::AddPlaceNodes() {
  if (!owner_) return;
  for (const ePlacer::ePlace& place : owner_->GetPlacer().GetPlaces()) {
    // A place already declared by name keeps its declared kind, which also makes a second call add
    // nothing twice.
    if (FindNode(place.name) >= 0) continue;
    const bool attach = place.Has(ePlacer::FlagAttach) && !place.entityName.empty();
    nodes_.push_back({attach ? NodeAttach : NodePlace, place.name, false});
  }
  // The rebuild is done at the root, since an attached entity's vertices live in the root's graph.
  GetRootBoarder().RebuildGraph();
}

void eBoarder::RebuildGraph() {
  // The list is moved out first, so the loop runs on a list that calls made for a walker cannot
  // change through walkers_.
  std::vector<eWalker> walking = std::move(walkers_);
  walkers_.clear();
  for (eWalker& walker : walking) {
    eGameEntity* soldier = AsGame(walker.actor.Get());
    if (!soldier) continue;
    // Walkers hold vertex numbers of the old graph, which would mean other vertices afterwards.
    // They are therefore stopped and dropped before the graph is cleared.
    AbortWalker(walker);
    Falldown(*soldier);
  }
  graph_.clear();
  // Lets anyone who keeps vertex numbers notice that they belong to an earlier graph.
  ++graphGeneration_;
  BuildGraph(graph_, nullptr);
  if (owner_ && walking.size() != 0) owner_->UpdateQuantable();
}

void eBoarder::BuildGraph(std::vector<eVertex>& graph, eBoarder* parent) {
  (void)parent;
  if (!owner_) return;
  eSkeleton* skeleton = owner_->GetSkeleton();
  ePlacer& placer = owner_->GetPlacer();
  // Maps a node number to its vertex number, with -1 for nodes left out. If the second of three
  // nodes has no bone, the map is 0, -1, 1. The numbers do not start at 0 when other boarders have
  // already added vertices.
  std::vector<int32_t> vertexOf(nodes_.size(), -1);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const eNode& node = nodes_[i];
    if (node.disabled) continue;
    eVertex vertex;
    vertex.kind = node.kind;
    vertex.boarder = this;
    if (node.kind == NodeNode || node.kind == NodeDoor) {
      eBone* bone = skeleton ? skeleton->FindBone(node.name) : nullptr;
      // Nodes and doors are located by their bone and are left out without it. Places are kept
      // even when no bone is found.
      if (!bone) continue;
      vertex.bone = bone;
    } else {
      vertex.place = placer.FindPlaceIndex(node.name, false, false);
      if (const ePlacer::ePlace* place = placer.IsValidPlace(vertex.place) ? placer.GetPlace(vertex.place) : nullptr) {
        vertex.bone = place->linkBone;
      }
    }
    vertexOf[i] = static_cast<int32_t>(graph.size());
    graph.push_back(std::move(vertex));
  }
  // Attached boarders add their vertices and links before this one's links are read: links to an
  // attach node need their doors, and later growth of the graph would invalidate the target
  // reference used below.
  for (const ePlacer::ePlace& place : placer.GetPlaces()) {
    eGameEntity* occupant = place.GetOccupant();
    if (place.Has(ePlacer::FlagAttach) && occupant && !occupant->GetBoarder().IsSharedEmpty()) {
      occupant->GetBoarder().BuildGraph(graph, this);
    }
  }
  for (const eLink& link : links_) {
    const int32_t fromNode = FindNode(link.from);
    const int32_t toNode = FindNode(link.to);
    if (fromNode < 0 || toNode < 0) continue;
    const int32_t from = vertexOf[static_cast<size_t>(fromNode)];
    const int32_t to = vertexOf[static_cast<size_t>(toNode)];
    if (from < 0 || to < 0) continue;
    const eAnimation* animation = nullptr;
    const bool fsm = link.animation.GetText() == kFsmAnimation;
    // A name that matches no animation falls back to DefaultPart, just like a link that names
    // none.
    if (!fsm && !link.animation.IsEmpty()) animation = FindAnimation(link.animation);
    const ePart* forward = fsm ? &FsmPart() : animation ? &animation->forward : &DefaultPart();
    const ePart* reverse = fsm ? &FsmPart() : animation ? &animation->reverse : &DefaultPart();
    // A chain makes the link one way, so no reverse edge is added.
    const bool oneWay = !link.chain.IsEmpty();
    const eVertex& target = graph[static_cast<size_t>(to)];
    // A link to an attach node is spread over the doors of the entity attached there: with two
    // doors, it becomes two edges and, unless chained, two reverse ones. While nobody is attached,
    // the link gives no edges.
    if (target.kind == NodeAttach) {
      const ePlacer::ePlace* place = placer.IsValidPlace(target.place) ? placer.GetPlace(target.place) : nullptr;
      eGameEntity* occupant = place ? place->GetOccupant() : nullptr;
      if (!occupant) continue;
      const eBoarder* attached = &occupant->GetBoarder();
      for (size_t v = 0; v < graph.size(); ++v) {
        if (graph[v].kind != NodeDoor || graph[v].boarder != attached) continue;
        graph[static_cast<size_t>(from)].edges.push_back({static_cast<int32_t>(v), forward, link.forward, link.chain});
        if (!oneWay) graph[v].edges.push_back({from, reverse, link.reverse, link.chain});
      }
      continue;
    }
    graph[static_cast<size_t>(from)].edges.push_back({to, forward, link.forward, link.chain});
    if (!oneWay) graph[static_cast<size_t>(to)].edges.push_back({from, reverse, link.reverse, link.chain});
  }
}

int32_t eBoarder::FindVertexOfPlace(int32_t place) {
  // Place numbers start anew in each boarder, so the match in the shared graph also compares the
  // boarder. The result is a vertex number of the root's graph, or -1.
  const std::vector<eVertex>& graph = GetRootBoarder().graph_;
  for (size_t i = 0; i < graph.size(); ++i) {
    const eVertex& v = graph[i];
    if (v.boarder == this && (v.kind == NodePlace || v.kind == NodeAttach) && v.place == place) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t eBoarder::FindVertexOfDoor(const eDoor& door) {
  const std::vector<eVertex>& graph = GetRootBoarder().graph_;
  for (size_t i = 0; i < graph.size(); ++i) {
    // The test on the door's bone matters: without it, a door lacking a bone would match a place
    // vertex that has none either.
    if (door.bone && graph[i].bone == door.bone) return static_cast<int32_t>(i);
  }
  return -1;
}

// No path is asked for, so a negative answer of FindPath is all that is used.
bool eBoarder::IsReachable(int32_t start, int32_t target) { return FindPath(start, target, nullptr) >= 0; }

void eBoarder::OnLinkChanged() {
  // Once attached, this boarder's vertices belong in the root's graph, so its own must be empty.
  // After a detachment it is its own root, and the rebuild fills the graph again.
  graph_.clear();
  GetRootBoarder().RebuildGraph();
}

void eBoarder::OnOwnerGone() {
  if (!owner_) return;
  // The root is found through owner_, so this has to happen before the owner is cleared.
  eBoarder& root = GetRootBoarder();
  if (&root != this) root.ForgetBoarder(this);
  // The walkers are dropped without being aborted or made to fall. Held in a local, they are
  // destroyed at the end, when the boarder already has no owner, walkers or graph.
  std::vector<eWalker> walking = std::move(walkers_);
  walkers_.clear();
  graph_.clear();
  owner_ = nullptr;
}

void eBoarder::ForgetBoarder(const eBoarder* gone) {
  for (eVertex& vertex : graph_) {
    if (vertex.boarder != gone) continue;
    // The vertices are blanked in place and not erased, so the numbers held by edges and walkers
    // keep their meaning. Kind -1 marks them as dead.
    vertex = eVertex();
    vertex.kind = -1;
  }
  // A second pass, because an edge may lead to a vertex that comes later in the list; all dead
  // vertices have to be marked before edges are judged.
  for (eVertex& vertex : graph_) {
    std::erase_if(vertex.edges,
                  [this](const eEdge& edge) { return graph_[static_cast<size_t>(edge.target)].kind < 0; });
  }
}

void eBoarder::OnSkeletonChanged(intptr_t argument) {
  if (argument == 1) return;
  // Door bones come first: the graph takes its bones from the new skeleton, and FindVertexOfDoor
  // compares the pointers of both.
  ResolveDoorBones();
  GetRootBoarder().RebuildGraph();
}

void eBoarder::DrawGraph(Render::eContext& context) {
  for (size_t i = 0; i < graph_.size(); ++i) {
    eVertex& vertex = graph_[i];
    // Vertices without a bone have no position, so they and the lines to them are left out.
    if (!vertex.bone) continue;
    const Vec3 at = vertex.bone->GetWorldMatrix().T;
    const uint32_t colour = KindColour(vertex.kind);
    eShapeArea circle;
    circle.Create(eBoundingCircle2(Vec2(at.x, at.y), kGraphCircleRadius));
    circle.SetHeight(at.z).SetColor(colour);
    circle.onGround = false;
    circle.Draw(context, kGraphCircleLayer);
    (void)Render::SelectTextLabel(&vertex, 0);
    Render::SetTextLabelText((eFormat("<c(%1%)>%2%") << Core::IntToString(static_cast<int32_t>(colour), true)
                                                     << vertex.bone->GetTag().GetText())
                                 .GetText());
    Render::DrawTextLabel(context, at, kGraphLabelLayer, kGraphLabelFlags);
    // Edges are drawn singly, so a two-way link is drawn twice, once from each end.
    for (const eEdge& edge : vertex.edges) {
      const eVertex& target = graph_[static_cast<size_t>(edge.target)];
      if (!target.bone) continue;
      Render::DrawLine(context, at, target.bone->GetWorldMatrix().T, kGraphLineColour, kGraphCircleLayer);
    }
  }
}

}  // namespace Entity
