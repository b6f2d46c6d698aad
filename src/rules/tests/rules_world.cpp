/*
 * Sets up a small game world in which rules can be run from text and their outcome read back as
 * notes. Rule code asks its questions through service calls; the doubles bound here answer them
 * from a table of facts keyed by entity address, so a test steers a rule by changing a row. The
 * service groups, the notes, the current random generator, the players and the territory are
 * shared by the whole process, so what SetUp binds or replaces TearDown has to put back, or it
 * would leak into the next test.
 */
#include "rules/tests/rules_world.h"

#include "entity/class_registry.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "interaction/entity_handler.h"
#include "interaction/rules.h"
#include "io/sdl_reader.h"
#include "rules/services.h"
#include "scene/actor_services.h"
#include "scene/players.h"
#include "scene/scene_storage.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/io/text_data.h"

namespace RulesTests {

namespace {

// Parse takes a string only if one comes next, so {note} keeps the "-" and leaves the reader where
// it was.
class eNoteAction : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo&) override { Notes().push_back(text_); }
  void Parse(eSDLReader& reader) override {
    if (reader.Peek(eSDLToken::String)) text_ = reader.GetString();
  }

 private:
  std::string text_ = "-";
};

const Interaction::tActionRegistrar<eNoteAction> g_note("note");
// Lets descriptions that open with {rules_actor ...}, such as kActorText, create an eRulesActor.
// kAdoptRef hands the new object's first reference to the tRef.
const Entity::eClassRegistration g_rulesActor("rules_actor",
                                              [] { return tRef<eEntity>(new eRulesActor(), kAdoptRef); });

// The actor record a double hands out for an actor entity: its facts row.
eActor* AsActor(eActorFacts& facts) { return reinterpret_cast<eActor*>(&facts); }
// Undoes AsActor. Such a pointer never leads to a real eActor, so only the doubles may look behind
// it; calling an eActor member through it would be undefined behaviour.
eActorFacts& FactsOf(const eActor* actor) { return *reinterpret_cast<eActorFacts*>(const_cast<eActor*>(actor)); }
const eComponentDouble& ComponentOf(const Actor::eComponent* component) {
  return *reinterpret_cast<const eComponentDouble*>(component);
}

constexpr const char* kActorText = R"({rules_actor
  {Skeleton {Bone "body" {Bone "hands" {Bone "hand_r"} {Bone "hand_l"}}
                         {Bone "turret" {Bone "barrel1"} {Bone "barrel2"} {Bone "barrel3"}}}}
  {Volume "hull" {Bone "body"} {Box 4 4 4}}
  {Volume "glass" {Bone "turret"} {Box 1 1 1} {able {window 1}}}
})";

// Every group of the rules the doubles bind.
std::vector<Core::eServiceGroup*> BoundGroups() {
  // Entity::ActorCalls() is not in the list because only two of its calls are bound here; the
  // destructor unbinds those by name.
  return {&Rules::ActorCalls(),       &Rules::BrainCalls(),      &Rules::ChassisCalls(),
          &Rules::PathfindingCalls(), &Rules::PerceptionCalls(), &Rules::HumanCalls()};
}

void UnbindAll(Core::eServiceGroup& group) {
  // Clears whole groups, including calls that a fixture bound on top of those of eFakeActors.
  for (const Core::eServiceBase* service : group.Services()) const_cast<Core::eServiceBase*>(service)->Unbind();
}

}  // namespace

std::vector<std::string>& Notes() {
  // One list for the whole process, made on first use, so the note actions need no link to the
  // running test.
  static std::vector<std::string> notes;
  return notes;
}

// The lambdas hold this, which is why the class cannot be copied and must unbind them before it
// goes. Questions go through Read, which never adds a row; the two calls that change something go
// through Facts, which does.
eFakeActors::eFakeActors() {
  Rules::eActorCalls& actors = Rules::ActorCalls();
  actors.hasVitality.Bind([this](const eGameEntity* actor) { return Read(actor).vitality; });
  actors.getHealth.Bind([this](const eGameEntity* actor) { return Read(actor).health; });
  actors.getMaxHealth.Bind([this](const eGameEntity* actor) { return Read(actor).maxHealth; });
  // On an actor without a row this makes one with the defaults of eActorFacts, so from then on the
  // actor has a vitality and a maximum of 100.
  actors.setHealth.Bind([this](eGameEntity* actor, float health) { Facts(*actor).health = health; });
  actors.onDamaged.Bind([this](eGameEntity* actor, const Interaction::eInfo&) { ++Facts(*actor).damagedCalls; });
  actors.isAiDriven.Bind([this](const eGameEntity* actor) { return Read(actor).aiControlled; });
  actors.isPlayerDriven.Bind([this](const eGameEntity* actor) { return Read(actor).userControlled; });
  Entity::eActorCalls& entityActors = Entity::ActorCalls();
  entityActors.isDead.Bind([this](const eGameEntity* actor) { return Read(actor).dead; });
  entityActors.isOperatable.Bind([this](const eGameEntity* actor) { return Read(actor).operatable; });
  Rules::PerceptionCalls().protects.Bind([this](const eGameEntity* actor, const Vec3&) { return Read(actor).covered; });
  Rules::HumanCalls().avoidance.Bind([this](const eGameEntity* actor) { return Read(actor).avoidance; });
  actors.isSenseless.Bind([this](const eGameEntity* actor) { return Read(actor).senseless; });
  actors.hasAbility.Bind([this](const eGameEntity* actor, int32_t index) {
    // The range check comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined. With abilities = 5 (binary 101), index 2 gives 5 >> 2 = 1 and holds,
    // while index 1 gives 2, whose lowest bit is 0.
    return index >= 0 && index < 32 && ((Read(actor).abilities >> index) & 1u) != 0;
  });
  actors.getComponents.Bind([this](eGameEntity* actor) {
    std::vector<Actor::eComponent*> list;
    for (eComponentDouble* component : Read(actor).components) {
      list.push_back(reinterpret_cast<Actor::eComponent*>(component));
    }
    return list;
  });
  // The component pointer is the eComponentDouble itself, so no table is needed to answer.
  actors.getComponentState.Bind([](const Actor::eComponent* component) { return ComponentOf(component).state; });
  actors.getComponentTags.Bind([](const Actor::eComponent* component) { return ComponentOf(component).tags; });
  Rules::BrainCalls().isInSquad.Bind([this](const eGameEntity* actor) { return Read(actor).inSquad; });
  Rules::ChassisCalls().getMovementType.Bind(
      [this](const eGameEntity* actor) { return Read(actor).movementType; });
  Rules::ChassisCalls().getChassisName.Bind([this](const eGameEntity* actor) { return Read(actor).chassis; });
  Rules::PathfindingCalls().isBattleCrusher.Bind(
      [this](const eGameEntity* actor) { return Read(actor).battleCrusher; });
  // The cost depends on the actor alone; the entity to be crossed is ignored.
  Rules::PathfindingCalls().getPassCost.Bind(
      [this](const eGameEntity* actor, const eGameEntity*) { return Read(actor).passCost; });
  Rules::HumanCalls().getKillFlags.Bind([this](const eGameEntity* human) { return Read(human).killFlags; });
}

eFakeActors::~eFakeActors() {
  for (Core::eServiceGroup* group : BoundGroups()) UnbindAll(*group);
  Entity::ActorCalls().isDead.Unbind();
  Entity::ActorCalls().isOperatable.Unbind();
}

const eActorFacts& eFakeActors::Read(const eGameEntity* actor) const {
  // A default row would claim a vitality with 100 health, so these fields are cleared for entities
  // that have no row.
  static const eActorFacts kNone = [] {
    eActorFacts none;
    none.vitality = false;
    none.health = 0.0f;
    none.maxHealth = 0.0f;
    return none;
  }();
  const auto it = facts_.find(actor);
  return it == facts_.end() ? kNone : it->second;
}

eComponentDouble& eFakeActors::AddComponent(eGameEntity& actor, int32_t state, const std::string& tags) {
  // Each component has its own allocation because rows keep raw pointers to it, which must survive
  // the growth of components_.
  components_.push_back(std::make_unique<eComponentDouble>());
  eComponentDouble& component = *components_.back();
  component.state = state;
  component.tags.FromString(tags, ' ');
  Facts(actor).components.push_back(&component);
  return component;
}

// The row is keyed by address; actors_ holds a reference, so that address stays in use as long as
// the row exists.
eRulesActor& eFakeActors::Actor(const eActorFacts& facts, bool human) {
  actors_.push_back(tRef<eRulesActor>(new eRulesActor(human), kAdoptRef));
  facts_[actors_.back().Get()] = facts;
  return *actors_.back();
}

// The text holds only what follows the word, since the word itself picks the action.
std::unique_ptr<Interaction::eAction> ParseWord(const std::string& word, const std::string& text) {
  IoTests::eTextReader reader(text);
  std::unique_ptr<Interaction::eAction> action = Interaction::FindAction(word);
  action->Parse(*reader);
  return action;
}

void SpanSceneStorage() {
  const Box3 world(Vec3(-1000.0f, -1000.0f, -100.0f), Vec3(1000.0f, 1000.0f, 100.0f));
  Scene::GetSpatialStorage(0).Init(world);
  Scene::GetSpatialStorage(1).Init(world);
}

// Only the copy loses StatePrototype and is moved; the prototype stays as it was read. The
// identity matrix with T replaced places the copy unrotated at the point.
eGameEntity& MakeEntity(std::vector<tRef<eGameEntity>>& kept, const std::string& name, const std::string& text,
                        const Vec3& at) {
  tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(text, name);
  EXPECT_TRUE(prototype) << text;
  tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype);
  entity->SetState(eEntity::StatePrototype, false);
  Mat34 world = Mat34::Identity;
  world.T = at;
  entity->MoveOwner(world);
  kept.push_back(prototype);
  kept.push_back(entity);
  return *entity;
}

// The order matters: the doubles exist before any entity is made, the tables are written before
// the descriptions and Interaction::Init, and the territory exists before its ground and water are
// set.
void RulesWorld::SetUp() {
  DescriptionTest::SetUp();
  Notes().clear();
  // A fresh generator restarts the sequence, so the draws of a test don't depend on the tests
  // before it.
  random_ = eRandom();
  Core::g_CurrentRandom = &random_;
  actors_.emplace();
  SpanSceneStorage();
  Write("set/interaction_terrain/terrains.set",
        R"({terrains {"grass" {pp "ground"} {effect "fx_grass"}} {"sand" {pp "ground"}} {"stone" {pp "ground"}}})");
  Write("set/interaction_terrain/textures.set", "{textures}");
  Write("set/interaction_entity/entity.set", "{entities}");
  Write("set/interaction_terrain/effects.set", "{effects}");
  Describe();
  Interaction::Init();

  Scene::CreateTerritory();
  eTerritory& territory = *Scene::GetCurrentTerritory();
  SceneTests::ReadNet(
      *territory.GetHeightmap(),
      SceneTests::NetFile(8, 8,
                          [](int x, int y) {
                            // The second number of a cell matches the first name table and the
                            // third the second one: {0, 1, 8} is "ground" with "grass", {-30, 4,
                            // 5} is "water" in both.
                            return x == 6 && y == 6 ? SceneTests::eNetCell{-30, 4, 5} : SceneTests::eNetCell{0, 1, 8};
                          },
                          {{1, "ground"}, {4, "water"}}, {{8, "grass"}, {5, "water"}}));
  // Between the two ground heights: the cell at -30 lies 20 units under water, the ground at 0
  // stays dry.
  territory.SetWaterLevel(-10.0f);

  // Players 0 and 1 are enemies of each other.
  Scene::ePlayersState& players = Scene::Players();
  // The relation is stored per direction, so both cells are needed.
  players.Cell(0, 1) = Scene::RelationEnemy;
  players.Cell(1, 0) = Scene::RelationEnemy;
  players.current = Scene::ePlayerId(0);

  Scene::eActorCalls& scene = Scene::ActorCalls();
  // Hands out the address of the map entry, which stays valid while other rows are added. An
  // entity without KindActor, such as prop_, gives null.
  scene.fromEntity.Bind([this](eEntity* entity) -> eActor* {
    auto* game = dynamic_cast<eGameEntity*>(entity);
    return game && (game->GetKind() & eEntity::KindActor) ? AsActor(Facts(*game)) : nullptr;
  });
  scene.getPlayer.Bind([](const eActor* actor) { return FactsOf(actor).player; });
  scene.getMaskPlayer.Bind([](const eActor* actor) { return FactsOf(actor).player; });
  scene.isOperatable.Bind([](const eActor* actor) { return FactsOf(actor).operatable; });
  // These three lambdas read the members at each call, so a test may change the flags after SetUp.
  Entity::VisibilityCalls().isFogOfWarOn.Bind([this] { return fogOfWar_; });
  Rules::PathfindingCalls().getPassFlags.Bind([this](const eGameEntity*) { return passFlags_; });
  Rules::PerceptionCalls().isPointUnseen.Bind([this](eGameEntity*, const Vec3&) { return pointUnseen_; });

  actor_ = &Make("soldier", kActorText);
  // Without this the actor would keep the default player, 255.
  Facts(*actor_).player = 0;
  ally_ = &Make("soldier", kActorText, Vec3(100.0f, 0.0f, 0.0f));
  Facts(*ally_).player = 0;
  enemy_ = &Make("soldier", kActorText, Vec3(-100.0f, 0.0f, 0.0f));
  Facts(*enemy_).player = 1;
  prop_ = &Make("crate", "{game_entity}");
}

void RulesWorld::TearDown() {
  for (const tRef<eGameEntity>& entity : made_) {
    // Links made by a test are cut while all the entities still exist. One that still uses the
    // shared empty linker has no link of its own and is left alone.
    if (!entity->GetLinker().IsSharedEmpty()) entity->GetLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
  }
  made_.clear();
  // Comes after made_.clear(), so entities are released while the doubles still answer.
  actors_.reset();
  Scene::eActorCalls& scene = Scene::ActorCalls();
  // The bindings that eFakeActors doesn't clear. getPassFlags and isPointUnseen are absent because
  // their groups are unbound by its destructor.
  for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
           &scene.fromEntity, &scene.getPlayer, &scene.getMaskPlayer, &scene.isOperatable,
           &Entity::VisibilityCalls().isFogOfWarOn}) {
    call->Unbind();
  }
  Scene::Players() = Scene::ePlayersState{};
  Scene::ReleaseTerritory();
  Interaction::Deinit();
  // random_ belongs to the fixture, so the shared pointer must not go on pointing to it.
  Core::g_CurrentRandom = &Core::g_InterfaceRandom;
  DescriptionTest::TearDown();
}

eGameEntity& RulesWorld::Make(const std::string& name, const std::string& text, const Vec3& at) {
  return MakeEntity(made_, name, text, at);
}

std::unique_ptr<Interaction::eComplexAction> RulesWorld::Actions(const std::string& text) {
  IoTests::eTextReader reader(text);
  auto actions = std::make_unique<Interaction::eComplexAction>();
  actions->Parse(*reader);
  reader->Close();
  return actions;
}

// The list is a temporary that is gone once Execute returns; a test that needs it longer calls
// Actions and keeps the result.
void RulesWorld::Run(const std::string& text, Interaction::eInfo& info) { Actions(text)->Execute(info); }

// Wraps the condition in an if and looks at which branch left its note: for not "opened" it runs
// {if not "opened" {note "yes"} else {note "no"}}. The note stays in Notes(), so a later check of
// the whole list will see it.
bool RulesWorld::Holds(const std::string& condition, Interaction::eInfo& info) {
  const size_t before = Notes().size();
  Run("{if " + condition + " {note \"yes\"} else {note \"no\"}}", info);
  return Notes().size() == before + 1 && Notes().back() == "yes";
}

}  // namespace RulesTests
