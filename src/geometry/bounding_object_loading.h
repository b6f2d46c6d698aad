// Bounding objects written in the text data language, inside entity, object
// and effect definitions. An object is its kind name followed by field
// blocks, in any order, the last value of a field winning (polygon vertices
// accumulate):
//
//   Polygon2 {Center 0 0} {Radius 0.5} {Vertex -1 -1} {Vertex 1 -1} {Vertex 0 2}
//   CompoundArea {Position 10 4} {Circle2 {Center 10 4} {Radius 2}}
//                {Box2 {Origin 8 0} {Destination 12 3}}
//
// Kinds: Box2 (Origin, Destination: the corners), Circle2 (Center, Radius),
// Capsule2 (Origin, Destination: the segment's ends; Radius), Obb2 (Center,
// Extent: half extents along and across, Axis), Polygon2 (Center, Radius,
// Vertex), CompoundArea (Position; members as blocks named by their kind),
// Sphere3 (Center, Radius), Capsule3 (Origin, Destination, Radius), Lozenge3
// (Center: the corner the rectangle starts from, Radius, Length, Width, Psi:
// the turn about z, Theta: the tilt about y, in degrees), CompoundVolume
// (Position; members). An axis-aligned 3D box has no written form.
//
// What the loaders refuse (fatal, with the file and line): a field the kind
// does not take ("unexpected token"), a kind that is not accepted where it
// stands ("Expected bounding object", "Expected bounding area", "Expected
// bounding volume"), a negative radius ("Negative radius"), a polygon without
// vertices ("Polygon2 without vertices") and compounds nested more than
// kMaxBoundingNesting deep ("Bounding objects nested too deep"). What they
// mend, with a warning naming the file and line: clockwise polygon vertices
// (reversed), inverted rectangle corners (swapped) and an oriented box's
// axis that is not of unit length (normalised; a zero axis becomes (1, 0)).
#pragma once

#include <cstdint>
#include <memory>

class eSDLReader;
class eSDLKeyword;
class eBoundingObject;
class eBoundingArea;
class eBoundingVolume;

// The keyword list of the field and kind names.
extern eSDLKeyword* g_boundingKeywords;

// How deep compounds may nest inside one another in a data file.
inline constexpr int kMaxBoundingNesting = 32;

// Each loader stands on the kind name (the current token, just read by the
// caller), reads the kind's field blocks and leaves the end of the enclosing
// block to the caller. The bounding keyword list is innermost while it runs.
[[nodiscard]] std::unique_ptr<eBoundingObject> LoadBoundingObject(eSDLReader& reader);
[[nodiscard]] std::unique_ptr<eBoundingArea> LoadBoundingArea(eSDLReader& reader);
[[nodiscard]] std::unique_ptr<eBoundingVolume> LoadBoundingVolume(eSDLReader& reader);

// The type code that the current token's text names (compared without regard
// to ASCII case), 0 when it names no kind.
int32_t BoundingKindFromName(const eSDLReader& reader);
