// The speaker: an extender ("speaker") that makes its entity a sound source
// placed on the map. It plays one named sound at the entity's position,
// looping or once; a one-shot sound starts again after a cycle time drawn
// anew from each start, and the speaker falls silent for a recovery time
// when a scene signal of a chosen type (a shot, an explosion) reaches the
// entity. Data, the editor and the reflected function "speaker/Switch" turn
// it on and off. The speaker's own entity shows only while a map or mission
// is edited, never in play.
//
// Sounds go to the sound devices (Device::Sound); the speaker stops what it
// plays when it goes, so a looping sound never outlives its entity.
//
// A game saved during play keeps the next start ({NextStart ms}, the
// milliseconds until it): the refresh of the loaded speaker then waits for it
// instead of starting the sound and drawing a new cycle, so the loaded game
// draws from the game's generator when the saved one would have.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/eventable.h"
#include "core/random_parameter.h"
#include "dda/bitset_with_names.h"
#include "dda/enumeration.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "entity/extenders/extender.h"

namespace Entity {

// The types of scene signals, numbered as the scene numbers them.
enum class eSignalType : int32_t {
  Movement = 1,
  Shot = 2,
  Hit = 3,
  Injure = 4,
  Explosion = 5,
  ManDie = 6,
  Sound = 7,
  AllyInfo = 8,
};

// A random parameter (seconds) drawn in milliseconds: centre + spread x a
// signed unit draw, the draw made only when the spread is not 0; truncated.
int32_t DrawMs(const eRandomParameter& value);

class eSpeakerExtender : public eExtender, public eEventable {
 public:
  using eSignalMask = eBitsetWithNames<uint32_t, eSignalType>;

  // The editor page switched between map editing, mission editing and play.
  static constexpr int kEventEditorPage = 1065;
  // Keyword ids of the "Extender" entry.
  enum : int32_t {
    kOn = 71,
    kLoop = 72,
    kCycleTime = 73,
    kRecoveryTime = 74,
    kSoundName = 75,
    kSignalDepend = 76,
    kNextStart = 77,
  };

  // Grouped; refresh, shut-down, saved, listed, per quant, scene signals.
  eSpeakerExtender();
  // Stops the sound it plays.
  ~eSpeakerExtender() override;

  void HandleEvent(const eExtenderEvent& event) override;
  // The editor page's event: the owner's shown state follows.
  void HandleEvent(eEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  // The keys that differ from the reference speaker (every key without one);
  // with the instance state while play runs (a saved game), the next start.
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  // The settings; neither the next start nor the sound.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  void DDA_Handle() override;

  // Stops the sound; a one-shot speaker with a cycle forgets its next start.
  void Stop();
  // Stops, then plays when on and named; a one-shot sound with a cycle
  // plans its next start.
  void Restart();
  // Switches on or off, restarting when that changed (the "Switch"
  // function).
  void Switch(bool on);
  // The owner is shown exactly while a map or mission is edited.
  void UpdateShown();

  bool IsOn() const { return on_; }
  bool IsLooping() const { return loop_; }
  const std::string& GetSoundName() const { return soundName_; }
  int32_t GetNextStart() const { return nextStart_; }
  int32_t GetHandle() const { return handle_; }
  const eRandomParameter& GetCycle() const { return cycle_; }
  const eRandomParameter& GetRecovery() const { return recovery_; }
  const eSignalMask& GetSignals() const { return signals_; }
  // Lower-cased, '\' turned into '/'.
  static std::string NormalizeSoundName(std::string name);

 private:
  bool on_ = true;
  bool loop_ = false;
  std::string soundName_;
  int32_t nextStart_ = 0;
  // A saved game's next start was read: the refresh keeps it.
  bool resumed_ = false;
  eRandomParameter cycle_{-1.0f, 0.0f};
  eRandomParameter recovery_{-1.0f, 0.0f};
  int32_t handle_ = -1;
  eSignalMask signals_;
};

// The function object of "speaker/Switch": mode 0 off, 1 on.
class eFunctionOn : public DDA::eFunction {
 public:
  using eFunction::eFunction;
  void DeclareArguments();

  int32_t mode = 1;
};

}  // namespace Entity

template <>
struct DDA::eEnumTraits<Entity::eSignalType> {
  static const eEnumeration& Get();
};

// In the editor the text form ("low high", or one number without spread);
// in data files that text as a string, or the centre and the spread as
// numbers.
template <>
struct DDA::eValueTraits<::eRandomParameter> {
  static void Store(eValue& value, const ::eRandomParameter& field);
  static void Take(const eValue& value, ::eRandomParameter& field);
  static void Read(eSDLReader& reader, ::eRandomParameter& field, const eParamHints& hints);
  static void Write(eSDLWriter& writer, const ::eRandomParameter& field, const eParamHints& hints);
  static void Text(const ::eRandomParameter& field, SharedBuffer* slot, const eParamHints& hints);
};
