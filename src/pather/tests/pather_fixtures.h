// What the pathfinding tests share: the fixture files of tests/data, a key
// tree read from text, and actors with a profile id, a brain and a chassis
// whose flag word the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "io/resource.h"
#include "io/key_tree.h"
#include "testsupport/io/text_data.h"

namespace PatherTests {

// The content of a file of the tests' data folder.
inline std::string FixtureText(const std::string& name) {
  std::ifstream in(std::string(KESTRAND_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The children of a key-tree text's outer block ("{registry ...}") read
// into the node.
inline void ReadKeyTree(eRegistry::eNode& root, const std::string& text) {
  IoTests::eTextReader reader(text);
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  root.Load(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
}

// Removes every child of that name from the program's key tree.
inline void RemoveKeyTreeNode(const std::string& name) {
  std::vector<std::unique_ptr<eRegistry::eNode>>& children = eRegistry::GetRoot().children;
  std::erase_if(children, [&](const std::unique_ptr<eRegistry::eNode>& node) { return node->name == name; });
}

// Actors for the unit tests; the chassis' flag word is `chassisFlags` while
// the world lives, and whatever answered it before (the real chassis, in a
// binary that links them) answers again afterwards.
class eActors {
 public:
  eActors() : boundFlagWord_(Actor::ChassisCalls().flagWord.Current()) {
    Actor::ChassisCalls().flagWord.Bind([this](const eResource*) { return chassisFlags; });
  }
  ~eActors() { Actor::ChassisCalls().flagWord.Restore(boundFlagWord_); }
  eActors(const eActors&) = delete;
  eActors& operator=(const eActors&) = delete;

  // An actor of the profile id with a brain of the control mode (-1: no
  // brain) and a chassis.
  eActor& Make(uint8_t profileId, int32_t control = 0) {
    tRef<eActor> actor(new eActor(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetActorState(eActor::StatePatherMask, false);
    actor->SetActorState(profileId, true);
    if (control >= 0) {
      actor->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
      actor->GetBrain()->SetControl(control);
    }
    actor->SetChassis(tRef<eResource>(new eResource(), kAdoptRef));
    made_.push_back(actor);
    return *actor;
  }
  // The brain sees an enemy: the battle bit.
  static void SetInBattle(eActor& actor, bool on) {
    actor.GetBrain()->SetStatus(Actor::eBrain::StatusEnemyInSight, on);
  }

  uint32_t chassisFlags = 0;

 private:
  using eFlagWord = decltype(Actor::ChassisCalls().flagWord);
  const eFlagWord::eFunction* boundFlagWord_;
  std::vector<tRef<eActor>> made_;
};

}  // namespace PatherTests
