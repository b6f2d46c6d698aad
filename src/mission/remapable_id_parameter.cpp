/*
 * Carries names in and out of reflected values as text. Packing and unpacking both state eTag as
 * the type, so the two must change together.
 */
#include "mission/remapable_id_parameter.h"

#include <typeinfo>

#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/value_text.h"

namespace {

// Registers during static initialisation, so no explicit call is needed.
const DDA::eTypeNameRegistrar g_remapableIdName("eRemapableId", &typeid(Helper::eRemapableId));

}  // namespace

namespace DDA {

void PackRemapableId(const Helper::eRemapableId& name, eValue& value) {
  value.PackStr(name.GetText().c_str(), &typeid(eTag));
}

void SetRemapableId(const eValue& value, Helper::eRemapableId& name) { name.SetText(value.UnpackStr(&typeid(eTag))); }

void ReportRemapableIdText(const Helper::eRemapableId& name, SharedBuffer* slot, const eParamHints& hints) {
  StringToText(name.GetText().c_str(), slot, hints);
}

}  // namespace DDA
