// Mission events: named boolean flags that the mission logic raises and
// tests. The designer declares them; a command sets one at once or after a
// delay, and the event term reads it (an undeclared event reads 0). They have
// nothing to do with the program's numbered engine events, except that the
// collection hears those to reset itself (1008, 1010) and to apply the
// delayed settings each quant (1023).
//
// At most one delayed setting exists per name: scheduling again replaces its
// value and due time. Due settings are applied in the order they were first
// made; one whose event is not declared when it falls due is dropped, so a
// state is never written for a name the designer did not declare.
//
// The "event" blocks of the helper block:
//
//   {event "name"}                  a declaration
//   {event "name" 1}                with its state (a save made while the mission runs)
//   {event delayed "name" 1 2.5}    a pending setting: value, seconds from now
//
// Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/tag.h"
#include "mission/helpers.h"
#include "mission/remapable_id.h"

class eSDLReader;
class eSDLWriter;

namespace Helper {

using eEventId = eRemapableId;

namespace Event {
// An event's state: 0 or 1.
using eState = uint8_t;
}  // namespace Event

class eEvents : public eHelpers {
 public:
  // A delay shorter than this counts as none.
  static constexpr float kNoDelay = 0.00001f;

  struct eDelayed {
    eTag name;
    int32_t value = 0;
    int32_t due = 0;  // game time; 0 not scheduled (dropped at the next quant)
  };

  // Subscribes to the world's set-up and tear-down.
  eEvents();
  ~eEvents() override;

  const char* GetName() const override;
  // 1008: every state back to 0, the quant heard; 1010: Clear, the quant no
  // longer heard; 1023: the due settings applied.
  void HandleEvent(eEvent& event) override;

  // The state of the declared event, or null.
  Event::eState* Find(const eEventId& name);
  // Enters the name with state 0 unless it is declared.
  void Declare(const eEventId& name);
  // Forgets the declaration; its delayed setting stays.
  void Remove(const eEventId& name);
  // With |delay| below kNoDelay the declared event takes the value at once;
  // otherwise the name's delayed setting (made when missing) is due in
  // `delay` seconds of game time with the value.
  void Set(const eEventId& name, int32_t value, float delay);
  // No declarations, no delayed settings.
  void Clear();

  // One "event" block's content, the reader just after the word "event".
  void Load(eSDLReader& reader);
  // Every declaration in name order, with its state while the mission runs;
  // then, while it runs, every delayed setting.
  void Save(eSDLWriter& writer);

  // The delayed pass of one quant.
  void ApplyDue();

  const std::map<eEventId, Event::eState>& GetEvents() const { return events_; }
  const std::vector<eDelayed>& GetDelayed() const { return delayed_; }

 private:
  eDelayed& DelayedRecord(const eTag& name);

  std::map<eEventId, Event::eState> events_;
  std::vector<eDelayed> delayed_;
};

// The one collection.
eEvents& Events();

}  // namespace Helper
