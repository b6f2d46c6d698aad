/*
 * Fills and decorates lists of choices by name. Each list pairs a fill callback, handed to the DDA
 * registry, with a decorator kept in a table here. The two built-in lists register themselves
 * during static initialisation, others through RegisterValueList. A decorator reads the entry's
 * caption back to decide which label and colour swatch it gets.
 */
#include "gui/widgets/value_lists.h"

#include <charconv>
#include <string>
#include <vector>

#include "core/named_entry.h"
#include "dda/value_list.h"
#include "gui/dialog.h"
#include "gui/services.h"
#include "gui/widgets/color_view.h"

namespace GUI {
namespace {

struct eNamedDecorator {
  // Held as a bare pointer, so the string given at registration must outlive the table.
  const char* name;
  eListDecorator decorator;
};

// A function-local static is built on first use, so registrations from other files' static
// initialisers work whatever the initialisation order.
std::vector<eNamedDecorator>& Decorators() {
  static std::vector<eNamedDecorator> decorators;
  return decorators;
}

constexpr int kSwatchSide = 10;


// With 3 players the entries are "-", "0", "1" and "2".
void FillPlayers(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("-");
  const int32_t count = Services::Scene().playerCount();
  for (int32_t i = 0; i < count; ++i) list.Add(std::to_string(i).c_str());
}

void DecoratePlayer(eDialog& dialog, const char*) {
  const std::string& text = dialog.GetCaption();
  int32_t player = 0;
  // The whole caption must parse: "3" passes, "3a" leaves end short of the text's end, and "-1"
  // parses but is negative.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), player);
  // "-" and whatever is not a player number stay as they are.
  if (error != std::errc() || end != text.data() + text.size() || player < 0) return;
  DressWithSwatch(dialog, Services::Scene().playerName(player), Services::Scene().playerColor(player));
}

void FillRelations(DDA::eBrowseItems& list, intptr_t, int) {
  for (const char* word : {"-", "neutral", "enemy", "ally"}) list.Add(word);
}

void DecorateRelation(eDialog& dialog, const char*) {
  static const struct {
    const char* word;
    uint32_t colour;
  } kRelations[] = {{"neutral", 0xFFFFFF00u}, {"enemy", 0xFFFF0000u}, {"ally", 0xFF00FF00u}};
  for (const auto& relation : kRelations) {
    // An exact, case-sensitive match; "-" matches no entry and keeps its plain caption.
    if (dialog.GetCaption() != relation.word) continue;
    DressWithSwatch(dialog, relation.word, relation.colour);
    return;
  }
}

// One line per list: its fill in the reflection layer's registry, its
// decorator in the GUI's.
struct eListFillRegistrar {
  eListFillRegistrar(const char* name, DDA::eListCallback fill, eListDecorator decorator) {
    DDA::RegisterListFunction(name, fill);
    Decorators().push_back({name, decorator});
  }
};

const eListFillRegistrar g_playerList("gih_player", &FillPlayers, &DecoratePlayer);
const eListFillRegistrar g_relationList("gih_relation", &FillRelations, &DecorateRelation);

}  // namespace

void DressWithSwatch(eDialog& dialog, const std::string& text, uint32_t colour) {
  dialog.SetText("<x(20)>" + text);
  const tPoint2<int>& at = dialog.GetLocation();
  // Subtracting the dialog's own location makes the two sum to (5, 3): at (2, 1) the swatch gets
  // (3, 2).
  CreateColorView(&dialog, {kSwatchSide, kSwatchSide}, colour, {5 - at.x, 3 - at.y});
}

void RegisterValueList(const char* name, DDA::eListCallback fill, eListDecorator decorator) {
  DDA::RegisterListFunction(name, fill);
  Decorators().push_back({name, decorator});
}

eListDecorator FindListDecorator(const char* name) {
  if (!name) return nullptr;
  // The first match wins, so a later registration under the same name, in whatever case, doesn't
  // replace an earlier decorator.
  for (const eNamedDecorator& entry : Decorators()) {
    if (Core::NamesEqualNoCase(entry.name, name)) return entry.decorator;
  }
  return nullptr;
}

}  // namespace GUI
