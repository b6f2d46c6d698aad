/*
 * Plays and stops music streams and single sounds through the device layer when a mission runs the
 * command. Both commands act at once in Process and keep no handle, so a music is stopped later by
 * its name or together with all others. Empty names mean that a step is not wanted.
 */
#include "mission/commands/music_commands.h"

#include <cstdio>

#include "dda/handlers.h"
#include "device/sound/media_manager.h"
#include "device/sound/sound_front_end.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/search.h"
#include "mission/text_builder.h"
#include "mission/waypoints/waypoint.h"

namespace Helper {

// The index of a word is the value kept in volume and passed to Play. The null ends the table for
// WordListParameter.
const char* const eCmd_music::kChannels[] = {"game", "narrator", "interface", nullptr};

void eCmd_music::DDA_Handle() {
  // The files are picked with the file browser among ".wav .mp3".
  const DDA::eParamHints startHints = BrowserHints("file_browser", !start.empty());
  DDA::Parameter<std::string>("start", &start, &startHints);
  const DDA::eParamHints stopHints = BrowserHints("file_browser", !stop.empty());
  DDA::Parameter<std::string>("stop", &stop, &stopHints);
  DDA::SwitchParameter("stop_all", &stopAll);
  // An unknown word gives -1, which is passed on to Play as it is.
  WordListParameter("volume", volume, kChannels, volume != 0, -1);
  const DDA::eParamHints fadeHints(DDA::eParamHints::FlagWrite, fade > 0.0f);
  DDA::Parameter<float>("fade", &fade, &fadeHints);
  DDA::SwitchParameter("loop", &loop);
}

void eCmd_music::BuildText(eTextBuilder& text) const {
  if (!start.empty()) text.Word("start " + start);
  if (!stop.empty()) text.Word("stop " + stop);
  if (stopAll) text.Word("stop_all");
  if (fade > 0.0f) {
    char formatted[32];
    // The shortest form is shown: 1.5 gives "1.5" and 2 gives "2".
    std::snprintf(formatted, sizeof formatted, "%g", static_cast<double>(fade));
    text.Word(formatted);
  }
}

void eCmd_music::Process(const eCommandContext&) {
  // The empty name stops every stream.
  if (stopAll) Device::Media::Stop(std::string(), fade);
  // Both stops come before the start; otherwise stop_all would silence the music just started, and
  // a name in both fields would not restart.
  if (!stop.empty()) Device::Media::Stop(stop, fade);
  // A music that cannot be played is announced by the player (event 114).
  if (!start.empty()) (void)Device::Media::Play(start, volume, fade, loop);
}

void eCmd_sound::Process(const eCommandContext&) {
  if (name.empty()) return;
  const eWaypoint* point = waypoint.IsEmpty() ? nullptr : eWaypoint::Find(waypoint);
  if (!point) {
    (void)Device::Sound::PlayInterface(name);
    return;
  }
  Vec3 at = point->GetPosition();
  // The offset is added to a local copy, so the waypoint stays where it is.
  at.z += point->offsetz;
  (void)Device::Sound::Play(name, at);
}

void eCmd_sound::DDA_Handle() {
  const DDA::eParamHints nameHints = BrowserHints("sound_browser", !name.empty());
  DDA::Parameter<std::string>("name", &name, &nameHints);
  WaypointParameter("waypoint", waypoint);
}

void eCmd_sound::BuildText(eTextBuilder& text) const {
  if (!name.empty()) text.Word(name);
}

void eCmd_sound::Search(eSearch& search) {
  eRegisteredCommand::Search(search);
  search.VisitWaypoint(waypoint);
}

}  // namespace Helper
