// What the interaction rules' fuzz targets share: action words of their
// own (the vocabulary comes from the areas above, which they do not link),
// so that action lists parse and run: "mark" with an optional text, "later"
// that schedules itself as a delayed call, and "inherit" that runs the
// handler above the running one.
#pragma once

#include <memory>
#include <string>

#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "interaction/entity_handler.h"
#include "io/sdl_reader.h"

namespace InteractionFuzz {

class eMark : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo&) override { ++runs; }
  void ExecuteDelayed(Interaction::eInfo&) override { ++runs; }
  void Parse(eSDLReader& reader) override {
    if (reader.Peek(eSDLToken::String)) text = reader.GetString();
  }

  std::string text;
  int runs = 0;
};

class eLater : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override {
    eGameEntity* entity = Interaction::GameEntityOf(info);
    if (!entity) return;
    auto kept = std::make_unique<Interaction::eInfo>(info);
    kept->Freeze(true);
    entity->CreateInteractionHandler()->AddCall(this, std::move(kept), delay, eTag());
  }
  void Parse(eSDLReader& reader) override { delay = reader.GetFloat(); }

  float delay = 0.0f;
};

class eInherit : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override { info.RunInherited(); }
};

inline const Interaction::tActionRegistrar<eMark> g_fuzzMark("mark");
inline const Interaction::tActionRegistrar<eLater> g_fuzzLater("later");
inline const Interaction::tActionRegistrar<eInherit> g_fuzzInherit("inherit");
inline const Interaction::tActionRegistrar<Interaction::eComplexAction> g_fuzzDo("do");

}  // namespace InteractionFuzz
