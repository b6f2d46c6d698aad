#include "platform/sound/openal_quiet.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace Platform::Sound {
namespace {

// ALSA's error handler type: file, line, function, error, printf format.
using eAlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using eSetAlsaErrorHandler = int (*)(eAlsaErrorHandler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietenAudioLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Read by OpenAL Soft when it first starts; 0 prints nothing.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // OpenAL Soft loads ALSA by this name itself, and so gets the same copy
    // with the handler set. Kept loaded: the handler must stay valid.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
      if (auto set = reinterpret_cast<eSetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(&IgnoreAlsaError);
      }
    }
  });
}

}  // namespace Platform::Sound
