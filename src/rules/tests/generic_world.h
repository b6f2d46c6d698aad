// What only the generic word tests add to the shared world's helpers: the
// game folder and scene of the entity tests with rules data of each test's
// own and without the shared world's ground and actors, every spawned entity kept
// (and recorded) as the scene would, and a recording in place of the sound
// output.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "interaction/action.h"
#include "rules/generic/sound_output.h"

namespace RulesTests {

// Every call as one line: "play <name>", "loop <name>", "interface <name>",
// "preload <name>", "stop <handle>"; plays hand out the handles 1, 2, ...
class eSoundRecorder : public Interaction::eSoundOutput {
 public:
  eSoundRecorder() { Interaction::SetSoundOutput(this); }
  ~eSoundRecorder() override { Interaction::SetSoundOutput(nullptr); }
  eSoundRecorder(const eSoundRecorder&) = delete;
  eSoundRecorder& operator=(const eSoundRecorder&) = delete;

  int32_t Play(const std::string& name, const Vec3&, const void*, const void*) override { return Add("play " + name); }
  int32_t PlayLoop(const std::string& name, const Vec3&, const void*, const void*) override {
    return Add("loop " + name);
  }
  int32_t PlayInterface(const std::string& name) override { return Add("interface " + name); }
  void Preload(const std::string& name) override { calls.push_back("preload " + name); }
  void Stop(int32_t handle) override { calls.push_back("stop " + std::to_string(handle)); }

  std::vector<std::string> calls;

 private:
  int32_t Add(const std::string& call) {
    calls.push_back(call);
    return ++handles_;
  }
  int32_t handles_ = 0;
};

class GenericWordsTest : public EntityTests::DescriptionTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the interaction data (with the terrain tables every load
  // brings) and loads it; unloaded again after the test.
  void LoadRules(const std::string& entitySet);
  // A game entity copied from a prototype read from the text (empty: a
  // bare game entity).
  tRef<eGameEntity> Make(const std::string& text = "");
  // The word parsed from the text (what follows the word in its block).
  static std::unique_ptr<Interaction::eAction> Parse(const std::string& word, const std::string& text);

  // What the scene was given, in order.
  std::vector<tRef<eEntity>> spawned_;
  std::vector<tRef<eGameEntity>> made_;
};

}  // namespace RulesTests
