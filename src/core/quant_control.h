// The quant control: game time, pauses, game speed and the execution state of
// the simulation. The program has one (Core::GetQuantControl).
//
// Every quant of the quant thread calls NextQuant, which executes the player
// commands buffered since the last quant, moves the game speed one step along
// its ramp, adds the quant step to the game time and tells every subscriber
// that a quant has passed.
//
// The execution state stack chooses the random generator: while its top is
// non-zero (the quant thread pushes 1 around each quant) the game generator is
// current and the floating-point environment saved at start-up is in force, so
// the simulation's draws and arithmetic repeat exactly; otherwise (drawing
// pushes 0, and an empty stack counts as 0) the interface generator is current.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "core/game_time.h"
#include "core/random.h"

class eSDLReader;
class eSDLWriter;

class eQuantControl {
 public:
  // Events sent here, to every subscriber.
  static constexpr int kEventAfterQuant = 1023;    // after every quant
  static constexpr int kEventSingleStep = 1024;    // after a single step (the quant thread sends it before each quant)
  static constexpr int kEventPauseChanged = 1047;  // data: 1 paused, 0 running
  static constexpr int kEventSpeedRequest = 1070;  // a speed request became active or reached its target

  // The identity of a pause or of a speed request's owner: normally the
  // address of the object that holds it (IdOf), compared as unsigned.
  using eId = uintptr_t;
  static eId IdOf(const void* owner) { return reinterpret_cast<eId>(owner); }

  struct eRequest {
    float target = 0;
    float step = 0;      // per quant, computed when the request becomes the active one
    float duration = 0;  // in quanta
    eId owner = 0;
  };

  // A counter that numbers objects of a scene and starts again with every
  // scene: ResetTime sets it back to its initial value. It joins the
  // program-wide list when constructed (owners keep it as a static made on
  // first use) and leaves it when destroyed.
  class eResetValue {
   public:
    eResetValue(const char* name, int32_t initial);
    ~eResetValue();
    eResetValue(const eResetValue&) = delete;
    eResetValue& operator=(const eResetValue&) = delete;

    const char* Name() const { return name_; }
    int32_t Initial() const { return initial_; }
    int32_t& Value() { return value_; }
    int32_t Value() const { return value_; }

    static void ResetAll();

   private:
    const char* name_;
    int32_t value_;
    eResetValue* next_ = nullptr;
    int32_t initial_;
    static constinit inline eResetValue* s_first = nullptr;
  };

  eQuantControl() = default;
  eQuantControl(const eQuantControl&) = delete;
  eQuantControl& operator=(const eQuantControl&) = delete;

  // One quant: player commands, speed ramp, game time, event 1023.
  void NextQuant();
  // One quant outside the quant thread (a paused editor steps the scene):
  // state 1 around NextQuant, then event 1024.
  void SingleStep();

  // The game time added by every quant: 1 ms at first; the quant thread sets
  // its period here whenever the period changes.
  void SetQuantStep(int32_t ms) { quantStep_ = ms; }
  int32_t GetQuantStep() const { return quantStep_; }

  int32_t GetTime() const { return time_; }
  // A loaded scene sets its saved time.
  void SetTime(int32_t ms) { time_ = ms; }
  void AdvanceTime();
  // Time 0 and every registered reset value back to its initial value; called
  // when a scene is set up and when it is destroyed.
  void ResetTime();

  void PushState(uint8_t state);
  void PopState();  // nothing when empty
  uint8_t GetState() const { return states_.empty() ? 0 : states_.back(); }
  void ApplyState();

  // Saves the current floating-point environment as the one the simulation
  // runs under. Start-up calls it once on the main thread; until then the
  // environment found at static initialisation is used.
  static void SaveFloatingPointControl();

  // Any active pause stops the simulation. Each id is removed by its owner.
  // The first pause to begin and the last to end send event 1047.
  void BeginPause(eId id);
  void EndPause(eId id);
  bool IsPaused() const { return !pauses_.empty(); }
  size_t GetPauseCount() const { return pauses_.size(); }
  // Drops every pause at once (a new scene starts running); when the game was
  // paused, event 1047 tells that it runs again.
  void ResetPauses();

  // Game speed: the factor on the quant thread's period (above 1 slower). Each
  // owner keeps at most one request; the last one is active and the speed
  // moves toward its target in equal steps over its duration in quanta.
  void SetRequest(eId owner, float target, float duration);
  void RemoveRequest(eId owner);
  // The quant control's own request (the player's or the mission's choice)
  // back to normal speed.
  void ResetSpeed() { SetRequest(IdOf(this), 1.0f, 1.0f); }
  float GetTargetSpeed() const { return requests_.empty() ? 1.0f : requests_.back().target; }
  const eRequest* FindRequest(eId owner) const;
  void ApplyRequest();
  void UpdateSpeedRamp();

  // The game-speed levels (Core::GameSpeedLevels) as speed steps.
  //
  // The level's factor; a level outside the table gives normal speed (1.0).
  static float GetSpeedFactor(eQuantSpeedInfo::eId level);
  // The level's entry, or null for a level outside the table.
  static const Core::eGameSpeedLevel* GetSpeedStep(int level);
  // The entry whose factor equals the factor exactly, or null.
  static const Core::eGameSpeedLevel* FindSpeedStep(float factor);
  // The steps around a factor: for a factor of the table its entry in both;
  // between two entries the slower (larger factor) and the faster one; outside
  // the table's range the first entry alone (faster null).
  struct eSpeedBracket {
    const Core::eGameSpeedLevel* slower;
    const Core::eGameSpeedLevel* faster;
  };
  static eSpeedBracket BracketSpeed(float factor);

  // The quant control's part of a scene file, a sequence of blocks:
  // "{scenequant <game time in ms>}" and, while the quant control holds a
  // speed request of its own, "{speed <target>}". Reading sets the game time
  // and asks for the saved speed over 20 quanta; a block of another name is
  // the fatal error "unexpected token". Defined beside the text data reader
  // (io/quant_control_sdl.cpp): a binary that calls them links the io library.
  void Read(eSDLReader& reader);
  void Write(eSDLWriter& writer) const;

  // The current speed factor. It belongs to the quant thread, which binds its
  // own field here; until one is bound the quant control keeps it (1.0).
  float GetSpeed() const { return *speed_; }
  void SetSpeed(float speed) { *speed_ = speed; }
  void BindSpeed(float* speed) { speed_ = speed ? speed : &ownSpeed_; }

 private:
  std::vector<uint8_t> states_;
  std::vector<eRequest> requests_;
  std::set<eId> pauses_;
  int32_t time_ = 0;
  int32_t quantStep_ = 1;
  float ownSpeed_ = 1.0f;
  float* speed_ = &ownSpeed_;
};

namespace Core {

// The program's quant control.
eQuantControl& GetQuantControl();

}  // namespace Core
