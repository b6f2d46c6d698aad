// The event-script language: data files that attach reactions to objects.
// This area owns the script core (the registries of event, action and
// evaluator kinds, the loader of script files, interned events and the
// function tables that the host tag lists select), the execution contexts,
// the script host with its tagged flags, variables and delays, the built-in
// actions and evaluators, and the program-wide list of tagged-flag names. It
// reads its files through the text data language of the io area and sets
// reflected properties through the dda area, so it sits above both; the
// GUI's page scripts and the interaction rules build on it.
#pragma once

#include "script/action.h"
#include "script/actions_std.h"
#include "script/evaluator.h"
#include "script/evaluators_std.h"
#include "script/event.h"
#include "script/function_table.h"
#include "script/handler.h"
#include "script/registry.h"
#include "script/script_context.h"
#include "script/script_core.h"
#include "script/tagged_flags.h"
