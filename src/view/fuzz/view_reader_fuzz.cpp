// libFuzzer target: arbitrary bytes read as view bodies by the view factory,
// one after another (each a kind word and what follows it). Every input must
// end normally or with a fatal error (Error::eError); a crash, a hang, a
// sanitizer report or a work context left on the thread's stack is a
// finding. Each view read is then copied and activated, which takes whatever
// flags the text set, and the lights that are on prepare themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "platform/message_box.h"
#include "render/light_sources.h"
#include "view/view.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    for (int i = 0; i < 64; ++i) {
      const int32_t kind = reader.Next().kind;
      if (kind == eSDLToken::End || kind == eSDLToken::Error) break;
      tRef<eView> view = eView::Create(reader);
      tRef<eResource> copy = view->Instance(eResource::CopyFlag);
      (void)view->SetActive(eView::CommandActivate | eView::CommandRestartTimers);
      (void)view->UpdatePlacement();
      Render::RebuildActiveLights();  // active light views prepare their lights
    }
    reader.Close();
  } catch (const Error::eError&) {
    // The factory's and the reader's fatal errors: the clean way for bad
    // input to end.
  }
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
