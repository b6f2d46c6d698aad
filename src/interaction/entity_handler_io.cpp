// The interaction state's "Interaction" block and its property listing.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "dda/handlers.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "interaction/entity_handler.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Interaction {

namespace {

// The ids that Read switches on and Write hands to OpenBlock; each is tied to its text by one of
// the keyword objects below, so a new section needs an entry in both places.
enum eStateKeyword : int32_t { kFlags = 313, kEffects = 314, kCalls = 315, kInfo = 316, kDatas = 317 };

// constinit gives the list head its null before any dynamic initialiser runs, so the keyword
// objects below, which are constructed with it, cannot meet it half set up.
constinit eSDLKeyword* g_stateKeywords = nullptr;
const eSDLKeyword g_stateFlags(g_stateKeywords, "Flags", kFlags);
const eSDLKeyword g_stateEffects(g_stateKeywords, "Effects", kEffects);
const eSDLKeyword g_stateCalls(g_stateKeywords, "Calls", kCalls);
const eSDLKeyword g_stateInfo(g_stateKeywords, "Info", kInfo);
const eSDLKeyword g_stateDatas(g_stateKeywords, "Datas", kDatas);

// The seconds left until the due time; 0 for never.
float SecondsLeft(const std::optional<int32_t>& due) {
  if (!due) return 0.0f;
  // Subtracts as unsigned so that a wrapped clock does not overflow a signed int. Due at 5000 with
  // the time at 3500 leaves 1500 ms, or 1.5 s; work already overdue gives a negative number.
  return Core::MsToSeconds(static_cast<int32_t>(static_cast<uint32_t>(*due) - static_cast<uint32_t>(Core::GetTime())));
}

// The action of a saved id, or null with a warning: a game saved with other
// interaction data stays loadable without what it named.
eAction* SavedAction(int id) {
  eAction* action = GetActionById(id);
  if (!action) ERROR_WARNING_FMT(eFormat("Interaction: saved action id %1% out of range") << id);
  return action;
}

}  // namespace

// Merges the block into the present state. Sections may come in any order and may repeat, because
// each pass of the loop dispatches on the keyword alone. What is already there stays unless the
// text clears or re-arms it.
void eEntityHandler::Read(eSDLReader& reader) {
  reader.PushKeywordList(g_stateKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kFlags:
        // An optional leading word "clear" empties the flags first; without it the names that
        // follow are applied on top of the flags already set.
        if (reader.Peek(eSDLToken::Ident)) {
          if (reader.GetIdent(true) != "clear") ERROR_REPORT("unexpected token");
          flags_.Clear();
        }
        while (reader.Peek(eSDLToken::String)) {
          const std::string name = reader.GetString();
          // A leading '-' clears the flag instead of setting it: "-x" clears x. Either way
          // GetFlagIndex appends a name it has not met, so even clearing an unknown flag takes one
          // of the 128 places.
          if (!name.empty() && name[0] == '-') {
            ClearFlag(GetFlagIndex(eTag(name.substr(1))));
          } else {
            SetFlag(GetFlagIndex(eTag(name)));
          }
        }
        break;
      case kEffects:
        while (reader.Peek(eSDLToken::String)) {
          // The name is read in a statement of its own because C++ does not fix the order in which
          // arguments are evaluated; two reads inside one call could take the float before the
          // string.
          const eTag name(reader.GetString());
          AddEffect(name, reader.GetFloat());
        }
        break;
      case kCalls:
        while (reader.Peek(eSDLToken::BlockStart)) {
          reader.ExpectBlockStart();
          eTag name;
          // Write leaves the string out for an unnamed call, so the type of the next token tells
          // whether there is a name.
          if (reader.Peek(eSDLToken::String)) name = eTag(reader.GetString());
          const int id = reader.GetInt();
          const float delay = reader.GetFloat();
          std::unique_ptr<eInfo> kept;
          // No "Info" block leaves kept null, which means a fresh context is made when the call
          // falls due.
          if (reader.Peek(eSDLToken::BlockStart)) {
            reader.ExpectBlockKeyword(kInfo);
            kept = std::make_unique<eInfo>(entity_);
            kept->Read(reader);
            reader.ExpectBlockEnd();
          }
          // The action is looked up after the whole entry has been read, so that a call with an
          // unknown id is dropped while the reader still stands at the end of its block.
          if (eAction* action = SavedAction(id)) AddCall(action, std::move(kept), delay, name);
          reader.ExpectBlockEnd();
        }
        break;
      case kDatas:
        while (reader.Peek(eSDLToken::BlockStart)) {
          reader.ExpectBlockStart();
          const int id = reader.GetInt();
          const std::string kind = reader.GetString();
          std::unique_ptr<DataStorage::eDataGeneric> data = DataStorage::Create(kind);
          // Loaded before the id is checked, for the same reason as the calls: the data object
          // itself consumes its part of the text.
          data->Load(reader);
          if (eAction* action = SavedAction(id)) Set(std::move(data), action);
          reader.ExpectBlockEnd();
        }
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

// Writes the sections that have content, in the form Read takes. Times go out as seconds left
// rather than as absolute due times, so that loading can schedule them from whatever the game time
// is then.
void eEntityHandler::Write(eSDLWriter& writer) const {
  writer.PushKeywordList(g_stateKeywords);
  bool anyFlag = false;
  for (size_t i = 0; i < eTaggedFlags::Names.Size(); ++i) anyFlag = anyFlag || TestFlag(static_cast<int>(i));
  if (anyFlag) {
    writer.OpenBlock(kFlags);
    for (size_t i = 0; i < eTaggedFlags::Names.Size(); ++i) {
      // Saved by name and not by index, since an index depends on the order in which the names
      // were first registered.
      if (TestFlag(static_cast<int>(i))) writer.WriteString(eTaggedFlags::Names[i].GetText());
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (!calls_.empty()) {
    writer.OpenBlock(kCalls);
    for (const eDelayedCall& call : calls_) {
      writer << eSDLWriter::NewLine;
      writer.Stream().WriteToken(eSDLToken::BlockStart);
      if (!call.name.IsEmpty()) writer.WriteString(call.name.GetText());
      writer.Stream().WriteInt(GetActionId(call.action));
      writer.Stream().WriteFloat(SecondsLeft(call.due));
      if (call.kept) {
        writer.OpenBlock(kInfo);
        call.kept->Write(writer);
        writer << eSDLWriter::EndBlock;
      }
      writer << eSDLWriter::EndBlock;
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (!effects_.empty()) {
    writer.OpenBlock(kEffects);
    for (const eDelayedEffect& effect : effects_) {
      writer.WriteString(effect.name.GetText());
      writer.Stream().WriteFloat(SecondsLeft(effect.due));
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  // In the actions' order, so that a save does not depend on where the
  // actions happen to lie in memory.
  std::vector<std::pair<int, const DataStorage::eDataGeneric*>> items;
  const int actions = static_cast<int>(ActionCount());
  for (const auto& [client, data] : Items()) {
    const int id = GetActionId(static_cast<const eAction*>(client));
    // An entry needs an id within the action list and a kind name, because Read finds the action
    // by the one and creates the object by the other; data lacking either is left out of the save.
    if (id < actions && data->KindName()) items.emplace_back(id, data.get());
  }
  if (!items.empty()) {
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    writer.OpenBlock(kDatas);
    for (const auto& [id, data] : items) {
      writer << eSDLWriter::NewLine;
      writer.Stream().WriteToken(eSDLToken::BlockStart);
      // Id, kind, then the data's own content: Read must know the kind before it can create the
      // object that loads the rest.
      writer.Stream().WriteInt(id);
      writer.WriteString(data->KindName());
      data->Save(writer);
      writer << eSDLWriter::EndBlock;
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}

void eEntityHandler::DeclareProperties() {
  for (size_t i = 0; i < eTaggedFlags::Names.Size(); ++i) {
    if (!TestFlag(static_cast<int>(i))) continue;
    // Shown only: an edit is not written back to the flag.
    bool shown = true;
    DDA::Parameter<bool>(eTaggedFlags::Names[i].GetText().c_str(), &shown);
  }
}

}  // namespace Interaction
