/*
 * Collects shown messages in one shared vector and moves it to and from saved games. Add builds an
 * entry, appends it and announces it with an event, while DDA_Handle describes the same entries to
 * the DDA library for both packing and unpacking. The bindings at file scope connect the scene
 * file code and the scene manager to this history, and a subscriber empties it at world set-up.
 */
#include "scene/play/message_history.h"

#include "core/eventable.h"
#include "core/format.h"
#include "core/rgba_color.h"
#include "core/service.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/actor_services.h"
#include "scene/files/scene_file.h"
#include "scene/files/scene_manager.h"
#include "scene/id_registries.h"
#include "scene/play/play_services.h"
#include "scene/players.h"

namespace Scene {
namespace {

constexpr int32_t kAllyRelation = 2;
constexpr eRGBAColor kOtherAuthorColor{0xFFFF8080};

void DeclareMessage(eMessageInfo& entry) {
  DDA::NonEmptyStringParameter("author", &entry.author);
  DDA::NonEmptyStringParameter("portrait", &entry.portrait);
  // An entry with nothing in it still writes its (empty) text: an empty
  // group is dropped from the file, and the entries after the gap would
  // not be read back.
  const bool blank = entry.author.empty() && entry.portrait.empty();
  // With an author but no text the flag is false and the text is left out; with all three fields
  // empty it is true.
  const DDA::eParamHints textHints(DDA::eParamHints::FlagWrite, !entry.text.empty() || blank);
  DDA::Parameter<std::string>("text", &entry.text, &textHints);
}

std::string MessageGroupName(size_t index) {
  eFormat format("message_%1%");
  format.AddInt(static_cast<int32_t>(index));
  return format.c_str();
}

// Empties the history when a new world is set up.
class eHistoryReset : public eEventable {
 public:
  eHistoryReset() { Subscribe(kEventWorldSetup); }
  void HandleEvent(eEvent& event) override {
    // This is the vector's clear, so no kEventHistoryChanged goes out.
    if (event.id == kEventWorldSetup) MessageHistory().clear();
  }
};

const eHistoryReset g_historyReset;

const Core::tBinding g_readHistory(SceneFileCalls().readMessageHistory,
                                   [](eSDLReader& reader) { DDA::Unpack(MessageHistory(), reader); });
const Core::tBinding g_writeHistory(SceneFileCalls().writeMessageHistory,
                                    [](eSDLWriter& writer) { DDA::Pack(MessageHistory(), writer); });
const Core::tBinding g_clearHistory(ManagerCalls().clearMessageHistory, [] { MessageHistory().clear(); });

}  // namespace

eMessageHistory& MessageHistory() {
  static eMessageHistory history;
  return history;
}

void eMessageHistory::DDA_Handle() {
  for (size_t i = 0; i < size(); ++i) {
    const std::string name = MessageGroupName(i);
    // A refused group is skipped without EndGroup, which pairs only with a BeginGroup that
    // succeeded.
    if (!DDA::BeginGroup(name.c_str())) continue;
    DeclareMessage((*this)[i]);
    DDA::EndGroup();
  }
  const DDA::eRequest* request = DDA::CurrentRequest();
  if (!request || request->Mode() != DDA::eRequest::Unpack) return;
  // The next index equals the current size: an empty history asks for message_0, one with two
  // entries for message_2. Each pass appends at most one entry.
  const std::string next = MessageGroupName(size());
  if (!DDA::BeginGroup(next.c_str())) return;
  // The entry must exist first, since DeclareMessage passes on pointers to its fields.
  emplace_back();
  DeclareMessage(back());
  DDA::EndGroup();
}

void eMessageHistory::Add(const std::string& text, const eEntity* entity) {
  eMessageInfo entry;
  entry.text = text;
  eIdentityCalls& humans = IdentityCalls();
  // Without a human speaker, author and portrait stay empty and the entry is plain text.
  if (entity && humans.isHuman(entity)) {
    entry.portrait = humans.getPortrait(entity);
    eActor* actor = ActorCalls().fromEntity(const_cast<eEntity*>(entity));
    const bool ally = GetPlayerActorRelation(GetCurrentPlayer(), actor, false) == kAllyRelation;
    const eRGBAColor color = ally ? Colors::Green : kOtherAuthorColor;
    eFormat author("<c(%1%)>%2%");
    author.AddString(color.ToString());
    author.AddString(humans.getHumanName(entity));
    entry.author = author.c_str();
  }
  // Appended before the event is sent, so that a subscriber handling it already finds the new
  // entry at the back.
  push_back(std::move(entry));
  eEvent changed;
  changed.id = kEventHistoryChanged;
  eEvent::Send(changed);
}

}  // namespace Scene
