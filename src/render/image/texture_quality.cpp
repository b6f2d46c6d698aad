/*
 * Decides how many levels to skip for a texture, from presets read out of a file. Loading keeps
 * the presets whose memory figure lies below the video memory and selects the last one kept;
 * SelectQualityPreset can then choose another by name. GetQualitySkip consults the selected
 * preset's prefixes and falls back to its default. The list and the selection share one state and
 * are cleared together, so the index never refers to an older list.
 */
#include "render/image/texture_quality.h"

#include <optional>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "device/screen.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "platform/char_table.h"
#include "startup/services.h"

namespace Bitmap {

namespace {

enum : int32_t { kQualityDefault = 1, kQualityMemory = 2 };

eSDLKeyword* g_qualityKeywords = nullptr;
const eSDLKeyword g_qualityKeywordList[] = {
    {g_qualityKeywords, "default", kQualityDefault},
    {g_qualityKeywords, "memory", kQualityMemory},
};

struct eQualityState {
  std::vector<eQualityPreset> presets;
  // An index rather than a pointer: the list may grow while it is read.
  std::optional<size_t> current;
};

eQualityState& Quality() {
  static eQualityState state;
  return state;
}

// The last preset counts as the best, so the file's order matters. With memory figures 0, 64 and
// 128 and video memory 100, the first two are kept and index 1 is selected.
void SelectTopPreset() {
  eQualityState& state = Quality();
  state.current = state.presets.empty() ? std::nullopt : std::optional<size_t>(state.presets.size() - 1);
}

eQualityPreset ReadPreset(eSDLReader& reader) {
  eQualityPreset preset;
  preset.name = reader.GetIdent(true);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    // A block opening with a string is a prefix rule; otherwise it must open with a keyword.
    if (reader.Peek(eSDLToken::String)) {
      eQualityPreset::ePrefix prefix;
      prefix.prefix = reader.GetString();
      prefix.levels = reader.GetInt();
      preset.prefixes.push_back(std::move(prefix));
    } else {
      switch (reader.GetKeywordId()) {  // another word: "unexpected token"
        case kQualityDefault:
          preset.defaultLevels = reader.GetInt();
          break;
        default:
          // A negative number wraps to a huge one: -1 becomes 4294967295.
          preset.memory = static_cast<uint32_t>(reader.GetInt());
          break;
      }
    }
    reader.ExpectBlockEnd();
  }
  return preset;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // The casts keep characters above 127 from turning into negative values where char is signed.
    if (Platform::ToLowerChar(static_cast<unsigned char>(text[i])) !=
        Platform::ToLowerChar(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The lambda picks the overload without arguments; the bare function name would be ambiguous.
const Core::tBinding g_loadQualityPresets(Startup::Rendering().loadQualityPresets, [] { LoadQualityPresets(); });
const Core::tBinding g_clearQualityPresets(Startup::Rendering().clearQualityPresets, &ClearQualityPresets);

}  // namespace

void LoadQualityPresets() {
  const Device::eScreen::eDeviceType* type = Device::eScreen::GetCurrentDeviceType();
  // An unknown device counts as 0 memory. No unsigned figure is below 0, so no preset is kept and
  // GetQualitySkip returns 0.
  LoadQualityPresets(type ? type->videoMemory : 0);
}

void LoadQualityPresets(uint64_t videoMemory) {
  eQualityState& state = Quality();
  state.presets.clear();
  state.current.reset();
  const eResourceName file("/texture/texturequality");
  // A game folder without the file runs at full quality rather than not at all.
  if (!IO::Repository::Exists(file)) {
    ERROR_WARNING_FMT(eFormat("No texture quality presets - %1%") << file.str());
    return;
  }
  eSDLReader reader(file, "texturequality");
  reader.PushKeywordList(g_qualityKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    eQualityPreset preset = ReadPreset(reader);
    reader.ExpectBlockEnd();
    // The comparison is strict: a preset asking for exactly the available memory is dropped.
    if (preset.memory < videoMemory) state.presets.push_back(std::move(preset));
  }
  reader.PopKeywordList();
  reader.Close();
  SelectTopPreset();
}

void ClearQualityPresets() {
  Quality().presets.clear();
  Quality().current.reset();
}

void SelectQualityPreset(const std::string& name) {
  eQualityState& state = Quality();
  // With no presets the name is ignored without a warning.
  if (state.presets.empty()) return;
  for (size_t i = 0; i < state.presets.size(); ++i) {
    if (state.presets[i].name == name) {
      state.current = i;
      return;
    }
  }
  ERROR_WARNING_FMT(eFormat("Texture quality preset '%s' not found. Using top available quality.") << name);
  SelectTopPreset();
}

size_t GetQualityPresetCount() { return Quality().presets.size(); }

// An index out of range throws std::out_of_range. The reference lasts until the presets are loaded
// again or cleared.
const eQualityPreset& GetQualityPreset(size_t index) { return Quality().presets.at(index); }

const eQualityPreset* GetCurrentQualityPreset() {
  const eQualityState& state = Quality();
  return state.current ? &state.presets[*state.current] : nullptr;
}

int GetQualitySkip(const std::string& textureName) {
  const eQualityPreset* preset = GetCurrentQualityPreset();
  if (!preset) return 0;
  for (const eQualityPreset::ePrefix& prefix : preset->prefixes) {
    // The first matching prefix in file order wins, not the longest, so a specific prefix must
    // stand before a general one. An empty prefix matches every name.
    if (StartsWithNoCase(textureName, prefix.prefix)) return prefix.levels;
  }
  return preset->defaultLevels;
}

}  // namespace Bitmap
