// Times in data files (declared in core/game_time.h; they need the text data
// reader and writer, which sit above the core).
#include "core/game_time.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Core {

void LoadInt(eSDLReader& reader, int32_t* value) { *value = reader.GetInt(); }

void SaveInt(eSDLWriter& writer, const int32_t* value) { writer.Stream().WriteInt(*value); }

void LoadSeconds(eSDLReader& reader, int32_t* ms) { *ms = SecondsToMs(reader.GetFloat()); }

void SaveSeconds(eSDLWriter& writer, const int32_t* ms) { writer.Stream().WriteFloat(MsToSeconds(*ms)); }

void LoadDeadline(int32_t* deadline, eSDLReader& reader) {
  const float seconds = reader.GetFloat();
  if (!(seconds >= 0.0f)) {
    *deadline = 0;
    return;
  }
  *deadline = DeadlineAfter(SecondsToMs(seconds));
}

void SaveDeadline(const int32_t* deadline, eSDLWriter& writer) {
  if (*deadline == 0) {
    writer.Stream().WriteFloat(-1.0f);
    return;
  }
  // The difference is taken on the 32-bit circle, as DeadlinePassed does. A
  // deadline already reached but not yet seen by its owner would read back as
  // "none" when written negative; 0 makes it due again at once.
  const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(*deadline) - static_cast<uint32_t>(GetTime()));
  writer.Stream().WriteFloat(left > 0 ? MsToSeconds(left) : 0.0f);
}

void LoadPeriodDue(int32_t* nextDue, eSDLReader& reader) {
  *nextDue = static_cast<int32_t>(static_cast<uint32_t>(GetTime()) + static_cast<uint32_t>(reader.GetInt()));
}

void SavePeriodDue(const int32_t* nextDue, eSDLWriter& writer) {
  // On the 32-bit circle, as CheckPeriod compares: the time restored before
  // the owner is read gives back the same due time.
  writer.Stream().WriteInt(static_cast<int32_t>(static_cast<uint32_t>(*nextDue) - static_cast<uint32_t>(GetTime())));
}

}  // namespace Core
