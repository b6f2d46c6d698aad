// Placing a zone's world shape from its local shape: translated by the
// entity's position, or carried through the entity's whole matrix. The
// target is always the world copy of the same shape (a clone made when the
// zone took its shape), so a mismatch of kinds is a programming fault and
// fatal; every kind a zone can hold is placed.
#include <cmath>
#include <vector>

#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"

namespace {

// The map-plane point under the matrix (x and y of p carried, z taken as 0).
Vec2 TurnPoint2(const Vec2& p, const Mat34& m) {
  // Vectors are rows here: x scales R0, y scales R1, then T is added. With R0 = (0, 1, 0), R1 =
  // (-1, 0, 0) and T = (10, 20, 0), the point (2, 1) lands on (9, 22).
  return Vec2(p.x * m.R0.x + p.y * m.R1.x + m.T.x, p.x * m.R0.y + p.y * m.R1.y + m.T.y);
}

// The map-plane direction under the matrix's rotation.
Vec2 TurnDirection2(const Vec2& d, const Mat34& m) {
  // T is left out because a direction has no place. The result is not normalised: its length is
  // the scale along that direction, which the kObb2 case reads back.
  return Vec2(d.x * m.R0.x + d.y * m.R1.x, d.x * m.R0.y + d.y * m.R1.y);
}

template <class T>
T& As(eBoundingObject& object) {
  // The cast is unchecked, so it may only follow CheckTypes and a switch on the kind.
  return static_cast<T&>(object);
}
template <class T>
const T& As(const eBoundingObject& object) {
  return static_cast<const T&>(object);
}

void CheckTypes(const eBoundingObject& source, const eBoundingObject& target) {
  // Only the outer kind is compared; compounds check their member counts themselves, and their
  // members come through here by recursion.
  if (source.GetType() != target.GetType()) ERROR_REPORT("bounding objects type doesn't match");
}

}  // namespace

namespace Entity {

void MoveBounding(const eBoundingObject& source, const Vec3& offset, eBoundingObject& target) {
  CheckTypes(source, target);
  // A simple shape is first overwritten with the local one and then shifted once by the Move after
  // the switch. Starting from the local shape on each call keeps repeated moves from adding up.
  switch (source.GetType()) {
    case eBoundingObject::kBox2:
      As<eBoundingBox2>(target) = As<eBoundingBox2>(source);
      break;
    case eBoundingObject::kCircle2:
      As<eBoundingCircle2>(target) = As<eBoundingCircle2>(source);
      break;
    case eBoundingObject::kCapsule2:
      As<eBoundingCapsule2>(target) = As<eBoundingCapsule2>(source);
      break;
    case eBoundingObject::kObb2:
      As<eBoundingObb2>(target) = As<eBoundingObb2>(source);
      break;
    case eBoundingObject::kPolygon2:
      As<eBoundingPolygon2>(target) = As<eBoundingPolygon2>(source);
      break;
    case eBoundingObject::kSphere3:
      As<eBoundingSphere3>(target) = As<eBoundingSphere3>(source);
      break;
    case eBoundingObject::kBox3:
      As<eBoundingBox3>(target) = As<eBoundingBox3>(source);
      break;
    case eBoundingObject::kCapsule3:
      As<eBoundingCapsule3>(target) = As<eBoundingCapsule3>(source);
      break;
    case eBoundingObject::kLozenge3:
      As<eBoundingLozenge3>(target) = As<eBoundingLozenge3>(source);
      break;
    case eBoundingObject::kHandler:
      As<eBoundingHandler>(target) = As<eBoundingHandler>(source);
      break;
    case eBoundingObject::kCompoundArea: {
      const auto& from = As<eCompoundArea>(source);
      auto& to = As<eCompoundArea>(target);
      if (from.Members().size() != to.Members().size()) ERROR_REPORT("bounding objects type doesn't match");
      // Members are paired by index, so both lists must hold the same shapes in the same order.
      // The test runs before the decrement, so an empty list ends at once instead of wrapping the
      // unsigned index.
      for (size_t i = from.Members().size(); i-- > 0;) MoveBounding(*from.Members()[i], offset, to.Member(i));
      to.Refit();
      // Written after Refit, so the position taken from the source is the one that stays.
      to.position = from.position;
      to.position.AddScaled(Vec2(offset.x, offset.y), 1.0f);
      // Returns rather than breaks: the members and the position already carry the offset, and the
      // Move below is meant for simple shapes.
      return;
    }
    case eBoundingObject::kCompoundVolume: {
      const auto& from = As<eCompoundVolume>(source);
      auto& to = As<eCompoundVolume>(target);
      if (from.Members().size() != to.Members().size()) ERROR_REPORT("bounding objects type doesn't match");
      for (size_t i = from.Members().size(); i-- > 0;) MoveBounding(*from.Members()[i], offset, to.Member(i));
      to.Refit();
      to.position.SetAddScaled(from.position, offset, 1.0f);
      return;
    }
    default:
      ERROR_REPORT("move not supported for this bounding object");
  }
  // The target still holds local coordinates here, so the offset is applied exactly once.
  target.Move(offset);
}

// Rebuilds the target from the local shape with a rule for each kind, since a matrix can turn and
// scale as well as shift. The source is only read, so it can be placed again with the next matrix.
void TransformBounding(const eBoundingObject& source, const Mat34& m, eBoundingObject& target) {
  CheckTypes(source, target);
  switch (source.GetType()) {
    case eBoundingObject::kBox2: {
      // The box enclosing the turned corners.
      const auto& from = As<eBoundingBox2>(source);
      auto& to = As<eBoundingBox2>(target);
      // All four corners are needed, not just min and max. Turned by 45 degrees, the box (0,
      // 0)-(1, 1) has min at (0, 0) and max at (0, 1.41), which alone would give no width; the
      // other two corners widen it to -0.71..0.71.
      const Vec2 corners[4] = {from.min, Vec2(from.max.x, from.min.y), from.max, Vec2(from.min.x, from.max.y)};
      // The search starts from a real corner, because starting from zero would stretch a distant
      // box to the origin.
      Vec2 low = TurnPoint2(corners[0], m);
      Vec2 high = low;
      for (const Vec2& corner : corners) {
        const Vec2 p = TurnPoint2(corner, m);
        low = Vec2(std::min(low.x, p.x), std::min(low.y, p.y));
        high = Vec2(std::max(high.x, p.x), std::max(high.y, p.y));
      }
      to.min = low;
      to.max = high;
      break;
    }
    case eBoundingObject::kCircle2: {
      auto& to = As<eBoundingCircle2>(target);
      to = As<eBoundingCircle2>(source);
      // The copy above put the local centre here, so it can be read and replaced in place. The
      // radius stays that of the source whatever scale the matrix holds.
      to.centre = TurnPoint2(to.centre, m);
      break;
    }
    case eBoundingObject::kCapsule2: {
      auto& to = As<eBoundingCapsule2>(target);
      const auto& from = As<eBoundingCapsule2>(source);
      to.radius = from.radius;
      to.core.Init(TurnPoint2(from.core.start, m), TurnPoint2(from.core.end, m));
      break;
    }
    case eBoundingObject::kObb2: {
      const auto& from = As<eBoundingObb2>(source);
      auto& to = As<eBoundingObb2>(target);
      to.centre = TurnPoint2(from.centre, m);
      const Vec2 along = TurnDirection2(from.axis, m);
      // Both sides are carried separately because the matrix may scale them differently; only the
      // length of this one is used. If x is doubled, axis (1, 0) with halfAlong 3 becomes length 2
      // and halfAlong 6, while halfAcross stays.
      const Vec2 across = TurnDirection2(from.Across(), m);
      const float alongLength = std::sqrt(along.x * along.x + along.y * along.y);
      const float acrossLength = std::sqrt(across.x * across.x + across.y * across.y);
      // An axis tilted upright has almost no length left in the map plane and cannot be
      // normalised. The map's x axis and the unscaled half size stand in, which avoids a division
      // by zero.
      if (alongLength < 0.00001f) {
        to.axis = Vec2::UnitX;
        to.halfAlong = from.halfAlong;
      } else {
        to.axis = Vec2(along.x / alongLength, along.y / alongLength);
        to.halfAlong = from.halfAlong * alongLength;
      }
      to.halfAcross = from.halfAcross * (acrossLength < 0.00001f ? 1.0f : acrossLength);
      break;
    }
    case eBoundingObject::kPolygon2: {
      const auto& from = As<eBoundingPolygon2>(source);
      auto& to = As<eBoundingPolygon2>(target);
      // The points are collected first so that their winding can be tested and reversed before
      // Init receives them.
      std::vector<Vec2> points;
      points.reserve(static_cast<size_t>(from.outline.Count()));
      for (int i = 0; i < from.outline.Count(); ++i) points.push_back(TurnPoint2(from.outline.Vertex(i), m));
      // A mirroring matrix turns the outline clockwise: it is kept
      // counter-clockwise.
      if (points.size() >= 3) {
        const Vec2& a = points[0];
        const Vec2& b = points[1];
        const Vec2& c = points[2];
        // The cross product at the first corner gives the winding, which speaks for the whole of a
        // convex outline. (0, 0), (1, 0), (0, 1) gives 1 and is kept; mirrored in x it gives -1
        // and is reversed.
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0.0f) std::reverse(points.begin(), points.end());
      }
      to.radius = from.radius;
      to.outline.Init(points, TurnPoint2(from.outline.centre, m));
      break;
    }
    case eBoundingObject::kSphere3: {
      auto& to = As<eBoundingSphere3>(target);
      to = As<eBoundingSphere3>(source);
      // Input and output are the same vector, so TransformPoint must cope with that.
      TransformPoint(to.centre, to.centre, m);
      break;
    }
    case eBoundingObject::kBox3:
      As<eBoundingBox3>(target).SetTransformed(As<eBoundingBox3>(source), m);
      break;
    case eBoundingObject::kHandler:
      As<eBoundingHandler>(target).SetTransformed(As<eBoundingHandler>(source), m);
      break;
    case eBoundingObject::kCapsule3: {
      const auto& from = As<eBoundingCapsule3>(source);
      auto& to = As<eBoundingCapsule3>(target);
      Vec3 start, end;
      TransformPoint(start, from.core.start, m);
      TransformPoint(end, from.core.end, m);
      to.radius = from.radius;
      // The ends are set together from the two carried points, with the radius copied unscaled.
      to.SetEnds(start, end);
      break;
    }
    case eBoundingObject::kLozenge3: {
      // The rectangle's frame turns with the matrix.
      const auto& from = As<eBoundingLozenge3>(source);
      auto& to = As<eBoundingLozenge3>(target);
      to = from;
      // Only the frame is replaced; the rest keeps the values copied above. The order of the
      // factors matters: the local frame comes first, the entity's matrix second.
      MultiplyMat34(to.core.frame, from.core.frame, m);
      break;
    }
    case eBoundingObject::kCompoundArea: {
      const auto& from = As<eCompoundArea>(source);
      auto& to = As<eCompoundArea>(target);
      if (from.Members().size() != to.Members().size()) ERROR_REPORT("bounding objects type doesn't match");
      // Each member gets the same full matrix, so members are given in the entity's local space
      // and not relative to the compound's position.
      for (size_t i = from.Members().size(); i-- > 0;) TransformBounding(*from.Members()[i], m, to.Member(i));
      to.Refit();
      to.position = TurnPoint2(from.position, m);
      break;
    }
    case eBoundingObject::kCompoundVolume: {
      const auto& from = As<eCompoundVolume>(source);
      auto& to = As<eCompoundVolume>(target);
      if (from.Members().size() != to.Members().size()) ERROR_REPORT("bounding objects type doesn't match");
      for (size_t i = from.Members().size(); i-- > 0;) TransformBounding(*from.Members()[i], m, to.Member(i));
      to.Refit();
      // The position is a point like the others, so it takes the translation too, and it is set
      // after Refit so that it stays.
      TransformPoint(to.position, from.position, m);
      break;
    }
    default:
      ERROR_REPORT("rotate not supported for this bounding object");
  }
}

}  // namespace Entity
