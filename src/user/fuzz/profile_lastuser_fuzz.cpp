// libFuzzer target: arbitrary bytes as "lastuser", the name of the profile
// current last, which is checked before any folder is made of it; what
// counts as a finding is in profile_fuzz_run.h.
#include <cstddef>
#include <cstdint>

#include "user/fuzz/profile_fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UserFuzz::Prepare("profile_lastuser");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UserFuzz::RunOne("", data, size);
  return 0;
}
