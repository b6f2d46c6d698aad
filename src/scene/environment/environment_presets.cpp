/*
 * Builds presets out of one parameter set per kind and applies them by name. ApplyPreset looks the
 * name up in the single ePresets collection, pushes all sets of the preset, or of a default one
 * when the name is not usable, then records the current name and sends an event.
 * ApplyCurrentPreset repeats this for the recorded name.
 */
#include "scene/environment/environment_presets.h"

#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "dda/dispatcher.h"

namespace Scene::Environment {

namespace {

// The kinds a preset holds, in the order it applies and writes them.
constexpr const char* kPresetKinds[] = {"light", "shadow",        "wind",    "haze",
                                        "sky",   "cloudsonwater", "weather", "thunder"};

}  // namespace

// --- Preset ----------------------------------------------------------------------------------

ePreset::ePreset() {
  // Every listed kind must be registered by now, or CreateParameters raises its fatal error.
  for (const char* kind : kPresetKinds) sets_.emplace_back(CreateParameters(kind));
}

ePreset::~ePreset() = default;

eNamedParameters* ePreset::FindSet(const char* kind) const {
  for (const std::unique_ptr<eNamedParameters>& set : sets_) {
    // An exact comparison with a lower-cased name: "light" finds the set, "Light" gives null. The
    // preset keeps ownership.
    if (set->GetName() == kind) return set.get();
  }
  return nullptr;
}

void ePreset::DDA_Handle() {
  for (const std::unique_ptr<eNamedParameters>& set : sets_) {
    // EndGroup is called only for a group that BeginGroup accepted; a refused set is skipped
    // whole.
    if (DDA::BeginGroup(set->GetName().c_str())) {
      set->DDA_Handle();
      DDA::EndGroup();
    }
  }
}

void ePreset::Apply() {
  // Disabled sets are applied too, so that their objects learn of the cleared switch after a
  // preset that had it set.
  for (const std::unique_ptr<eNamedParameters>& set : sets_) set->Apply();
}

// --- Presets ---------------------------------------------------------------------------------

ePresets::ePresets() {
  Attach(this);
  SetFolder(kFolder);
  SetSignature(kSignature);
}

ePresets::~ePresets() { Clear(); }

int ePresets::FindByName(const char* name) {
  // Names are stored interned in lower case.
  const eTag key(name ? name : "");
  // The qualified call reaches the base search; an unqualified one would recurse. A null name is
  // searched as the empty one.
  return DDA::eNamedVector<ePreset>::FindByName(key.GetText().c_str());
}

void ePresets::SetItemModified(DDA::eServer* item, bool value) {
  static_cast<ePreset*>(item)->modified = value ? 1 : 0;
}

bool ePresets::IsItemModified(DDA::eServer* item) { return static_cast<ePreset*>(item)->modified != 0; }

ePreset* ePresets::FindPreset(const std::string& name) { return Find(name.c_str()); }

ePresets& Presets() {
  // Never destroyed: the editor and late shut-down steps may still ask; the
  // presets themselves are emptied by Shutdown.
  static auto* presets = new ePresets;
  return *presets;
}

bool IsPlainName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  // Single dots are allowed: "dawn.2" passes, "dawn..2" does not.
  return name.find("..") == std::string::npos;
}

bool ApplyPreset(const eTag& name) {
  ePresets& presets = Presets();
  ePreset* preset = IsPlainName(name.GetText()) ? presets.FindPreset(name.GetText()) : nullptr;
  if (preset) {
    preset->Apply();
    presets.SetCurrentName(preset->name);
  } else {
    // An empty name selects the defaults without a warning.
    if (!name.IsEmpty()) {
      ERROR_WARNING_FMT(eFormat("Can't apply environment preset \"%s\", using defaults\n") << name.GetText());
    }
    // Lives only to the end of this block, so whatever receives its sets must copy what it needs.
    ePreset defaults;
    defaults.Apply();
    presets.SetCurrentName(eTag::Empty());
  }
  // Sent for the defaults too, and after the current name is set, so listeners read the new one.
  eEvent applied;
  applied.id = kEventPresetApplied;
  eEvent::Send(applied);
  return preset != nullptr;
}

bool ApplyCurrentPreset() {
  // A copy: applying replaces the current name.
  const eTag current = Presets().GetCurrentName();
  // With no current preset this applies the defaults and returns false.
  return ApplyPreset(current);
}

const eTag& GetCurrentPresetName() { return Presets().GetCurrentName(); }

}  // namespace Scene::Environment
