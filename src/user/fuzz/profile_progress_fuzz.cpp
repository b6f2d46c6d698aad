// libFuzzer target: arbitrary bytes as the last user's game progress
// (game_progress.set) on an otherwise sound user folder, each mission's
// result then found by its name and stored again (a pass is never lost);
// what counts as a finding is in profile_fuzz_run.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "user/fuzz/profile_fuzz_run.h"
#include "user/game_progress.h"

namespace {

// Each mission's result is found by its name, stored again and the
// training level raised.
void ReadEveryResult() {
  const User::eGameProgress* progress = User::GetGameProgress();
  if (!progress) return;
  std::vector<std::string> names;
  for (const User::eMissionResult_* item : progress->missions) names.push_back(item->GetName());
  for (const std::string& name : names) {
    const User::eMissionResult result = User::GetMissionResult(name);
    User::SetMissionResult(name, result);
    if (result.passed && !User::GetMissionResult(name).passed) UserFuzz::Finding("a pass was lost");
  }
  User::RaiseTrainingLevel(progress->trainingLevel - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UserFuzz::Prepare("profile_progress");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UserFuzz::RunOne("game_progress.set", data, size, &ReadEveryResult);
  return 0;
}
