// The skeleton and view words: the gradual scale, the texture morph and its
// data, the texture modifier, bones shown, hidden and cut, joints switched,
// the mesh switches, the model replaced, and the reading errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "geometry/interaction_info.h"
#include "interaction/rules.h"
#include "io/sdl_writer.h"
#include "render/image/bitmap.h"
#include "render/material/material.h"
#include "render/material/two_texture_materials.h"
#include "rules/skeleton/skeleton_words.h"
#include "rules/tests/skeleton_world.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace {

using RulesTests::SkeletonWorld;

// The turret and the hatch both hang from "body", and the lid hangs from the hatch, so a change to
// the hatch can be observed on a bone below it.
constexpr char kModel[] = R"({game_entity {Skeleton {Bone "body" {Bone "hatch" {Bone "lid"}}
  {Bone revolute "turret" {Limits -90 90}}}}})";

class SkeletonWords : public SkeletonWorld {
 protected:
  // Load comes second because it needs the game folder and the textures that the base set-up
  // writes. Tests that want other rules or descriptions call it again.
  void SetUp() override {
    SkeletonWorld::SetUp();
    Load();
  }
  // Gives null once a bone has been cut, which is what the cutting test looks for. The entity must
  // already have a skeleton.
  static eBone* Bone(eGameEntity& entity, const char* name) { return entity.GetSkeleton()->FindBone(eTag(name)); }
  // Looks at the first view of the model and takes it for a poly view without checking, so call it
  // after GiveSkinnedCube. With no view at all, at(0) throws instead of reading past the end.
  static eMultiMesh& Mesh(eGameEntity& entity) {
    std::vector<eView*> views;
    entity.GetSkeleton()->CollectAllViews(views);
    return *static_cast<ePolyView*>(views.at(0))->GetMesh();
  }
  static Render::eMaterial& Material(eGameEntity& entity) { return *Mesh(entity).subMeshes[0].material; }
  // Slot 0 holds the texture being shown and slot 1 the one a running morph blends towards. An
  // empty string means that the slot has no bitmap.
  static std::string Texture(eGameEntity& entity, int slot) {
    const eBitmap* bitmap = Material(entity).GetBitmap(slot);
    return bitmap ? bitmap->GetName() : std::string();
  }
};

// The expected first scales follow from (target - start) / steps. By default (1 - 0.1) / 100 is
// 0.009, giving 0.109; over two seconds 0.9 / 40 is 0.0225, giving 0.1225; towards the held 10 it
// is 9.9 / 100, giving 0.199; and from 2 down to 1 it is -1 / 40, giving 1.975.
TEST_F(SkeletonWords, ScaleStepsFromItsStartToItsTargetAndEndsExactlyThere) {
  struct eCase {
    const char* text;
    int steps;
    int32_t interval;  // ms between steps
    float first;       // the scale after the first step
    float end;
  };
  // The defaults step 0.009 every 0.1 s; two seconds make 40 steps of
  // 0.05 s; a target beyond 10 is held at 10, which the scale reaches.
  for (const eCase& c :
       {eCase{"{scale}", 100, 100, 0.109f, 1.0f}, eCase{"{scale time 2}", 40, 50, 0.1225f, 1.0f},
        eCase{"{scale to 50}", 100, 100, 0.199f, 10.0f}, eCase{"{scale from 2 to 1 time 1}", 40, 25, 1.975f, 1.0f}}) {
    SCOPED_TRACE(c.text);
    SetTime(1000);
    eGameEntity& entity = Make(kModel);
    Run(entity, c.text);
    std::vector<float> scales;
    std::vector<int32_t> times;
    // The guard turns a scale that never arrives into a wrong step count instead of a test that
    // hangs.
    for (int guard = 0; guard < 1000 && Step(entity); ++guard) {
      scales.push_back(entity.GetScale());
      times.push_back(Time());
    }
    // An assertion, not an expectation: the front() and back() calls below need at least one
    // recorded step.
    ASSERT_EQ(static_cast<int>(scales.size()), c.steps);
    EXPECT_NEAR(scales.front(), c.first, 1e-5f);
    // Compared exactly, unlike the first step: the last step has to land on the target itself, not
    // on a sum of rounded increments.
    EXPECT_EQ(scales.back(), c.end);
    // The first step is due at the moment the word runs, so the clock has not moved yet.
    EXPECT_EQ(times.front(), 1000);
    // With the first step taken at once, n steps span n - 1 intervals: 100 steps of 100 ms take
    // 9900 ms, and 40 steps of 25 ms take 975 ms.
    EXPECT_EQ(times.back() - times.front(), c.interval * (c.steps - 1));
  }
}

TEST_F(SkeletonWords, ScaleOnAModelWithoutBonesEndsAtOnce) {
  // Its scale stays 1 whatever is asked: the steps would never arrive.
  eGameEntity& entity = Make("{game_entity}");
  Run(entity, "{scale from 2 to 0.5 time 1}");
  int steps = 0;
  while (Step(entity) && steps < 100) ++steps;
  // The single step is the one due at once; it finds nothing to approach and leaves no further
  // call pending.
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(entity.GetScale(), 1.0f);
}

TEST_F(SkeletonWords, ATexMorphWalksTheBlendThenLeavesThePlainModifierAndDropsItsData) {
  eGameEntity& entity = Make(kModel);
  GiveSkinnedCube(entity);
  eSkeleton& skeleton = *entity.GetSkeleton();
  // The pair "unknown" names a variant that has no texture file, and "B" is written in upper case
  // though the file is "skin#b": the morph has to pass over the first and still find the second.
  Interaction::eComplexAction& list = Actions(R"({tex_morph "unknown" 3 "B" 1})");
  Interaction::eInfo info(&entity);
  list.Execute(info);
  // The first step starts at once: the variant becomes the morph target.
  std::vector<int> levels{skeleton.GetMorphLevel()};
  // While the morph runs, the cube's plain material is replaced by one that holds two textures,
  // which the slot checks below rely on.
  ASSERT_NE(dynamic_cast<Render::eTwoTextureMorphMaterial*>(&Material(entity)), nullptr);
  EXPECT_EQ(Texture(entity, 0), "/texture/test/skin");
  EXPECT_EQ(Texture(entity, 1), "/texture/test/skin#b");
  // A running word's data is kept in the entity's state under the address of its action, so the
  // list must outlive the morph. The fixture keeps it until TearDown.
  const Interaction::eAction* action = list.At(0);
  ASSERT_NE(State(entity).Get(action), nullptr);

  // A second morph while one runs changes nothing.
  Run(entity, R"({tex_morph "c" 1})");
  EXPECT_EQ(Texture(entity, 1), "/texture/test/skin#b");

  std::vector<int32_t> times{Time()};
  // The loop leaves as soon as the level is back at 0, so that final step is not recorded in
  // either vector.
  while (Step(entity) && skeleton.GetMorphLevel() != 0) {
    levels.push_back(skeleton.GetMorphLevel());
    times.push_back(Time());
  }
  std::vector<int> expected;
  // A one-second morph rises by 16 a step, from 1 through 17 and 33 up to 241, which makes 16
  // levels.
  for (int level = 1; level <= 241; level += 16) expected.push_back(level);
  EXPECT_EQ(levels, expected);
  // Level 1 makes the target and goes on at once; then a step every
  // 0.0625 s.
  ASSERT_EQ(times.size(), 16u);
  EXPECT_EQ(times[1], times[0]);
  // Sixteen times leave 14 intervals after the immediate second step, 14 * 62.5 = 875 ms. The
  // clock counts whole milliseconds, so single intervals can't be 62.5 and the average is compared
  // with a tolerance.
  EXPECT_NEAR(static_cast<double>(times.back() - times[1]) / 14.0, 62.5, 0.5);
  // 241 + 16 passes 255: the variant is the plain modifier, the unknown
  // pair was never taken, and the morph's data went with its end.
  EXPECT_EQ(skeleton.GetMorphLevel(), 0);
  EXPECT_EQ(skeleton.GetTexMod(), eTag("b"));
  EXPECT_EQ(Texture(entity, 0), "/texture/test/skin#b");
  EXPECT_EQ(State(entity).Get(action), nullptr);
  EXPECT_TRUE(State(entity).GetCalls().empty());
}

// The data is removed while the next call is still pending. That call must still be taken, report
// the loss once and schedule no successor, or the entity would keep a morph that can't finish.
TEST_F(SkeletonWords, AMorphWhoseDataWentWarnsAndStops) {
  eGameEntity& entity = Make(kModel);
  GiveSkinnedCube(entity);
  Interaction::eComplexAction& list = Actions(R"({tex_morph "b" 1})");
  Interaction::eInfo info(&entity);
  list.Execute(info);
  State(entity).Remove(list.At(0));
  CoreTests::eWarnings warnings;
  EXPECT_TRUE(Step(entity));
  EXPECT_EQ(warnings.Count("Texmorph data lost"), 1u);
  EXPECT_TRUE(State(entity).GetCalls().empty());
}

TEST_F(SkeletonWords, AMorphOfVeryLongPairsStillEnds) {
  // 256 / 300 is 0: the blend would never grow.
  eGameEntity& entity = Make(kModel);
  GiveSkinnedCube(entity);
  Run(entity, R"({tex_morph "b" 30})");
  int steps = 0;
  while (Step(entity) && steps < 1000) ++steps;
  // The rise is held to at least 1. Starting from level 1, 254 steps reach 255 and the 255th
  // passes it, which ends the morph.
  EXPECT_EQ(steps, 255);
  EXPECT_EQ(entity.GetSkeleton()->GetTexMod(), eTag("b"));
}

// The modifier is given as "C" and stored as "c", and the texture's name gets "#c" appended. The
// reset has to restore both the texture and the empty modifier.
TEST_F(SkeletonWords, TexModSetsTheVariantAndResetPutsTheStoredOnesBack) {
  eGameEntity& entity = Make(kModel);
  GiveSkinnedCube(entity);
  Run(entity, R"({tex_mod "C"})");
  EXPECT_EQ(Texture(entity, 0), "/texture/test/skin#c");
  EXPECT_EQ(entity.GetSkeleton()->GetTexMod(), eTag("c"));
  // Nothing stored: the reset takes the modifier away.
  Run(entity, "{tex_mod reset}");
  EXPECT_EQ(Texture(entity, 0), "/texture/test/skin");
  EXPECT_TRUE(entity.GetSkeleton()->GetTexMod().IsEmpty());
}

TEST_F(SkeletonWords, BonesShowHideAndCutByNameOrByTheContextsBone) {
  eGameEntity& entity = Make(kModel);
  Run(entity, R"({bone hide "hatch"})");
  // The hatch is hidden but the lid is checked: visibility has to reach the bones below the one
  // named.
  EXPECT_FALSE(Bone(entity, "lid")->HasFlag(eBone::FlagVisible));
  // The name is in upper case on purpose of the check: bone names are matched without regard to
  // case.
  Run(entity, R"({bone show "HATCH"})");
  EXPECT_TRUE(Bone(entity, "lid")->HasFlag(eBone::FlagVisible));
  // No name and no bone in the context, or an unknown name: nothing.
  Run(entity, "{bone cut} {bone hide} {bone cut \"none\"}");
  EXPECT_NE(Bone(entity, "hatch"), nullptr);
  EXPECT_TRUE(Bone(entity, "hatch")->HasFlag(eBone::FlagVisible));
  // Cutting the context's own bone lets the context forget it.
  Interaction::eInfo info(&entity);
  // Run would build a context of the entity alone, so this case makes its own context and puts the
  // bone in it.
  info.SetBone(Bone(entity, "lid"));
  Actions("{bone cut}").Execute(info);
  EXPECT_EQ(Bone(entity, "lid"), nullptr);
  // The context must drop its pointer, since later words of the same list would otherwise use a
  // bone that is no longer in the skeleton.
  EXPECT_EQ(info.GetBone(), nullptr);
  Run(entity, R"({bone cut "hatch"})");
  EXPECT_EQ(Bone(entity, "hatch"), nullptr);
  // Cutting takes the named bone away but leaves its parent in place.
  EXPECT_NE(Bone(entity, "body"), nullptr);
}

TEST_F(SkeletonWords, IkEnableSwitchesTheJointsModeAndMeshSwitchesReachEveryPolyMesh) {
  eGameEntity& entity = Make(kModel);
  GiveSkinnedCube(entity);
  // The cast succeeds because the model declares the turret as revolute; the mode belongs to
  // parametric bones.
  auto* turret = dynamic_cast<eParametricBone*>(Bone(entity, "turret"));
  ASSERT_NE(turret, nullptr);
  Run(entity, R"({ik_enable "turret" 0})");
  EXPECT_EQ(turret->GetIkMode(), 3);
  // Without a number the word enables, so the mode goes from 3 back to 0. "body" is declared
  // without a joint type, and naming it must pass without an error.
  Run(entity, R"({ik_enable "turret"} {ik_enable "body"})");
  EXPECT_EQ(turret->GetIkMode(), 0);

  // Leaving out the argument means on, as the 1 does; the 0 further down switches each flag off
  // again. The flags are tested by mask because the word holds other bits too.
  Run(entity, "{depend_on_wind} {use_local_light 1}");
  EXPECT_NE(Mesh(entity).meshFlags & eMultiMesh::FlagWind, 0u);
  EXPECT_NE(Mesh(entity).meshFlags & eMultiMesh::FlagMaterialBit17, 0u);
  Run(entity, "{depend_on_wind 0} {use_local_light 0}");
  EXPECT_EQ(Mesh(entity).meshFlags & eMultiMesh::FlagWind, 0u);
  EXPECT_EQ(Mesh(entity).meshFlags & eMultiMesh::FlagMaterialBit17, 0u);
}

TEST_F(SkeletonWords, SetSkeletonTakesTheModelOfTheDescriptionNamedAfterTheEntitys) {
  // The word appends its text to the entity's description name: Make's default "test" and "_wreck"
  // give "test_wreck". The file has to be written before the second Load, which reads the
  // descriptions again.
  Write("entity/test_wreck.def", R"({game_entity {Skeleton {Bone "wreck"}}})");
  Load();
  eGameEntity& entity = Make(kModel);
  Run(entity, R"({set_skeleton "_wreck" sync})");
  EXPECT_NE(Bone(entity, "wreck"), nullptr);
  CoreTests::eWarnings warnings;
  Run(entity, R"({set_skeleton "_ghost"})");
  EXPECT_EQ(warnings.Count("SetSkeleton() failed: entity 'test_ghost'"), 1u);
  // A failed switch keeps the model the entity had, here the wreck from the successful one.
  EXPECT_NE(Bone(entity, "wreck"), nullptr);
}

TEST_F(SkeletonWords, ReadingErrorsNameWhatWasWrong) {
  struct eCase {
    const char* text;
    const char* message;
  };
  for (const eCase& c : {
           eCase{"{tex_morph}", "No texMods for morphing"},
           eCase{"{tex_morph 1}", "No texMods for morphing"},
           eCase{"{tex_mod 5}", "Argument for texmod must be string or option 'reset'"},
           eCase{"{tex_mod clear}", "Argument for texmod must be string or option 'reset'"},
           eCase{R"({view flip "a"})", "unexpected token"},
           eCase{"{bone twist}", "unexpected token"},
           eCase{R"({ani_play "a" 2 loop jump})", "unexpected token"},
           eCase{R"({ani_wind "a" middle})", "unexpected token"},
           eCase{R"({set_skeleton "_x" later})", "invalid parameter"},
           eCase{"{scale size 2}", "invalid parameter"},
           eCase{R"({tear "piece" limb "a"})", "unexpected token"},
           eCase{R"({tear "piece" bone somewhere})", "unexpected token"},
       }) {
    // The error is raised while the list is being read, so no entity is needed and nothing is
    // executed.
    EXPECT_EQ(CoreTests::FatalMessage([&] { Actions(c.text); }), c.message) << c.text;
  }
}

TEST_F(SkeletonWords, EveryWordReadsItsFullSyntax) {
  eGameEntity& entity = Make(kModel);
  // Read and run without a complaint on a model that lacks what they name.
  Run(entity, R"({view show "flag"} {view pause "smoke"} {add_view "other" "body" "flag"} {ani_stop "open"}
    {ani_play "open" 2 loop fake resume callback} {ani_wind "open" begin} {update_shadow} {use_blend_tex}
    {set_skeleton "" nosync})");
  // The reference stays valid after the statement because the fixture owns the list.
  const auto& play =
      static_cast<const Interaction::eAction_AniPlay&>(*Actions(R"({ani_play "Open" 2 loop callback})").At(0));
  EXPECT_EQ(play.animation, eTag("open"));
  EXPECT_EQ(play.speed, 2.0f);
  EXPECT_EQ(play.flags, 1u | 256u);
  EXPECT_TRUE(play.callback);
  const auto& scale = static_cast<const Interaction::eAction_Scale&>(*Actions("{scale to 0.01}").At(0));
  // The target has a lower bound as well as the upper one of 10: 0.01 is raised to 0.1.
  EXPECT_EQ(scale.to, 0.1f);
}

}  // namespace

namespace {

// KESTRAND_SOURCE_DIR must name the root of the source tree. Each seed file is loaded as a whole
// entity rule set, so a change of a word's syntax has to be carried into its seed.
TEST_F(SkeletonWords, TheFuzzSeedsOfTheseWordsAreValidRules) {
  const std::string folder = std::string(std::getenv("KESTRAND_SOURCE_DIR")) + "/src/rules/fuzz/word_seeds/";
  // The conditions of the same names have "bone" and "tex_mod".
  for (const char* word : {"tear", "view", "bone_action", "add_view", "ani_stop", "ani_play", "ani_wind", "ik_enable",
                           "set_skeleton", "depend_on_wind", "update_shadow", "tex_mod_action", "tex_morph",
                           "use_blend_tex", "use_local_light", "scale", "rail_switch", "rail_break"}) {
    std::ifstream file(folder + word + ".set", std::ios::binary);
    ASSERT_TRUE(file) << word;
    std::stringstream text;
    text << file.rdbuf();
    // SetUp, and then each earlier round, has already loaded the interaction data; it is released
    // before the next set is read.
    Interaction::Deinit();
    EXPECT_NO_THROW(Load(text.str())) << word;
  }
}

}  // namespace

namespace {

TEST_F(SkeletonWords, ARunningMorphIsSavedWithItsPairsAndRunsToItsEndWhenReadBack) {
  eGameEntity& saved = Make(kModel);
  GiveSkinnedCube(saved);
  Interaction::eComplexAction& list = Actions(R"({tex_morph "b" 1 "c" 0.5})");
  Interaction::eInfo info(&saved);
  list.Execute(info);
  // Three steps bring the level from 1 to 49, so the state is written in the middle of the first
  // pair.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Step(saved));
  const std::string text = IoTests::Written([&](eSDLWriter& writer) { State(saved).Write(writer); });
  EXPECT_NE(text.find(R"("tex_morph" "b" 1 "c" 0.5)"), std::string::npos) << text;

  eGameEntity& loaded = Make(kModel);
  GiveSkinnedCube(loaded);
  IoTests::eTextReader reader(text);
  State(loaded).Read(*reader);
  // Writing the state that was just read must give the same text, which shows that no saved field
  // is lost or changed on the way.
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { State(loaded).Write(writer); }), text);
  // The index is not saved: the loaded morph starts again from its first
  // pair, and ends on the last.
  int steps = 0;
  while (Step(loaded) && steps < 100) ++steps;
  // Ending on "c" proves that the second pair came back too, since a morph with the first pair
  // alone would stop at "b".
  EXPECT_EQ(loaded.GetSkeleton()->GetTexMod(), eTag("c"));
  EXPECT_EQ(loaded.GetSkeleton()->GetMorphLevel(), 0);
  EXPECT_EQ(State(loaded).Get(list.At(0)), nullptr);
}

}  // namespace
