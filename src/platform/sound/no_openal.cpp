// Built in place of the OpenAL back end when OpenAL is not found: the library
// cannot start on it, and the program runs without sound (tests choose the
// deterministic back end).
#include "platform/sound/sound_library.h"

namespace Platform::Sound {

std::unique_ptr<eOutput> MakeOpenAlOutput(std::string& error) {
  error = "the program was built without OpenAL";
  return nullptr;
}

bool HasOpenAl() { return false; }

}  // namespace Platform::Sound
