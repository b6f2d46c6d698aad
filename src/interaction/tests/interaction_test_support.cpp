#include "interaction/tests/interaction_test_support.h"

#include "interaction/entity_handler.h"
#include "interaction/event.h"
#include "io/sdl_reader.h"

namespace InteractionTests {

namespace {

class eRunInherited : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override { info.RunInherited(); }
};

const Interaction::tActionRegistrar<eMarkAction> g_mark("mark");
const Interaction::tActionRegistrar<eRunInherited> g_runInherited("run_inherited");
const Interaction::tActionRegistrar<eMarkLaterAction> g_markLater("mark_later");

}  // namespace

std::vector<std::string>& Marks() {
  static std::vector<std::string> marks;
  return marks;
}

void eMarkAction::Execute(Interaction::eInfo& info) {
  std::string mark = text + "@" + std::to_string(info.GetRow());
  if (info.Has(Interaction::eInfo::FlagName)) mark += "/" + info.GetName().GetText();
  Marks().push_back(mark);
}

void eMarkAction::ExecuteDelayed(Interaction::eInfo& info) {
  std::string mark = text + " later";
  if (info.Has(Interaction::eInfo::FlagName)) mark += "/" + info.GetName().GetText();
  Marks().push_back(mark);
}

void eMarkAction::Parse(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::String)) text = reader.GetString();
}

void eMarkLaterAction::Execute(Interaction::eInfo& info) {
  auto kept = std::make_unique<Interaction::eInfo>(info);
  kept->Freeze(true);
  Interaction::GameEntityOf(info)->CreateInteractionHandler()->AddCall(this, std::move(kept), delay, name);
}

void eMarkLaterAction::Parse(eSDLReader& reader) {
  delay = reader.GetFloat();
  if (reader.Peek(eSDLToken::String)) name = eTag(reader.GetString());
  eMarkAction::Parse(reader);
}

void RulesTest::SetUp() {
  DescriptionTest::SetUp();
  Marks().clear();
  Write("set/interaction_terrain/terrains.set",
        R"({terrains {"grass" {pp "ground"} {effect "fx_grass"}} {"sand" {pp "ground"}} {"stone" {pp "ground"}}})");
  Write("set/interaction_terrain/textures.set", "{textures}");
}

void RulesTest::TearDown() {
  made_.clear();
  Interaction::Deinit();
  DescriptionTest::TearDown();
}

void RulesTest::Load(const std::string& entitySet, const std::string& effectsSet) {
  Write("set/interaction_entity/entity.set", entitySet);
  Write("set/interaction_terrain/effects.set", effectsSet);
  Describe();
  Interaction::Init();
}

tRef<eGameEntity> RulesTest::Make(const std::string& name, const std::string& text) {
  tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(text.empty() ? "{game_entity}" : text, name);
  EXPECT_TRUE(prototype) << text;
  if (!prototype) return tRef<eGameEntity>();
  tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype);
  entity->SetState(eEntity::StatePrototype, false);
  made_.push_back(prototype);
  made_.push_back(entity);
  return entity;
}

void RulesTest::RunSlot(eGameEntity& entity, int kind, int variant) {
  const Interaction::eEntityInfo* table = Table(entity);
  ASSERT_NE(table, nullptr);
  Interaction::eInfo info(&entity);
  info.RunIfValid(table->GetColumn(kind, variant));
}

}  // namespace InteractionTests
