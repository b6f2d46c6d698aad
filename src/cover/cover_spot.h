// The cover kinds with their fixed tables, the operations of the cover spot
// (actor/cover_spot.h holds the record) and the cover database: the one
// reservation pyramid over the scene's world rectangle in which an actor
// marks the spot it heads for or holds, so that no two units take the same
// place.
//
// Lengths are world units; kMetre is the metre (20 units), of which every
// cover distance is a multiple.
#pragma once

#include <cstdint>
#include <string_view>

#include "actor/cover_spot.h"
#include "math/vec2.h"

namespace Cover {

inline constexpr float kMetre = 20.0f;

// Kinds 0..12; "none" .. "terrain_lie".
enum : int32_t {
  KindNone,
  KindLookLeft,
  KindLookRight,
  KindLook2Way,
  KindSnipeCover,
  KindSquatLie,
  KindHideStand,
  KindHideSquat,
  KindOpenLie,
  KindBushStand,
  KindBushSquat,
  KindBushLie,
  KindTerrainLie,
};

// Kind groups.
enum : int32_t { GroupNone, GroupCorner, GroupObject, GroupBush, GroupTerrain };

// Outside 0..12 a kind has group 0, levels 0 and the name "???".
int32_t GetKindGroup(int32_t kind);
int32_t GetHideLevel(int32_t kind);
int32_t GetFireLevel(int32_t kind);
bool IsDirectionalKind(int32_t kind);
const char* GetKindName(int32_t kind);
// Case-insensitive; 0 ("none") when no kind has the name.
int32_t GetKindByName(std::string_view name);
// The index of the name (case-insensitive) in a null-terminated table, or -1.
int32_t FindName(const char* const* table, std::string_view name);

// Whether segment a-b and segment p-q meet (touching ends count; parallel
// segments never do).
bool SegmentsCross(const Vec2& a, const Vec2& b, const Vec2& p, const Vec2& q);

// --- The cover database -----------------------------------------------------------------
// Sets the pyramid over the current scene's world rectangle (5 levels, 16 x 16
// leaf buckets), and over the given rectangle.
void InitReservations();
void InitReservations(const Vec2& min, const Vec2& max);
void ClearReservations();
// Whether a reservation lies within 0.3 m of the point: any at all with no
// actor id (0), else any but a single one of that actor's.
bool IsTaken(const Vec2& point, uint16_t actorId = 0);
bool IsTaken(const Vec2& point, const eActor* actor);
// The 16-bit id an actor reserves under.
uint16_t ReservationId(const eActor& actor);

}  // namespace Cover
