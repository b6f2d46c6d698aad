#include "gui/gui_frame.h"

#include <cassert>

#include "core/core_services.h"
#include "core/service.h"
#include "device/services.h"
#include "gui/clipboard.h"
#include "gui/console.h"
#include "gui/cursors.h"
#include "gui/dda/server_box.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "gui/dialog_states.h"
#include "gui/dispatch_stack.h"
#include "gui/draw_context.h"
#include "gui/event_queue.h"
#include "gui/hit_mask.h"
#include "gui/input_root.h"
#include "gui/pages/pages.h"
#include "gui/screen_calls.h"
#include "gui/services.h"
#include "render/frame.h"
#include "render/layer_registry.h"
#include "startup/core_init.h"
#include "startup/services.h"

namespace GUI {

void Init() {
  RegisterStateNode(&CommandsSerializer(), "console");
  RegisterStateNode(&DialogState::Serializer(), "dialog_states");
  RegisterStateNode(&ServerWindowState(), "server_box");
  InitCursors();
  LoadPageScripts();
  Services::Menus().initLocations();
  // Nothing is there yet to be the new dialog's parent.
  auto* desktop = static_cast<eDesktop*>(CreateDialogOnDesktop("desktop"));
  SetDesktop(desktop);
  const char* page = Services::Menus().isTestMode() ? "test" : Core::IsViewerMode() ? "viewer" : "start";
  Services::Menus().showPage(page);
}

void Draw(Render::eContext& context) {
  // Painting reads the tree that routing and flushing change: never at the
  // same time on another thread. On the routing thread itself a handler may
  // draw a frame (progress through RedrawNow) while its own routing waits.
  assert(!IsBusyElsewhere() && "GUI::Draw entered while input is routed or events are flushed on another thread");
  eDrawContext drawing = eDrawContext::ForScreen(context, Render::LAYER_DIALOG);
  if (eDesktop* desktop = GetDesktop()) {
    // The scene view is one of the desktop's dialogs, in layers of its own.
    Services::GameControl().drawSceneView(context);
    desktop->Paint(drawing, 0);
  }
  RefreshCursor(drawing);
}

void Shutdown() {
  ClearDispatchStack();
  DestroyDeferredDialogs();
  if (eDesktop* desktop = GetDesktop()) desktop->Destroy();
  SetDesktop(nullptr);
  ModalDialogs().Clear();
  ShutdownPages();
  Services::Menus().shutdownLocations();
  ReleaseCursors();
  ClearHitMasks();
}

namespace {

// The core's frame, the devices' input and the start-up's sequences.
const Core::tBinding g_guiUpdate(Core::GuiCalls().update, [](int) { FlushEvents(); });
const Core::tBinding g_guiDraw(Core::GuiCalls().collectDrawList, [] { Draw(Render::GetMainContext()); });
const Core::tBinding g_guiHasDesktop(Device::Services::Gui().hasDesktop, [] { return GetDesktop() != nullptr; });
const Core::tBinding g_guiInput(Device::Services::Gui().handleInput, &SendInputToDesktop);
const Core::tBinding g_guiRedraw(Device::Services::Gui().redrawNow, &RedrawNow);
const Core::tBinding g_guiInit(Startup::Gui().createDesktop, &Init);
const Core::tBinding g_guiShutdown(Startup::Gui().destroyDesktop, &Shutdown);

}  // namespace

}  // namespace GUI
