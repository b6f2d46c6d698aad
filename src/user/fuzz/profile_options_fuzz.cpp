// libFuzzer target: arbitrary bytes as the last user's option set
// (options.set) on an otherwise sound user folder, read over the default's
// and validated; what counts as a finding is in profile_fuzz_run.h.
#include <cstddef>
#include <cstdint>

#include "user/fuzz/profile_fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UserFuzz::Prepare("profile_options");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UserFuzz::RunOne("options.set", data, size);
  return 0;
}
