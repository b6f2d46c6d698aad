// What the fog of war's tests share: the vision profiles of the units'
// visors and a unit of a player with a head bone and one visor.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "perception/sensor.h"
#include "perception/vision.h"
#include "platform/counted_ref.h"
#include "testsupport/io/text_data.h"

namespace FogTests {

inline constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
inline constexpr uint8_t kPlayer = 0;

// The profiles the units' visors share: a plain 90-degree cone of 20 m, a
// curved one, and a curved one wider than a half turn.
inline constexpr const char* kFogVisions = R"({visions
  {"cone" {h_fov 90} {v_fov 90} {actor 20}}
  {"curved" {h_fov 90} {v_fov 90} {wide 2} {actor 20}}
  {"round" {h_fov 200} {v_fov 90} {wide 2} {actor 20}}})";

inline void ReadFogVisions() {
  IoTests::eTextReader reader(kFogVisions);
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  Actor::ReadVisions(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
}

// A selectable, operatable unit of the player at the point; unless the
// profile is "" (then it has neither sensor nor skeleton), a head bone 15
// up looking at the heading (degrees) carries a visor of the profile.
inline tRef<eActor> NewFogUnit(const Vec3& at, float headingDegrees, const std::string& vision, uint8_t player) {
  tRef<eActor> actor(new eActor(), kAdoptRef);
  actor->SetState(eEntity::StatePrototype, false);
  actor->SetState(eEntity::StateShown, true);
  actor->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  actor->ChangePlayer(player);
  actor->SetActorState(eActor::StateOperatable, true);
  actor->SetTaggedFlag(eTag("select"), true);
  if (vision.empty()) return actor;
  eSkeleton& skeleton = actor->GetOrCreateSkeleton();
  Mat34 world = Mat34::Identity;
  world.T = at;
  skeleton.SetLocalMatrix(world);
  tRef<eBone> head(new eBone(), kAdoptRef);
  head->SetTag(eTag("head"));
  const float heading = headingDegrees * kDegree;
  Mat34 local = Mat34::Identity;
  local.R0 = Vec3(std::cos(heading), std::sin(heading), 0.0f);
  local.R1 = Vec3(-std::sin(heading), std::cos(heading), 0.0f);
  local.T = Vec3(0.0f, 0.0f, 15.0f);
  head->SetLocalMatrix(local);
  head->AttachTo(&skeleton);
  tRef<Actor::eSensor> sensor(new Actor::eSensor(), kAdoptRef);
  IoTests::eTextReader reader(R"({OperatableRequired 0} {visor "eyes" {bone "head"} {vision ")" + vision + R"("}})");
  sensor->Load(*reader);
  reader->Close();
  actor->SetSensor(sensor);
  sensor->Attach(actor.Get());
  return actor;
}

}  // namespace FogTests
