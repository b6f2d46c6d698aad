// The order that plays a list of animations: the names text holds the
// entries, separated by blanks; a name that begins with "-" plays
// backwards (at the negated speed), and a number is a pause of that many
// seconds:
//
//   "wave 1.5 -wave"   wave, a pause of 1.5 s, wave backwards
//
// The entries play in order, or shuffled (Shuffle: a new random order for
// every round); with Loop the list starts again after its last entry. A
// pause comes after every entry: the delay before each entry of a round but
// the first, the cycle delay before the first entry of every later round
// (each a random parameter, centre and spread in seconds). With a duration
// limit above 0 the list ends once more than that many seconds of its
// children's time have passed, checked when an entry ends. A failed
// animation does not stop the list. Like every animation order it waits for
// the state machine's "animation" state.
//
// Saved as {ePlayAnimations "<names>" <speed> <flags> <limit> cycle_delay
// <centre> [<spread>] delay <centre> [<spread>] current <index> <elapsed>};
// the entries are built again from the names when it is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/random_parameter.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class ePlayAnimations : public eSingleOrder {
 public:
  static constexpr int32_t Loop = 0x100;
  static constexpr int32_t Shuffle = 0x8000;

  // What the creator passes.
  struct eDesc {
    std::string names;
    float speed = 1.0f;
    int32_t flags = 0;
    float limit = -1.0f;  // seconds; 0 or less: none
    float cycleDelayCentre = 0.0f;
    float cycleDelaySpread = 0.0f;
    float delayCentre = 0.0f;
    float delaySpread = 0.0f;
  };

  struct eEntry {
    std::string name;
    float key = 0.0f;  // the shuffle's sort key
    bool reversed = false;
  };

  ePlayAnimations() = default;

  const char* GetClassName() const override { return "ePlayAnimations"; }
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  // "Current : <index>"
  void GetDebugText(std::string& text) const override;
  int32_t Step(int32_t phase) override;

  const std::vector<eEntry>& GetEntries() const { return entries_; }
  int32_t GetCurrent() const { return current_; }
  int32_t GetElapsed() const { return elapsed_; }

 private:
  friend tRef<ePlayAnimations> NewPlayAnimations(const eDesc& desc);

  // The entries of the names text, each with a sort key drawn when `draw`
  // (a list being read draws nothing: its keys are drawn again before they
  // are used).
  void BuildEntries(bool draw);
  // New sort keys and the entries sorted by them.
  void ShuffleEntries();
  // The child for the current entry: a wait for a number, else the
  // animation.
  void StartEntry();
  // The child for the pause before the current entry.
  void StartPause();

  std::vector<eEntry> entries_;
  int32_t current_ = 0;
  int32_t listFlags_ = 0;
  std::string names_;
  float speed_ = 1.0f;
  int32_t flags_ = 0;
  float limit_ = -1.0f;
  eRandomParameter cycleDelay_;
  eRandomParameter delay_;
  bool pausing_ = false;
  int32_t elapsed_ = 0;
};

tRef<ePlayAnimations> NewPlayAnimations(const ePlayAnimations::eDesc& desc);

}  // namespace Order
