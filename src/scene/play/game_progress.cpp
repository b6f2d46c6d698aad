/*
 * Keeps two program-wide integers in one function-local static, which the accessors, Reset, Load
 * and Save all share.
 */
#include "scene/play/game_progress.h"

#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Scene::GameProgress {
namespace {

struct eProgressValues {
  int32_t gameOver = 0;
  int32_t gameStatus = 0;
};

eProgressValues& ProgressValues() {
  static eProgressValues values;
  return values;
}

}  // namespace

// Assigning a fresh struct also resets any field added later, provided it has a default value.
void Reset() { ProgressValues() = eProgressValues{}; }

int32_t GetGameOver() { return ProgressValues().gameOver; }
void SetGameOver(int32_t state) { ProgressValues().gameOver = state; }
int32_t GetGameStatus() { return ProgressValues().gameStatus; }
void SetGameStatus(int32_t status) { ProgressValues().gameStatus = status; }

void Load(eSDLReader& reader) {
  eProgressValues& values = ProgressValues();
  values.gameOver = reader.GetInt();
  values.gameStatus = reader.GetInt();
}

bool IsWorthSaving() {
  const eProgressValues& values = ProgressValues();
  return values.gameOver != 0 || values.gameStatus != 0;
}

void Save(eSDLWriter& writer) {
  // One non-zero value is enough to write both: state 0 with status 3 is written as 0, 3, because
  // Load reads two integers in a row.
  if (!IsWorthSaving()) return;
  const eProgressValues& values = ProgressValues();
  writer.Stream().WriteInt(values.gameOver);
  writer.Stream().WriteInt(values.gameStatus);
}

}  // namespace Scene::GameProgress
