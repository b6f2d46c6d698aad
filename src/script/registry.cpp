#include "script/registry.h"

#include "script/script_core.h"

namespace Script {

// Function-local statics: the built-in kinds register during static
// initialisation, in no fixed order with respect to this file.
eEventRegistry& GlobalEvents() {
  static eEventRegistry registry;
  return registry;
}

eActionRegistry& GlobalActions() {
  static eActionRegistry registry;
  return registry;
}

eEvaluatorRegistry& GlobalEvaluators() {
  static eEvaluatorRegistry registry;
  return registry;
}

void RegisterEvent(eCore* core, const std::string& name, eEventCreator creator) {
  (core ? core->LocalEvents() : GlobalEvents())[name] = creator;
}

void RegisterAction(eCore* core, const std::string& name, eActionCreator creator) {
  (core ? core->LocalActions() : GlobalActions())[name] = creator;
}

void RegisterEvaluator(eCore* core, const std::string& name, eEvaluatorCreator creator) {
  (core ? core->LocalEvaluators() : GlobalEvaluators())[name] = creator;
}

}  // namespace Script
