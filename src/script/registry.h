// The registries of script kinds. An event, action or evaluator kind is a
// name (case-sensitive; every built-in name is lower case, and names read
// from script files are lower-cased) mapped to a creator that takes the
// reader and returns a new object of that kind, or null when it refuses.
//
// Each kind family has one process-wide registry, filled by static
// initialisers before the program's own code runs, and each script core has
// local registries of the same form that are searched first. Entering a name
// that is present already replaces its creator.
#pragma once

#include <map>
#include <memory>
#include <string>

class eSDLReader;

namespace Script {

class eAction;
class eCore;
class eEvaluator;
class eEvent;

using eEventCreator = std::unique_ptr<eEvent> (*)(eSDLReader& reader);
using eActionCreator = std::unique_ptr<eAction> (*)(eSDLReader& reader);
using eEvaluatorCreator = std::unique_ptr<eEvaluator> (*)(eSDLReader& reader);

using eEventRegistry = std::map<std::string, eEventCreator>;
using eActionRegistry = std::map<std::string, eActionCreator>;
using eEvaluatorRegistry = std::map<std::string, eEvaluatorCreator>;

// Enters name -> creator into the core's local registry, or into the
// process-wide one when the core is null.
void RegisterEvent(eCore* core, const std::string& name, eEventCreator creator);
void RegisterAction(eCore* core, const std::string& name, eActionCreator creator);
void RegisterEvaluator(eCore* core, const std::string& name, eEvaluatorCreator creator);

// Enter a built-in kind into the process-wide registry from a static
// initialiser, one line beside the kind:
//   const Script::eActionRegistrar g_log("log", CreateKind<eAction_Log, eAction>);
struct eEventRegistrar {
  eEventRegistrar(const char* name, eEventCreator creator) { RegisterEvent(nullptr, name, creator); }
};
struct eActionRegistrar {
  eActionRegistrar(const char* name, eActionCreator creator) { RegisterAction(nullptr, name, creator); }
};
struct eEvaluatorRegistrar {
  eEvaluatorRegistrar(const char* name, eEvaluatorCreator creator) { RegisterEvaluator(nullptr, name, creator); }
};

// The process-wide registries.
eEventRegistry& GlobalEvents();
eActionRegistry& GlobalActions();
eEvaluatorRegistry& GlobalEvaluators();

// The creator of a plain kind that reads its arguments in its own Load.
template <class T, class Base>
std::unique_ptr<Base> CreateKind(eSDLReader&) {
  return std::make_unique<T>();
}

}  // namespace Script
