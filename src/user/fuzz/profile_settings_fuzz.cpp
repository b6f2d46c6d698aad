// libFuzzer target: arbitrary bytes as the last user's settings
// (settings.set), whose display name the list of profiles reads, on an
// otherwise sound user folder; what counts as a finding is in
// profile_fuzz_run.h.
#include <cstddef>
#include <cstdint>

#include "user/fuzz/profile_fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UserFuzz::Prepare("profile_settings");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UserFuzz::RunOne("settings.set", data, size);
  return 0;
}
