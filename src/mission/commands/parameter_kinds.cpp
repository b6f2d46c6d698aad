/*
 * Declares command parameters whose value has both a text form for the editor and a stored form.
 * Each kind fills an eTextForm with four functions, to and from text and to and from the stream,
 * and DeclareTextForm picks the one that the current operation needs. The hints passed along
 * decide the editor control and whether the value is written. The list functions at the end supply
 * the names that the editor offers, gathered anew on each call.
 */
#include "mission/commands/parameter_kinds.h"

#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/random_parameter.h"
#include "dda/bitset_with_names.h"
#include "dda/handlers.h"
#include "dda/value_list.h"
#include "io/localised_text.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/commands/services.h"
#include "mission/objects/tasks.h"
#include "mission/objects/zones.h"
#include "mission/squad_services.h"
#include "mission/threads/functions.h"
#include "mission/unit_services.h"
#include "platform/char_table.h"
#include "scene/files/scene_manager.h"
#include "scene/play/scenario_message.h"
#include "script/ables.h"

namespace Helper {

// True comes back only after a Set, in either form. Loading through Unpack returns false although
// it may change the value as well.
bool DeclareTextForm(const char* name, bool write, const eTextForm& form, DDA::eParamHints hints) {
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  const int code = DDA::DeclareParameter(name, &typeid(std::string), hints);
  DDA::eOperation* operation = DDA::CurrentOperation();
  switch (code) {
    case DDA::eOperation::Unpack:
      form.read(operation->Reader());
      return false;
    case DDA::eOperation::Pack: {
      eSDLWriter& writer = operation->Writer();
      // The object needs a name: it then lasts until the write below is done, where an unnamed
      // temporary would end at once.
      const DDA::eFreshRecord fresh;
      form.write(writer);
      return false;
    }
    case DDA::eOperation::Get: {
      // A Get can ask for the stored form instead of text. It is then written just as for Pack.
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
      // Likewise a Set can bring the stored form, which is read directly without passing through
      // text.
      if (operation->TakeUnpack()) {
        form.read(operation->Reader());
        return true;
      }
      // Starts from the present value, so fromText gets that same text back if Set leaves it
      // untouched.
      std::string text = form.toText();
      DDA::Parameter<std::string>::Set(text);
      form.fromText(text);
      return true;
    }
    default:
      return false;
  }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool RandomParameter(const char* name, eRandomParameter& value, bool write) {
  eTextForm form;
  // The functions hold the value by reference. That is enough because DeclareTextForm calls them
  // before it returns and keeps none of them.
  form.toText = [&value] { return value.ToString(); };
  form.fromText = [&value](const std::string& text) { value.FromString(text.c_str()); };
  form.read = [&value](eSDLReader& reader) { value.Load(reader); };
  form.write = [&value](eSDLWriter& writer) { value.Save(writer); };
  return DeclareTextForm(name, write, form);
}

namespace {

// "mission/<the mission being edited>/", empty without a mission.
std::string MissionTextPrefix() {
  Scene::eManager* manager = Scene::GetManager();
  if (!manager || manager->Level().missionName.empty()) return std::string();
  return "mission/" + manager->Level().missionName + "/";
}

}  // namespace

// Shortens keys of the current mission only. With mission "m1", "mission/m1/intro" is shown as
// "$/intro", while a key of another mission is shown in full.
std::string LocalStringShown(const std::string& key) {
  const std::string prefix = MissionTextPrefix();
  if (!prefix.empty() && key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
    return "$/" + key.substr(prefix.size());
  }
  return key;
}

// The reverse of LocalStringShown: with mission "m1", "$/intro" becomes "mission/m1/intro". Text
// without the "$/" start is stored unchanged.
std::string LocalStringStored(const std::string& text) {
  if (text.size() >= 2 && text.compare(0, 2, "$/") == 0) {
    std::string prefix = MissionTextPrefix();
    // Without a mission "$/intro" becomes "mission/intro", which LocalStringShown then leaves in
    // full, having no prefix to remove.
    if (prefix.empty()) prefix = "mission/";
    return prefix + text.substr(2);
  }
  return text;
}

bool LocalStringParameter(const char* name, std::string& key) {
  eTextForm form;
  form.toText = [&key] { return LocalStringShown(key); };
  form.fromText = [&key](const std::string& text) {
    key = LocalStringStored(text);
    // A key without a text is warned about but kept.
    if (!key.empty() && Core::FindText(key.c_str()) == nullptr) {
      ERROR_WARNING_FMT(eFormat("Local string not found - \"%1%\"") << key);
    }
  };
  // The stream holds the full key, so loading neither expands "$/" nor checks that the text
  // exists.
  form.read = [&key](eSDLReader& reader) { DDA::UnpackString(reader, key); };
  form.write = [&key](eSDLWriter& writer) { DDA::PackString(writer, key, DDA::eParamHints()); };
  return DeclareTextForm(name, !key.empty(), form, BrowserHints("text_browser", !key.empty()));
}

std::string TaggedFlagsText(const Actor::eAbles& flags) { return flags.ToText(' '); }

void TaggedFlagsFromText(Actor::eAbles& flags, const std::string& text) {
  // The text replaces the whole set, so an empty text leaves no flags.
  flags.ClearAll();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    // Doubled spaces give empty pieces, which are passed over: in "a  b" the second piece starts
    // and ends at 2.
    if (end > start) {
      // Lower case makes "Fly" and "fly" the same flag.
      const eTag name(Platform::ToLowerCopy(text.substr(start, end - start)));
      int index = Actor::eAbles::Find(name);
      // An unknown word becomes a new registered flag as long as an index is left. After that it
      // is warned about and skipped, while the other words still count.
      if (index < 0 && Actor::eAbles::Names().Size() < static_cast<size_t>(Actor::eAbles::kMaxFlags)) {
        index = Actor::eAbles::Register(name);
      }
      if (index < 0) {
        ERROR_WARNING_FMT(eFormat("Flag \"%1%\" skipped: every flag index is taken") << name.GetText());
      } else {
        flags.Set(index);
      }
    }
    start = end + 1;
  }
}

namespace {

void ListRegisteredFlags(DDA::eBrowseItems& list, intptr_t, int) {
  for (const eTag& name : Actor::eAbles::Names()) list.Add(name.GetText().c_str());
}

}  // namespace

bool AbilityFlagsParameter(const char* name, Actor::eAbles& flags) {
  eTextForm form;
  form.toText = [&flags] { return TaggedFlagsText(flags); };
  form.fromText = [&flags](const std::string& text) { TaggedFlagsFromText(flags, text); };
  // Loading goes through the same text parser, so it too can register new flag names.
  form.read = [&flags](eSDLReader& reader) {
    std::string text;
    DDA::UnpackBitsetText(reader, text);
    TaggedFlagsFromText(flags, text);
  };
  form.write = [&flags](eSDLWriter& writer) { DDA::PackString(writer, TaggedFlagsText(flags), DDA::eParamHints()); };
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorSet).SetListCallback(&ListRegisteredFlags, 0);
  return DeclareTextForm(name, !flags.IsEmpty(), form, hints);
}

// The value is an index into a table that must end with a null pointer. Words and numbers that do
// not fit the table turn into the caller's unknown value, which may itself lie outside the table.
bool WordListParameter(const char* name, int32_t& value, const char* const* table, bool write, int32_t unknown) {
  int32_t count = 0;
  while (table[count]) ++count;
  eTextForm form;
  form.toText = [&value, table, count] {
    // An index outside the table is shown as its number, such as "-1".
    return value >= 0 && value < count ? std::string(table[value]) : std::to_string(value);
  };
  const auto fromWord = [&value, table, count, unknown](const std::string& word) {
    // Set first, so the loop only has to overwrite it on a match. Case is ignored, and the first
    // matching entry wins.
    value = unknown;
    for (int32_t index = 0; index < count; ++index) {
      if (Platform::ToLowerCopy(word) == Platform::ToLowerCopy(table[index])) {
        value = index;
        return;
      }
    }
  };
  form.fromText = fromWord;
  form.read = [&value, count, unknown, fromWord](eSDLReader& reader) {
    // The stored value may be a number, a quoted string or a bare word. With three entries, 2 is
    // kept and 3 becomes the unknown value.
    if (reader.Peek(eSDLToken::Int)) {
      const int32_t number = reader.GetInt();
      value = number >= 0 && number < count ? number : unknown;
      return;
    }
    fromWord(reader.Peek(eSDLToken::String) ? reader.GetString() : reader.GetIdent());
  };
  form.write = [&value, table, count](eSDLWriter& writer) {
    // A known value is stored as its word, so reordering the table does not change what a stored
    // word means.
    if (value >= 0 && value < count) {
      DDA::PackString(writer, table[value], DDA::eParamHints());
    } else {
      writer.Stream().WriteInt(value);
    }
  };
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo)
      .SetStringTable(table)
      .SetListMode(DDA::eParamHints::ListText)
      .SetFlag(DDA::eParamHints::FlagBound, true)
      .SetFlag(DDA::eParamHints::FlagFreeText, false);
  return DeclareTextForm(name, write, form, hints);
}

DDA::eParamHints ListedHints(DDA::eListCallback callback, bool write) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo)
      .SetListCallback(callback, 0)
      .SetListMode(DDA::eParamHints::ListText)
      .SetFlag(DDA::eParamHints::FlagWrite, write);
  return hints;
}

DDA::eParamHints BrowserHints(const char* browser, bool write) {
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, browser);
  // Set after MakeBrowserHints, so the caller's choice has the last word.
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  return hints;
}

namespace {

void AddNames(DDA::eBrowseItems& list, const std::vector<std::string>& names) {
  // The empty first entry lets the user choose no name.
  list.Add("");
  for (const std::string& name : names) list.Add(name.c_str());
}

}  // namespace

void ListCoverNames(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("");
  for (const eTag& name : CoverCalls().coverNames()) {
    // The empty choice was added above, so unnamed covers are left out rather than repeating it.
    if (!name.IsEmpty()) list.Add(name.GetText().c_str());
  }
}

void ListUnmaskingProfiles(DDA::eBrowseItems& list, intptr_t, int) {
  AddNames(list, PerceptionCalls().unmaskingProfiles());
}

void ListSquadNames(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("");
  for (const eTag& name : SquadCalls().names()) list.Add(name.GetText().c_str());
}

void ListInterfaceActions(DDA::eBrowseItems& list, intptr_t, int) {
  AddNames(list, InterfaceActionCalls().actionNames());
}

void ListTalkPhrases(DDA::eBrowseItems& list, intptr_t, int) { AddNames(list, TalkCalls().phraseNames()); }

void ListZoneNames(DDA::eBrowseItems& list, intptr_t, int) {
  std::vector<std::string> names;
  // Each tag becomes a string of its own because AddNames takes strings; the zone itself is not
  // needed.
  for (const auto& [name, zone] : eZones::Instance().GetZones()) names.push_back(name.GetText());
  AddNames(list, names);
}

void ListTaskNames(DDA::eBrowseItems& list, intptr_t, int) {
  std::vector<std::string> names;
  for (eTask* task : Tasks()) names.push_back(task->GetName());
  AddNames(list, names);
}

void ListFunctionNames(DDA::eBrowseItems& list, intptr_t, int) {
  std::vector<std::string> names;
  for (C_Function* function : Functions()) names.push_back(function->GetName());
  AddNames(list, names);
}

void ListCameraPathNames(DDA::eBrowseItems& list, intptr_t, int) {
  AddNames(list, Scene::CameraPathCalls().listNames());
}

}  // namespace Helper
