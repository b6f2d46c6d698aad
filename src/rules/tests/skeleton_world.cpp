/*
 * Builds the surroundings in which word tests run and drives them by hand. SetUp writes the data
 * files and clears what earlier tests left in shared storage, then Load starts the interaction
 * system, and after that entities and action lists can be made. A list is executed at the held
 * clock time, and what it leaves pending is advanced by Step, which jumps from one due time to the
 * next without waiting. Entities and lists belong to the fixture and last until TearDown.
 */
#include "rules/tests/skeleton_world.h"

#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "geometry/interaction_info.h"
#include "interaction/rules.h"
#include "io/sdl_reader.h"
#include "render/material/material.h"
#include "render/tests/image_files.h"
#include "scene/scene_storage.h"
#include "testsupport/io/text_data.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_fixtures.h"
#include "view/tex_mod.h"

namespace RulesTests {

namespace {

// Leaves a trace of its run: the text "a" executed for an entity described as "test" records
// "a@test", and a context without a game entity records "a@-".
class eNoteEntity : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override {
    const eGameEntity* entity = Interaction::GameEntityOf(info);
    EntityNotes().push_back(text + "@" + (entity ? entity->GetDescName() : std::string("-")));
  }
  void Parse(eSDLReader& reader) override { text = reader.GetString(); }

  std::string text;
};

// Registered during static initialisation, so the word is known before any test reads rules.
const Interaction::tActionRegistrar<eNoteEntity> g_noteEntity("note_entity");

// A 2 x 2 32-bit picture of one colour.
std::string Picture(uint32_t argb) {
  std::string pixels;
  // Four pixels, matching the 2 x 2 size given to MakeTga; change both together.
  for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, argb);
  return RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels);
}

}  // namespace

std::vector<std::string>& EntityNotes() {
  // One list for the whole process, so notes outlast a test until SetUp clears them.
  static std::vector<std::string> notes;
  return notes;
}

void SkeletonWorld::SetUp() {
  DescriptionTest::SetUp();
  EntityNotes().clear();
  // The cache is shared between tests too; it is emptied here and again in TearDown so that no
  // variant found in one test's folder is used in another.
  TexVariantCache::Clear();
  const Box3 world(Vec3(-1000.0f, -1000.0f, -100.0f), Vec3(1000.0f, 1000.0f, 100.0f));
  Scene::GetSpatialStorage(0).Init(world);
  Scene::GetSpatialStorage(1).Init(world);
  Write("set/interaction_terrain/terrains.set", R"({terrains {"grass" {pp "ground"}}})");
  Write("set/interaction_terrain/textures.set", "{textures}");
  Write("texture/test/skin.tga", Picture(kSkin));
  // A variant's file carries the texture's name, "#" and the modifier, so modifier "b" on "skin"
  // finds this one.
  Write("texture/test/skin#b.tga", Picture(kVariantB));
  Write("texture/test/skin#c.tga", Picture(kVariantC));
  SetTime(0);
}

void SkeletonWorld::TearDown() {
  // The lists and entities go first, while the interaction data they were built from still exists;
  // Deinit follows.
  lists_.clear();
  made_.clear();
  Interaction::Deinit();
  TexVariantCache::Clear();
  DescriptionTest::TearDown();
}

void SkeletonWorld::Load(const std::string& entitySet) {
  Write("set/interaction_entity/entity.set", entitySet);
  Write("set/interaction_terrain/effects.set", "{effects}");
  // Both files above must be in the folder before it is described, and Init then reads the rules
  // from it.
  Describe();
  Interaction::Init();
}

eGameEntity& SkeletonWorld::Make(const std::string& text, const std::string& name) {
  tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(text, name);
  EXPECT_TRUE(prototype) << text;
  tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype);
  // The copy is taken from a prototype; clearing the state makes it count as an ordinary entity.
  entity->SetState(eEntity::StatePrototype, false);
  // Holding both references keeps the returned entity valid until TearDown.
  made_.push_back(prototype);
  made_.push_back(entity);
  return *entity;
}

void SkeletonWorld::GiveSkinnedCube(eGameEntity& entity) {
  tRef<ePolyMesh> mesh = ViewTests::LoadPolyMesh(ViewTests::LitCube().Bytes());
  mesh->subMeshes[0].material = Render::CreateSimpleMaterial("/texture/test/skin");
  mesh->subMeshes[0].material->SetBlend(Render::eMaterial::BlendNone);
  // Adopts the reference that the new object starts with, so the count isn't raised a second time
  // and the view isn't leaked.
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
  eSkeleton& skeleton = entity.GetOrCreateSkeleton();
  skeleton.AttachView(view.Get(), 0, true);
  // Has to follow AttachView: the skeleton can only collect textures from a view it already has.
  skeleton.RefreshTexMods(0);
}

Interaction::eComplexAction& SkeletonWorld::Actions(const std::string& text) {
  IoTests::eTextReader reader(text);
  // Held by pointer, so lists returned earlier keep their address when the vector grows. Data
  // stored for an action is looked up by that address.
  lists_.push_back(std::make_unique<Interaction::eComplexAction>());
  lists_.back()->Parse(*reader);
  reader->Close();
  return *lists_.back();
}

void SkeletonWorld::Run(eGameEntity& entity, const std::string& text) {
  Interaction::eInfo info(&entity);
  Actions(text).Execute(info);
}

// Takes the front call as the next one due. A call without a due time counts as nothing to wait
// for, which ends the tests' stepping loops.
bool SkeletonWorld::Step(eGameEntity& entity) {
  Interaction::eEntityHandler& state = State(entity);
  if (state.GetCalls().empty() || !state.GetCalls().front().due) return false;
  SetTime(*state.GetCalls().front().due);
  state.Update();
  return true;
}

void SkeletonWorld::SetTime(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

int32_t SkeletonWorld::Time() { return Core::GetQuantControl().GetTime(); }

}  // namespace RulesTests
