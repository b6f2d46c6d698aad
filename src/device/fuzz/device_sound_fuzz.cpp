// libFuzzer target: arbitrary bytes through the sound readers of the
// devices. Every input must end normally or with the fatal error
// (Error::eError); a crash, a hang, a sanitizer report, a work-context stack
// left unbalanced, or a broken result below is a finding.
//
// The first byte chooses the reader (modulo 2), the rest is the text:
//   0 a folder's "folder.set", read when its bank is made: a bank is kept
//     only when its file was read whole, and its group is one of the five
//   1 the media streams of a saved game: every slot read keeps a channel
//     that exists, and the slots' indexes are their places

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "device/sound/media_manager.h"
#include "device/sound/sound_manager.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

void ReadFolderSet(const std::string& text) {
  IO::Repository::Clear();
  IoTests::PutMemoryFile("resource/sound/sound.set", R"({sound {loudness "default" 2 30} {loudness "far" 10 200 3}})");
  IoTests::PutMemoryFile("resource/sound/fuzz/folder.set", text);
  IoTests::PutMemoryFile("resource/sound/fuzz/a.wav", "RIFF");
  Device::Sound::eManager& manager = Device::Sound::Manager();
  manager.Init();  // sound is disabled: only sound.set is read, and the banks go
  try {
    const Device::Sound::eFolder* bank = manager.GetFolder("fuzz/");
    if (bank->channel.group < 0 || bank->channel.group >= Device::Sound::kGroupCount) Finding("a group out of range");
    if (bank->entries.size() != 1 || bank->entries[0].folder != bank) Finding("the entry is not the bank's");
  } catch (const Error::eError&) {
    if (manager.Folders().count("fuzz/") != 0) Finding("a bank whose folder.set failed was kept");
  }
}

void ReadMediaRecords(std::string text) {
  IO::Repository::Clear();
  IoTests::PutMemoryFile("resource/music/a.wav", "RIFF");
  Device::Media::eManager& manager = Device::Media::Manager();
  manager.Shutdown();
  try {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    manager.Load(reader);
    reader.Close();
  } catch (const Error::eError&) {
    // The fatal error: the clean way for bad input to end.
  }
  for (size_t i = 0; i < manager.Streams().size(); ++i) {
    const Device::Media::eStream& slot = manager.Streams()[i];
    if (slot.index != static_cast<int32_t>(i)) Finding("a slot's index is not its place");
    if (!slot.name.empty() && (slot.channel < 0 || slot.channel >= Device::Media::kChannelCount)) {
      Finding("a slot kept a channel that does not exist");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("device-sound");
  Core::FindVariable("snd_disable")->SetInt(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] % 2 == 0) {
      ReadFolderSet(text);
    } else {
      ReadMediaRecords(std::move(text));
    }
  } catch (const Error::eError&) {
    // sound.set itself is fine; nothing else may raise outside the readers.
    Finding("an error outside the reader");
  }
  if (!eDebugStack::Current()->Entries().empty()) Finding("a work context left on the stack");
  IO::Repository::Clear();
  return 0;
}
