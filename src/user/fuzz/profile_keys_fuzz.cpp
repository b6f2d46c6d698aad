// libFuzzer target: arbitrary bytes as the last user's key bindings
// (keys.set) on an otherwise sound user folder, each binding then read by
// its name; what counts as a finding is in profile_fuzz_run.h.
#include <cstddef>
#include <cstdint>

#include "user/fuzz/profile_fuzz_run.h"
#include "user/keys.h"

namespace {

// Each binding the profile holds is read by its name.
void ReadEveryBinding() {
  const User::eKeys* keys = User::GetKeys();
  if (!keys) return;
  for (const User::eKeyValue* binding : keys->bindings) (void)User::GetKey(binding->GetName());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UserFuzz::Prepare("profile_keys");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UserFuzz::RunOne("keys.set", data, size, &ReadEveryBinding);
  return 0;
}
