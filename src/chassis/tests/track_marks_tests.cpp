/*
 * Checks how a chassis' marks are read from text, laid behind a moving bone, scrolled as textures
 * and copied. A small resource hands its items to a set of marks, which is then given a territory,
 * bound to a skeleton and traced after each move of the foot. The marks come out as live particles
 * of the current particle manager, and the tests read their positions back from there. The first
 * trace after binding or after a stop only fixes the starting point, so a mark needs a second
 * trace further on. Lengths in the text are in metres, and one metre is 20 world units.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "chassis/track_marks.h"
#include "core/tag.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "math/mat34.h"
#include "render/sprite/sprite.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"
#include "view/mesh/multi_mesh.h"
#include "view/particle/particle.h"
#include "view/particle/particle_manager.h"
#include "view/poly_view.h"
#include "view/services.h"
#include "view/sprite_view.h"

namespace {

using Actor::eTrack;
using Actor::eTracks;

// A chassis block as far as marks go: the two items go to the set, any other
// word to the resource layer.
class eMarkedBlock : public eResource {
 public:
  void Read(int32_t phase, eSDLReader& reader) override {
    if (phase != PhaseBlock) return;
    // The list goes on before the peek, so that the marks' words count as keywords there. It is
    // popped on both ways out: before the early return, where the item has been consumed and must
    // not reach the base class, and before the base class reads with the reader as it was.
    reader.PushKeywordList(s_keywords);
    if (reader.Peek(eSDLToken::Keyword) && tracks.ReadItem(reader, reader.GetKeywordId())) {
      reader.PopKeywordList();
      return;
    }
    reader.PopKeywordList();
    eResource::Read(phase, reader);
  }

  static eSDLKeyword* s_keywords;
  eTracks tracks;
};

// The null is a constant initialiser, so it is in place before the constructors of the two
// keywords below run with this list.
eSDLKeyword* eMarkedBlock::s_keywords = nullptr;
const eSDLKeyword g_kwMarkedTrack(eMarkedBlock::s_keywords, "track", eTracks::KeywordTrack);
const eSDLKeyword g_kwMarkedTrackSize(eMarkedBlock::s_keywords, "track_size", eTracks::KeywordTrackSize);

// Puts a service entry back to what was bound before, once the test is done.
template <class Service>
class eReboundForMarks {
 public:
  // The current binding is saved in the initialiser list, before the body replaces it. The service
  // type is deduced from the first argument alone, since a nested type takes no part in deduction,
  // and this is why a plain lambda can be passed as the second.
  eReboundForMarks(Service& service, typename Service::eFunction function) : service_(service), saved_(service.Current()) {
    service_.Bind(std::move(function));
  }
  ~eReboundForMarks() { service_.Restore(saved_); }
  // A copy would restore the saved binding a second time, at the end of its own life, so copying
  // is ruled out.
  eReboundForMarks(const eReboundForMarks&) = delete;
  eReboundForMarks& operator=(const eReboundForMarks&) = delete;

 private:
  Service& service_;
  const typename Service::eFunction* saved_;
};

// The reference that the new block starts with is adopted, not added to. Faulty text raises its
// fatal error inside this call, which the test of bad items relies on.
tRef<eMarkedBlock> ReadMarkedBlock(const std::string& text) {
  tRef<eMarkedBlock> block(new eMarkedBlock(), kAdoptRef);
  IoTests::eTextReader reader(text);
  block->Load(*reader);
  return block;
}

// The fixture: a skeleton with a tracer bone ("foot") under its root, a
// territory whose ground rises by 2 units per cell eastwards, and the
// scene's particle manager with the one effect "fx/print", whose live
// particles record every mark asked for.
class TrackMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    root_->SetTag(eTag("body"));
    foot_->SetTag(eTag("foot"));
    foot_->AttachTo(root_.Get());
    SceneTests::ReadNet(*territory_->GetHeightmap(),
                        SceneTests::NetFile(
                            80, 4, [](int x, int) { return SceneTests::eNetCell{2 * x, 1, 1}; }, {}, {}));

    tRef<eSprite> sprite(new eSprite(), kAdoptRef);
    tRef<eSpriteView> view(new eSpriteView(), kAdoptRef);
    view->SetSprite(sprite);
    effectBone_->AttachView(view.Get(), 0, true);
    {
      // The effect list finds the effect's description through the entities;
      // here it is a bone with a sprite view.
      eReboundForMarks prototype(View::EntityCalls().getPrototype, [this](const std::string& name) -> eEntity* {
        // The address of an int serves as a non-null token for the entity. It is never looked into
        // by the three functions bound here: the other two ignore their argument. The name is
        // compared in lower case with a forward slash, the form in which views are stored after
        // reading.
        return name == "fx/print" ? reinterpret_cast<eEntity*>(&effectEntity_) : nullptr;
      });
      eReboundForMarks mark(View::EntityCalls().markEffectPrototype, [](eEntity*) {});
      eReboundForMarks bones(View::EntityCalls().getRootBone, [this](eEntity*) { return effectBone_.Get(); });
      // The effect list has to be loaded inside this scope, while the three entries are rebound.
      // At its end they go back to their former bindings, before the body of a test runs.
      IoTests::eTextReader reader(R"({Group {FX "fx/print"}})");
      particles_->Load(*reader);
    }
    eParticleManager::SetCurrent(particles_.Get());
  }
  // This runs before the fixture's members are released, so the manager stops being the current
  // one while it still exists.
  void TearDown() override { eParticleManager::SetCurrent(nullptr); }

  // The set of one mark that prints every 0.5 m (10 units) behind the foot.
  tRef<eMarkedBlock> Walker(const std::string& more = "") {
    // Binding looks for the bones by the names read from the text, so it has to follow the
    // reading. Extra items are appended behind the first, which keeps the printing mark at index
    // 0.
    tRef<eMarkedBlock> block =
        ReadMarkedBlock(R"({track "print" {Tracer {Bone "foot"} {Step 0.5} {View "FX\Print"}}})" + more);
    block->tracks.SetTerritory(territory_.Get());
    block->tracks.BindBones(root_.Get());
    return block;
  }

  // The position is relative to the root bone, which the tests leave where it is, so it can be
  // read as a world position. The translation is written after the rotation into the same matrix.
  void MoveFoot(float x, float y, float z, float yaw = 0.0f) {
    Mat34 local = Mat34::Identity;
    Mat3::RotationZ(local, yaw);
    local.T = Vec3(x, y, z);
    foot_->SetLocalMatrix(local);
  }

  // The marks laid so far, oldest first.
  std::vector<const ParticleSystem::eParticle*> Marks() const {
    // The manager links its particles from the newest to the oldest, so the list is collected in
    // that order and then reversed. The pointers refer to the manager's own particles and are good
    // only while those live.
    std::vector<const ParticleSystem::eParticle*> marks;
    for (const ParticleSystem::eParticle* p = particles_->GetNewest(); p; p = p->next) marks.push_back(p);
    std::reverse(marks.begin(), marks.end());
    return marks;
  }
  std::vector<float> MarkXs() const {
    std::vector<float> xs;
    for (const ParticleSystem::eParticle* p : Marks()) xs.push_back(p->position.x);
    return xs;
  }

  tRef<eBone> root_{new eBone(), kAdoptRef};
  tRef<eBone> foot_{new eBone(), kAdoptRef};
  tRef<eTerritory> territory_{new eTerritory(), kAdoptRef};
  tRef<eParticleManager> particles_{new eParticleManager(), kAdoptRef};
  tRef<eBone> effectBone_{new eBone(), kAdoptRef};
  int effectEntity_ = 0;
};

// --- Reading ------------------------------------------------------------------------------

TEST_F(TrackMarks, TheItemsFillTheMarkInWorldUnits) {
  const tRef<eMarkedBlock> block = ReadMarkedBlock(R"(
    {track "Left" {Tracer {Bone "Foot_L"} {Step 0.25} {View "FX\Tracks\Mud"}}
                  {TextureScroller {Bone "Chain_L"} {Length -1.5}}
                  {TextureAnimator {Bone "Belt"} {Animation "Roll"} {Length 2}}}
    {track "right" {Tracer {Bone ""}}}
    {track "LEFT" {Tracer {Step 0.75}}})");
  const eTracks& tracks = block->tracks;
  ASSERT_EQ(tracks.GetMarks().size(), 2u);
  const eTrack& left = *tracks.GetMarks()[0];
  // Names, bones, animations and views are all stored in lower case, and backslashes in a view
  // become forward slashes. This is why the third item, "LEFT", finds the first mark and three
  // items give two marks.
  EXPECT_EQ(left.GetName().GetText(), "left");
  EXPECT_EQ(left.GetTracerBoneName().GetText(), "foot_l");
  // The third item named the same mark again: only its step changed.
  EXPECT_FLOAT_EQ(left.GetStep(), 15.0f);
  EXPECT_EQ(left.GetView(), "fx/tracks/mud");
  EXPECT_EQ(left.GetScrollerBoneName().GetText(), "chain_l");
  // A scroller length may be negative, and the sign survives the conversion: -1.5 m becomes -30
  // units. It turns the scrolling direction round.
  EXPECT_FLOAT_EQ(left.GetScrollerLength(), -30.0f);
  EXPECT_EQ(left.GetAnimatorBoneName().GetText(), "belt");
  EXPECT_EQ(left.GetAnimation().GetText(), "roll");
  EXPECT_FLOAT_EQ(left.GetAnimatorLength(), 40.0f);
  const eTrack& right = *tracks.GetMarks()[1];
  EXPECT_TRUE(right.GetTracerBoneName().IsEmpty());
  EXPECT_FLOAT_EQ(right.GetStep(), 10.0f);  // the default
  // Without a scroller item the length stays at its default of 1, which is already in world units
  // and is not multiplied by 20.
  EXPECT_FLOAT_EQ(right.GetScrollerLength(), 1.0f);
  EXPECT_EQ(tracks.Find(eTag("right")), &right);
  EXPECT_EQ(tracks.Find(eTag("middle")), nullptr);
  // The set's view name is the first mark's before its items were read.
  EXPECT_EQ(tracks.GetViewName(), "");
}

// The first number is the texture length and the second the step. The leading 9 9 finds no mark
// and changes nothing; 3 0.25 then gives "first" lengths of 60 units and a step of 5 instead of
// its own 20. "second" comes later and keeps its step of 20 and the default length.
TEST_F(TrackMarks, TrackSizeSetsOnlyTheMarksNamedBeforeIt) {
  const tRef<eMarkedBlock> block = ReadMarkedBlock(R"(
    {track_size 9 9}
    {track "first" {Tracer {Step 1}}}
    {track_size 3 0.25}
    {track "second" {Tracer {Step 1}}})");
  ASSERT_EQ(block->tracks.GetMarks().size(), 2u);
  const eTrack& first = *block->tracks.GetMarks()[0];
  EXPECT_FLOAT_EQ(first.GetStep(), 5.0f);
  EXPECT_FLOAT_EQ(first.GetScrollerLength(), 60.0f);
  EXPECT_FLOAT_EQ(first.GetAnimatorLength(), 60.0f);
  const eTrack& second = *block->tracks.GetMarks()[1];
  EXPECT_FLOAT_EQ(second.GetStep(), 20.0f);
  EXPECT_FLOAT_EQ(second.GetScrollerLength(), 1.0f);
  // A set that saw only a skipped size has no marks.
  EXPECT_TRUE(ReadMarkedBlock("{track_size 1 {nested 2} 3}")->tracks.IsEmpty());
}

// A step must be clearly above zero, so 0.0000001 is refused along with 0 and -1. A length may be
// negative and is refused only at or very near zero. A word that is legal in one section is still
// unexpected in another, such as a length in the tracer.
TEST_F(TrackMarks, BadItemsStopTheReadingWithTheirMessage) {
  struct eCase {
    const char* text;
    const char* message;
  };
  const eCase cases[] = {
      {R"({track "a" {Tracer {Step 0}}})", "Invalid tracer step"},
      {R"({track "a" {Tracer {Step -1}}})", "Invalid tracer step"},
      {R"({track "a" {Tracer {Step 0.0000001}}})", "Invalid tracer step"},
      {R"({track "a" {TextureScroller {Length 0}}})", "Invalid texture length"},
      {R"({track "a" {TextureAnimator {Length -0.0000001}}})", "Invalid texture length"},
      {R"({track "a"} {track_size 0 1})", "Invalid texture length"},
      {R"({track "a"} {track_size 1 0})", "Invalid tracer step"},
      {R"({track "a" {Tracer {Length 1}}})", "unexpected token"},
      {R"({track "a" {TextureScroller {View "x"}}})", "unexpected token"},
      {R"({track "a" {TextureAnimator {Step 1}}})", "unexpected token"},
      {R"({track "a" {Tracer {Tracer 1}}})", "unexpected token"},
      {R"({track "a" {Tracer {Wheel 1}}})", "unexpected token"},
      {R"({track "a" {Bone "foot"}})", "unexpected token"},
      {R"({track "a" {Hover}})", "unexpected token"},
      {R"({track "a" {Tracer {Step "far"}}})", "Number expected!"},
      {R"({track "a" {Tracer {Bone 3}}})", "String expected!"},
      {R"({track 7})", "String expected!"},
      {R"({track "a" {Tracer {Step 1 2}}})", "Block terminator expected!"},
      {R"({track_size 1 {2})", "Block terminator expected!"},  // skipped, but the block never ends
  };
  for (const eCase& c : cases) {
    // The faulty text is printed with a failure, since the same message is expected of several
    // cases.
    EXPECT_EQ(CoreTests::FatalMessage([&] { ReadMarkedBlock(c.text); }), c.message) << c.text;
  }
}

// --- Tracing ------------------------------------------------------------------------------

TEST_F(TrackMarks, MarksFallEveryStepAndTheRemainderWaits) {
  const tRef<eMarkedBlock> block = Walker();
  eTracks& tracks = block->tracks;
  MoveFoot(100, 15, 0);
  tracks.Trace(true);  // starts at the foot, lays nothing
  EXPECT_TRUE(tracks.GetMarks()[0]->IsTracing());
  struct eStep {
    float x;
    std::vector<float> marks;  // every mark so far
  };
  // The line starts at 100 with a step of 10, and a mark falls only when the distance is more than
  // one step. At 110 it is exactly 10, so nothing falls; at 125 marks fall at 110 and 120; at
  // 129.5 the distance from 120 is 9.5; at 131 it is 11, which gives 130.
  const eStep steps[] = {
      {110, {}},            // exactly one step: nothing
      {125, {110, 120}},    // 2.5 steps from the start: two, at one and two steps
      {129.5f, {110, 120}}, // measured from the second mark
      {131, {110, 120, 130}},
  };
  for (const eStep& step : steps) {
    MoveFoot(step.x, 15, 0);
    tracks.Trace(true);
    EXPECT_EQ(MarkXs(), step.marks) << "foot at " << step.x;
  }
  // The line goes on from the last mark, not from the foot at 131, so the unit left over counts
  // towards the next mark.
  EXPECT_FLOAT_EQ(tracks.GetMarks()[0]->GetLastMark().x, 130.0f);
}

TEST_F(TrackMarks, AMarkStandsOnTheGroundTurnedAsTheBone) {
  const tRef<eMarkedBlock> block = Walker();
  // The foot is held at a height of 500, far above the ground, so a mark that took its height from
  // the bone would show at once. The height does not count towards the distance either.
  MoveFoot(100, 15, 500, 0.5f);
  block->tracks.Trace(true);
  MoveFoot(100, 35.5f, 500, 0.5f);  // the way runs north, the ground rises east
  block->tracks.Trace(true);
  MoveFoot(195.5f, 35, 500, 0.5f);
  block->tracks.Trace(true);
  const auto marks = Marks();
  // From y 15 to 35.5 marks fall at 25 and 35. The second leg starts from that last mark at y 35
  // and runs due east from x 100 to 195.5, which gives nine more, at 110 to 190.
  ASSERT_EQ(marks.size(), 11u);  // two north, nine east
  for (const ParticleSystem::eParticle* mark : marks) {
    EXPECT_EQ(mark->position.z, territory_->GetHeight(mark->position)) << mark->position.x;
    // The angle is the bone's yaw and not the direction of travel: it is 0.5 on the northward and
    // the eastward leg alike.
    EXPECT_NEAR(mark->angle, 0.5f, 1e-6f);
    EXPECT_TRUE(mark->Has(ParticleSystem::eParticle::FlagVisible));
  }
  EXPECT_FLOAT_EQ(marks[0]->position.y, 25.0f);
  // Along the slope the ground is higher with every mark, far below the bone.
  EXPECT_GT(marks[10]->position.z, marks[3]->position.z);
  EXPECT_LT(marks[10]->position.z, 100.0f);
  EXPECT_GT(marks[3]->position.z, 0.0f);
}

TEST_F(TrackMarks, AMarkBelongsToTheActorWhoseSkeletonLaysIt) {
  // The unowned skeleton of the fixture lays marks for nobody.
  const tRef<eMarkedBlock> walker = Walker();
  MoveFoot(0, 15, 0);
  walker->tracks.Trace(true);
  MoveFoot(15, 15, 0);
  walker->tracks.Trace(true);
  ASSERT_EQ(Marks().size(), 1u);
  EXPECT_TRUE(particles_->GetOwners().empty());

  const tRef<eActor> actor(new eActor(), kAdoptRef);
  const tRef<eSkeleton> skeleton(new eSkeleton(), kAdoptRef);
  skeleton->SetOwner(actor.Get());
  tRef<eBone> foot(new eBone(), kAdoptRef);
  foot->SetTag(eTag("foot"));
  foot->AttachTo(skeleton.Get());
  // No step is given here, so the default of 10 units applies, and the way from 0 to 15 lays one
  // mark. The first set is not traced again, so the total goes from one to two.
  const tRef<eMarkedBlock> block = ReadMarkedBlock(R"({track "print" {Tracer {Bone "foot"} {View "fx/print"}}})");
  block->tracks.SetTerritory(territory_.Get());
  block->tracks.BindBones(skeleton.Get());
  Mat34 local = Mat34::Identity;
  local.T = Vec3(0, 15, 0);
  foot->SetLocalMatrix(local);
  block->tracks.Trace(true);
  local.T = Vec3(15, 15, 0);
  foot->SetLocalMatrix(local);
  block->tracks.Trace(true);
  ASSERT_EQ(Marks().size(), 2u);
  // Only the actor's id is listed, and the mark laid without an owner adds no entry.
  EXPECT_EQ(particles_->GetOwners(), std::vector<int32_t>{View::ActorCalls().getId(actor.Get())});
  EXPECT_EQ(Marks().back()->ownerId, View::ActorCalls().getId(actor.Get()));
}

// The way from 100 to 115 lays the mark at 110. Had the line not been stopped, the jump to 300
// would have been filled with marks from 110 on; instead it restarts at 300 and the next mark
// falls at 310.
TEST_F(TrackMarks, AStoppedLineStartsAgainAtTheBone) {
  const tRef<eMarkedBlock> block = Walker();
  eTracks& tracks = block->tracks;
  MoveFoot(100, 15, 0);
  tracks.Trace(true);
  MoveFoot(115, 15, 0);
  tracks.Trace(true);
  tracks.Trace(false);
  EXPECT_FALSE(tracks.GetMarks()[0]->IsTracing());
  MoveFoot(300, 15, 0);  // moved while not tracing (physics, deactivated)
  tracks.Trace(true);    // starts again here, no gap filled
  MoveFoot(315, 15, 0);
  tracks.Trace(true);
  EXPECT_EQ(MarkXs(), (std::vector<float>{110, 310}));
}

// The jump of 10000 units is a thousand steps, but one trace lays no more than the limit. The line
// is then set to the foot at 10010 and not to the last mark laid, or later traces would go on
// filling the gap. From there 15 units give one mark, at 10020.
TEST_F(TrackMarks, ATeleportedBoneLaysAtMostOneBatchAndGoesOnFromThere) {
  const tRef<eMarkedBlock> block = Walker();
  eTracks& tracks = block->tracks;
  MoveFoot(10, 15, 0);
  tracks.Trace(true);
  MoveFoot(10010, 15, 0);
  tracks.Trace(true);
  EXPECT_EQ(Marks().size(), static_cast<size_t>(eTrack::kMaxMarksPerTrace));
  EXPECT_FLOAT_EQ(tracks.GetMarks()[0]->GetLastMark().x, 10010.0f);
  MoveFoot(10025, 15, 0);
  tracks.Trace(true);
  ASSERT_EQ(Marks().size(), static_cast<size_t>(eTrack::kMaxMarksPerTrace) + 1);
  EXPECT_FLOAT_EQ(Marks().back()->position.x, 10020.0f);
}

// Tracing and printing are separate. A mark without a view or a territory still follows its bone
// and moves its line on, from 0 to 30 when the foot goes to 35, while a mark without a bone does
// not trace at all.
TEST_F(TrackMarks, WhatIsMissingLaysNothing) {
  struct eCase {
    const char* name;
    const char* block;
    bool territory;
    bool tracing;  // the mark follows a bone all the same
  };
  const eCase cases[] = {
      {"no view", R"({track "p" {Tracer {Bone "foot"} {Step 0.5}}})", true, true},
      {"no territory", R"({track "p" {Tracer {Bone "foot"} {Step 0.5} {View "fx/print"}}})", false, true},
      {"no such bone", R"({track "p" {Tracer {Bone "hoof"} {Step 0.5} {View "fx/print"}}})", true, false},
      {"no bone named", R"({track "p" {Tracer {Step 0.5} {View "fx/print"}}})", true, false},
  };
  for (const eCase& c : cases) {
    const tRef<eMarkedBlock> block = ReadMarkedBlock(c.block);
    if (c.territory) block->tracks.SetTerritory(territory_.Get());
    block->tracks.BindBones(root_.Get());
    MoveFoot(0, 15, 0);
    block->tracks.Trace(true);
    MoveFoot(35, 15, 0);
    block->tracks.Trace(true);
    const eTrack& mark = *block->tracks.GetMarks()[0];
    EXPECT_EQ(mark.IsTracing(), c.tracing) << c.name;
    // A mark that traces keeps its line going without effects.
    if (c.tracing) {
      EXPECT_FLOAT_EQ(mark.GetLastMark().x, 30.0f) << c.name;
    }
    // The particle manager is shared by all the cases, so a mark laid in one of them would also
    // fail the cases after it.
    EXPECT_TRUE(Marks().empty()) << c.name;
  }
  // An invisible mark lays nothing either.
  const tRef<eMarkedBlock> block = Walker();
  block->tracks.GetMarks()[0]->SetVisible(false);
  MoveFoot(0, 15, 0);
  block->tracks.Trace(true);
  MoveFoot(35, 15, 0);
  block->tracks.Trace(true);
  EXPECT_TRUE(Marks().empty());
}

// The new root has no bone tagged "foot", so the mark has to let go of the old one and end its
// line, or it would go on following a skeleton it no longer belongs to. A null root is accepted
// and also leaves the mark without a bone.
TEST_F(TrackMarks, BindingWithoutTheTracerBoneStopsTracing) {
  const tRef<eMarkedBlock> block = Walker();
  MoveFoot(0, 15, 0);
  block->tracks.Trace(true);
  ASSERT_TRUE(block->tracks.GetMarks()[0]->IsTracing());
  const tRef<eBone> other(new eBone(), kAdoptRef);
  block->tracks.BindBones(other.Get());
  EXPECT_FALSE(block->tracks.GetMarks()[0]->IsTracing());
  EXPECT_EQ(block->tracks.GetMarks()[0]->GetTracerBone(), nullptr);
  block->tracks.BindBones(nullptr);
  EXPECT_EQ(block->tracks.GetMarks()[0]->GetTracerBone(), nullptr);
}

// --- Scrolling ----------------------------------------------------------------------------

TEST_F(TrackMarks, ScrollingMovesTheFirstTwoTexturesOnly) {
  // Three chains; each scroller bone holds its mesh one bone further down,
  // below a bone whose only view is not a poly view.
  std::vector<eMultiMesh*> meshes;
  for (const char* name : {"chain_a", "chain_b", "chain_c"}) {
    tRef<eBone> chain(new eBone(), kAdoptRef);
    chain->SetTag(eTag(name));
    chain->AttachTo(root_.Get());
    tRef<eSpriteView> sprite(new eSpriteView(), kAdoptRef);
    chain->AttachView(sprite.Get(), 0, true);
    tRef<eBone> link(new eBone(), kAdoptRef);
    link->AttachTo(chain.Get());
    tRef<ePolyView> empty(new ePolyView(), kAdoptRef);  // a poly view without mesh is passed over
    link->AttachView(empty.Get(), 0, true);
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    tRef<eMultiMesh> mesh(new eMultiMesh(), kAdoptRef);
    view->SetMesh(mesh);
    link->AttachView(view.Get(), 0, true);
    // The plain pointers stay good after the local references end, because the views on the bones
    // below the root keep the meshes.
    meshes.push_back(mesh.Get());
  }
  const tRef<eMarkedBlock> block = ReadMarkedBlock(R"(
    {track "a" {TextureScroller {Bone "chain_a"} {Length 1}}}
    {track "b" {TextureScroller {Bone "chain_b"} {Length -1}}}
    {track "c" {TextureScroller {Bone "chain_c"} {Length 1}}})");
  eTracks& tracks = block->tracks;
  tracks.BindBones(root_.Get());
  // Binding goes from the named bone down to its child and takes the first poly view that has a
  // mesh, passing over the sprite view and the empty poly view on the way.
  ASSERT_EQ(tracks.GetMarks()[0]->GetScrollerMesh(), meshes[0]);

  struct eScroll {
    float first, second;
    float phaseA, phaseB;
  };
  // Lengths of 20 units; the phase keeps the motion's sign and stays in (-1, 1).
  const eScroll scrolls[] = {
      {50, 10, 0.5f, -0.5f},
      {-65, -10, -0.75f, 0.0f},
      {-5, 20, -0.0f, 0.0f},
      {-10, 25, -0.5f, -0.25f},
  };
  for (const eScroll& s : scrolls) {
    // Each distance is divided by the mark's length and added to its phase, and whole turns are
    // dropped. Mark a: 50 / 20 = 2.5 leaves 0.5; then 0.5 - 3.25 = -2.75 leaves -0.75; then -0.75
    // - 0.25 = -1 leaves 0. Mark b has a length of -20, so 10 gives -0.5, the opposite way.
    tracks.Scroll(s.first, s.second);
    EXPECT_FLOAT_EQ(tracks.GetMarks()[0]->GetScrollPhase(), s.phaseA) << s.first;
    EXPECT_FLOAT_EQ(tracks.GetMarks()[1]->GetScrollPhase(), s.phaseB) << s.second;
    // The texture moves against the phase, and only in its second coordinate; the first stays at
    // 0.
    EXPECT_FLOAT_EQ(meshes[0]->textureOffset[1], -s.phaseA);
    EXPECT_FLOAT_EQ(meshes[1]->textureOffset[1], -s.phaseB);
    EXPECT_EQ(meshes[0]->textureOffset[0], 0.0f);
  }
  EXPECT_NE(meshes[0]->meshFlags & eMultiMesh::FlagTextureOffset, 0u);
  // Scroll takes two distances, for the first two marks. The third mark is bound to its mesh as
  // well, yet its phase stays 0 and the mesh never gets the offset flag.
  EXPECT_EQ(tracks.GetMarks()[2]->GetScrollPhase(), 0.0f);
  EXPECT_EQ(meshes[2]->meshFlags & eMultiMesh::FlagTextureOffset, 0u);
  // A broken distance leaves the texture where it was.
  tracks.Scroll(std::nanf(""), INFINITY);
  // The phase is a running sum, so a single NaN or infinity taken into it would spoil every later
  // one. Both marks keep the values of the last good scroll.
  EXPECT_FLOAT_EQ(tracks.GetMarks()[0]->GetScrollPhase(), -0.5f);
  EXPECT_FLOAT_EQ(tracks.GetMarks()[1]->GetScrollPhase(), -0.25f);
}

// --- Copying ------------------------------------------------------------------------------

TEST_F(TrackMarks, ACopiedChassisMarksStartUntracedAndUnbound) {
  // The added mark comes second. It uses the foot as its animator bone, so the original has a
  // bound animator that the copy can be seen not to take over.
  const tRef<eMarkedBlock> block = Walker(R"( {track "chain" {TextureScroller {Bone "foot"} {Length 2}}
                                                   {TextureAnimator {Bone "foot"} {Animation "roll"} {Length 3}}})");
  eTracks& original = block->tracks;
  MoveFoot(0, 15, 0);
  original.Trace(true);
  MoveFoot(25, 15, 0);
  original.Trace(true);
  ASSERT_TRUE(original.GetMarks()[0]->IsTracing());
  ASSERT_NE(original.GetMarks()[1]->GetAnimatorBone(), nullptr);

  // A copy takes what was read from the text: names, view, step and lengths. What belongs to one
  // skeleton in one scene stays behind: the bones, the mesh, the territory and the line being
  // traced.
  eTracks copy;
  copy.CopyFrom(original);
  ASSERT_EQ(copy.GetMarks().size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const eTrack& from = *original.GetMarks()[k];
    const eTrack& to = *copy.GetMarks()[k];
    // Every mark is an object of its own, so binding or tracing the copy does not touch the
    // original.
    EXPECT_NE(&from, &to);
    EXPECT_EQ(to.GetName(), from.GetName());
    EXPECT_EQ(to.GetView(), from.GetView());
    EXPECT_EQ(to.GetTracerBoneName(), from.GetTracerBoneName());
    EXPECT_EQ(to.GetStep(), from.GetStep());
    EXPECT_EQ(to.GetScrollerBoneName(), from.GetScrollerBoneName());
    EXPECT_EQ(to.GetScrollerLength(), from.GetScrollerLength());
    EXPECT_EQ(to.GetAnimatorBoneName(), from.GetAnimatorBoneName());
    EXPECT_EQ(to.GetAnimation(), from.GetAnimation());
    EXPECT_EQ(to.GetAnimatorLength(), from.GetAnimatorLength());
    EXPECT_FALSE(to.IsTracing());
    EXPECT_EQ(to.GetTracerBone(), nullptr);
    EXPECT_EQ(to.GetAnimatorBone(), nullptr);
    EXPECT_EQ(to.GetScrollerMesh(), nullptr);
    EXPECT_EQ(to.GetTerritory(), nullptr);
    // The original has gone from 0 to 25 and has its last mark at 20, so a 0 here shows that the
    // line was not copied.
    EXPECT_EQ(to.GetLastMark().x, 0.0f);
  }
  // Unbound, the copy lays nothing however far the bone goes; bound, it
  // starts where the bone is.
  MoveFoot(500, 15, 0);
  copy.Trace(true);
  EXPECT_FALSE(copy.GetMarks()[0]->IsTracing());
  // The original's marks are in the same manager, so the copy's marks are counted from this number
  // on.
  const size_t before = Marks().size();
  copy.SetTerritory(territory_.Get());
  copy.BindBones(root_.Get());
  copy.Trace(true);
  MoveFoot(515, 15, 0);
  copy.Trace(true);
  ASSERT_EQ(Marks().size(), before + 1);
  // The copy's line starts at 500, where the foot stood at the first trace after binding, so the
  // move to 515 lays one mark, at 510.
  EXPECT_FLOAT_EQ(Marks().back()->position.x, 510.0f);
  // Copying again replaces the marks rather than adding to them.
  copy.CopyFrom(original);
  EXPECT_EQ(copy.GetMarks().size(), 2u);
}

}  // namespace
