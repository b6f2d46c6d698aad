// libFuzzer target: arbitrary bytes read as one of the scene's small blocks,
// chosen by the name after the first '{': "fog" (the fog-of-war switch),
// "timer" (the mission timer), "gameprogress" (the game progress) or
// "clips" (the camera clip regions as reflected blocks), "players" (the
// players block) or "item_remap" (a level's remap.set); any other input is
// a scene file whose entity and human blocks the load progress counts.
// Every input must end normally or with a fatal error (Error::eError); a
// crash, a hang or a sanitizer report is a finding. Everything is reset
// after each input so that what one input left cannot hide a fault of the
// next.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "dda/server.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "scene/camera/clip_regions.h"
#include "scene/files/load_progress.h"
#include "scene/files/remap.h"
#include "scene/play/fog_of_war.h"
#include "scene/play/game_progress.h"
#include "scene/play/mission_timer.h"
#include "scene/players.h"
#include "testsupport/core/fuzz_run.h"

namespace {

// True when the input was one of the blocks.
bool ReadBlock(std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  if (!reader.Peek(eSDLToken::Ident)) return false;
  const std::string name = reader.GetIdent(true);
  if (name == "fog") {
    Scene::FogOfWar::Load(reader);
  } else if (name == "timer") {
    Scene::MissionTimer::Load(reader);
  } else if (name == "gameprogress") {
    Scene::GameProgress::Load(reader);
  } else if (name == "clips") {
    Scene::eClippers& clippers = Scene::Clippers();
    DDA::Unpack(clippers, reader);
    clippers.Recompute();
    clippers.SetForAll(eTag());
  } else if (name == "players") {
    Scene::LoadPlayers(reader);
  } else if (name == "item_remap") {
    Scene::Remap::Read(reader);
  } else {
    return false;
  }
  reader.ExpectBlockEnd();
  reader.Close();
  return true;
}

void Estimate(std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  Scene::LoadProgress::BeginLoad();
  Scene::LoadProgress::Estimate(reader);
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("scene-readers");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    if (!ReadBlock(text)) Estimate(text);
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  while (Scene::LoadProgress::GetRecord().nesting > 0) Scene::LoadProgress::End();
  Scene::FogOfWar::Reset();
  Scene::MissionTimer::Clear();
  Scene::GameProgress::Reset();
  Scene::Clippers().Reset();
  Scene::ResetPlayers();
  Scene::Remap::Clear();
  return 0;
}
