/*
 * Serves the whole option set by handing each request on to the four groups, first as unsaved
 * references and then as named groups, followed by the mod list. Activation and validation are
 * passed on to the same four groups.
 */
#include "user/options.h"

#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "user/option_hints.h"

namespace User {
namespace {

// A group fetched by the options pages through its reference, never saved.
void DeclareReference(const char* name, DDA::eServer& group) {
  const DDA::eParamHints hints = Hints::Unsaved();
  // The handler takes the address of a pointer, so a local one is made for the length of the call.
  DDA::eServer* pointer = &group;
  DDA::Parameter<DDA::eServer*>(name, &pointer, &hints);
}

void DeclareGroup(const char* name, DDA::eServer& group) {
  if (!DDA::BeginGroup(name)) return;
  group.DDA_Handle();
  DDA::EndGroup();
}

}  // namespace

void eOptions::DDA_Handle() {
  DeclareReference("server_video", video);
  DeclareReference("server_sound", sound);
  DeclareReference("server_game", game);
  DeclareReference("server_mp", multiplayer);
  DeclareGroup("video", video);
  DeclareGroup("sound", sound);
  DeclareGroup("game", game);
  DeclareGroup("multiplayer", multiplayer);
  DDA::eParamHints modsHints;
  // Worked out anew for each request from the list as it stands: an empty list gets no entry in
  // the file.
  modsHints.SetFlag(DDA::eParamHints::FlagWrite, !mods.empty());
  DDA::Parameter<std::vector<eStringKey>>("mods", &mods, &modsHints);
}

void eOptions::OnActivate() {
  // The casts give the braces one element type; from four different pointer types the loop could
  // not deduce a list.
  for (eOptionsServer* group : {static_cast<eOptionsServer*>(&video), static_cast<eOptionsServer*>(&sound),
                                static_cast<eOptionsServer*>(&game), static_cast<eOptionsServer*>(&multiplayer)}) {
    group->SetActive(IsActive());
  }
}

void eOptions::Validate() {
  video.Validate();
  sound.Validate();
  game.Validate();
  multiplayer.Validate();
}

}  // namespace User
