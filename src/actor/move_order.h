// The move order: the actor follows a planned route on its chassis'
// locomotion path. Each step it keeps the chassis following, and at
// refreshes (every 0.2 to 0.3 s) checks the way: another unit in its place
// makes it stop and wait as a pather obstacle until the place is free
// again; a place blocked for good, a blocked way ahead, or (for infantry)
// a blocked end of the route close ahead fails it. Infantry that follow a
// route also sidestep each other (the crowd handling): a push away from
// neighbours that follow routes themselves, a sidestep round standing ones
// (idle ones are asked to step aside), kept in a side offset of at most 24
// units that the chassis steers by through the order's query.
//
// Not registered and never saved: a move is planned again by the order that
// made it. It runs once; a second start fails.
#pragma once

#include <cstdint>
#include <string>

#include "actor/route.h"
#include "actor/route_cursor.h"
#include "io/resource.h"
#include "math/vec2.h"
#include "order/single_order.h"

namespace Order {

class eMove : public eSingleOrder {
 public:
  // Move flags.
  static constexpr int32_t MoveDirect = 1;       // follow without path checks
  static constexpr int32_t MoveMarkPath = 2;     // set the chassis' path-following mark meanwhile
  static constexpr int32_t MoveNoLookAhead = 4;  // skip the infantry's check of the route's end

  // A copy of the route; not started, no side offset.
  static tRef<eMove> Create(const Actor::eRoute& route, int32_t moveFlags);

  const char* GetClassName() const override { return "eMove"; }
  int32_t Step(int32_t phase) override;
  // Kind 2: words 0-2 point at the route, the cursor and the side offset
  // (true). Kind 3: word 0 counts the move, and the query goes on as for
  // every single order.
  bool Query(eOrderQuery& query) override;
  // "(<x>, <y>)" of the route's first point.
  void GetDebugText(std::string& text) const override;

  const Actor::eRoute& GetRoute() const { return route_; }
  const Actor::eRouteCursor& GetCursor() const { return cursor_; }
  Actor::eRouteCursor& GetCursor() { return cursor_; }
  const Vec2& GetSideOffset() const { return sideOffset_; }
  int32_t GetMoveFlags() const { return moveFlags_; }

 private:
  int32_t Follow(eActor& actor, eResource* chassis, int32_t phase);
  void HandleCrowd(eActor& actor, const Actor::ePatherUnit& unit);

  Actor::eRoute route_;
  tRef<eResource> path_;
  Actor::eRouteCursor cursor_;
  int32_t nextRefresh_ = 0;
  int32_t stopTime_ = 0;
  int32_t moveFlags_ = 0;
  uint8_t started_ = 0;
  Vec2 sideOffset_;
};

}  // namespace Order
