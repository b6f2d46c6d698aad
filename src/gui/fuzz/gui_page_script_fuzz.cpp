// libFuzzer target: arbitrary bytes as a page script ("/interface/pages/
// script/fuzz.ps") loaded by the page core as the GUI start loads it, then
// every handler of it instantiated on a page of the desktop: created (its
// create event and key bindings), shown, sent every key, button and end
// event its table binds, and destroyed (its destroy event). Every input must
// end normally or with a fatal error of the program (Error::eError): a bad
// file, a type mismatch, a key without a code. A crash, a hang, a sanitizer
// report, an unbalanced work-context stack or a broken property below is a
// finding.
// Properties: after the desktop and the pages are gone no script host is
// left on the core's tables (clearing the core would say so), no page is
// current and the dispatch stack is empty.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/debug_stack.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/soft_link.h"
#include "device/key_code.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/event_queue.h"
#include "gui/input_root.h"
#include "gui/pages/dialog_page.h"
#include "gui/pages/page_script.h"
#include "gui/pages/pages.h"
#include "gui/skins.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "render/fuzz/fuzz_render_device.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "script/handler.h"
#include "startup/core_init.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

// The menu pages' scroller, as far as a page script needs it.
const GUI::eDialogRegistrar g_fuzzScroller("text_scroller", [] { return new eDialog(); });

const GUI::eDeviceReads& Reads() {
  static GUI::eDeviceReads reads = [] {
    GUI::eDeviceReads made;
    made.screenSize = [] { return tPoint2<int>(640, 480); };
    made.mousePosition = [] { return tPoint2<int>(320, 240); };
    made.mouseButtons = [] { return 0u; };
    made.keyModifiers = [] { return 0u; };
    made.mainWindowActive = [] { return true; };
    return made;
  }();
  return reads;
}

// A font of 8 x 10 blocks ("arial", the default style's family), and the two
// skins page scripts use.
void PutGameFolder() {
  std::string glyphs(256, static_cast<char>(8));
  auto put32 = [&glyphs](uint32_t value, int width) {
    for (int i = 0; i < width; ++i) glyphs.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  for (int c = 0; c < 256; ++c) put32(0, 2);
  put32(1, 2);
  for (int row = 0; row < 10; ++row) put32((1u << 8) - 1, 4);
  IoTests::PutMemoryFile("resource/interface/font/block.bin", glyphs);
  IoTests::PutMemoryFile("resource/interface/font/arial.font",
                         "{font {name \"Arial\"} {size 8} {height 10} {binary_data \"/interface/font/block.bin\"}}");
  IoTests::PutMemoryFile("resource/set/registry.reg",
                         "{registry {interfaceskin {default_skin {hint {offset \"3\"}}} "
                         "{main_menu_skin {button {text_style {normal \"c(ffffff)\"}}}}}}");
}

// Sends the page every script command its table binds.
void SendEveryEvent(eDialogPage& page) {
  const auto* table = static_cast<const Script::eFunctionTablePage*>(page.GetScriptHandler()->GetTable());
  std::vector<std::pair<int32_t, std::string>> events;
  for (const auto& entry : table->keys) events.emplace_back(5, entry.name.GetText());
  for (const auto& entry : table->buttons) events.emplace_back(6, entry.name.GetText());
  for (const auto& entry : table->ends) events.emplace_back(7, entry.name.GetText());
  const SoftLink<eDialogPage> alive(&page);
  for (const auto& [command, name] : events) {
    if (!alive.Get() || !alive->GetScriptHandler()) return;
    eDialog source;
    source.SetName(name);
    eDialog::eNotifyInfo info;
    info.command = command;
    info.code = command == 5 ? static_cast<int32_t>(Device::Input::StringToKey(name) & Device::Input::kKeyMask) : 3;
    info.source = &source;
    const GUI::eDispatchScope dispatching(alive.Get());
    alive->OnNotify(info);
  }
}

void RunHandlers() {
  auto* desktop = static_cast<GUI::eDesktop*>(GUI::CreateDialog("desktop", nullptr));
  GUI::SetDesktop(desktop);
  const std::vector<std::unique_ptr<Script::eScript>>& scripts = Script::PageCore().GetScripts();
  for (size_t s = 0; s < scripts.size(); ++s) {
    std::vector<std::string> names;
    for (const eTag& tag : scripts[s]->GetTags()) names.push_back(tag.GetText());
    if (names.empty()) names.push_back("fuzz");
    const SoftLink<eDialogPage> page(GUI::GetPage("", names, false));
    if (page.Get()) page->Activate();
    if (page.Get() && page->GetScriptHandler()) SendEveryEvent(*page.Get());
    GUI::FlushEvents();
    if (eDialogPage* left = page.Get()) left->Destroy();
    GUI::FlushEvents();
  }
}

void TearDown() {
  GUI::ClearDispatchStack();
  // The desktop's pages run their destroy events as it goes, and one may
  // raise a fatal error like any other event. Each runs once, so every try
  // gets further.
  for (int attempt = 0; attempt < 16 && GUI::GetDesktop(); ++attempt) {
    try {
      GUI::DestroyDeferredDialogs();
      if (GUI::eDesktop* desktop = GUI::GetDesktop()) desktop->Destroy();
      GUI::SetDesktop(nullptr);
    } catch (const Error::eError&) {
      GUI::ClearDispatchStack();
    }
  }
  if (GUI::GetDesktop()) Finding("the desktop outlived its tear-down", "");
  GUI::ModalDialogs().Clear();
  GUI::ClearEvents();
  if (GUI::GetCurrentPage()) Finding("a page is current after the desktop went", GUI::GetCurrentPage()->GetName());
  try {
    GUI::ShutdownPages();
  } catch (const Error::eError&) {
    Finding("a script host outlived its page", "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("gui-page-script");
  RenderFuzz::CreateQuietRenderDevice();
  GUI::SetDeviceReadsForTests(&Reads());
  PutGameFolder();
  Render::LoadFonts();
  Render::CreateTextLayers();
  eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
  eEvent loaded;
  loaded.id = Core::kEventRegistryLoaded;
  eEvent::Send(loaded);
  GUI::SetDefaultSkin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    IoTests::PutMemoryFile("resource/interface/pages/script/fuzz.ps",
                           std::string(reinterpret_cast<const char*>(data), size));
    GUI::LoadPageScripts();
    RunHandlers();
  } catch (const Error::eError&) {
    // A fatal error of the program: the clean way for a bad script to end.
  }
  if (!GUI::DispatchStack().empty()) Finding("the dispatch stack", std::to_string(GUI::DispatchStack().size()));
  TearDown();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
