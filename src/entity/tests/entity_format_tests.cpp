/*
 * Checks how an entity's text keys are read and written. A description is parsed into a prototype,
 * a copy of it loads scene keys and may be spawned, and the result is read off the entity or
 * written out against the prototype and compared as text. The scene double in the fixture supplies
 * the height, slope and save options, so a test sets these before it places or writes an entity.
 * The later tests close the circle: written text is loaded into a fresh copy and written again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "bone/skeleton.h"
#include "bone/tests/bone_test_support.h"
#include "entity/entity.h"
#include "entity/tests/entity_test_support.h"
#include "io/sdl_writer.h"
#include "math/rotation_scale.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using CoreTests::FatalMessage;
using EntityTests::CopyOf;
using EntityTests::ParseEntity;

// A copy of the description's prototype with the scene-file keys read into
// it, brought into the world.
tRef<eEntity> Placed(const std::string& description, const std::string& keys) {
  // The description passes through a prototype and a copy, so scene keys land on the copy and
  // leave the prototype as parsed. Load comes before Spawn because the scene's height and slope
  // should act on the position the keys gave.
  tRef<eEntity> prototype = ParseEntity(description);
  tRef<eEntity> entity = CopyOf(*prototype);
  IoTests::eTextReader reader(keys);
  entity->Load(*reader);
  reader->Close();
  entity->Spawn();
  return entity;
}

// The reference is passed separately from the entity, so a test can write any copy against the
// prototype it was made from.
std::string WrittenAgainst(eEntity& entity, const eEntity& reference) {
  return IoTests::Written([&](eSDLWriter& writer) { entity.Write(writer, reference); });
}

class EntityFormat : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a height, slope or save option set in one
  // test does not reach the next.
  EntityTests::eSceneDouble scene_;
};

TEST_F(EntityFormat, AGivenHeightStaysOtherwiseTheConstraintSetsIt) {
  // 7 is unlike any height in the keys below, so a z of 7 can only have come from the scene.
  scene_.height = 7.0f;
  const std::string crate = "{entity {Skeleton {Bone \"lid\"}}}";
  EXPECT_EQ(Placed(crate, "{Position 10 20}")->GetPosition().z, 7.0f);
  const tRef<eEntity> exact = Placed(crate, "{Position 10 20 5}");
  EXPECT_EQ(exact->GetPosition().z, 5.0f);
  EXPECT_EQ(exact->GetPosition().x, 10.0f);
  // With no constraint a missing third number leaves z at 0, not at the scene's 7. Under zero, a
  // given 9 is still kept.
  EXPECT_EQ(Placed("{entity {Constrain none}}", "{Position 1 2}")->GetPosition().z, 0.0f);
  EXPECT_EQ(Placed("{entity {Constrain zero}}", "{Position 1 2 9}")->GetPosition().z, 9.0f);
}

TEST_F(EntityFormat, TheLaterOfTurnAndOrientationWinsAndOnlyOrientationIsExplicit) {
  // Keys act in text order. The turn comes after the identity orientation and replaces it: 90
  // degrees carries the x axis onto y, so R0.y is 1. The state bit set by the orientation stays
  // set all the same.
  const tRef<eEntity> turned = ParseEntity("{entity {Orientation 1 0 0 0 1 0 0 0 1} {Turn 90}}");
  EXPECT_NEAR(turned->GetWorldMatrix().R0.y, 1.0f, 1e-6f);
  EXPECT_TRUE(turned->HasState(eEntity::StateOrientationGiven));
  const tRef<eEntity> oriented = ParseEntity("{entity {Turn 90} {Orientation 1 0 0 0 1 0 0 0 1}}");
  // Compared exactly, since the identity row is taken from the text and not computed from an
  // angle.
  EXPECT_EQ(oriented->GetWorldMatrix().R0.x, 1.0f);
  EXPECT_FALSE(ParseEntity("{entity {Turn 90}}")->HasState(eEntity::StateOrientationGiven));
}

// Spawned on a slope: a turn alone stands upright, a tilt is kept.
TEST_F(EntityFormat, AnXformWithoutYStaysUprightAndWithYKeepsItsTilt) {
  // The ground rises by 0.5 for each unit of x, so an entity at x 4 stands at z 2.
  scene_.slope = 0.5f;
  const tRef<eEntity> upright = Placed("{entity}", "{Position 4 0} {xform {zl 30}}");
  const Mat34& a = upright->GetWorldMatrix();
  EXPECT_NEAR(a.R2.z, 1.0f, 1e-6f);
  // 0.5235988 is 30 degrees in radians. R2.z of 1 above shows that the slope did not lean the
  // entity over.
  EXPECT_NEAR(a.R0.x, std::cos(0.5235988f), 1e-5f);
  EXPECT_NEAR(a.T.z, 2.0f, 1e-6f);
  const tRef<eEntity> tilted = Placed("{entity}", "{Position 4 0} {xform {zl 30} {y 20} {scale 2}}");
  // 0.3490659 is 20 degrees in radians. The turn about z does not change R2.z, so it shows the y
  // tilt alone.
  EXPECT_NEAR(tilted->GetWorldMatrix().R2.z, std::cos(0.3490659f), 1e-5f);
  EXPECT_NEAR(tilted->GetWorldMatrix().T.z, 2.0f, 1e-6f);
  EXPECT_EQ(tilted->GetScale(), 1.0f);  // no model: nothing to scale
}

TEST_F(EntityFormat, BadKeysAreRefused) {
  struct eCase {
    const char* text;
    const char* message;
  };
  // A key is valid only in its own place: Position is refused inside xform, and zl outside it. The
  // bone case fails on order, as no skeleton has been read when the modifier arrives.
  const eCase cases[] = {
      {R"({entity {Bone "lid"}})", "Bone modifiers must be placed after skeleton load"},
      {"{entity {Constrain sky}}", "unknown constrain mode"},
      {"{entity {Constrain Manager}}", "unknown constrain mode"},
      {"{entity {Fogable sometimes}}", "Unknown fogable mode"},
      {"{entity {xform {Position 1 2}}}", "unexpected token"},
      {"{entity {zl 30}}", "unexpected token"},
      {"{entity {Wheels 4}}", "unexpected token"},
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(FatalMessage([&] { (void)ParseEntity(c.text); }), c.message) << c.text;
  }
}

TEST_F(EntityFormat, AMissingBoneIsReportedAndTheRestOfItsBlockSkipped) {
  // Has to exist before the entity is parsed, because the warning is raised during parsing.
  CoreTests::eWarnings warnings;
  const tRef<eEntity> entity = ParseEntity(
      R"({entity {Skeleton {Bone "hull"}} {Bone "turret" {Color 5} {Position 1 2 3}} {Bone "hull" {Color 0xFF00FF00}})"
      R"( {Color 0xFF0000FF}})");
  // One warning stands for the whole turret block, not one for each key in it. Reading then goes
  // on after the block, so the hull's colour and the entity's own colour still arrive.
  EXPECT_EQ(warnings.Count("Bone turret not found in test(0xffffraw)"), 1u);
  EXPECT_EQ(entity->GetColor(), 0xFF0000FFu);
  EXPECT_EQ(entity->GetSkeleton()->FindBone(eTag("hull"))->GetColor(), 0xFF00FF00u);
}

// Saved with the map's options, an entity equal to its prototype writes its
// position, an empty xform and an empty texture-modifier block.
TEST_F(EntityFormat, AnEntityEqualToItsPrototypeWritesLittle) {
  const tRef<eEntity> prototype = ParseEntity(R"({entity {Skeleton {Bone "lid"}} {Color 0xFF808080}})");
  tRef<eEntity> entity = CopyOf(*prototype);
  // Chosen to show rounding to two decimals: 12.344 is written as 12.34 and -3.456 as -3.46. The
  // height is left out of the expected line.
  const Vec3 at(12.344f, -3.456f, 0.0f);
  entity->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  entity->Spawn();
  const std::string text = WrittenAgainst(*entity, *prototype);
  EXPECT_EQ(text, "{Position 12.34 -3.46}\r\n{xform}\r\n{TexMod}\r\n{Color 0xff808080}\r\n");
}

// The writer leaves the split out for a placement not turned at all; its
// split has no turn either, so nothing differs: scaled along each axis or
// not, no angle is written, and a placement turned the least still writes
// its turn.
TEST_F(EntityFormat, AnUnturnedPlacementOfAnyScaleWritesNoTurnAsItsSplitHasNone) {
  const tRef<eEntity> prototype = ParseEntity(R"({entity {Skeleton {Bone "lid"}} {Constrain none}})");
  // The fixed seed makes a failing scale repeatable from run to run.
  std::mt19937 random(85);
  std::uniform_real_distribution<float> scale(0.001f, 1000.0f);
  for (int i = 0; i < 200; ++i) {
    const float a = scale(random);
    // Mixes the kinds of scale: i = 0 draws three separate values, i = 1 uses one value for all
    // axes, i = 2 lets only b differ and i = 3 only c.
    const float b = i % 2 ? a : scale(random);
    const float c = i % 3 ? a : scale(random);
    tRef<eEntity> entity = CopyOf(*prototype);
    // to_string gives six decimals, so even the smallest scale, 0.001, reaches the reader as a
    // number above zero.
    IoTests::eTextReader reader("{Orientation " + std::to_string(a) + " 0 0 0 " + std::to_string(b) + " 0 0 0 " +
                                std::to_string(c) + "}");
    entity->Load(*reader);
    reader->Close();
    RotationScale split;
    (void)Mat3::GetRotationScale(entity->GetWorldMatrix(), split);
    // The angles must be exactly zero. A tiny remainder would mean that leaving the split out
    // could give a different text from making it.
    EXPECT_EQ(split.angle1, 0.0f) << a << " " << b << " " << c;
    EXPECT_EQ(split.angle2, 0.0f) << a << " " << b << " " << c;
    EXPECT_EQ(split.angle3, 0.0f) << a << " " << b << " " << c;
    const std::string text = WrittenAgainst(*entity, *prototype);
    for (const char* turn : {"{zl", "{y", "{zw"}) EXPECT_EQ(text.find(turn), std::string::npos) << text;
  }
  tRef<eEntity> turned = CopyOf(*prototype);
  // 0.02 degrees survives rounding to two decimals, so it must be written, unlike the 0.004 of the
  // next test.
  IoTests::eTextReader reader("{xform {zl 0.02}}");
  turned->Load(*reader);
  reader->Close();
  EXPECT_NE(WrittenAgainst(*turned, *prototype).find("{xform {zl 0.02}}"), std::string::npos);
}

TEST_F(EntityFormat, AnglesAreWrittenRoundedWithoutTheSmallOnesAndMinusHalfATurnAsHalfATurn) {
  const tRef<eEntity> prototype = ParseEntity(R"({entity {Skeleton {Bone "lid"}} {Constrain none}})");
  struct eCase {
    const char* keys;
    const char* xform;
  };
  // Angles are rounded to two decimals and dropped when that gives zero: 12.346 becomes 12.35,
  // 0.004 vanishes. With y at 180 the two turns about z act on one axis, so zl 30 and zw 50 merge
  // into 30 - 50 = -20. A scale of 1.0004 counts as 1.
  const eCase cases[] = {
      {"{xform {zl -180}}", "{xform {zl 180}}"},
      {"{xform {zl 0.004} {y 0.004}}", "{xform}"},
      {"{xform {zl 12.346} {y 30} {zw 45}}", "{xform {zl 12.35}{y 30}{zw 45}}"},
      {"{xform {zl 30} {y 10} {zw -180}}", "{xform {zl 30}{y 10}{zw 180}}"},
      {"{xform {zl 30} {y 180} {zw 50}}", "{xform {zl -20}{y 180}}"},
      {"{xform {scale 1.5}}", "{xform {scale 1.5}}"},
      {"{xform {scale 1.0004}}", "{xform}"},
  };
  for (const eCase& c : cases) {
    tRef<eEntity> entity = CopyOf(*prototype);
    IoTests::eTextReader reader(c.keys);
    entity->Load(*reader);
    reader->Close();
    const std::string text = WrittenAgainst(*entity, *prototype);
    // The line breaks on both sides make the match cover the whole xform line, not a part of one.
    EXPECT_NE(text.find(std::string("\n") + c.xform + "\r\n"), std::string::npos) << c.keys << " gave " << text;
    // What was written reads back to the same angles.
    tRef<eEntity> again = CopyOf(*prototype);
    IoTests::eTextReader written(text);
    again->Load(*written);
    written->Close();
    EXPECT_EQ(WrittenAgainst(*again, *prototype), text) << c.keys;
  }
}

// Written, read into a fresh copy of the prototype, written again: the same
// text.
TEST_F(EntityFormat, WhatIsWrittenReadsBackToTheSameText) {
  scene_.saveOptions = 0x13F;
  // Unlike the 8 given in the keys, so finding 8 in the text shows that the given height was kept.
  scene_.height = 3.0f;
  const tRef<eEntity> prototype =
      ParseEntity(R"({entity {Skeleton {Bone "hull" {Color 0xFF112233} {VolumeView "mesh_5.tview"} {Bone "turret"}}})"
                  R"( {StoreAble 0}})");
  tRef<eEntity> entity = CopyOf(*prototype);
  // The values are picked to differ from the prototype or from their written form. A bare
  // StoreAble overrides the prototype's 0 and comes out as 1, and an opacity of 0.5 is held as 127
  // of 255, which is written as 0.498.
  IoTests::eTextReader keys(
      "{Manager 2} {Position 10.5 -20.25 8} {xform {zl 30} {y -10} {scale 2}} {Constrain water} {StoreAble}"
      " {ZClipVisibility} {Color 0xFF102030} {Opacity 0.5} {SpawnedInFog} {Fogable never} {UseShadow 0}"
      " {Bone \"hull\" {Color 0xFF445566}}");
  entity->Load(*keys);
  keys->Close();
  // Turns only the turret, a child of hull, so the text must hold a BoneSave entry that names it
  // through its parent.
  Mat34 turned = entity->GetSkeleton()->FindBone(eTag("turret"))->GetLocalMatrix();
  Mat3::RotationZ(turned, 1.0f);
  entity->GetSkeleton()->FindBone(eTag("turret"))->SetLocalMatrix(turned);
  const std::string first = WrittenAgainst(*entity, *prototype);
  // Looks for the keys one by one, because the comparison at the end would also pass if both texts
  // lacked the same key.
  for (const char* key : {"{Manager 2}", "{Position 10.5 -20.25 8}", "{Constrain water}", "{StoreAble 1}",
                          "{ZClipVisibility 1}", "{Color 0xff102030}", "{Opacity 0.498", "{SpawnedInFog}",
                          "{Fogable never}", "{UseShadow 0}", "{BoneSave \"hull turret\"", "{Color 0xff445566}"}) {
    EXPECT_NE(first.find(key), std::string::npos) << key << " missing from " << first;
  }

  tRef<eEntity> again = CopyOf(*prototype);
  IoTests::eTextReader reader(first);
  again->Load(*reader);
  reader->Close();
  // Comes between reading and writing, so that the turret's saved turn is on the bone when the
  // second text is made.
  again->GetSkeleton()->ApplySavedStates(false);
  EXPECT_EQ(WrittenAgainst(*again, *prototype), first);
}

}  // namespace
