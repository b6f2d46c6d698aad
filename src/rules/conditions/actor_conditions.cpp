// The condition words that ask the actor (and the human): vitality, ability
// flags, control, the chassis's movement and the damageable components.
#include <string>
#include <vector>

#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "io/sdl_reader.h"
#include "rules/conditions/condition_registry.h"
#include "rules/conditions/conditions.h"
#include "rules/services.h"

namespace Interaction {

// Answers yes-or-no questions that rules ask about an actor or a human. Each word is a class:
// Parse takes the word's arguments from the rule data and keeps them in the object, and CheckFor
// later compares them with what the entity or the service groups report. Parse therefore has to
// come before CheckFor for the words that override it. The component words share one base and
// differ only in the state they look for, and the registrars at the end tie each class to its word
// in the data.
class eCondition_Dead : public eConditionForActor {
 public:
  bool CheckFor(const eInfo&, eGameEntity& actor) override { return Entity::ActorCalls().isDead(&actor); }
};

// Takes exactly one word, blast or piercing, whose masks match kKillBlast and kKillPiercing in
// eKillFlag; keep the numbers in step with that enum. The mask starts at 0, which matches no
// flags, so the condition is false until Parse has run. A weak throw_off sets blast and clears
// piercing, so afterwards the blast form holds and the piercing form does not.
class eCondition_KillFlags : public eConditionForHuman {
 public:
  bool CheckFor(const eInfo&, eGameEntity& human) override {
    return (Rules::HumanCalls().getKillFlags(&human) & mask_) != 0;
  }
  void Parse(eSDLReader& reader) override {
    const std::string word = reader.GetIdent(true);
    if (word == "blast") {
      mask_ = 32;
    } else if (word == "piercing") {
      mask_ = 16;
    } else {
      ERROR_REPORT("unexpected token");
    }
  }

 private:
  uint32_t mask_ = 0;
};

class eCondition_Senseless : public eConditionForActor {
 public:
  bool CheckFor(const eInfo&, eGameEntity& actor) override { return Rules::ActorCalls().isSenseless(&actor); }
};

class eCondition_Personage : public eConditionForActor {
 public:
  bool CheckFor(const eInfo&, eGameEntity& actor) override {
    return Rules::ActorCalls().hasAbility(&actor, index_);
  }
  // Nothing is read from the data; Parse serves to look the ability's index up once, so that each
  // check is a plain query by index. Without this call the check would ask about index 0.
  void Parse(eSDLReader&) override { index_ = GetAbilityIndex(eTag("personage")); }

 private:
  int index_ = 0;
};

class eCondition_Operatable : public eConditionForActor {
 public:
  bool CheckFor(const eInfo&, eGameEntity& actor) override { return Entity::ActorCalls().isOperatable(&actor); }
};

class eCondition_Inactive : public eConditionForActor {
 public:
  // Inactive here means that the hidden bit is set in the entity's state; abilities and orders
  // play no part.
  bool CheckFor(const eInfo&, eGameEntity& actor) override { return (actor.GetState() & eEntity::StateHidden) != 0; }
};

class eCondition_Boarding : public eConditionForActor {
 public:
  bool CheckFor(const eInfo&, eGameEntity& actor) override {
    return actor.GetLinker().GetLinkKind() == Entity::eLinker::LinkBoarding;
  }
};

class eCondition_Swimming : public eConditionForActor {
 public:
  bool CheckFor(const eInfo&, eGameEntity& actor) override {
    return Rules::ChassisCalls().getMovementType(&actor) == 3;
  }
};

class eCondition_Lying : public eConditionForActor {
 public:
  // Tests how the chassis moves, not the body's pose: a human on the ground counts only while its
  // chassis reports the crawl movement type.
  bool CheckFor(const eInfo&, eGameEntity& actor) override {
    return Rules::ChassisCalls().getMovementType(&actor) == Rules::kMovementCrawl;
  }
};

// work, broken, destroyed: a component in the word's state. Without tags,
// the context's component (else the hit volume's); none is true. With tags
// and a count n other than 0, at least n matching components are in the
// state; with n = 0, every matching one is (true when none matches).
class eCondition_ComponentState : public eConditionForActor {
 public:
  bool CheckFor(const eInfo& info, eGameEntity& actor) override {
    Rules::eActorCalls& calls = Rules::ActorCalls();
    const int32_t state = GetState();
    if (tags_.IsEmpty()) {
      const Actor::eComponent* component = ComponentOf(info);
      // The actor itself is not consulted on this path. States are compared for equality, so a
      // destroyed component does not count as broken.
      return !component || calls.getComponentState(component) == state;
    }
    int32_t inState = 0;
    bool all = true;
    for (const Actor::eComponent* component : calls.getComponents(&actor)) {
      // A component has to carry all the given tags to be counted; others affect neither the count
      // nor `all`.
      if (!calls.getComponentTags(component).ContainsAll(tags_)) continue;
      if (calls.getComponentState(component) == state) {
        ++inState;
      } else {
        all = false;
      }
    }
    // With three matching components in states 1, 1 and 2, `broken` with a count of 2 is true, as
    // inState is 2, while with no count it is false because the third one cleared `all`.
    return count_ != 0 ? inState >= count_ : all;
  }
  void Parse(eSDLReader& reader) override {
    // The count is looked for only after a tag string, so a number without tags is left unread in
    // the reader. A fraction is cut off: 2.7 becomes 2.
    if (!reader.Peek(eSDLToken::String)) return;
    tags_.FromString(reader.GetString(), ' ');
    if (reader.Peek(eSDLToken::Number)) count_ = static_cast<int32_t>(reader.GetFloat());
  }
  virtual int32_t GetState() const = 0;

  // The context's component, else the hit volume's, or null.
  static const Actor::eComponent* ComponentOf(const eInfo& info);

 private:
  eTags tags_;
  int32_t count_ = 0;
};

const Actor::eComponent* eCondition_ComponentState::ComponentOf(const eInfo& info) {
  if (info.GetComponent()) return info.GetComponent();
  // A null volume, or one of another type, makes the cast give null, so the caller sees no
  // component and the condition holds.
  const auto* volume = dynamic_cast<const Entity::eVolume*>(info.GetVolume());
  return volume ? volume->component : nullptr;
}

class eCondition_Work : public eCondition_ComponentState {
 public:
  // The values 0, 1 and 2 returned by these three classes are those of eComponentState in
  // actor_words.h and must change together with it.
  int32_t GetState() const override { return 0; }
};
class eCondition_Broken : public eCondition_ComponentState {
 public:
  int32_t GetState() const override { return 1; }
};
class eCondition_Destroyed : public eCondition_ComponentState {
 public:
  int32_t GetState() const override { return 2; }
};

class eCondition_UserControl : public eConditionForActor {
 public:
  bool CheckFor(const eInfo&, eGameEntity& actor) override {
    return Rules::ActorCalls().isPlayerDriven(&actor);
  }
};

class eCondition_UserSquad : public eCondition_UserControl {
 public:
  bool CheckFor(const eInfo& info, eGameEntity& actor) override {
    // The qualified call runs the base test without dispatching back to this override. It comes
    // first, so the brain is asked only about a player-driven actor.
    return eCondition_UserControl::CheckFor(info, actor) && Rules::BrainCalls().isInSquad(&actor);
  }
};

class eCondition_Chassis : public eConditionForActor {
 public:
  bool CheckFor(const eInfo&, eGameEntity& actor) override {
    const std::string name = Rules::ChassisCalls().getChassisName(&actor);
    // An actor whose chassis name is empty fails before any tag is compared; otherwise the name is
    // made a tag to match the one Parse stored.
    return !name.empty() && eTag(name) == name_;
  }
  void Parse(eSDLReader& reader) override { name_ = eTag(reader.GetString()); }

 private:
  eTag name_;
};

namespace {
// These objects are not used by name; they exist to bind a class to its word. The strings are what
// rule data spells, so renaming one breaks the rules that use it.
const tConditionRegistrar<eCondition_Dead> g_dead("dead");
const tConditionRegistrar<eCondition_KillFlags> g_killFlags("kill_flags");
const tConditionRegistrar<eCondition_Senseless> g_senseless("senseless");
const tConditionRegistrar<eCondition_Personage> g_personage("personage");
const tConditionRegistrar<eCondition_Operatable> g_operatable("operatable");
const tConditionRegistrar<eCondition_Inactive> g_inactive("inactive");
const tConditionRegistrar<eCondition_Boarding> g_boarding("boarding");
const tConditionRegistrar<eCondition_Swimming> g_swimming("swimming");
const tConditionRegistrar<eCondition_Lying> g_lying("lying");
const tConditionRegistrar<eCondition_Work> g_work("work");
const tConditionRegistrar<eCondition_Broken> g_broken("broken");
const tConditionRegistrar<eCondition_Destroyed> g_destroyed("destroyed");
const tConditionRegistrar<eCondition_UserControl> g_userControl("user_control");
const tConditionRegistrar<eCondition_UserSquad> g_userSquad("user_squad");
const tConditionRegistrar<eCondition_Chassis> g_chassis("chassis");
}  // namespace

}  // namespace Interaction
