// What the tests of the actor's and brain's blocks share: the fixture
// descriptions of tests/data/blocks registered as descriptions while the
// fixture lives ("tank", "soldier", ...), reading blocks into an actor and
// writing them, and guards for the scene's save flags and the brain's
// event log switch.
#pragma once

#include <cstdint>
#include <string>

#include "actor/actor.h"
#include "core/console.h"

namespace ActorTests {

class eBlocksFixtures {
 public:
  eBlocksFixtures();
  ~eBlocksFixtures();
  eBlocksFixtures(const eBlocksFixtures&) = delete;
  eBlocksFixtures& operator=(const eBlocksFixtures&) = delete;

  // The description's prototype (it must load).
  static const eActor& Prototype(const std::string& name);
  // The folder's description file read into a new prototype (fatal errors
  // propagate).
  static tRef<eActor> Read(const std::string& file);
  // The actor block written against the prototype of its description.
  static std::string WriteActor(eActor& actor);
  // Blocks of the folder's file, or of a text, read into the actor as a
  // scene file's actor block is.
  static void ReadInto(eActor& actor, const std::string& file);
  static void ReadText(eActor& actor, const std::string& text);
  // The scene file's brain block of the actor, written and read.
  static std::string WriteBrain(eActor& actor);
  static void ReadBrainInto(eActor& actor, const std::string& file);
  static void ReadBrainText(eActor& actor, const std::string& text);
  // A property block read into the actor's properties ("{mid 21}").
  static void SetProperty(eActor& actor, const std::string& name, int32_t value);
  // The text of the folder's file.
  static std::string FileText(const std::string& file);
};

// The scene's save flags while it lives.
class eSaveFlags {
 public:
  explicit eSaveFlags(uint32_t flags);
  ~eSaveFlags();
  eSaveFlags(const eSaveFlags&) = delete;
  eSaveFlags& operator=(const eSaveFlags&) = delete;

 private:
  uint32_t saved_;
};

// dbg_ai on while it lives: brains keep their event logs.
class eDebugAi {
 public:
  eDebugAi();
  ~eDebugAi();
  eDebugAi(const eDebugAi&) = delete;
  eDebugAi& operator=(const eDebugAi&) = delete;

 private:
  Core::eConsoleVariable* variable_;
  int saved_;
};

}  // namespace ActorTests
