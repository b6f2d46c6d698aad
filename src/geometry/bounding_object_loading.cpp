/*
 * Reads bounding shapes from the text data language and builds the matching area or volume object.
 * A loader stands on the kind name, looks its text up in a table, and hands the reader to that
 * class's constructor, which reads the field blocks and then mends or derives what the shape
 * needs. Simple kinds share one block loop and differ in the callback that takes the fields;
 * compounds run their own loop and call the loaders again for their members. Two scope objects
 * hold state around this: one keeps the bounding keywords innermost on the reader, the other
 * counts nesting per thread. The end of the enclosing block stays unread for the caller.
 */
#include "geometry/bounding_object_loading.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"

// The null start is a constant, set before any dynamic initialisation runs, so the keyword objects
// below find the list head ready.
eSDLKeyword* g_boundingKeywords = nullptr;

namespace {

// These ids are what a field callback switches on and what the compounds compare with kPosition.
// They are separate from the type codes of eBoundingObject: a kind is found by its text through
// kKinds, not by its id here.
enum eKeywordId : int32_t {
  kCompoundAreaWord = 10,
  kCompoundVolumeWord = 11,
  kBox2Word = 12,
  kCircle2Word = 13,
  kCapsule2Word = 14,
  kObb2Word = 15,
  kPolygon2Word = 16,
  kSphere3Word = 17,
  kCapsule3Word = 18,
  kLozenge3Word = 19,
  kPosition = 21,
  kCenter = 22,
  kRadius = 24,
  kExtent = 25,
  kAxis = 26,
  kWidth = 27,
  kLength = 28,
  kVertex = 29,
  kOrientation = 31,
  kMatrix = 32,
  kAngles = 33,
  kPsi = 34,
  kTheta = 35,
  kEta = 36,
  kScale = 37,
  kOrigin = 39,
  kDestination = 40,
};

// The whole list is registered; some words are read by no kind, so written
// descriptions that hold them fail as fields ("unexpected token") rather than
// as unknown names.
const eSDLKeyword s_compoundArea(g_boundingKeywords, "CompoundArea", kCompoundAreaWord);
const eSDLKeyword s_compoundVolume(g_boundingKeywords, "CompoundVolume", kCompoundVolumeWord);
const eSDLKeyword s_box2(g_boundingKeywords, "Box2", kBox2Word);
const eSDLKeyword s_circle2(g_boundingKeywords, "Circle2", kCircle2Word);
const eSDLKeyword s_capsule2(g_boundingKeywords, "Capsule2", kCapsule2Word);
const eSDLKeyword s_obb2(g_boundingKeywords, "Obb2", kObb2Word);
const eSDLKeyword s_polygon2(g_boundingKeywords, "Polygon2", kPolygon2Word);
const eSDLKeyword s_sphere3(g_boundingKeywords, "Sphere3", kSphere3Word);
const eSDLKeyword s_capsule3(g_boundingKeywords, "Capsule3", kCapsule3Word);
const eSDLKeyword s_lozenge3(g_boundingKeywords, "Lozenge3", kLozenge3Word);
const eSDLKeyword s_position(g_boundingKeywords, "Position", kPosition);
const eSDLKeyword s_center(g_boundingKeywords, "Center", kCenter);
const eSDLKeyword s_radius(g_boundingKeywords, "Radius", kRadius);
const eSDLKeyword s_extent(g_boundingKeywords, "Extent", kExtent);
const eSDLKeyword s_axis(g_boundingKeywords, "Axis", kAxis);
const eSDLKeyword s_width(g_boundingKeywords, "Width", kWidth);
const eSDLKeyword s_length(g_boundingKeywords, "Length", kLength);
const eSDLKeyword s_vertex(g_boundingKeywords, "Vertex", kVertex);
const eSDLKeyword s_orientation(g_boundingKeywords, "Orientation", kOrientation);
const eSDLKeyword s_matrix(g_boundingKeywords, "Matrix", kMatrix);
const eSDLKeyword s_angles(g_boundingKeywords, "Angles", kAngles);
const eSDLKeyword s_psi(g_boundingKeywords, "Psi", kPsi);
const eSDLKeyword s_theta(g_boundingKeywords, "Theta", kTheta);
const eSDLKeyword s_eta(g_boundingKeywords, "Eta", kEta);
const eSDLKeyword s_scale(g_boundingKeywords, "Scale", kScale);
const eSDLKeyword s_origin(g_boundingKeywords, "Origin", kOrigin);
const eSDLKeyword s_destination(g_boundingKeywords, "Destination", kDestination);

// Psi and Theta are written in degrees while std::cos and std::sin take radians: 90 becomes about
// 1.5708.
constexpr float kDegrees = 0.017453292f;

struct eKindName {
  const char* name;
  int32_t type;
};
// A new kind needs a row here, a keyword above and a case in the loader of its group. The order of
// the rows does not matter, since no name occurs twice. The codes kBox3 and kHandler have no row,
// so no text can lead to them.
constexpr eKindName kKinds[] = {
    {"Box2", eBoundingObject::kBox2},
    {"Circle2", eBoundingObject::kCircle2},
    {"Capsule2", eBoundingObject::kCapsule2},
    {"Obb2", eBoundingObject::kObb2},
    {"Polygon2", eBoundingObject::kPolygon2},
    {"CompoundArea", eBoundingObject::kCompoundArea},
    {"Sphere3", eBoundingObject::kSphere3},
    {"Capsule3", eBoundingObject::kCapsule3},
    {"Lozenge3", eBoundingObject::kLozenge3},
    {"CompoundVolume", eBoundingObject::kCompoundVolume},
};

// Keeps the bounding keyword list innermost while it lives, on every way out.
class eKeywordScope {
 public:
  // The same list may be pushed several times at once, as when LoadBoundingObject calls
  // LoadBoundingArea and that reaches ReadFields. Each scope takes off just the one entry it put
  // on, so scopes have to end in the reverse order of their making, as local objects do.
  explicit eKeywordScope(eSDLReader& reader) : reader_(reader) { reader_.PushKeywordList(g_boundingKeywords); }
  ~eKeywordScope() { reader_.PopKeywordList(); }
  // A copy would pop the list a second time.
  eKeywordScope(const eKeywordScope&) = delete;
  eKeywordScope& operator=(const eKeywordScope&) = delete;

 private:
  eSDLReader& reader_;
};

// Counts compounds being read inside one another on this thread: a written
// description may not nest them deeper than the stack can follow.
class eNestingScope {
 public:
  eNestingScope() {
    // Each member counts, a simple shape as well as a compound: the outermost compound is read at
    // depth 0, its members at 1, and a member at depth 33 is refused.
    if (++Depth() > kMaxBoundingNesting) {
      // A constructor that is left by an error never gets its destructor run, so the count is
      // taken back here first. Otherwise the thread would keep one level too many for later loads.
      --Depth();
      ERROR_REPORT("Bounding objects nested too deep");
    }
  }
  ~eNestingScope() { --Depth(); }
  eNestingScope(const eNestingScope&) = delete;
  eNestingScope& operator=(const eNestingScope&) = delete;

 private:
  static int& Depth() {
    // One count per thread, shared by area and volume compounds and kept between calls; it is back
    // at 0 once the outermost compound has been read.
    thread_local int depth = 0;
    return depth;
  }
};

// Reads field blocks while the next token opens one: '{', the field's
// keyword, its numbers (read by field, which returns false for a keyword the
// kind does not take) and '}'.
template <class Field>
void ReadFields(eSDLReader& reader, Field&& field) {
  // Pushed before the first Peek, so that the words inside the blocks are read against the
  // bounding keywords.
  const eKeywordScope keywords(reader);
  // Stops without consuming anything at the first token that is not '{', such as the '}' that ends
  // a compound's member block. No blocks at all is accepted, and the shape then keeps its
  // defaults.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    // The callback has read the field's numbers by the time it returns true, so the closing brace
    // must come next.
    if (!field(reader.GetKeywordId())) ERROR_REPORT("unexpected token");
    reader.ExpectBlockEnd();
  }
}

Vec2 ReadVec2(eSDLReader& reader) {
  // Separate statements fix the reading order. C++ leaves the order of evaluating function
  // arguments open, so two GetFloat calls inside Vec2(...) could swap x and y.
  const float x = reader.GetFloat();
  const float y = reader.GetFloat();
  return Vec2(x, y);
}

Vec3 ReadVec3(eSDLReader& reader) {
  const float x = reader.GetFloat();
  const float y = reader.GetFloat();
  const float z = reader.GetFloat();
  return Vec3(x, y, z);
}

float ReadRadius(eSDLReader& reader) {
  const float r = reader.GetFloat();
  // Zero passes: a shape of radius 0 is a valid degenerate one.
  if (r < 0.0f) ERROR_REPORT("Negative radius");
  return r;
}

// Twice the signed area of the outline: negative when the points run
// clockwise.
float SignedArea2(const std::vector<Vec2>& points) {
  // For the vertices (-1, -1), (1, -1), (0, 2) the three terms are 2, 2 and 2. The sum 6 is twice
  // the area 3, and positive because they run counter-clockwise.
  float sum = 0.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec2& a = points[i];
    // The remainder closes the outline, pairing the last point with the first. A single point
    // pairs with itself and gives 0.
    const Vec2& b = points[(i + 1) % points.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

// A compound member standing on its kind name inside its block.
template <class Loaded>
Loaded LoadMember(eSDLReader& reader, Loaded (*load)(eSDLReader&)) {
  // Lives for the whole load, including the constructor of a nested compound, which comes back
  // here for its own members. The depth therefore follows the real recursion.
  const eNestingScope nesting;
  return load(reader);
}

}  // namespace

int32_t BoundingKindFromName(const eSDLReader& reader) {
  // Goes by the token's text rather than its keyword id, so the answer does not depend on which
  // keyword list was innermost when the caller read the token.
  const std::string_view text = reader.Current().text;
  for (const eKindName& kind : kKinds) {
    if (eSDLKeyword::SameName(text, kind.name)) return kind.type;
  }
  // Zero belongs to no group and matches no case in the loaders, so an unknown name ends in their
  // "Expected ..." errors.
  return 0;
}

std::unique_ptr<eBoundingObject> LoadBoundingObject(eSDLReader& reader) {
  const eKeywordScope keywords(reader);
  // The group is the high digit of the code: Circle2 is 0x11, giving 1, an area; Capsule3 is 0x22,
  // giving 2, a volume. Nothing is consumed here, so the chosen loader finds the same token and
  // looks the name up again.
  const int32_t type = BoundingKindFromName(reader);
  if (eBoundingObject::Group(type) == eBoundingObject::kAreaGroup) return LoadBoundingArea(reader);
  if (eBoundingObject::Group(type) == eBoundingObject::kVolumeGroup) return LoadBoundingVolume(reader);
  ERROR_REPORT("Expected bounding object");
}

std::unique_ptr<eBoundingArea> LoadBoundingArea(eSDLReader& reader) {
  const eKeywordScope keywords(reader);
  // A volume's name is known to the table but has no case here, so Sphere3 inside a CompoundArea
  // is refused like an unknown word.
  switch (BoundingKindFromName(reader)) {
    case eBoundingObject::kBox2:
      return std::make_unique<eBoundingBox2>(reader);
    case eBoundingObject::kCircle2:
      return std::make_unique<eBoundingCircle2>(reader);
    case eBoundingObject::kCapsule2:
      return std::make_unique<eBoundingCapsule2>(reader);
    case eBoundingObject::kObb2:
      return std::make_unique<eBoundingObb2>(reader);
    case eBoundingObject::kPolygon2:
      return std::make_unique<eBoundingPolygon2>(reader);
    case eBoundingObject::kCompoundArea:
      return std::make_unique<eCompoundArea>(reader);
    default:
      ERROR_REPORT("Expected bounding area");
  }
}

std::unique_ptr<eBoundingVolume> LoadBoundingVolume(eSDLReader& reader) {
  const eKeywordScope keywords(reader);
  // The counterpart for volumes: an area's name, such as Circle2, falls to the default and is
  // refused.
  switch (BoundingKindFromName(reader)) {
    case eBoundingObject::kSphere3:
      return std::make_unique<eBoundingSphere3>(reader);
    case eBoundingObject::kCapsule3:
      return std::make_unique<eBoundingCapsule3>(reader);
    case eBoundingObject::kLozenge3:
      return std::make_unique<eBoundingLozenge3>(reader);
    case eBoundingObject::kCompoundVolume:
      return std::make_unique<eCompoundVolume>(reader);
    default:
      ERROR_REPORT("Expected bounding volume");
  }
}

// --- areas ---

eBoundingBox2::eBoundingBox2(eSDLReader& reader) {
  // The callback writes straight into the members, so a corner that is not written keeps its
  // default.
  ReadFields(reader, [&](int32_t id) {
    switch (id) {
      case kOrigin:
        min = ReadVec2(reader);
        return true;
      case kDestination:
        max = ReadVec2(reader);
        return true;
      default:
        return false;
    }
  });
  // Checked only after all blocks are read, as the corners may come in either order. Each axis is
  // mended by itself: Origin 12 0 with Destination 8 3 becomes min (8, 0) and max (12, 3), with a
  // single warning.
  if (min.x > max.x || min.y > max.y) {
    if (min.x > max.x) std::swap(min.x, max.x);
    if (min.y > max.y) std::swap(min.y, max.y);
    ERROR_WARNING("Box2 corners are inverted, swapped");
  }
}

eBoundingCircle2::eBoundingCircle2(eSDLReader& reader) {
  ReadFields(reader, [&](int32_t id) {
    switch (id) {
      case kCenter:
        centre = ReadVec2(reader);
        return true;
      case kRadius:
        radius = ReadRadius(reader);
        return true;
      default:
        return false;
    }
  });
}

eBoundingCapsule2::eBoundingCapsule2(eSDLReader& reader) {
  // The ends are gathered in locals and handed to the core together, because either may be written
  // first and the core is set up from both.
  Vec2 start;
  Vec2 end;
  ReadFields(reader, [&](int32_t id) {
    switch (id) {
      case kRadius:
        radius = ReadRadius(reader);
        return true;
      case kOrigin:
        start = ReadVec2(reader);
        return true;
      case kDestination:
        end = ReadVec2(reader);
        return true;
      default:
        return false;
    }
  });
  core.Init(start, end);
}

// Without an Extent block the box measures 10 by 10, these being half sizes.
eBoundingObb2::eBoundingObb2(eSDLReader& reader) : halfAlong(5.0f), halfAcross(5.0f) {
  ReadFields(reader, [&](int32_t id) {
    switch (id) {
      case kCenter:
        centre = ReadVec2(reader);
        return true;
      case kExtent: {
        const Vec2 extent = ReadVec2(reader);
        halfAlong = extent.x;
        halfAcross = extent.y;
        return true;
      }
      case kAxis:
        axis = ReadVec2(reader);
        return true;
      default:
        return false;
    }
  });
  // The box's tests take the axis as a unit vector.
  if (std::fabs(axis.LengthSquared() - 1.0f) > 0.0001f) {
    // The check compares the squared length. An axis of (0.7071, 0.7071) gives 0.99998 and is kept
    // as written; (0.7, 0.7) gives 0.98 and is scaled; (3, 4) becomes (0.6, 0.8).
    axis.SetLength(axis, 1.0f);
    ERROR_WARNING("Obb2 axis is not of unit length, normalised");
  }
}

eBoundingPolygon2::eBoundingPolygon2(eSDLReader& reader) {
  Vec2 centre;
  std::vector<Vec2> vertices;
  ReadFields(reader, [&](int32_t id) {
    switch (id) {
      case kCenter:
        centre = ReadVec2(reader);
        return true;
      case kRadius:
        radius = ReadRadius(reader);
        return true;
      case kVertex:
        vertices.push_back(ReadVec2(reader));
        return true;
      default:
        return false;
    }
  });
  // Must come before the outline is set up: an empty list has area 0 and would pass the winding
  // check below.
  if (vertices.empty()) ERROR_REPORT("Polygon2 without vertices");
  // The distance walks need the inside on the left of every edge.
  if (SignedArea2(vertices) < 0.0f) {
    // Reversing keeps the same outline and only turns its direction. An area of exactly 0, as with
    // one or two vertices, is left in the written order.
    std::reverse(vertices.begin(), vertices.end());
    ERROR_WARNING("Polygon2 vertices are clockwise, reversed");
  }
  outline.Init(vertices, centre);
}

eCompoundArea::eCompoundArea(eSDLReader& reader) {
  // Pushed here because this loop does not go through ReadFields, and Position is recognised below
  // by its keyword id.
  const eKeywordScope keywords(reader);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    // The word after '{' is either Position or a member's kind name. Reading it makes it the
    // current token, which is where LoadBoundingArea expects to stand.
    const eSDLToken& token = reader.Next();
    if (token.kind == eSDLToken::Keyword && token.intValue == kPosition) {
      position = ReadVec2(reader);
    } else {
      // Every word but Position is taken as a kind name, so a field such as Radius written
      // directly in a compound ends in "Expected bounding area".
      AddMember(LoadMember(reader, &LoadBoundingArea));
    }
    reader.ExpectBlockEnd();
  }
}

// --- volumes ---

eBoundingSphere3::eBoundingSphere3(eSDLReader& reader) {
  ReadFields(reader, [&](int32_t id) {
    switch (id) {
      case kCenter:
        centre = ReadVec3(reader);
        return true;
      case kRadius:
        radius = ReadRadius(reader);
        return true;
      default:
        return false;
    }
  });
}

eBoundingCapsule3::eBoundingCapsule3(eSDLReader& reader) {
  Vec3 start;
  Vec3 end;
  ReadFields(reader, [&](int32_t id) {
    switch (id) {
      case kRadius:
        radius = ReadRadius(reader);
        return true;
      case kOrigin:
        start = ReadVec3(reader);
        return true;
      case kDestination:
        end = ReadVec3(reader);
        return true;
      default:
        return false;
    }
  });
  // Called after the loop, since the direction and length come from the difference of both ends.
  SetEnds(start, end);
}

eBoundingLozenge3::eBoundingLozenge3(eSDLReader& reader) {
  Vec3 origin;
  // Kept in locals because each angle enters more than one row of the frame, which can be built
  // only when both are known.
  float psi = 0.0f;
  float theta = 0.0f;
  ReadFields(reader, [&](int32_t id) {
    switch (id) {
      case kCenter:
        origin = ReadVec3(reader);
        return true;
      case kRadius:
        radius = ReadRadius(reader);
        return true;
      case kLength:
        core.length = reader.GetFloat();
        return true;
      case kWidth:
        core.width = reader.GetFloat();
        return true;
      case kPsi:
        psi = reader.GetFloat() * kDegrees;
        return true;
      case kTheta:
        theta = reader.GetFloat() * kDegrees;
        return true;
      default:
        return false;
    }
  });
  // The turn about z by psi, then every row tilted about y by theta.
  const float cp = std::cos(psi);
  const float sp = std::sin(psi);
  const float ct = std::cos(theta);
  const float st = std::sin(theta);
  // With Psi 90 and Theta 0 the rows are (0, 1, 0), (-1, 0, 0), (0, 0, 1); with Psi 0 and Theta 90
  // the first row is (0, 0, -1), so a positive tilt turns it downwards. The rows stay
  // perpendicular and of unit length for any angles, which the projections in Contains rely on.
  core.frame.R0 = Vec3(cp * ct, sp, -cp * st);
  core.frame.R1 = Vec3(-sp * ct, cp, sp * st);
  core.frame.R2 = Vec3(st, 0.0f, ct);
  core.frame.T = origin;
}

eCompoundVolume::eCompoundVolume(eSDLReader& reader) {
  const eKeywordScope keywords(reader);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const eSDLToken& token = reader.Next();
    if (token.kind == eSDLToken::Keyword && token.intValue == kPosition) {
      // Only the reference point for later moves. AddMember does not shift members by it, so they
      // are written in the same coordinates as the position, and the block may stand before or
      // after them. With Position 10 0 0 and a sphere at 10 0 0, SetCenter to the zero point
      // brings both there.
      position = ReadVec3(reader);
    } else {
      // Each member is complete when it is added, so its bounding sphere can be merged into the
      // compound's at once.
      AddMember(LoadMember(reader, &LoadBoundingVolume));
    }
    reader.ExpectBlockEnd();
  }
}
