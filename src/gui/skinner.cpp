/*
 * Answers look parameters by index from one table per skin, filled from the key tree. The first
 * lookup runs the class's loader, whose Add calls walk the skins' nodes and hand each text found
 * to a reader that parses it into its record. A reload of the key tree merely clears the loaded
 * flag, and the next lookup writes over the tables already there.
 */
#include "gui/skinner.h"

#include "core/rgba_color.h"
#include "core/string_helpers.h"
#include "gui/dialog.h"
#include "gui/skins.h"
#include "io/key_tree.h"
#include "startup/core_init.h"

namespace GUI {

const eSkinParameter& EmptySkinParameter() {
  static const eSkinParameter empty;
  return empty;
}

// The free function: the member of the same name reads this skinner's own index.
eSkinner::eSkinner() : skinIndex_(::GUI::GetSkinIndex()) {}

const eSkinParameter* eSkinner::GetParameter(const eDialog*, int32_t) { return &EmptySkinParameter(); }

eStaticSkinner::eStaticSkinner(Loader loader) : loader_(loader) { Subscribe(Core::kEventRegistryLoaded); }

eStaticSkinner::~eStaticSkinner() = default;

// The pointer returned may lead into a table, so it must not be kept across a later load, which
// can grow the tables and move their records.
const eSkinParameter* eStaticSkinner::GetParameter(const eDialog* dialog, int32_t index) {
  if (!loaded_) {
    // Set first: a loader that looks a parameter up must not load again.
    loaded_ = true;
    if (loader_) loader_(*this);
  }
  if (!dialog || index < 0) return &EmptySkinParameter();
  // The skin is the asking dialog's, not this skinner's own, so one skinner serves dialogs built
  // under different skins.
  const int32_t skin = static_cast<const eSkinner*>(dialog)->GetSkinIndex();
  if (skin < 0 || static_cast<size_t>(skin) >= tables_.size()) return &EmptySkinParameter();
  const std::vector<eSkinParameter>& table = tables_[static_cast<size_t>(skin)];
  if (static_cast<size_t>(index) >= table.size()) return &EmptySkinParameter();
  return &table[static_cast<size_t>(index)];
}

void eStaticSkinner::HandleEvent(eEvent& event) {
  if (event.id == Core::kEventRegistryLoaded) loaded_ = false;
}

void eStaticSkinner::Reserve(int32_t skin, int32_t index) {
  // The sizes are one more than the highest number: skin 2 and index 5 need three tables, the
  // third with six records. Both numbers must not be negative, because the casts would turn them
  // into huge sizes.
  if (tables_.size() < static_cast<size_t>(skin) + 1) tables_.resize(static_cast<size_t>(skin) + 1);
  std::vector<eSkinParameter>& table = tables_[static_cast<size_t>(skin)];
  if (table.size() < static_cast<size_t>(index) + 1) table.resize(static_cast<size_t>(index) + 1);
}

void eStaticSkinner::AddParameter(Reader reader, int32_t index, const char* key) {
  if (index < 0) return;
  const eRegistry::eNode* skins = eRegistry::GetRoot().FindChild(GetSkinRootKey());
  if (!skins) return;
  // A skin's position among the children is its number, the same count by which SetSkin picks the
  // current one.
  for (size_t s = 0; s < skins->children.size(); ++s) {
    const auto skin = static_cast<int32_t>(s);
    // Reserved before the key is looked for: the reader's Record checks no bounds, and a skin
    // without the key still needs a record to answer with.
    Reserve(skin, index);
    if (const eRegistry::eNode* node = skins->children[s]->FindPath(key)) reader(*this, skin, index, node->value);
  }
}

void eStaticSkinner::AddColor(int32_t index, const char* key) {
  AddParameter(
      [](eStaticSkinner& skinner, int32_t skin, int32_t at, const std::string& value) {
        eRGBAColor colour;
        colour.FromString(value.c_str());
        // The colour shares the signed field with the integers, so an opaque one such as
        // 0xFF000000 is stored as a negative number.
        skinner.Record(skin, at).value = static_cast<int32_t>(colour.GetValue());
      },
      index, key);
}

void eStaticSkinner::AddInteger(int32_t index, const char* key) {
  AddParameter(
      [](eStaticSkinner& skinner, int32_t skin, int32_t at, const std::string& value) {
        int number = 0;
        skinner.Record(skin, at).value = Core::StringToInt(number, value.c_str());
      },
      index, key);
}

void eStaticSkinner::AddTextStyle(int32_t index, const char* key) {
  AddParameter([](eStaticSkinner& skinner, int32_t skin, int32_t at,
                  const std::string& value) { skinner.Record(skin, at).text = value; },
               index, key);
}

}  // namespace GUI
