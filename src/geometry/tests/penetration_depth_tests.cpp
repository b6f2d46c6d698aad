/*
 * Runs the penetration query on pairs of spheres and boxes, from deep overlap to a clear gap, and
 * checks the returned flag and the contact. Some tests also read the debug record of the latest
 * query, so that read must follow the call it describes, before another query runs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/penetration_depth.h"
#include "geometry/trace_volume_box.h"
#include "geometry/trace_volume_queries.h"
#include "geometry/trace_volume_sphere.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::Near;
using GeometryTest::Translation;
using TraceVolume::Contact;
using TraceVolume::eBox;
using TraceVolume::eSphere;

TEST(PenetrationDepth, TheDirectionTableHoldsUnitVectors) {
  // A projection onto a direction measures distance only when the direction has length one.
  for (const Vec3& n : DT_Penetration::kDirections) EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
}

TEST(PenetrationDepth, OverlappingSpheresTakeTheFirstOfTwoTiedDirections) {
  const eSphere sphere(1.0f);
  Contact contact;
  ASSERT_TRUE(TraceVolume::ComputePenetration(&sphere, &sphere, Translation(Vec3::Zero), Translation(Vec3(1.5f, 0, 0)),
                                              contact));
  // Entries 27 and 28 reach equally far; the earlier one wins.
  const DT_PenetrationDebug& debug = DT_PenetrationDebug::Last();
  EXPECT_TRUE(Near(debug.direction, DT_Penetration::kDirections[27], 0.0f));
  // Along a unit direction the overlap is both radii less the projected centre offset: 2 - 1.5 *
  // 0.951 = 0.5734.
  EXPECT_NEAR(debug.projection, 0.5734f, 1e-4f);
  EXPECT_TRUE(Near(contact.point, Vec3(1.026f, -0.077f, 0), 1e-3f));
  EXPECT_TRUE(Near(contact.normal, Vec3(-0.987f, -0.160f, 0), 1e-3f));
  // The final normal lies closer to the x axis than the sampled direction, so the depth shrinks to
  // 2 - 1.5 * 0.987 = 0.519, still above the exact 0.5.
  EXPECT_NEAR(contact.depth, 0.519f, 1e-3f);
}

TEST(PenetrationDepth, SeparatedOrMissingVolumesLeaveTheContactUntouched) {
  const eSphere sphere(1.0f);
  Contact contact;
  // Marker values that a failed query must not overwrite.
  contact.point = Vec3(9, 9, 9);
  contact.depth = 42.0f;
  // The centres are 2.5 apart and the radii sum to 2, which leaves a gap of 0.5.
  EXPECT_FALSE(TraceVolume::ComputePenetration(&sphere, &sphere, Translation(Vec3::Zero), Translation(Vec3(2.5f, 0, 0)),
                                               contact));
  EXPECT_FALSE(
      TraceVolume::ComputePenetration(&sphere, nullptr, Translation(Vec3::Zero), Translation(Vec3::Zero), contact));
  EXPECT_TRUE(Near(contact.point, Vec3(9, 9, 9), 0.0f));
  EXPECT_EQ(contact.depth, 42.0f);
}

TEST(PenetrationDepth, BoxesOverlappingAlongASampledAxisGetThatDepth) {
  const eBox box(Vec3(2, 2, 2));
  Contact contact;
  ASSERT_TRUE(
      TraceVolume::ComputePenetration(&box, &box, Translation(Vec3::Zero), Translation(Vec3(0, 0, 1.9f)), contact));
  EXPECT_TRUE(Near(DT_PenetrationDebug::Last().direction, Vec3(0, 0, -1), 0.0f));
  // The box takes full edge lengths, so each reaches 1 from its centre and the overlap is 2 - 1.9
  // = 0.1.
  EXPECT_NEAR(contact.depth, 0.1f, 1e-4f);
  EXPECT_TRUE(Near(contact.normal, Vec3(0, 0, -1), 1e-4f));
}

TEST(PenetrationDepth, CoincidentWitnessPointsGiveTheUpNormalAndNoDepth) {
  const eBox box(Vec3(2, 2, 2));
  Contact contact;
  // Overlapping by less than the witness tolerance.
  ASSERT_TRUE(TraceVolume::ComputePenetration(&box, &box, Translation(Vec3::Zero), Translation(Vec3(0, 0, 1.999996f)),
                                              contact));
  EXPECT_TRUE(Near(contact.normal, Vec3::UnitZ, 0.0f));
  EXPECT_EQ(contact.depth, 0.0f);
}

}  // namespace
