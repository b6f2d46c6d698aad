/*
 * Reads collision volumes from their text form, places them in the world and tests them against
 * rays and against each other. Parsing fills a description that copies of a volume share, while
 * the "able" flags, the trace shape and the overlap state belong to each volume. Bind must follow
 * reading: it looks up the bone and computes the world matrix and its inverse, which tracing then
 * refreshes only when the bone's change counter differs. Overlaps are reported through
 * BeginOverlap and aged by StepOverlap, which ends one that was not reported again since the
 * previous step.
 */
#include "entity/game_entity/game_entity_volume.h"

#include <cmath>
#include <string>

#include "bone/skeleton.h"
#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/services.h"
#include "geometry/trace_volume_box.h"
#include "geometry/trace_volume_cylinder.h"
#include "geometry/trace_volume_polyhedron.h"
#include "geometry/trace_volume_sphere.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_transform.h"
#include "io/sdl_writer.h"

namespace {

// The constant initialiser sets this before the keyword objects below are constructed with it.
// Those objects must exist before a reader pushes the list.
eSDLKeyword* g_volumeKeywords = nullptr;

// The reading code switches on these ids. A new word needs an id here, a keyword object below and
// a case in SideOf or eVolumeGeneric::Read.
enum eVolumeWord : int32_t {
  kThickness = 32,
  kHollow = 33,
  kFront = 34,
  kRear = 35,
  kLeft = 36,
  kRight = 37,
  kTop = 38,
  kBottom = 39,
  kBone = 40,
  kPosition = 41,
  kOrientation = 42,
  kMatrix34 = 43,
  kCylinder = 44,
  kBox = 45,
  kSphere = 46,
  kPolyhedron = 47,
  kTags = 48,
  kComponent = 49,
  kDensity = 50,
  kMaterial = 51,
};

const eSDLKeyword s_thickness(g_volumeKeywords, "Thickness", kThickness);
const eSDLKeyword s_hollow(g_volumeKeywords, "Hollow", kHollow);
const eSDLKeyword s_front(g_volumeKeywords, "Front", kFront);
const eSDLKeyword s_rear(g_volumeKeywords, "Rear", kRear);
const eSDLKeyword s_left(g_volumeKeywords, "Left", kLeft);
const eSDLKeyword s_right(g_volumeKeywords, "Right", kRight);
const eSDLKeyword s_top(g_volumeKeywords, "Top", kTop);
const eSDLKeyword s_bottom(g_volumeKeywords, "Bottom", kBottom);
const eSDLKeyword s_bone(g_volumeKeywords, "Bone", kBone);
const eSDLKeyword s_position(g_volumeKeywords, "Position", kPosition);
const eSDLKeyword s_orientation(g_volumeKeywords, "Orientation", kOrientation);
const eSDLKeyword s_matrix34(g_volumeKeywords, "Matrix34", kMatrix34);
const eSDLKeyword s_cylinder(g_volumeKeywords, "Cylinder", kCylinder);
const eSDLKeyword s_box(g_volumeKeywords, "Box", kBox);
const eSDLKeyword s_sphere(g_volumeKeywords, "Sphere", kSphere);
const eSDLKeyword s_polyhedron(g_volumeKeywords, "Polyhedron", kPolyhedron);
const eSDLKeyword s_tags(g_volumeKeywords, "Tags", kTags);
const eSDLKeyword s_component(g_volumeKeywords, "Component", kComponent);
const eSDLKeyword s_density(g_volumeKeywords, "Density", kDensity);
const eSDLKeyword s_material(g_volumeKeywords, "Material", kMaterial);

// The side a side keyword names, -1 for any other keyword.
int SideOf(int32_t keyword) {
  // The results index eVolumeGeneric::sides and do not follow the keyword order: kTop is 38 but
  // gives 1, kRear is 35 but gives 4.
  switch (keyword) {
    case kFront:
      return 0;
    case kTop:
      return 1;
    case kLeft:
      return 2;
    case kRight:
      return 3;
    case kRear:
      return 4;
    case kBottom:
      return 5;
    default:
      return -1;
  }
}

// Keeps the volume keywords innermost while a volume body is read, on every
// way out.
class eVolumeKeywordScope {
 public:
  explicit eVolumeKeywordScope(eSDLReader& reader) : reader_(reader) { reader_.PushKeywordList(g_volumeKeywords); }
  ~eVolumeKeywordScope() { reader_.PopKeywordList(); }
  // A copy would pop the reader's keyword list a second time.
  eVolumeKeywordScope(const eVolumeKeywordScope&) = delete;
  eVolumeKeywordScope& operator=(const eVolumeKeywordScope&) = delete;

 private:
  eSDLReader& reader_;
};

// The index found is also the bit number in a volume's flags: "contact" is at 4, so its bit is 16.
// An unknown name gives -1, which must not reach a shift.
int FlagIndex(const std::string& name) {
  for (int i = 0; i < Entity::eVolume::kFlagNameCount; ++i) {
    if (name == Entity::eVolume::kFlagNames[i]) return i;
  }
  return -1;
}

// Reads "{able [clear] {name [n]} ...}" after its identifier.
void ReadAble(eSDLReader& reader, uint16_t& flags) {
  if (reader.Peek(eSDLToken::Ident)) {
    // Without "clear" the blocks that follow adjust the flags already set; with it they start from
    // none. From flags 18, "{able {bullet 0}}" leaves 16, while "{able clear {bullet}}" leaves 2.
    if (reader.GetIdent(true) == "clear") flags = 0;
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const int index = FlagIndex(reader.GetIdent(true));
    if (index < 0) ERROR_REPORT("unknown flag");
    const auto bit = static_cast<uint16_t>(1u << index);
    // A bare name switches the flag on; a number after it decides instead, 0 meaning off.
    const bool on = reader.Peek(eSDLToken::Int) ? reader.GetInt() != 0 : true;
    flags = on ? static_cast<uint16_t>(flags | bit) : static_cast<uint16_t>(flags & ~bit);
    reader.ExpectBlockEnd();
  }
}

}  // namespace

namespace Entity {

// The position of a name is its bit number, both for ReadAble and for WriteFlags. Reordering would
// change the meaning of the bits, and the flags are only 16 bits wide.
const char* const eVolume::kFlagNames[kFlagNameCount] = {
    "visible", "bullet", "overlap", "obstacle", "contact", "contact_ground", "blast",       "select",
    "hole",    "holed",  "touch",   "float",    "window",  "nolook",         "nowounddecal"};

// --- The description ------------------------------------------------------------------

const eGameEntityMaterial* eVolumeGeneric::GetMaterial() const {
  // Only entity materials are ever given to entity volumes.
  return static_cast<const eGameEntityMaterial*>(material.get());
}

// Values for all sides come first, then blocks that override single sides. "0.1 0.2 {Front 0.5}"
// gives each side 0.1 and 0.2, then sets sides[0].thickness to 0.5 and leaves its second value at
// 0.2. Numbers alone do not set FlagHollow; a leading keyword or a side block does.
void eVolumeGeneric::ReadThickness(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::Keyword)) {
    (void)reader.GetKeywordId();
    flags |= FlagHollow;
  }
  if (reader.Peek(eSDLToken::Number)) {
    const float thickness = reader.GetFloat();
    for (eSide& side : sides) side.thickness = thickness;
    if (reader.Peek(eSDLToken::Number)) {
      const float second = reader.GetFloat();
      for (eSide& side : sides) side.second = second;
    }
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const int index = SideOf(reader.GetKeywordId());
    if (index < 0) ERROR_REPORT("Wrong side");
    eSide& side = sides[static_cast<size_t>(index)];
    side.thickness = reader.GetFloat();
    if (reader.Peek(eSDLToken::Number)) side.second = reader.GetFloat();
    reader.ExpectBlockEnd();
    flags |= FlagHollow;
  }
}

// Reads one property, without the braces around it, which the caller handles. False means that the
// next token is no keyword or one not known here.
bool eVolumeGeneric::Read(eSDLReader& reader) {
  if (!reader.Peek(eSDLToken::Keyword)) return false;
  const int32_t keyword = reader.GetKeywordId();
  switch (keyword) {
    case kThickness:
      ReadThickness(reader);
      break;
    case kBone: {
      // Only the name is kept; eVolume::Bind looks the bone up in the owner's skeleton.
      bone = eTag(reader.GetString());
      break;
    }
    case kPosition:
      local.T.x = reader.GetFloat();
      local.T.y = reader.GetFloat();
      local.T.z = reader.GetFloat();
      break;
    case kOrientation:
      ReadMatrix(reader, local);
      break;
    case kMatrix34:
      ReadTransform(reader, local);
      break;
    case kCylinder: {
      const float radius = reader.GetFloat();
      const float length = reader.GetFloat();
      shape = tRef<TraceVolume::eObject>(new TraceVolume::eCylinder(radius, length), kAdoptRef);
      break;
    }
    case kBox: {
      Vec3 size;
      size.x = reader.GetFloat();
      size.y = reader.GetFloat();
      size.z = reader.GetFloat();
      shape = tRef<TraceVolume::eObject>(new TraceVolume::eBox(size), kAdoptRef);
      break;
    }
    case kSphere:
      shape = tRef<TraceVolume::eObject>(new TraceVolume::eSphere(reader.GetFloat()), kAdoptRef);
      break;
    // The hull's centre is not added to the placement yet, because a position or orientation may
    // still follow in the same body. eVolume::Read adds it after the last block.
    case kPolyhedron: {
      tRef<TraceVolume::ePolyhedron> polyhedron(new TraceVolume::ePolyhedron(), kAdoptRef);
      polyhedron->Load(eResourceName(reader.GetString()));
      shape = polyhedron;
      break;
    }
    case kTags: {
      // Copied before the load, which changes the tag list that holds the name.
      const eTag name = GetName();
      tags.Load(reader, false);
      // The volume's name stays its first tag.
      if (!name.IsEmpty() && (tags.IsEmpty() || !(tags[0] == name))) {
        // With the name "door" and the loaded tags "wood" and "steel", the list becomes "door",
        // "wood", "steel".
        eTags ordered;
        ordered.Add(name);
        for (const eTag& tag : tags) ordered.Add(tag);
        tags = ordered;
      }
      break;
    }
    case kComponent:
      component = eTag(reader.GetString());
      break;
    case kDensity:
      density = reader.GetFloat();
      break;
    case kMaterial: {
      // GetMaterial casts the stored material to eGameEntityMaterial without a check, so nothing
      // of another type may be stored here.
      std::shared_ptr<eGameEntityMaterial> found = FindMaterialRef(eTag(reader.GetString()));
      if (!found) ERROR_REPORT("Unknown material");
      material = std::move(found);
      break;
    }
    default:
      // The unknown keyword goes back to the reader, so that the caller finds it unread.
      reader.PutBack();
      return false;
  }
  return true;
}

// --- The volume ---------------------------------------------------------------------------

eVolume::eVolume(const eTag& name) : Physics::eVolumeRecord(tRef<eDescription>(new eVolumeGeneric(), kAdoptRef)) {
  // A volume without a name still has a description (with no tags), so
  // nothing has to ask whether there is one.
  if (!name.IsEmpty()) GetGeneric().tags.Add(name);
}

// The copy shares the description, so a later Read on either volume changes the placement of both.
// StateCentreApplied has to come along, or reading the copy would shift that shared placement by
// the hull's centre again. The overlap bits, owner and bone are not taken over; the copy needs its
// own Bind.
eVolume::eVolume(const eVolume& other)
    : Physics::eVolumeRecord(other.description), state(other.state & StateCentreApplied) {
  flags = other.flags;
  traceVolume = other.traceVolume;
}

eVolume::~eVolume() = default;

// Consumes blocks until something other than a block start follows. A block that begins with a
// keyword changes the shared description, an "able" block only this volume's flags.
void eVolume::Read(eSDLReader& reader) {
  {
    eVolumeKeywordScope scope(reader);
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      if (reader.Peek(eSDLToken::Keyword)) {
        if (!GetGeneric().Read(reader)) ERROR_REPORT("unexpected token");
      } else if (reader.GetIdent(true) == "able") {
        ReadAble(reader, flags);
      } else {
        ERROR_REPORT("unexpected token");
      }
      reader.ExpectBlockEnd();
    }
  }
  eVolumeGeneric& generic = GetGeneric();
  if (generic.shape && generic.shape->GetShapeType() == TraceVolume::kPolyhedron && !(state & StateCentreApplied)) {
    // The hull was centred when it loaded: the placement moves by the same
    // offset, once for the shared description.
    state |= StateCentreApplied;
    // The centre is in the hull's own axes, so it is turned by the local rotation before it is
    // added. With centre (0, 0, 2) and R2 = (1, 0, 0) the placement moves by 2 along x, not along
    // z.
    const Vec3& c = static_cast<const TraceVolume::ePolyhedron&>(*generic.shape).GetCentre();
    Vec3& t = generic.local.T;
    t.x += c.x * generic.local.R0.x + c.y * generic.local.R1.x + c.z * generic.local.R2.x;
    t.y += c.x * generic.local.R0.y + c.y * generic.local.R1.y + c.z * generic.local.R2.y;
    t.z += c.x * generic.local.R0.z + c.y * generic.local.R1.z + c.z * generic.local.R2.z;
  }
  // A trace shape that is already set, such as one taken over by a copy, is kept even if the
  // description has just received a new shape.
  if (!traceVolume) traceVolume = generic.shape;
}

// Writes only the flags that differ from the reference volume, or from the defaults without one.
// With flags 18 and base 2 the difference is 16, so only "contact 1" is written. No "clear" is
// written, so reading it back gives the same flags only from the same base.
void eVolume::WriteFlags(eSDLWriter& writer, const eVolume* reference) const {
  if (state & StateNoFlagsWritten) return;
  const uint16_t base = reference ? reference->flags : kDefaultFlags;
  eSDLWriter::eWriteStream& stream = writer.Stream();
  stream.WriteToken(eSDLToken::BlockStart);
  stream.WriteIdent("able", -1);
  writer.MarkOptional();
  for (int i = 0; i < kFlagNameCount; ++i) {
    const auto bit = static_cast<uint16_t>(1u << i);
    if (((flags ^ base) & bit) == 0) continue;
    stream.WriteToken(eSDLToken::BlockStart);
    stream.WriteIdent(kFlagNames[i], -1);
    stream.WriteInt((flags & bit) ? 1 : 0);
    stream.WriteToken(eSDLToken::BlockEnd);
  }
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

// False means that no bone was found; the matrices are then left as they were. For an actor the
// component may be set even so, since it is looked up first.
bool eVolume::Bind() {
  component = nullptr;
  bone = nullptr;
  if (!owner) return false;
  const eVolumeGeneric& generic = GetGeneric();
  if (owner->GetKind() & eEntity::KindActor) {
    // A volume without a component tag of its own looks for the component by the volume's name.
    const eTag& name = generic.component.IsEmpty() ? generic.GetName() : generic.component;
    component = ActorCalls().findComponent(owner, name);
  }
  eSkeleton* skeleton = owner->GetSkeleton();
  if (!skeleton) return false;
  bone = skeleton->FindBone(generic.bone);
  if (!bone) return false;
  // Records the counter that the matrix below is computed for, so that Sync does nothing until the
  // bone changes again.
  revision = bone->GetChangeCounter();
  (void)UpdateMatrix();
  return true;
}

// Watches only the bone's counter. A changed local placement, or a volume without a bone, needs a
// direct UpdateMatrix call.
void eVolume::Sync() {
  if (bone && !CheckRevision(revision, bone->GetChangeCounter())) (void)UpdateMatrix();
}

// Stores the new counter as it reports the change, so a caller that gets false must refresh now:
// the next call answers true. Testing for equality keeps this working when the counter wraps from
// 65535 to 0.
bool eVolume::CheckRevision(uint16_t& cached, uint16_t current) {
  if (cached == current) return true;
  cached = current;
  return false;
}

// Applies the local placement first and the bone's world matrix after it; without a bone the local
// placement is the world placement. The inverse is renewed together with it, as Trace passes both
// on as a pair.
bool eVolume::UpdateMatrix() {
  const Mat34& boneWorld = bone ? bone->GetWorldMatrix() : Mat34::Identity;
  MultiplyMat34(world, GetGeneric().local, boneWorld);
  return InvertMat34(inverse, world);
}

// Appends to the hits and does not sort them: an entry, then an exit if the volume is hollow or
// the caller wants one. A miss or a volume without a shape adds nothing and returns false.
bool eVolume::Trace(const Vec3& start, const Vec3& direction, std::vector<eVolumeHit>& hits, bool wantExit) {
  Sync();
  if (!traceVolume) return false;
  TraceVolume::eHit hit;
  const int answer = traceVolume->TraceSegment(TraceVolume::ePlacementPair{world, inverse}, start, direction, hit);
  switch (answer) {
    case TraceVolume::kMissed:
      return false;
    case TraceVolume::kStartInside: {
      // Just past the start, facing the ray: a hole lets the trace begin
      // where it is.
      Vec3 along = direction;
      (void)along.ScaleToLength(1.0f);
      const float offset = (flags & kHole) ? 0.0f : 0.001f;
      // No surface was crossed at the start, so the unit ray direction serves as the normal and
      // the side is 0.
      hits.push_back({this, along, hit.entryT + offset, 0, eVolumeHit::FlagEntering});
      break;
    }
    case TraceVolume::kEntered:
      hits.push_back(
          {this, hit.entryNormal, hit.entryT, static_cast<uint8_t>(hit.entrySide), eVolumeHit::FlagEntering});
      break;
    default:
      ERROR_REPORT("Unexpected eVolume::Intersecting() result");
  }
  if (GetGeneric().IsHollow() || wantExit) {
    hits.push_back({this, hit.exitNormal, hit.exitT, static_cast<uint8_t>(hit.exitSide), 0});
  }
  return true;
}

// Recomputes both placements without asking the revisions. The casts yield null for a missing or
// non-convex shape, and ComputePenetration receives that null.
bool eVolume::Intersect(eVolume& other, TraceVolume::Contact& contact) {
  (void)UpdateMatrix();
  (void)other.UpdateMatrix();
  return TraceVolume::ComputePenetration(dynamic_cast<const TraceVolume::eConvex*>(traceVolume.Get()),
                                         dynamic_cast<const TraceVolume::eConvex*>(other.traceVolume.Get()), world,
                                         other.world, contact);
}

// To be called again for as long as the contact lasts, since StepOverlap clears the seen bit each
// time. The begin handler runs only if the two lowest state bits differ once the seen bit is set.
void eVolume::BeginOverlap(eGameEntity* other) {
  state |= StateOverlapSeen;
  if (((state >> 1) & 1) == (state & 1)) return;
  if (owner) {
    const eGameEntity::eGeneric* generic = owner->GetGeneric();
    const eInteractionCalls& rules = InteractionCalls();
    const int32_t handler =
        rules.getHandler(generic ? generic->interactionType : nullptr, eInteractionCalls::SlotOverlapBegin);
    if (handler != eInteractionCalls::kNoHandler) rules.runPairHandler(owner, handler, other);
    // Marked before the owner is asked to update its quantable state, because IsQuantable counts
    // the volume set's need for updates.
    owner->GetVolumeSet().MarkOverlapPending();
    if (!owner->HasState(eEntity::StateQuantable)) owner->UpdateQuantable();
  }
  state |= StateOverlapping;
}

void eVolume::StepOverlap() {
  const bool overlapping = (state & StateOverlapping) != 0;
  const bool seen = (state & StateOverlapSeen) != 0;
  // True only for an overlap that was not reported since the last step. After one BeginOverlap the
  // first step finds both bits and clears the seen one; the second finds only the overlapping bit
  // and ends the overlap.
  if (overlapping != seen && !seen) {
    EndOverlap();
  } else if (owner) {
    owner->GetVolumeSet().MarkOverlapPending();
  }
  state &= static_cast<uint16_t>(~StateOverlapSeen);
}

void eVolume::EndOverlap() {
  // The overlapping bit takes the value of the seen bit, and it does so before the handler runs.
  // Called from StepOverlap, where the seen bit is clear, this clears it.
  state = static_cast<uint16_t>((state & ~StateOverlapping) | ((state & StateOverlapSeen) ? StateOverlapping : 0));
  if (!owner) return;
  const eGameEntity::eGeneric* generic = owner->GetGeneric();
  const eInteractionCalls& rules = InteractionCalls();
  const int32_t handler =
      rules.getHandler(generic ? generic->interactionType : nullptr, eInteractionCalls::SlotOverlapEnd);
  // The end handler gets null as its partner, since BeginOverlap does not store the other entity.
  if (handler != eInteractionCalls::kNoHandler) rules.runPairHandler(owner, handler, nullptr);
  // The end of the overlap may remove the owner's last reason for per-quant updates.
  owner->UpdateQuantable();
}

}  // namespace Entity
