/*
 * Gives a single action its do-nothing defaults, and lets a list parse its nested blocks through
 * the loading core and run them as written.
 */
#include "script/action.h"

#include "io/sdl_reader.h"
#include "script/script_core.h"

namespace Script {

void eAction::Fire() {}

void eAction::Load(eSDLReader&) {}

void eActionComplex::Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    actions_.push_back(GetLoadingCore().ParseAction(reader));
    reader.ExpectBlockEnd();
  }
}

void eActionComplex::Run() {
  for (const std::unique_ptr<eAction>& action : actions_) action->Run();
}

}  // namespace Script
