// The bones' answers to the renderer about the views they carry: the shadow
// pass's word and the view's box in world space.
#include <gtest/gtest.h>

#include "bone/tests/animation_test_support.h"
#include "render/services.h"
#include "render/tests/render_fixture.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"

namespace {

class ViewShadowWord : public BoneTests::tAnimationTest<RenderTests::eRenderTest> {};

// The four cases add up the word bit by bit: 0x4 for a shown view, 0x100 for casting, 0x200 for
// not receiving. A shown caster that receives nothing gives 0x4 + 0x100 + 0x200 = 0x304.
TEST_F(ViewShadowWord, CastingAndReceivingFlagsAndTheBoxWhereTheBoneHoldsTheView) {
  const tRef<eSkeleton> model = ReadSkeleton(R"({Bone "door"})");
  eBone& door = *model->FindBone(eTag("door"));
  Mat34 moved = Mat34::Identity;
  moved.T = Vec3(10, 20, 30);  // the box moves by as much
  door.SetLocalMatrix(moved);
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(ViewTests::LoadPolyMesh(ViewTests::TrianglePair().Bytes()).Get()));
  door.AttachView(view.Get(), 0, true);
  // Taken from the mesh itself, so the expected box does not depend on the service under test.
  const Box3 local = view->GetMesh()->bounds;

  struct eCase {
    bool cast;
    bool get;
    bool hidden;
    uint16_t word;
  };
  // The last case is hidden yet still casts: only 0x4 drops out and 0x100 stays.
  for (const eCase& test : {eCase{true, true, false, 0x104}, eCase{false, true, false, 0x4},
                            eCase{true, false, false, 0x304}, eCase{true, true, true, 0x100}}) {
    SCOPED_TRACE(testing::Message() << test.cast << test.get << test.hidden);
    view->SetFlag(eView::FlagCastShadows, test.cast);
    view->SetFlag(eView::FlagGetShadows, test.get);
    view->SetFlag(eView::FlagHidden, test.hidden);
    Box3 box;
    EXPECT_EQ(Render::Services::Views().getViewShadowBox(*view, box), test.word);
    const float got[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    // The bone is only shifted, not turned, so the world box is the local one plus 10, 20 and 30;
    // a rotation could make it larger.
    const float want[6] = {local.min.x + 10, local.min.y + 20, local.min.z + 30,
                           local.max.x + 10, local.max.y + 20, local.max.z + 30};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
  }
  // A view without a box takes no part.
  eView bare;
  Box3 box;
  // The answer is 0 before the flags are looked at, so not even the 0x200 bit can appear.
  EXPECT_EQ(Render::Services::Views().getViewShadowBox(bare, box), 0);
}

}  // namespace
