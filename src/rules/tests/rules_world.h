// The rules tests' one shared fake world.
//
// eFakeActors is its core: a table of each actor's facts (dead, senseless,
// abilities, control, squad, chassis and movement, kill flags, components,
// pather profile, vitality and health, cover, avoidance) and the doubles of
// the rules' service groups and the entities' actor marks that read it; a
// test changes a row and checks. Every double is unbound when it goes. The
// health damage words hit actors of their own made here (Actor()); the
// other word families use the fixture RulesWorld around it:
//
// a game folder with the terrain tables, a flat ground of 8 x 8 cells of 10
// units of grass at height 0 with one water cell (6, 6) (x and y 60 to 70,
// ground at -30, water level -10), and its entities read from text:
//
//   actor   a human actor of player 0 with vitality (the doubles' facts),
//           a skeleton "body" > "hands" > "hand_r", "hand_l", and "turret" >
//           "barrel1".."barrel3", a plain volume "hull" on the body and a
//           window-flagged volume "glass" on the turret;
//   ally    an actor of player 0, standing 100 units ahead (+x);
//   enemy   an actor of player 1, hostile to player 0, 100 units behind;
//   prop    a plain game entity (no actor) at the origin.
//
// The action words "note" (records its text, or "-" without one) and
// "note_context" (records what the context carries) let action lists show
// what ran.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "platform/counted_ref.h"
#include "rules/services.h"

namespace RulesTests {

// What the "note" actions recorded, in order; each test starts it empty.
std::vector<std::string>& Notes();

// A damageable component as the actors would hold it.
struct eComponentDouble {
  int32_t state = 0;  // 0 working, 1 broken, 2 destroyed
  eTags tags;
};

// What the doubles answer for one actor.
struct eActorFacts {
  uint8_t player = 255;
  bool dead = false;
  bool senseless = false;
  bool operatable = true;
  bool userControlled = false;
  bool inSquad = false;
  int32_t movementType = 0;  // 0 walk, 1 crawl, 3 swim; -1 no chassis
  std::string chassis = "foot";
  uint32_t abilities = 0;  // bit n: the ability name of index n
  uint32_t killFlags = 0;
  bool battleCrusher = false;
  float passCost = 1e30f;  // what the pather asks for crossing an entity
  std::vector<eComponentDouble*> components;
  // The vitality: whether the actor has one, its health and maximum, and
  // how often the actor heard that it was damaged.
  bool vitality = true;
  float health = 100.0f;
  float maxHealth = 100.0f;
  int damagedCalls = 0;
  bool aiControlled = false;
  bool covered = false;  // its cover protects it against any shot
  Rules::eAvoidance avoidance;
};

// The facts of an actor with a vitality of that health and maximum, dead
// when asked.
inline eActorFacts Vitality(float health, float maxHealth, bool dead = false) {
  eActorFacts facts;
  facts.health = health;
  facts.maxHealth = maxHealth;
  facts.dead = dead;
  return facts;
}

// A game entity that is an actor, and a human unless asked otherwise; the
// class "rules_actor" of the world's descriptions (a human).
class eRulesActor : public eGameEntity {
 public:
  explicit eRulesActor(bool human = true) : human_(human) {
    SetKind(static_cast<uint8_t>(KindGameEntity | KindActor | (human ? KindHuman : 0)));
  }
  tRef<eResource> New() const override { return tRef<eResource>(new eRulesActor(human_), kAdoptRef); }

 private:
  bool human_;
};

// The facts table and the doubles that read it, bound while it lives. An
// entity without a row answers as a row of defaults without a vitality.
class eFakeActors {
 public:
  eFakeActors();
  ~eFakeActors();
  eFakeActors(const eFakeActors&) = delete;
  eFakeActors& operator=(const eFakeActors&) = delete;

  // The facts of an actor (a row made on first use).
  eActorFacts& Facts(const eGameEntity& actor) { return facts_[&actor]; }
  // A component of the actor, owned by the world.
  eComponentDouble& AddComponent(eGameEntity& actor, int32_t state, const std::string& tags);
  // A new actor entity of its own (read from no description) with those
  // facts, a human when asked.
  eRulesActor& Actor(const eActorFacts& facts, bool human = false);

 private:
  // The actor's row, or the defaults without a vitality when it has none.
  const eActorFacts& Read(const eGameEntity* actor) const;

  std::map<const eGameEntity*, eActorFacts> facts_;
  std::vector<std::unique_ptr<eComponentDouble>> components_;
  std::vector<tRef<eRulesActor>> actors_;
};

// Each word family's fixture and tests read their words from text.
std::unique_ptr<Interaction::eAction> ParseWord(const std::string& word, const std::string& text);
// The scene's entity storages spanned over the test world (2,000 units
// wide, 200 high, centred on the origin).
void SpanSceneStorage();
// A game entity copied from the prototype read from the text, under the
// description name, placed at the point; the prototype and the copy are
// kept in `kept`.
eGameEntity& MakeEntity(std::vector<tRef<eGameEntity>>& kept, const std::string& name, const std::string& text,
                        const Vec3& at = Vec3::Zero);

class RulesWorld : public EntityTests::DescriptionTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A game entity copied from the prototype read from the text, under the
  // description name, placed at the point.
  eGameEntity& Make(const std::string& name, const std::string& text, const Vec3& at = Vec3::Zero);
  // The facts of an actor of the world (a row made on first use).
  eActorFacts& Facts(const eGameEntity& actor) { return actors_->Facts(actor); }
  // A component of the actor, owned by the world.
  eComponentDouble& AddComponent(eGameEntity& actor, int32_t state, const std::string& tags) {
    return actors_->AddComponent(actor, state, tags);
  }

  // An action list read from text ("{note "a"} {if ...}").
  static std::unique_ptr<Interaction::eComplexAction> Actions(const std::string& text);
  // Reads the action list and runs it with the context.
  static void Run(const std::string& text, Interaction::eInfo& info);
  // Whether the condition (with its parameters, as written after "if")
  // holds for the context.
  static bool Holds(const std::string& condition, Interaction::eInfo& info);

  eGameEntity* actor_ = nullptr;
  eGameEntity* ally_ = nullptr;
  eGameEntity* enemy_ = nullptr;
  eGameEntity* prop_ = nullptr;
  // The flags of the pass type of every entity, and whether no vision
  // source sees a point.
  uint32_t passFlags_ = 0;
  bool pointUnseen_ = false;
  bool fogOfWar_ = false;
  // The generator the tests draw from, seeded 0 at each start.
  eRandom random_;

 private:
  // Made at each start, gone (its doubles unbound) at each end.
  std::optional<eFakeActors> actors_;
  std::vector<tRef<eGameEntity>> made_;
};

}  // namespace RulesTests
