/*
 * Links sound files to names on an entity and starts or stops sounds through the shared sound
 * output. Linking stores name and file in the entity's interaction handler; playing and stopping
 * by name then look up that entry and keep its playback handle current. A link must therefore
 * exist before a sound can be played by name. Starting a sound directly by file needs no link and
 * keeps no handle, so it cannot be stopped by name.
 */
#include "rules/generic/sound_actions.h"

#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_handler.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "rules/generic/sound_output.h"

namespace Interaction {

namespace {

// Preloading and playing both go through this, so they ask for a file under the same normalized
// name.
std::string SoundName(const std::string& file) {
  eResourceName name(file);
  name.Normalize();
  return name.str();
}

}  // namespace

void eAction_LinkSound::Parse(eSDLReader& reader) {
  name_ = eTag(reader.GetString());
  if (reader.Peek(eSDLToken::String)) file_ = reader.GetString();
}

void eAction_LinkSound::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity || file_.empty()) return;
  eEntityHandler* handler = entity->CreateInteractionHandler();
  // The first link wins: running the word again under the same name neither replaces the file nor
  // disturbs the stored handle.
  if (handler->FindLinkedSound(name_)) return;
  SoundOutput().Preload(SoundName(file_));
  handler->LinkSound(name_, file_);
}

void eAction_SoundSpawn::Parse(eSDLReader& reader) {
  file_ = reader.GetString();
  if (reader.Peek(eSDLToken::Number)) number_ = reader.GetInt();
  if (reader.Peek(eSDLToken::Ident)) {
    if (reader.GetIdent(true) != "ambient") ERROR_REPORT("unexpected token");
    ambient_ = true;
  }
}

void eAction_SoundSpawn::Execute(eInfo& info) {
  // Tested before the entity is looked up, so an ambient sound plays even without one.
  if (ambient_) {
    (void)SoundOutput().PlayInterface(SoundName(file_));
    return;
  }
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  (void)SoundOutput().Play(SoundName(file_), entity->GetPosition(), entity, &info);
}

void eAction_SoundPlay::Parse(eSDLReader& reader) {
  name_ = reader.GetString();
  if (reader.Peek(eSDLToken::Number)) looped_ = reader.GetInt();
}

void eAction_SoundPlay::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  eEntityHandler::eLinkedSound* sound = entity->CreateInteractionHandler()->FindLinkedSound(eTag(name_));
  if (!sound) return;
  // Must happen before the handle is overwritten, or a running loop could no longer be reached to
  // stop it.
  SoundOutput().Stop(sound->handle);
  const std::string file = SoundName(sound->file);
  sound->handle = looped_ != 0 ? SoundOutput().PlayLoop(file, entity->GetPosition(), entity, nullptr)
                               : SoundOutput().Play(file, entity->GetPosition(), entity, nullptr);
}

void eAction_SoundStop::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  eEntityHandler::eLinkedSound* sound = entity->CreateInteractionHandler()->FindLinkedSound(eTag(name_));
  if (!sound) return;
  SoundOutput().Stop(sound->handle);
  // Forgets the old handle, so a later play or stop does not pass it to Stop again.
  sound->handle = -1;
}

namespace {

const tActionRegistrar<eAction_LinkSound> g_linkSound("link_sound");
// Easy to mix up: "start_sound" takes a file, while "play_sound" takes a linked name.
const tActionRegistrar<eAction_SoundSpawn> g_startSound("start_sound");
const tActionRegistrar<eAction_SoundPlay> g_playSound("play_sound");
const tActionRegistrar<eAction_SoundStop> g_stopSound("stop_sound");

}  // namespace

}  // namespace Interaction
