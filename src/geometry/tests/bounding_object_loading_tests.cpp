/*
 * Checks how bounding shapes are read from text, both from strings in memory and from fixture
 * files. A loader expects the reader to stand on the kind name, then takes the blocks that follow
 * as fields or, in compounds, as nested members. The tests cover defaults and derived values, then
 * refusals with their exact messages, then odd input that is mended with a warning. The file tests
 * mount their data through the shared repository, which the fixture clears before and after each
 * one.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/log_message.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/log_capture.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_object_loading.h"
#include "geometry/bounding_volume.h"
#include "io/sdl_reader.h"
#include "io/repository.h"
#include "testsupport/io/text_data.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::Near;
using IoTests::eTextReader;
using testing::HasSubstr;

// Reads the kind name, then the object, from a text in memory; the reader
// must stand at the end afterwards.
template <class Loaded>
std::unique_ptr<Loaded> Load(const std::string& text, std::unique_ptr<Loaded> (*load)(eSDLReader&)) {
  eTextReader reader(text);
  // Loaders start from the current token, so the kind name must be read first.
  reader->Next();
  auto loaded = load(*reader);
  EXPECT_TRUE(reader->Peek(eSDLToken::End)) << text;
  return loaded;
}

// The result refers into the object that loaded owns, so callers keep the pointer in a named
// variable for as long as they use the reference.
template <class Shape, class Loaded>
const Shape& As(const std::unique_ptr<Loaded>& loaded) {
  EXPECT_NE(dynamic_cast<const Shape*>(loaded.get()), nullptr);
  return static_cast<const Shape&>(*loaded);
}

// The reader is made inside the lambda as well, so an error raised anywhere between opening the
// text and finishing the load ends up in the returned message.
std::string Refused(const std::string& text, std::unique_ptr<eBoundingObject> (*load)(eSDLReader&)) {
  return CoreTests::FatalMessage([&] {
    eTextReader reader(text);
    reader->Next();
    (void)load(*reader);
  });
}

// Function pointers do not convert between different unique_ptr return types. These wrappers
// convert the returned pointer instead, so that one table column can hold all three loaders.
std::unique_ptr<eBoundingObject> AnyObject(eSDLReader& reader) { return LoadBoundingObject(reader); }
std::unique_ptr<eBoundingObject> AnyArea(eSDLReader& reader) { return LoadBoundingArea(reader); }
std::unique_ptr<eBoundingObject> AnyVolume(eSDLReader& reader) { return LoadBoundingVolume(reader); }

TEST(BoundingObjectLoading, EachKindReadsItsFieldsWithDefaultsAndDerivedValues) {
  // Equal ends leave no direction to derive, so the length is 0 and the direction falls back to
  // the x axis.
  const auto capsule = Load("Capsule2 {Origin 1 1} {Destination 1 1} {Radius 2}", &LoadBoundingArea);
  const auto& c = As<eBoundingCapsule2>(capsule);
  EXPECT_FLOAT_EQ(c.core.length, 0.0f);
  EXPECT_TRUE(Near(c.core.direction, Vec2(1, 0)));
  EXPECT_FLOAT_EQ(c.radius, 2.0f);

  // Only the centre is given; the axis and both half extents of 5 are defaults.
  const auto obb = Load("Obb2 {Center 3 4}", &LoadBoundingArea);
  const auto& o = As<eBoundingObb2>(obb);
  EXPECT_TRUE(Near(o.centre, Vec2(3, 4)));
  EXPECT_TRUE(Near(o.axis, Vec2(1, 0)));
  EXPECT_FLOAT_EQ(o.halfAlong, 5.0f);
  EXPECT_FLOAT_EQ(o.halfAcross, 5.0f);

  // Psi turns the rectangle about z; its "Center" is the corner the length
  // and width run from.
  const auto lozenge = Load("lozenge3 {Center 1 2 3} {Length 4} {Width 2} {Psi 90} {Radius 0.5}", &LoadBoundingVolume);
  const auto& l = As<eBoundingLozenge3>(lozenge);
  EXPECT_TRUE(Near(l.core.frame.R0, Vec3(0, 1, 0)));
  EXPECT_TRUE(Near(l.core.frame.R1, Vec3(-1, 0, 0)));
  EXPECT_TRUE(Near(l.core.frame.R2, Vec3(0, 0, 1)));
  EXPECT_TRUE(Near(l.core.Origin(), Vec3(1, 2, 3)));
  // Length 4 runs along +y from y 2 to 6 and width 2 along -x from x 1 to -1, so the point is on
  // the rectangle itself. Were "Center" the middle, the shape would end at y 4.5.
  EXPECT_TRUE(l.Contains(Vec3(0, 5.9f, 3)));
  // Theta then tilts it about y.
  const auto tilted = Load("Lozenge3 {Theta 90}", &LoadBoundingVolume);
  const auto& t = As<eBoundingLozenge3>(tilted);
  // A quarter turn about y takes x to -z and z to x.
  EXPECT_TRUE(Near(t.core.frame.R0, Vec3(0, 0, -1)));
  EXPECT_TRUE(Near(t.core.frame.R2, Vec3(1, 0, 0)));

  const auto polygon =
      Load("Polygon2 {Center 0 0} {Radius 0.5} {Vertex -1 -1} {Vertex 1 -1} {Vertex 0 2}", &LoadBoundingArea);
  const auto& p = As<eBoundingPolygon2>(polygon);
  EXPECT_EQ(p.outline.Count(), 3);
  // The apex is at y 2 and the radius 0.5 reaches up to 2.5, between the two probes.
  EXPECT_TRUE(p.Contains2(Vec2(0, 2.45f)));
  EXPECT_FALSE(p.Contains2(Vec2(0, 2.55f)));

  // Fields in any order; the last value wins.
  const auto sphere = Load("Sphere3 {Radius 1} {Center 1 2 3} {Radius 4}", &LoadBoundingVolume);
  EXPECT_FLOAT_EQ(As<eBoundingSphere3>(sphere).radius, 4.0f);
  EXPECT_TRUE(Near(As<eBoundingSphere3>(sphere).centre, Vec3(1, 2, 3)));

  const auto capsule3 = Load("Capsule3 {Origin 0 0 1} {Destination 0 0 1} {Radius 1}", &LoadBoundingVolume);
  // In 3D the fallback direction for equal ends is z, not x as for the flat capsule.
  EXPECT_TRUE(Near(As<eBoundingCapsule3>(capsule3).core.direction, Vec3(0, 0, 1)));
  EXPECT_FLOAT_EQ(As<eBoundingCapsule3>(capsule3).core.length, 0.0f);

  const auto box = Load("Box2 {Origin -1 -2} {Destination 3 4}", &LoadBoundingArea);
  EXPECT_FLOAT_EQ(box->GetArea(), 24.0f);
  const auto circle = Load("Circle2", &LoadBoundingArea);
  // A bare kind name without any block is complete; the radius then stays 0.
  EXPECT_FLOAT_EQ(As<eBoundingCircle2>(circle).radius, 0.0f);
}

TEST(BoundingObjectLoading, CompoundsReadTheirMembersAsBlocksNamedByKind) {
  const auto area = Load(
      "CompoundArea {Position 10 4} {Circle2 {Center 10 4} {Radius 2}} {Box2 {Origin 8 0} {Destination 12 3}}",
      &LoadBoundingArea);
  const auto& compound = As<eCompoundArea>(area);
  ASSERT_EQ(compound.Members().size(), 2u);
  EXPECT_TRUE(Near(compound.position, Vec2(10, 4)));
  // The circle covers y 2 to 6 and the box y 0 to 3, both over x 8 to 12, and the rectangle is
  // their union. Position is stored without shifting the members.
  EXPECT_TRUE(Near(compound.Rect().min, Vec2(8, 0)));
  EXPECT_TRUE(Near(compound.Rect().max, Vec2(12, 6)));
  EXPECT_TRUE(compound.Contains2(Vec2(8, 0)));

  const auto volume = Load(
      "CompoundVolume {Sphere3 {Radius 1}} {Position 0 0 5} {CompoundVolume {Capsule3 {Origin 4 0 0} "
      "{Destination 6 0 0} {Radius 1}}}",
      &LoadBoundingVolume);
  const auto& nested = As<eCompoundVolume>(volume);
  ASSERT_EQ(nested.Members().size(), 2u);
  EXPECT_TRUE(Near(nested.position, Vec3(0, 0, 5)));
  EXPECT_TRUE(nested.Contains(Vec3(6.5f, 0, 0)));
  // The first sphere spans x -1 to 1 and the inner compound 3 to 7. Together that is -1 to 7, so
  // the centre is 3 and the radius 4. The position's z of 5 does not enter into it.
  EXPECT_TRUE(Near(nested.sphere.centre, Vec3(3, 0, 0)));
  EXPECT_FLOAT_EQ(nested.sphere.radius, 4.0f);

  // Any kind is taken where any object is asked for.
  EXPECT_EQ(Load("circle2 {Radius 1}", &LoadBoundingObject)->GetType(), eBoundingObject::kCircle2);
  // Kind names match regardless of case.
  EXPECT_EQ(Load("SPHERE3 {Radius 1}", &LoadBoundingObject)->GetType(), eBoundingObject::kSphere3);
}

TEST(BoundingObjectLoading, WrongFieldsAndKindsAreRefused) {
  struct Case {
    const char* text;
    std::unique_ptr<eBoundingObject> (*load)(eSDLReader&);
    const char* message;
  };
  // The message depends on who meets the bad word. A simple shape reports an unknown field as an
  // unexpected token, while a compound takes a block name such as Radius for a member kind and
  // reports that an area was expected. Box3 is refused even where any object is allowed.
  const Case cases[] = {
      {"Circle2 {Axis 1 0}", &AnyArea, "unexpected token"},
      {"Sphere3 {Unknown 1}", &AnyVolume, "unexpected token"},
      {"Lozenge3 {Scale 2}", &AnyObject, "unexpected token"},
      {"Sphere3 {Radius 1}", &AnyArea, "Expected bounding area"},
      {"CompoundArea {Radius 2}", &AnyArea, "Expected bounding area"},
      {"CompoundArea {Sphere3 {Radius 2}}", &AnyArea, "Expected bounding area"},
      {"Circle2 {Radius 1}", &AnyVolume, "Expected bounding volume"},
      {"CompoundVolume {Box2}", &AnyVolume, "Expected bounding volume"},
      {"Box3 {Origin 0 0 0}", &AnyObject, "Expected bounding object"},
      {"Sphere3 {Center 1 2}", &AnyVolume, "Number expected!"},
      {"Circle2 {Radius -1}", &AnyArea, "Negative radius"},
      {"Capsule3 {Radius -0.5}", &AnyVolume, "Negative radius"},
      {"Polygon2 {Center 1 1} {Radius 1}", &AnyArea, "Polygon2 without vertices"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refused(c.text, c.load), c.message) << c.text;

  std::string deep = "CompoundArea";
  // Inside the outer compound this opens kMaxBoundingNesting + 1 blocks, and the next line closes
  // just as many. The text is well formed, so depth is the only reason to refuse it.
  for (int i = 0; i < kMaxBoundingNesting + 1; ++i) deep += " {CompoundArea";
  deep += std::string(kMaxBoundingNesting + 1, '}');
  EXPECT_EQ(Refused(deep, &AnyArea), "Bounding objects nested too deep");
}

// The fixtures of tests/data/ mounted as the game data ("/set/mended.set").
class BoundingObjectFile : public testing::Test {
 protected:
  // Clearing first drops mounts left by earlier tests, so paths resolve only against the data
  // mounted here.
  void SetUp() override {
    IO::Repository::Clear();
    IO::Repository::Mount(KESTRAND_TEST_DATA + "/", "resource/");
  }
  void TearDown() override { IO::Repository::Clear(); }
};

TEST_F(BoundingObjectFile, EveryKindAsEntityDescriptionsWriteIt) {
  eSDLReader reader("/set/every_kind.set");
  reader.Next();
  const auto area = LoadBoundingObject(reader);
  // The second object follows in the same file. This step reaches its kind name only if the first
  // load consumed its own closing brace.
  reader.Next();
  const auto volume = LoadBoundingObject(reader);
  reader.Close();
  EXPECT_EQ(static_cast<const eCompoundArea&>(*area).Members().size(), 5u);
  EXPECT_EQ(static_cast<const eCompoundVolume&>(*volume).Members().size(), 3u);
  EXPECT_TRUE(area->Contains(Vec3(3.5f, 4.5f, 0)));
  EXPECT_TRUE(volume->Contains(Vec3(0, 0, 9)));
}

TEST_F(BoundingObjectFile, OddValuesAreMendedWithAWarningNamingFileAndLine) {
  // Must exist before the first load, since the warnings are issued while the shapes are being
  // read.
  CoreTests::eWarnings warnings;
  eSDLReader reader("/set/mended.set");
  std::unique_ptr<eBoundingArea> shapes[5];
  for (auto& shape : shapes) {
    reader.Next();
    shape = LoadBoundingArea(reader);
  }
  reader.Close();

  const auto& polygon = static_cast<const eBoundingPolygon2&>(*shapes[0]);
  EXPECT_TRUE(Near(polygon.outline.Vertex(0), Vec2(2, 0)));  // reversed
  EXPECT_TRUE(polygon.Contains2(Vec2(1, 1)));
  Vec2 closest;
  Vec2 point;
  // The distance is signed: the point is inside and 1 away from the nearest edge, so the result is
  // -1.
  EXPECT_NEAR(ePolygon2::PointDistance(polygon.outline, Vec2(1, 1), closest, point), -1.0f, 1e-5f);
  const auto& box = static_cast<const eBoundingBox2&>(*shapes[1]);
  EXPECT_TRUE(Near(box.min, Vec2(1, 1)));
  EXPECT_TRUE(Near(box.max, Vec2(5, 3)));
  EXPECT_TRUE(Near(static_cast<const eBoundingObb2&>(*shapes[2]).axis, Vec2(0.6f, 0.8f)));
  EXPECT_TRUE(Near(static_cast<const eBoundingObb2&>(*shapes[3]).axis, Vec2(1, 0)));
  EXPECT_TRUE(Near(static_cast<const eBoundingObb2&>(*shapes[4]).axis, Vec2(0.6f, 0.8f)));

  // Five shapes give four warnings, as one of the three Obb2 loads without any. The assertion
  // stops the test here on a different count, before the indexing below could run past the end.
  ASSERT_EQ(warnings.Lines().size(), 4u);
  EXPECT_THAT(warnings.Lines()[0], HasSubstr("Polygon2 vertices are clockwise, reversed (/set/mended.set, 2)"));
  EXPECT_THAT(warnings.Lines()[1], HasSubstr("Box2 corners are inverted, swapped (/set/mended.set, 3)"));
  EXPECT_THAT(warnings.Lines()[2], HasSubstr("Obb2 axis is not of unit length, normalised (/set/mended.set, 4)"));
  EXPECT_THAT(warnings.Lines()[3], HasSubstr("Obb2 axis is not of unit length, normalised (/set/mended.set, 5)"));
}

TEST_F(BoundingObjectFile, ErrorsNameFileAndLine) {
  const std::string text = CoreTests::RaisedMessage([] {
    eSDLReader reader("/set/negative_radius.set");
    reader.Next();
    (void)LoadBoundingArea(reader);
  });
  // Errors from a file also carry the position, so parts of the message are looked for instead of
  // comparing the whole text.
  EXPECT_THAT(text, HasSubstr("Negative radius"));
  EXPECT_THAT(text, HasSubstr("/set/negative_radius.set"));
  EXPECT_THAT(text, HasSubstr("3:"));
}

}  // namespace
