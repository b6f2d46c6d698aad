/*
 * Implements the test actions and the fixture that the interaction tests build on. The actions
 * register under their words, read their arguments while a rule file loads, and leave their traces
 * in Marks() or Captured() when a handler runs. The fixture writes the rule files, loads them,
 * makes entities from text and runs single columns of their tables. Its tear-down releases the
 * entities before the interaction data they point into.
 */
#include "interaction/tests/interaction_test_support.h"

#include <cstdio>

#include "interaction/entity_handler.h"
#include "geometry/spatial_storage.h"
#include "interaction/event.h"
#include "io/sdl_reader.h"
#include "scene/scene_storage.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace InteractionTests {

namespace {

class eRunInherited : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override { info.RunInherited(); }
};

class eCaptureAction : public Interaction::eAction {
 public:
  // The entry holds the context by value, so a test can inspect it after the handler has returned.
  void Execute(Interaction::eInfo& info) override { Captured().push_back({label, info}); }
  void Parse(eSDLReader& reader) override { label = reader.GetString(); }

  std::string label;
};

class eEffectLater : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override {
    Interaction::GameEntityOf(info)->CreateInteractionHandler()->AddEffect(name, delay);
  }
  void Parse(eSDLReader& reader) override {
    name = eTag(reader.GetString());
    delay = reader.GetFloat();
  }

  eTag name;
  float delay = 0.0f;
};

std::string Rounded(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

// Fixed decimals let tests compare floats as text: 2.5 becomes "2.500", and a tiny rounding error
// in the value disappears.
std::string Thousandths(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  return text;
}

std::string Vector(const Vec3& v) { return Rounded(v.x) + " " + Rounded(v.y) + " " + Rounded(v.z); }

// These are static objects, so the words are registered before any test loads a file that uses
// them.
const Interaction::tActionRegistrar<eMarkAction> g_mark("mark");
const Interaction::tActionRegistrar<eRunInherited> g_runInherited("run_inherited");
const Interaction::tActionRegistrar<eCaptureAction> g_capture("capture");
const Interaction::tActionRegistrar<eEffectLater> g_effectLater("effect_later");
const Interaction::tActionRegistrar<eMarkLaterAction> g_markLater("mark_later");

}  // namespace

std::vector<std::string>& Marks() {
  // A local static is created on first use, so the list exists whenever an action or a test first
  // asks for it.
  static std::vector<std::string> marks;
  return marks;
}

std::vector<eCaptured>& Captured() {
  static std::vector<eCaptured> captured;
  return captured;
}

std::string Describe(const eCaptured& captured) {
  using Interaction::eInfo;
  const eInfo& info = captured.info;
  std::string text = captured.label;
  // Every field is read only after its flag says it was given. A context with the label "hit" and
  // only the data 2.5 reads "hit data:2.500". Stuff and effector are reported as present, without
  // their values.
  if (info.Has(eInfo::FlagData)) text += " data:" + Thousandths(info.GetData());
  if (info.Has(eInfo::FlagPosition)) text += " position:" + Vector(info.GetPosition());
  if (info.Has(eInfo::FlagNormal)) text += " normal:" + Vector(info.GetNormal());
  if (info.Has(eInfo::FlagStuff)) text += " stuff";
  if (info.Has(eInfo::FlagEffector)) text += " effector";
  if (info.Has(eInfo::FlagVolume)) text += " volume:" + info.GetVolumeName().GetText();
  if (info.Has(eInfo::FlagName)) text += " name:" + info.GetName().GetText();
  return text;
}

void eMarkAction::Execute(Interaction::eInfo& info) {
  std::string mark = text + "@" + std::to_string(info.GetRow());
  if (info.Has(Interaction::eInfo::FlagName)) mark += "/" + info.GetName().GetText();
  Marks().push_back(mark);
}

// Leaves out the row, so a delayed run reads "call later/second" and cannot be mistaken for a
// direct one such as "call@0/second".
void eMarkAction::ExecuteDelayed(Interaction::eInfo& info) {
  std::string mark = text + " later";
  if (info.Has(Interaction::eInfo::FlagName)) mark += "/" + info.GetName().GetText();
  Marks().push_back(mark);
}

void eMarkAction::Parse(eSDLReader& reader) {
  // The text is optional; without it a mark is just the row, as in "@0".
  if (reader.Peek(eSDLToken::String)) text = reader.GetString();
}

void eMarkLaterAction::Execute(Interaction::eInfo& info) {
  // The call outlives the running handler and its context, so it needs a copy of its own. That
  // copy is frozen first and then handed over, ownership included.
  auto kept = std::make_unique<Interaction::eInfo>(info);
  kept->Freeze(true);
  Interaction::GameEntityOf(info)->CreateInteractionHandler()->AddCall(this, std::move(kept), delay, name);
}

void eMarkLaterAction::Parse(eSDLReader& reader) {
  delay = reader.GetFloat();
  // A single string is taken as the name. To give a text, the rule has to give a name before it.
  if (reader.Peek(eSDLToken::String)) name = eTag(reader.GetString());
  eMarkAction::Parse(reader);
}

void RulesTest::SetUp() {
  DescriptionTest::SetUp();
  Marks().clear();
  Captured().clear();
  // The scene's storages, over the test world and more, for the entities'
  // zones.
  const Box3 world(Vec3(-1000.0f, -1000.0f, -100.0f), Vec3(1000.0f, 1000.0f, 100.0f));
  Scene::GetSpatialStorage(0).Init(world);
  Scene::GetSpatialStorage(1).Init(world);
  Write("set/interaction_terrain/terrains.set",
        R"({terrains {"grass" {pp "ground"} {effect "fx_grass"}} {"sand" {pp "ground"}} {"stone" {pp "ground"}}})");
  Write("set/interaction_terrain/textures.set", "{textures}");
}

void RulesTest::TearDown() {
  // Entities and captured contexts go first, while the territory and the interaction data still
  // exist.
  made_.clear();
  Captured().clear();
  Scene::ReleaseTerritory();
  Interaction::Deinit();
  DescriptionTest::TearDown();
}

void RulesTest::Load(const std::string& entitySet, const std::string& effectsSet) {
  Write("set/interaction_entity/entity.set", entitySet);
  Write("set/interaction_terrain/effects.set", effectsSet);
  // The files have to be on disk by now, since describing the folder and Init() work from what it
  // holds.
  Describe();
  Interaction::Init();
}

tRef<eGameEntity> RulesTest::Make(const std::string& name, const std::string& text) {
  tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(text.empty() ? "{game_entity}" : text, name);
  // A function that returns a value cannot use ASSERT, so a failed parse is recorded here and an
  // empty reference returned.
  EXPECT_TRUE(prototype) << text;
  if (!prototype) return tRef<eGameEntity>();
  tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype);
  entity->SetState(eEntity::StatePrototype, false);
  // Prototype and copy are both kept until tear-down. A test that wants no living entities before
  // its next Load() must clear made_ and let go of its own references.
  made_.push_back(prototype);
  made_.push_back(entity);
  return entity;
}

void RulesTest::MakeGround() {
  Scene::CreateTerritory();
  eTerritory& territory = *Scene::GetCurrentTerritory();
  SceneTests::ReadNet(*territory.GetHeightmap(),
                      SceneTests::NetFile(
                          8, 8,
                          [](int x, int y) {
                            // A cell holds its height, then the keys of its two terrain kinds in
                            // the lists below: 1 is "ground" and 8 is "grass", while 4 and 5 are
                            // both "water".
                            return x == 6 && y == 6 ? SceneTests::eNetCell{-30, 4, 5} : SceneTests::eNetCell{0, 1, 8};
                          },
                          {{1, "ground"}, {4, "water"}}, {{8, "grass"}, {5, "water"}}));
  // The level lies between the two heights: the cell at -30 is under 20 units of water and the
  // grass at 0 stays dry.
  territory.SetWaterLevel(-10.0f);
}

void RulesTest::RunSlot(eGameEntity& entity, int kind, int variant) {
  const Interaction::eEntityInfo* table = Table(entity);
  // On failure this leaves only RunSlot(); the calling test goes on.
  ASSERT_NE(table, nullptr);
  Interaction::eInfo info(&entity);
  // The column may be 255 when the table has no handler for the kind, which is why it goes through
  // RunIfValid.
  info.RunIfValid(table->GetColumn(kind, variant));
}

}  // namespace InteractionTests
