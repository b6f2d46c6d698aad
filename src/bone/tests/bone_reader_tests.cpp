/*
 * Reads bone models from text and checks the tree that results: kinds, names, flags, matrices and
 * views, or the message when the text is refused. Views are checked by drawing the model at each
 * level and listing which recording views were called. The tests on the file fixture write .bone
 * files first and mount them, because a Bone block that names a path is read through the mounted
 * resources.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/tests/bone_test_support.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "render/context.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"

namespace {

using BoneTests::eRecordingView;
using BoneTests::ReadModel;
using CoreTests::FatalMessage;

TEST(BoneReader, AChildBoneTakesItsKindNameAndBlocks) {
  const tRef<eBone> model = ReadModel(R"({Bone revolute "arm" {Position 0 0 10}} {Bone "Plain"} {Bone wild})");
  ASSERT_EQ(model->GetChildren().size(), 3u);
  const eBone* arm = model->GetChildren()[0].Get();
  EXPECT_NE(dynamic_cast<const eRevoluteBone*>(arm), nullptr);
  EXPECT_EQ(arm->GetTag(), eTag("arm"));
  EXPECT_EQ(arm->GetLocalMatrix().T.z, 10.0f);
  EXPECT_EQ(arm->GetParent(), model.Get());
  EXPECT_EQ(model->GetChildren()[1]->GetTag().GetText(), "plain");
  EXPECT_TRUE(model->GetChildren()[2]->GetTag().IsEmpty());
  const eBone& wild = *model->GetChildren()[2];
  // Compares the exact class; a dynamic_cast to eBone would also accept a revolute bone.
  EXPECT_EQ(typeid(wild), typeid(eBone));
}

TEST(BoneReader, KeysOfTheBoneBlock) {
  const tRef<eBone> model =
      ReadModel(R"({Name "Hull"} {Visibility 0} {Terminator} {Color 0xFF102030} {Parameters "commonmesh; align = 1"})"
                R"({State} {OFF} {ControlBone} {Orientation 0 1 0 -1 0 0 0 0 1})");
  EXPECT_EQ(model->GetTag().GetText(), "hull");
  EXPECT_FALSE(model->HasFlag(eBone::FlagVisible));
  EXPECT_TRUE(model->HasFlag(eBone::FlagTerminator));
  EXPECT_TRUE(model->HasFlag(eBone::FlagColorGiven));
  EXPECT_EQ(model->GetColor(), 0xFF102030u);
  // The parameter text is split at semicolons and trimmed around the equals sign, so "align = 1"
  // gives "1". A name without a value is present but finds null, so the two queries aren't
  // interchangeable.
  EXPECT_TRUE(model->HasParameter(eTag("commonmesh")));
  EXPECT_STREQ(model->FindParameter(eTag("align")), "1");
  EXPECT_EQ(model->FindParameter(eTag("commonmesh")), nullptr);  // given without a value
  // The nine numbers fill the matrix row by row; the fourth, -1, is the x of the second row.
  EXPECT_EQ(model->GetLocalMatrix().R1.x, -1.0f);
}

TEST(BoneReader, BadModelsAreRefusedWithTheReadersMessage) {
  struct eCase {
    const char* text;
    const char* message;
  };
  const eCase cases[] = {
      {R"({Bone hinge "arm"})", "unexpected token"},
      {R"({LODView {Name "x"}})", "unexpected token"},
      {R"({Wheel 1})", "unexpected token"},
      {R"({State 1})", "Block terminator expected!"},
      {R"({Parameters "-x"})", "Invalid bone params"},
      {R"({Position 1 2})", "Number expected!"},
  };
  for (const eCase& c : cases) {
    // Only the start of the message is compared; what the reader adds after it is left open.
    EXPECT_EQ(FatalMessage([&] { (void)ReadModel(c.text); }).substr(0, std::string(c.message).size()), c.message)
        << c.text;
  }
  // The brackets balance, 300 of each, so depth is the only thing wrong with the text.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "{Bone ";
  deep += std::string(300, '}');
  EXPECT_EQ(FatalMessage([&] { (void)ReadModel(deep); }), "Bones are nested too deep");
}

// Three mesh levels and a sprite: each mesh at its own level; without OFF the
// coarsest also beyond; the sprite at every level.
TEST(BoneReader, LodViewsDrawByLevel) {
  struct eCase {
    const char* off;
    const char* byLevel[4];
  };
  const eCase cases[] = {
      {"{OFF}", {"s a ", "s b ", "s c ", "s "}},
      {"", {"s a ", "s b ", "s c ", "s c "}},
  };
  for (const eCase& c : cases) {
    const tRef<eBone> model = ReadModel(std::string(R"({VolumeView "s_1.tview"})") +
                                        R"({LODView {VolumeView "a_5.tview"} {VolumeView "b_5.tview"})" +
                                        R"( {ControlBone "x" 1} {VolumeView "c_5.tview"} )" + c.off + "}");
    // The sprite is view 0 and the meshes are 1 to 3; the ControlBone between them adds no view
    // and takes up no level.
    ASSERT_EQ(model->GetViews().size(), 4u);
    for (int level = 0; level < 4; ++level) {
      // The list of draws is shared by all recording views, so it is emptied before each level.
      eRecordingView::Draws().clear();
      Bone::SetDrawLevel(level);
      Render::eContext context;
      model->Draw(context);
      // The level is global: left at 3, it would still apply to whatever is drawn next.
      Bone::SetDrawLevel(0);
      std::string names;
      for (const eRecordingView* view : eRecordingView::Draws()) names += view->GetName().GetText() + " ";
      EXPECT_EQ(names, c.byLevel[level]) << "level " << level << " " << c.off;
    }
    // The meshes that take turns stay out of the mesh groups at level 0.
    EXPECT_TRUE(model->GetViews()[1].view->HasFlag(eView::FlagNoGroupMesh));
    // The second mesh isn't drawn at level 0, and the sprite stands outside the LODView; neither
    // has the flag.
    EXPECT_FALSE(model->GetViews()[2].view->HasFlag(eView::FlagNoGroupMesh));
    EXPECT_FALSE(model->GetViews()[0].view->HasFlag(eView::FlagNoGroupMesh));
  }
}

class BoneFiles : public IoTests::GameFolderTest {
 protected:
  // The files written so far become the game's resources.
  static void Mount() {
    // Clearing first lets a test mount again after it has written more files.
    IO::Repository::Clear();
    IO::MountResources("", -1);
  }
};

TEST_F(BoneFiles, AChildFromAFileIsOverriddenByTheBlocksAfterIt) {
  Write("model/arm.bone", R"({bone revolute "arm" {Position 1 2 3} {Bone "hand"}})");
  Mount();
  // The new name replaces the file's, while the added bone joins the file's "hand" as a second
  // child; kind and position, not mentioned here, stay as the file gave them.
  const tRef<eBone> model = ReadModel(R"({Bone "/model/arm.bone" {Name "Left"} {Bone "extra"}})");
  ASSERT_EQ(model->GetChildren().size(), 1u);
  const eBone* arm = model->GetChildren()[0].Get();
  EXPECT_NE(dynamic_cast<const eRevoluteBone*>(arm), nullptr);
  EXPECT_EQ(arm->GetTag().GetText(), "left");
  EXPECT_EQ(arm->GetLocalMatrix().T.y, 2.0f);
  ASSERT_EQ(arm->GetChildren().size(), 2u);
  EXPECT_EQ(arm->GetChildren()[1]->GetTag().GetText(), "extra");
}

TEST_F(BoneFiles, FilesThatIncludeThemselvesOrNestTooDeepAreRefused) {
  Write("model/self.bone", R"({bone {Bone "/model/self.bone"}})");
  Mount();
  EXPECT_EQ(FatalMessage([] { (void)ReadModel(R"({Bone "/model/self.bone"})"); }),
            "Bone file includes itself - /model/self.bone");
  // Eight files inside one another load; a ninth is refused.
  for (int i = 0; i < 9; ++i) {
    // Files n0 to n7 each include the next and n8 ends the chain. Starting at n0, n8 is the ninth
    // file and is refused; starting at n1, it is the eighth and loads.
    Write("model/n" + std::to_string(i) + ".bone",
          i < 8 ? "{bone {Bone \"/model/n" + std::to_string(i + 1) + ".bone\"}}" : "{bone \"last\"}");
  }
  Mount();
  EXPECT_EQ(FatalMessage([] { (void)ReadModel(R"({Bone "/model/n0.bone"})"); }),
            "Bone file nesting too deep - /model/n8.bone");
  const tRef<eBone> model = ReadModel(R"({Bone "/model/n1.bone"})");
  EXPECT_NE(model->FindBone(eTag("last")), nullptr);
}

}  // namespace
