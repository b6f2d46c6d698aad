// The sound words. A sound is linked to the entity under a name, then
// started, restarted and stopped by that name; start_sound plays a file once
// without keeping it.
//
//   {link_sound "engine" "vehicle/engine"}  {play_sound "engine" 1}
//   {stop_sound "engine"}  {start_sound "weapons/shot"}  {start_sound "ui/beep" ambient}
//
// A name is linked once: linking it again keeps the first file (the words
// use the first entry of a name, and a repeated event would otherwise grow
// the list for ever). Sounds go through SoundOutput() (sound_output.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "interaction/action.h"

namespace Interaction {

class eAction_LinkSound : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 private:
  eTag name_;
  std::string file_;
};

// The base of the words that play.
class eAction_Sound : public eAction {};

class eAction_SoundSpawn : public eAction_Sound {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 private:
  std::string file_;
  int32_t number_ = 0;
  bool ambient_ = false;
};

class eAction_SoundPlay : public eAction_Sound {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 protected:
  std::string name_;
  int32_t looped_ = 0;
};

class eAction_SoundStop : public eAction_SoundPlay {
 public:
  void Execute(eInfo& info) override;
};

}  // namespace Interaction
