/*
 * Builds outlines in memory and checks them by their points: how many there are, where they lie,
 * their colour and height, and what comes of extreme sizes or an area that cannot be outlined. The
 * later tests queue outlines on a render context, look at the primitives waiting on each layer,
 * then let the context draw and read the recorded device calls. Drawing clears the layers, so
 * whatever is wanted from a queued primitive has to be read first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/bounding_area.h"
#include "render/context.h"
#include "render/layer_registry.h"
#include "render/primitive.h"
#include "render/screen_formats.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "view/shape_area.h"
#include "view/shape_draw.h"
#include "view/shape_mesh.h"

namespace {

struct eShapeOutlineCase {
  const char* what;
  std::vector<eShapePoint> points;
  size_t count;
  std::vector<std::pair<float, float>> leading;  // the first points, in order
};

// Projects the point onto the line through a and b and clamps the result to the segment, so a
// point past an end is measured to that end: (12, 0) against (0, 0)-(10, 0) gives t = 1.2, clamped
// to 1, and a distance of 2. When a and b coincide t stays 0, which avoids a division by zero.
float DistanceToSegment(float px, float py, const Vec2& a, const Vec2& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float lengthSquared = dx * dx + dy * dy;
  float t = lengthSquared > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / lengthSquared : 0.0f;
  t = std::fmax(0.0f, std::fmin(1.0f, t));
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

TEST(ShapeArea, OutlinesHaveTheirCountsAndCornersAndCloseOnTheFirstPoint) {
  const std::vector<eShapeOutlineCase> cases = {
      // 100 x 0.03 x 2 pi + 6 = 24.85: 24 points from the top of the circle.
      {"circle", eShapeArea().Create(eBoundingCircle2(Vec2(10, 20), 100)).points, 25, {{10, 120}}},
      // (3 + 3) x 0.03 x 2 pi + 3 = 4.13: 4 points from the right.
      {"ellipse", eShapeArea().CreateEllipse(Rect(-3, -3, 3, 3)).points, 5, {{3, 0}, {0, 3}, {-3, 0}, {0, -3}}},
      {"box", eShapeArea().Create(eBoundingBox2(Vec2(1, 2), Vec2(5, 7))).points, 5, {{1, 2}, {5, 2}, {5, 7}, {1, 7}}},
      {"oriented box",
       eShapeArea().Create(eBoundingObb2(Vec2(0, 0), Vec2(1, 0), 2, 1)).points,
       5,
       {{2, -1}, {2, 1}, {-2, 1}, {-2, -1}}},
  };
  for (const eShapeOutlineCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.points.size(), c.count);
    for (size_t i = 0; i < c.leading.size(); ++i) {
      EXPECT_NEAR(c.points[i].x, c.leading[i].first, 1e-4f) << i;
      EXPECT_NEAR(c.points[i].y, c.leading[i].second, 1e-4f) << i;
    }
    // Compared exactly, unlike the corners: a closing point worked out anew from a full turn could
    // miss the first by a rounding error and leave a gap.
    EXPECT_EQ(c.points.back().x, c.points.front().x);
    EXPECT_EQ(c.points.back().y, c.points.front().y);
    for (const eShapePoint& point : c.points) {
      EXPECT_EQ(point.z, 0.0f);
      EXPECT_EQ(point.colour, 0xFFFFFFFFu);
    }
  }
}

TEST(ShapeArea, CapsulesAndPolygonsAreOutlinedAtTheirRadiusWithRoundedCorners) {
  // Each corner of a half or quarter turn gets 6 arc steps, then the two
  // ends of its edge pushed out.
  eShapeArea capsule;
  capsule.Create(eBoundingCapsule2(Vec2(0, 0), Vec2(10, 0), 2));
  ASSERT_EQ(capsule.points.size(), 2u * (6 + 2) + 1);
  float minX = 1e9f, maxX = -1e9f;
  for (const eShapePoint& p : capsule.points) {
    // Straight edges alone would pass this as well, so the extremes in x are collected to show
    // that the arcs are there: 0 - 2 = -2 and 10 + 2 = 12.
    EXPECT_NEAR(DistanceToSegment(p.x, p.y, Vec2(0, 0), Vec2(10, 0)), 2.0f, 1e-4f);
    minX = std::fmin(minX, p.x);
    maxX = std::fmax(maxX, p.x);
  }
  EXPECT_NEAR(minX, -2.0f, 1e-4f);  // the arcs go round both ends
  EXPECT_NEAR(maxX, 12.0f, 1e-4f);

  eBoundingPolygon2 square;
  const Vec2 corners[4] = {Vec2(0, 0), Vec2(4, 0), Vec2(4, 4), Vec2(0, 4)};
  square.outline.Init(corners, Vec2(2, 2));
  square.radius = 1;
  const std::vector<eShapePoint> points = eShapeArea().Create(square).points;
  ASSERT_EQ(points.size(), 4u * (6 + 2) + 1);
  // The distance has no sign, so a point 1 inside the square would pass too; that is why the
  // bottom edge is also checked by its y below.
  for (const eShapePoint& p : points) {
    float nearest = 1e9f;
    for (int i = 0; i < 4; ++i)
      nearest = std::fmin(nearest, DistanceToSegment(p.x, p.y, corners[i], corners[(i + 1) % 4]));
    EXPECT_NEAR(nearest, 1.0f, 1e-4f) << p.x << ", " << p.y;
  }
  // The bottom edge is pushed out below the square, not into it.
  EXPECT_NEAR(points[6].y, -1.0f, 1e-4f);
  EXPECT_NEAR(points[7].y, -1.0f, 1e-4f);
  EXPECT_EQ(points.back().x, points.front().x);
}

TEST(ShapeArea, HugeOrNegativeSizesStayWithinTheSegmentLimits) {
  // The limit counts segments, and the closing point comes on top. A radius of -1000 makes the
  // count formula negative, which leaves one segment and its closing point.
  EXPECT_EQ(eShapeArea().Create(eBoundingCircle2(Vec2(0, 0), 1e30f)).points.size(), eShapeArea::kMaxSegments + 1u);
  EXPECT_EQ(eShapeArea().Create(eBoundingCircle2(Vec2(0, 0), -1000)).points.size(), 2u);
  // The width of this rectangle, 2^32 - 1, does not fit a 32-bit int, so a plain int subtraction
  // would overflow before the limit applied.
  EXPECT_EQ(eShapeArea().CreateEllipse(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)).points.size(),
            eShapeArea::kMaxSegments + 1u);
  EXPECT_EQ(eShapeArea().Create(eBoundingCapsule2(Vec2(0, 0), Vec2(1, 0), 1e30f)).points.size(),
            2u * (eShapeArea::kMaxSegments + 2) + 1);
  EXPECT_TRUE(eShapeArea().Create(eBoundingPolygon2()).points.empty());
}

TEST(ShapeArea, ColourAndHeightApplyToEveryPoint) {
  eShapeArea shape;
  shape.CreateEllipse(Rect(0, 0, 40, 20)).SetColor(0x80FF0000).SetHeight(3.5f);
  // Half sizes of 20 and 10 give (20 + 10) x 0.03 x 2 pi + 3 = 8.65, so 8 segments and the closing
  // point; the check keeps the loop from passing on an empty outline.
  ASSERT_GT(shape.points.size(), 5u);
  for (const eShapePoint& point : shape.points) {
    EXPECT_EQ(point.colour, 0x80FF0000u);
    EXPECT_EQ(point.z, 3.5f);
  }
}

TEST(ShapeArea, ACompoundAreaIsAFatalError) {
  eCompoundArea compound;
  compound.AddMember(std::make_unique<eBoundingCircle2>(Vec2(0, 0), 5));
  eShapeArea shape;
  EXPECT_EQ(CoreTests::FatalMessage([&] { shape.Create(compound); }),
            "Unknown bounding object type for eShapeArea::Create");
}

// Drawing: the "vertex_color" material compiles the sample game folder's
// shaders.
class ShapeDraw : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    IO::Repository::Clear();
    // The mount below names a relative folder, so the working folder has to be entered first. If
    // that fails, googletest skips the test body but still runs TearDown.
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    context_.Init(true);
  }
  // The queued primitives go first, since they keep their meshes alive, and the base class goes
  // last because it was set up first.
  void TearDown() override {
    context_.ClearLayers();
    Render::eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    RenderTests::eRenderTest::TearDown();
  }

  // The primitives queued on the layer.
  std::vector<const Render::ePrimitive*> Queued(int32_t layer) {
    // The pointers belong to the layer and hold only until it is cleared. A layer that is not
    // found yields an empty list. The cast is unchecked, so it relies on nothing but primitives
    // being queued here.
    std::vector<const Render::ePrimitive*> out;
    if (Render::eLayer* found = context_.FindLayer(layer)) {
      for (const auto& operation : found->GetOperations()) {
        out.push_back(static_cast<const Render::ePrimitive*>(operation.get()));
      }
    }
    return out;
  }
  static const std::vector<eShapePoint>& PointsOf(const Render::ePrimitive& primitive) {
    return static_cast<const eShapeMesh&>(*primitive.mesh).GetPoints();
  }

  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
  Render::eContext context_;
};

TEST_F(ShapeDraw, ARectangleIsOutlinedThroughItsLastPixelsAndDrawnAsOneLineStripFromMemory) {
  Mat34 world = Mat34::Identity;
  world.T = Vec3(1, 2, 3);
  eShapeArea::DrawRect(context_, Rect(0, 0, 10, 10), 0xFF00FF00, -1, world);
  const std::vector<const Render::ePrimitive*> queued = Queued(Render::LAYER_GROUNDDYNAMIC);
  ASSERT_EQ(queued.size(), 1u);
  const Render::ePrimitive& primitive = *queued[0];
  const float expected[5][2] = {{9, 9}, {0, 9}, {0, 0}, {9, 0}, {9, 9}};
  const std::vector<eShapePoint>& points = PointsOf(primitive);
  ASSERT_EQ(points.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(points[i].x, expected[i][0]) << i;
    EXPECT_EQ(points[i].y, expected[i][1]) << i;
    EXPECT_EQ(points[i].z, 0.5f);
    EXPECT_EQ(points[i].colour, 0xFF00FF00u);
  }
  EXPECT_EQ(primitive.vertexFormat, eShapeMesh::kVertexFormat);
  EXPECT_EQ(primitive.flags & Render::ePrimitive::UsesDeclaration, 0);
  EXPECT_EQ(primitive.world.T.z, 3.0f);
  const auto& mesh = static_cast<const eShapeMesh&>(*primitive.mesh);
  EXPECT_EQ(primitive.material.Get(), mesh.GetMaterial());
  EXPECT_EQ(primitive.shaderKey, mesh.GetMaterial()->GetShaderKey(0));
  EXPECT_EQ(mesh.RefCount(), 1);  // the primitive alone keeps it

  const uint64_t vertices = D3D9::PointerWord(points.data());  // the mesh goes with the layer's clearing
  Log().Clear();
  context_.Draw(true);
  const std::vector<D3D9::eCall> draws = Log().Find("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 1u);
  // Five points make a strip of 4 lines, and a point takes 16 bytes: three floats and a 32-bit
  // colour.
  EXPECT_TRUE(draws[0].Matches("DrawPrimitiveUP", {D3D9::PT_LINESTRIP, 4, vertices, 16})) << draws[0].Text();
  EXPECT_EQ(Log().Count("DrawPrimitive") + Log().Count("DrawIndexedPrimitive"), 0u);
}

TEST_F(ShapeDraw, NegativeLayersPickTheDefaultAndShortOutlinesDrawNothing) {
  Render::DrawLine(context_, Vec3(0, 0, 0), Vec3(5, 5, 1), 0xFFFF0000);
  Render::DrawRect(context_, Vec2(0, 0), Vec2(3, 3), 0xFFFF0000, Render::LAYER_DEBUG);
  eShapeArea shape;
  shape.Create(eBoundingBox2(Vec2(0, 0), Vec2(1, 1)));
  // With a negative layer, onGround decides: false leads to LAYER_INFO, true to
  // LAYER_GROUNDDYNAMIC. A named layer wins over it, as the draw to LAYER_GROUND shows.
  shape.onGround = false;
  shape.Draw(context_);
  shape.onGround = true;
  shape.Draw(context_);
  shape.Draw(context_, Render::LAYER_GROUND);
  eShapeArea().Draw(context_);  // no points, no primitive

  const std::vector<const Render::ePrimitive*> ground = Queued(Render::LAYER_GROUNDDYNAMIC);
  ASSERT_EQ(ground.size(), 2u);
  ASSERT_EQ(PointsOf(*ground[0]).size(), 2u);  // the line
  EXPECT_EQ(PointsOf(*ground[0])[1].x, 5.0f);
  EXPECT_EQ(PointsOf(*ground[1]).size(), 5u);  // the box on the ground
  // The primitive carries the number of points, not of lines; the strip in the test above is
  // likewise drawn as 4 lines from 5 points.
  EXPECT_EQ(ground[1]->primitiveCount, 5);
  EXPECT_EQ(Queued(Render::LAYER_DEBUG).size(), 1u);
  EXPECT_EQ(Queued(Render::LAYER_INFO).size(), 1u);
  EXPECT_EQ(Queued(Render::LAYER_GROUND).size(), 1u);
}

}  // namespace
