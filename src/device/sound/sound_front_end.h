// The sound front end: how the rest of the program makes sounds. A sound is
// named by its path below "/sound/" without that prefix: a folder and a file
// ("weapons/rifle/shot", an extension is ignored) plays that file, a folder
// alone plays one of its files drawn from a shuffle bag. Each play returns a
// handle (-1: none) by which the sound is moved or stopped; a handle whose
// voice has been freed meanwhile is ignored.
//
// 3D sounds (Play, PlayLoop) start at the next quant if the arbitration lets
// them; interface sounds (PlayInterface*) have no place and start at once.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "math/vec3.h"

namespace Device::Sound {

// `owner` is the entity the sound belongs to and `extra` what its folder's
// scene signal passes on; both may be null and are not owned.
int32_t Play(const std::string& name, const Vec3& position, const void* owner = nullptr, const void* extra = nullptr);
int32_t PlayLoop(const std::string& name, const Vec3& position, const void* owner = nullptr,
                 const void* extra = nullptr);
int32_t PlayInterface(const std::string& name);
int32_t PlayInterfaceLoop(const std::string& name);

// Ends the sound and its periodic signal; false for a handle without a voice.
// The voice is freed by the next quant.
bool Stop(int32_t handle);
void SetPosition(int32_t handle, const Vec3& position);
// Loads a folder's sounds (or the one named sound) and makes their banks, so
// that their first play reads no file.
void Preload(const std::string& name);
// Reopens sound with the current options, the media streams suspended
// meanwhile (the audio options page, after a change of speakers, rate or
// buffers).
void Restart();

}  // namespace Device::Sound
