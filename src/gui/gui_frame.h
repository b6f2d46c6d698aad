// The GUI's three entries from the core: Init once the devices exist, Draw
// once per rendered frame (at the dialog layer, over the scene), Shutdown
// at the end. Between them the clock and quant steps flush the GUI event
// queue and the input devices hand their messages to the desktop.
#pragma once

namespace Render {
class eContext;
}

namespace GUI {

// Cursors, page scripts and menu locations, the desktop, the first page.
void Init();
// The scene view beneath (Services::GameControl), the desktop's live pass,
// then the cursor. Never during input routing or a flush: the core draws
// under its render lock, which the main thread holds for its whole tick.
void Draw(Render::eContext& context);
// Deferred destructions first, then the desktop, the pages and menu
// locations, the cursors and hit masks.
void Shutdown();

}  // namespace GUI
