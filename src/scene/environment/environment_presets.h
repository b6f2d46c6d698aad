// Environment presets: a level's look is not stored with the level but in a
// named preset, one file per preset in "/set/environment/" (signature
// "environment"), which bundles one parameter set of every kind. A preset is
// applied at once, set after set in a fixed order, with nothing faded; the
// scene file keeps only the name of the preset it uses.
//
// A preset file holds one group per set, named after the set's kind, each
// with the properties that set writes:
//
//   {environment
//       {light {direction -0.78 0 -0.62} {ambient 4b4b4bff} ...}
//       {shadow {alpha 0.3} {color 000a14ff}}
//       ...
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "dda/named_vector.h"
#include "dda/vector_files.h"
#include "scene/environment/environment_parameters.h"

namespace Scene::Environment {

// The event sent to every subscriber after a preset was applied.
constexpr int kEventPresetApplied = 1060;
// The event sent after the presets were saved.
constexpr int kEventPresetsSaved = 1061;

class ePreset : public eNamedParameters {
 public:
  // Every set at its defaults, in the order light, shadow, wind, haze, sky,
  // clouds on water, weather, thunder: the order of Apply and of the groups
  // of a preset file.
  ePreset();
  ~ePreset() override;
  ePreset(const ePreset&) = delete;
  ePreset& operator=(const ePreset&) = delete;

  const char* GetServerName() const override { return "environment preset"; }
  // One group per set, named after its kind.
  void DDA_Handle() override;
  // Applies every set in order.
  void Apply() override;

  const std::vector<std::unique_ptr<eNamedParameters>>& GetSets() const { return sets_; }
  // The set of that kind (its name), null when the preset has none.
  eNamedParameters* FindSet(const char* kind) const;
  // The set of kind T, which every preset has.
  template <class T>
  T& Get() const;

  // 1 for a new preset, 0 once read from its file; the editor sets it when
  // it changes the preset, and a save of only the changed presets writes
  // those.
  uint8_t modified = 1;

 private:
  std::vector<std::unique_ptr<eNamedParameters>> sets_;
};

// The one collection of presets, kept in the folder "/set/environment/".
// Names are interned in lower case and looked up without regard to case.
class ePresets : public DDA::eNamedVector<ePreset>, public DDA::eVectorFolderSerializer {
 public:
  static constexpr const char* kFolder = "/set/environment/";
  static constexpr const char* kSignature = "environment";

  ePresets();
  // Destroys every preset.
  ~ePresets() override;

  const char* GetServerName() const override { return "environment presets"; }
  int FindByName(const char* name) override;
  void SetItemModified(DDA::eServer* item, bool value) override;
  bool IsItemModified(DDA::eServer* item) override;

  // The preset of that name, any case; null when none.
  ePreset* FindPreset(const std::string& name);

  // The name of the preset applied last: empty at start and after a missing
  // one was asked for. The scene file writes it.
  const eTag& GetCurrentName() const { return current_; }
  void SetCurrentName(const eTag& name) { current_ = name; }

 private:
  eTag current_;
};

ePresets& Presets();

// Whether a name may name a preset or a weather effect: such names become
// file names, so they may not climb or leave their folder ("/", "\", ".."
// and ":" are refused) and may not be empty.
bool IsPlainName(const std::string& name);

// Applies the preset of that name (any case) and makes it the current one;
// true when it was found. A missing preset, or a name that is not plain,
// logs "Can't apply environment preset \"name\", using defaults" (not for the
// empty name), applies a preset with every set at its defaults and empties
// the current name. Event 1060 is sent to every subscriber either way.
bool ApplyPreset(const eTag& name);
// The current preset again (device restored, a scene set up).
bool ApplyCurrentPreset();
// The current preset's name.
const eTag& GetCurrentPresetName();

template <class T>
T& ePreset::Get() const {
  for (const std::unique_ptr<eNamedParameters>& set : sets_) {
    if (T* typed = dynamic_cast<T*>(set.get())) return *typed;
  }
  // Every preset makes one set of each kind in its constructor.
  ERROR_REPORT("environment preset without a set of the kind asked for");
}

}  // namespace Scene::Environment
