/*
 * Lets a property appear as one text in the editor while files hold it as separate tokens. Each
 * Declare function fills an eTextForm with four conversions and passes it to DeclareTextForm,
 * which learns from the DDA layer which operation is in force and runs the conversion that fits.
 * The conversions refer to the caller's value and are used up before the Declare call returns, so
 * the value only has to outlive that call. Loading from a file returns false; true is kept for a
 * set. The hint functions pair a combo box with a callback that lists the current choices.
 */
#include "mission/selection/selection_properties.h"

#include <functional>
#include <sstream>
#include <typeinfo>

#include "core/rgba_color.h"
#include "core/string_helpers.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/value_list.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/objects/zones.h"
#include "mission/squad_services.h"
#include "mission/unit_services.h"
#include "scene/id_registries.h"
#include "scene/players.h"

namespace Helper::Selection {

namespace {

// A property the editor sees as one text, with its own file form.
struct eTextForm {
  // Serves Get, and gives Set the present text to start from.
  std::function<std::string()> toText;
  std::function<void(const std::string&)> fromText;
  // Serves Unpack and also a Set that carries packed tokens, so it has to replace the old value
  // and not add to it.
  std::function<void(eSDLReader&)> read;
  std::function<void(eSDLWriter&)> write;
};

// Declares the property as a string whatever its real type, then acts on the code that comes back.
// Get and Set each have two routes: packed tokens when the operation offers them, otherwise the
// editor's text. The write argument overrides the write flag already in the hints.
bool DeclareTextForm(const char* name, bool write, const eTextForm& form, DDA::eParamHints hints = {}) {
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  const int code = DDA::DeclareParameter(name, &typeid(std::string), hints);
  DDA::eOperation* operation = DDA::CurrentOperation();
  switch (code) {
    case DDA::eOperation::Unpack:
      form.read(operation->Reader());
      return false;
    case DDA::eOperation::Pack: {
      eSDLWriter& writer = operation->Writer();
      // A named object and not a temporary, so that it stays in force through the write below.
      const DDA::eFreshRecord fresh;
      form.write(writer);
      return false;
    }
    case DDA::eOperation::Get: {
      if (operation->TakePack()) {
        eSDLWriter& writer = operation->Writer();
        const DDA::eFreshRecord fresh;
        form.write(writer);
        return false;
      }
      const std::string text = form.toText();
      DDA::Parameter<std::string>::Get(text);
      return false;
    }
    case DDA::eOperation::Set: {
      if (operation->TakeUnpack()) {
        form.read(operation->Reader());
        return true;
      }
      // Starts as the present text; Set puts the new text in its place, and fromText then parses
      // it into the value.
      std::string text = form.toText();
      DDA::Parameter<std::string>::Set(text);
      form.fromText(text);
      return true;
    }
    default:
      return false;
  }
}

// A float token counts as a number too, although the callers go on to read it with GetInt.
bool PeekNumber(eSDLReader& reader) { return reader.Peek(eSDLToken::Int) || reader.Peek(eSDLToken::Float); }

bool PeekWord(eSDLReader& reader) { return reader.Peek(eSDLToken::String) || reader.Peek(eSDLToken::Ident); }

std::string ReadWord(eSDLReader& reader) {
  return reader.Peek(eSDLToken::String) ? reader.GetString() : reader.GetIdent();
}

// Valid ids run from 0 to 17, so two digits are enough for PlayerOfEntry.
constexpr int kPlayerIds = 18;

// The player of a list entry's text: "-" none, a decimal player id; -1 when
// the text is neither.
int32_t PlayerOfEntry(const std::string& text) {
  if (text == "-") return 255;
  // The length limit keeps the conversion far from overflow. "17" gives 17, "18" is out of range
  // and gives -1, and "007" is refused for its three characters.
  if (!Core::IsUnsigned(text.c_str()) || text.size() > 2) return -1;
  int id = 0;
  Core::StringToInt(id, text.c_str());
  return id < kPlayerIds ? id : -1;
}

std::string EntryOfPlayer(uint8_t player) { return player == 255 ? "-" : std::to_string(player); }

// "-", then the players of the count in force.
void ListPlayers(DDA::eBrowseItems& list, intptr_t, int) {
  // The choices follow the current player count, while reading accepts ids up to 17, so a stored
  // player may be missing from this list.
  list.Add("-");
  for (int32_t player = 0; player < Scene::GetPlayerCount(); ++player) list.Add(std::to_string(player).c_str());
}

void ListZoneNames(DDA::eBrowseItems& list, intptr_t, int) {
  // The empty entry lets the editor clear the name.
  list.Add("");
  for (const auto& [name, zone] : eZones::Instance().GetZones()) list.Add(name.GetText().c_str());
}

void ListTagsInUse(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("");
  eTags tags;
  eGameEntity::CollectTags(tags);
  for (const eTag& tag : tags) list.Add(tag.GetText().c_str());
}

void ListPropTags(DDA::eBrowseItems& list, intptr_t, int) {
  for (const char* kind : {"human", "creature", "car", "tank", "vehicle"}) list.Add(kind);
}

void ListSquadNames(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("");
  for (const eTag& name : SquadCalls().names()) list.Add(name.GetText().c_str());
}

void ListCoverNames(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("");
  for (const eTag& name : CoverCalls().coverNames()) list.Add(name.GetText().c_str());
}

// The list callbacks above leave their extra arguments unnamed and ignore them, so the 0 passed
// here carries no meaning.
DDA::eParamHints ListedTextHints(bool write, DDA::eListCallback list) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo);
  hints.SetListMode(DDA::eParamHints::ListText);
  hints.SetListCallback(list, 0);
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  return hints;
}

}  // namespace

bool DeclareMids(const char* name, eMids& mids) {
  eTextForm form;
  form.toText = [&mids] {
    std::string text;
    for (uint16_t id : mids) text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
  };
  form.fromText = [&mids](const std::string& text) {
    mids.clear();
    std::istringstream in(text);
    // Extraction stops at the first text that is not an integer: "12 7 x 9" leaves 12 and 7. Each
    // id is cut to 16 bits, so 65537 becomes 1.
    long id = 0;
    while (in >> id) mids.push_back(static_cast<uint16_t>(id));
  };
  form.read = [&mids](eSDLReader& reader) {
    mids.clear();
    while (PeekNumber(reader)) {
      auto id = static_cast<uint16_t>(reader.GetInt());
      // Changes the id in place, so it has to come before the push. Ids typed in the editor skip
      // this step, as fromText shows.
      Scene::RemapActorId(id);
      mids.push_back(id);
    }
  };
  form.write = [&mids](eSDLWriter& writer) {
    for (uint16_t id : mids) writer.Stream().WriteInt(id);
  };
  return DeclareTextForm(name, !mids.empty(), form);
}

bool DeclarePlayer(const char* name, uint8_t& player) {
  eTextForm form;
  form.toText = [&player] { return EntryOfPlayer(player); };
  form.fromText = [&player](const std::string& text) {
    const int32_t id = PlayerOfEntry(text);
    // Text that names no player clears the setting instead of keeping the old one.
    player = static_cast<uint8_t>(id < 0 ? 255 : id);
  };
  form.read = [&player](eSDLReader& reader) {
    if (PeekNumber(reader)) {
      // A one-based index into the list: 0 is none, and so is an index the
      // list cannot hold (it would name a player no entry writes back).
      const int32_t index = reader.GetInt();
      // A bare 3 means the third player, id 2, while the quoted "3" handled below means id 3.
      // Index 18 gives 17; 0 and 19 give 255.
      player = static_cast<uint8_t>(index >= 1 && index <= kPlayerIds ? index - 1 : 255);
      return;
    }
    const int32_t id = PlayerOfEntry(ReadWord(reader));
    player = static_cast<uint8_t>(id < 0 ? 255 : id);
  };
  form.write = [&player](eSDLWriter& writer) { writer.WriteString(EntryOfPlayer(player)); };
  return DeclareTextForm(name, player != 255, form, ListedTextHints(player != 255, &ListPlayers));
}

// The table has to end with an entry whose name is null, which stops the search by value.
bool DeclareNamedValue(const char* name, int32_t& value, const Core::eNamedEntry<int32_t>* table, bool write) {
  auto nameOf = [table](int32_t of) -> std::string {
    for (const Core::eNamedEntry<int32_t>* entry = table; entry->name; ++entry) {
      if (entry->value == of) return entry->name;
    }
    return std::string();
  };
  auto valueOf = [table](const std::string& text) {
    const Core::eNamedEntry<int32_t>* entry = Core::FindNamedEntry(table, text.c_str());
    return entry ? entry->value : -1;
  };
  eTextForm form;
  form.toText = [&value, nameOf] { return nameOf(value); };
  form.fromText = [&value, valueOf](const std::string& text) { value = valueOf(text); };
  form.read = [&value, valueOf](eSDLReader& reader) {
    if (PeekNumber(reader)) {
      // Stored without a look at the table, so the value may have no name there; nameOf then gives
      // the empty text.
      value = reader.GetInt();
    } else if (PeekWord(reader)) {
      value = valueOf(ReadWord(reader));
    } else {
      // Neither a number nor a word follows, so the value is set as for an unknown name and no
      // token is taken.
      value = -1;
    }
  };
  form.write = [&value, nameOf](eSDLWriter& writer) { DDA::PackString(writer, nameOf(value), DDA::eParamHints()); };
  return DeclareTextForm(name, write, form);
}

bool DeclareStrings(const char* name, std::vector<std::string>& strings) {
  eTextForm form;
  form.toText = [&strings] {
    std::string text;
    for (const std::string& entry : strings) text += (text.empty() ? "" : ";") + entry;
    return text;
  };
  form.fromText = [&strings](const std::string& text) {
    strings.clear();
    size_t start = 0;
    // Empty pieces are skipped: "a;;b" gives "a" and "b". Once the last piece is done, start is
    // one past the size and the loop ends. The semicolon separates entries in the editor's text
    // only; the file has one string token for each.
    while (start <= text.size()) {
      size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) strings.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  };
  form.read = [&strings](eSDLReader& reader) {
    strings.clear();
    while (reader.Peek(eSDLToken::String)) strings.push_back(reader.GetString());
  };
  form.write = [&strings](eSDLWriter& writer) {
    for (const std::string& entry : strings) writer.WriteString(entry);
  };
  return DeclareTextForm(name, !strings.empty(), form);
}

bool DeclareTagList(const char* name, eTags& tags) {
  eTextForm form;
  form.toText = [&tags] { return tags.ToString(' '); };
  form.fromText = [&tags](const std::string& text) { tags.FromString(text, ' '); };
  form.read = [&tags](eSDLReader& reader) {
    // Cleared first, so a property with no strings after it reads as an empty list.
    tags.Clear();
    while (reader.Peek(eSDLToken::String)) tags.AddName(reader.GetString());
  };
  form.write = [&tags](eSDLWriter& writer) {
    for (const eTag& tag : tags) writer.WriteString(tag.GetText());
  };
  return DeclareTextForm(name, !tags.IsEmpty(), form);
}

DDA::eParamHints ZoneNameHints(bool write) { return ListedTextHints(write, &ListZoneNames); }
DDA::eParamHints TagNameHints(bool write) { return ListedTextHints(write, &ListTagsInUse); }
DDA::eParamHints PropTagHints(bool write) { return ListedTextHints(write, &ListPropTags); }
DDA::eParamHints SquadNameHints(bool write) { return ListedTextHints(write, &ListSquadNames); }
DDA::eParamHints CoverNameHints(bool write) { return ListedTextHints(write, &ListCoverNames); }

// Goes through eRGBAColor to get the textual form that eASE_Standart::Describe puts inside its
// colour markup.
std::string PlayerColourName(uint8_t player) { return eRGBAColor(Scene::GetPlayerColor(player)).ToString(); }

}  // namespace Helper::Selection
