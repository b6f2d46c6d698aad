/*
 * Serves the key bindings: the list is offered once as a reference and once through its named
 * items, and each item declares its key text with hints that depend on whether it may be edited.
 */
#include "user/keys.h"

#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "user/option_hints.h"

namespace User {

void eKeyValue::DDA_Handle() {
  // Always written: a binding a profile clears must stay clear over the
  // default profile's key.
  DDA::eParamHints hints;
  // The hints follow noedit as it stood before this request, since the switch itself is served
  // further down.
  if (noedit) {
    hints.SetEditor(DDA::eParamHints::EditorPlain);
    hints.SetFlag(DDA::eParamHints::FlagGroupItem, true);
  } else {
    hints.SetEditor(DDA::eParamHints::EditorInput);
    hints.SetFlag(DDA::eParamHints::FlagApplyAtOnce, true).SetFlag(DDA::eParamHints::FlagBound, true);
  }
  hints.SetFlag(DDA::eParamHints::FlagWrite, true)
      .SetFlag(DDA::eParamHints::FlagNode, true)
      .SetFlag(DDA::eParamHints::FlagFreeText, false);
  DDA::Parameter<std::string>("value", &value, &hints);
  DDA::SwitchParameter("noedit", &noedit);
  DDA::SwitchParameter("single", &single);
}

void eKeys::DDA_Handle() {
  const DDA::eParamHints hints = Hints::Unsaved();
  DDA::eServer* list = &bindings;
  DDA::Parameter<DDA::eServer*>("server_groups", &list, &hints);
  bindings.DDA_Handle();
}

}  // namespace User
