// What the skin, viewer and widget tests share: a key tree read from a text
// as the start-up reads it (event 999 after it), pictures made in memory
// (32-bit TGA frames, strips of them with their descriptions), and a
// fixture with a desktop, one skin for the widgets and their pictures.
// Tear-down leaves a key tree whose only skin is current, so no test sees
// another's skin index.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/timer_queue.h"
#include "gui/hit_mask.h"
#include "gui/skins.h"
#include "gui/tests/gui_test_support.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/resource_name.h"
#include "platform/clock.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/image_files.h"
#include "startup/core_init.h"
#include "testsupport/fake_clock.h"
#include "testsupport/io/text_data.h"

namespace GuiTests {

// Reads the text as "/set/registry.reg" and tells the subscribers of event
// 999, as the start-up does.
// The first line where two listings differ, for a failure's message.
inline std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string left = i < a.size() ? a[i] : "(none)";
    const std::string right = i < b.size() ? b[i] : "(none)";
    if (left != right) return "line " + std::to_string(i) + ":\n  " + left + "\n  " + right;
  }
  return "none";
}

inline void LoadKeyTree(const std::string& text) {
  IoTests::PutMemoryFile("resource/set/registry.reg", text);
  eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
  eEvent loaded;
  loaded.id = Core::kEventRegistryLoaded;
  eEvent::Send(loaded);
}

// The captions of the dialog boxes' standard buttons, "OK", "Cancel", "Yes"
// and "No", as the language files give them.
inline void LoadButtonCaptions() {
  IoTests::eTextReader reader(R"({"ok" "OK"} {"cancel" "Cancel"} {"yes" "Yes"} {"no" "No"})");
  Core::ReadTextBlock(*reader, "interface");
}

// A TGA of 32-bit ARGB pixels, top row first.
inline std::string MakeArgbTga(int width, int height, const std::function<uint32_t(int x, int y)>& pixel) {
  std::string body;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) RenderTests::PutLong(body, pixel(x, y));
  }
  return RenderTests::MakeTga(2, width, height, 32, 0x28, body);
}

// A strip "<name>.ebm" of `frames` frames "<name>_NN.tga" below the folder
// (a resource folder such as "/interface/test/"), each filled by the frame's
// own function.
inline void PutStrip(const std::string& folder, const std::string& name, int frames, int width, int height,
                     const std::function<uint32_t(int frame, int x, int y)>& pixel) {
  std::string description = "{bitmap";
  for (int f = 0; f < frames; ++f) {
    char file[64];
    std::snprintf(file, sizeof file, "%s_%02d.tga", name.c_str(), f);
    IoTests::PutMemoryFile("resource" + folder + file,
                           MakeArgbTga(width, height, [&](int x, int y) { return pixel(f, x, y); }));
    description += std::string(" {Frame \"") + file + "\"}";
  }
  IoTests::PutMemoryFile("resource" + folder + name + ".ebm", description + "}");
}

// The widgets' skin: face colours a test can tell apart, the block font's
// styles (the pressed button's spaced wider), the check picture, a dialog
// box's 10 x 10 close button ("/interface/test/close"), and the
// picture folders of the scroll bar, the slider and the list box (filled by
// PutScrollerPictures) and the tree view's and the combo box's button
// (whose tests fill them).
inline const char* WidgetSkinText() {
  return R"skin({registry {interfaceskin {default_skin
    {dialog {face_color "0x203040"} {frame_color "0x8090a0"} {text_style "c(e0e0e0)"} {frame_size "2"}}
    {button {text_style {normal "c(ffffff)"} {focused_mouse "c(ffff00)"} {focused_keyboard "c(00ffff)"}
                        {pressed "c(ff8000)p(4)"} {disabled "c(808080)"}}
            {face_color {normal "0x404040"} {focused_mouse "0x505050"} {focused_keyboard "0x606060"}
                        {pressed "0x303030"} {disabled "0x202020"}}}
    {checkbox {text_style {normal "c(ffffff)"} {focused_mouse "c(ffff00)"} {focused_keyboard "c(00ffff)"}
                          {pressed "c(ff8000)"} {disabled "c(808080)"}}
              {face_color {normal "0x101010"} {focused_mouse "0x202020"} {focused_keyboard "0x303030"}
                          {pressed "0x404040"} {disabled "0x505050"}}
              {check "/interface/test/check"}}
    {static_text {disabled_text_color "0x808080"}}
    {inputline {text_style "c(ffffff)"} {cursor_char "|"} {ro_text_color "0x808080"}
               {disabled_text_color "0x404040"} {modal_frame_color "0xff0000"} {blink_period "0.5"}
               {selection {face_color "0x0000ff"} {text_color "0xffff00"} {ro_face_color "0x000080"}
                          {ro_text_color "0x808000"}}}
    {group {text_style "c(ff0000)"}}
    {scrollbar {folder "/interface/test/scrollbar/"}}
    {listbox {face_color "0x102030"} {folder "/interface/test/listbox/"}
             {item {text_style {normal "c(ffffff)"} {selected "c(ffff00)"} {focused "c(00ffff)"}}
                   {face_color {normal "0x000000"} {selected "0x0000ff"} {focused "0x00ff00"}}
                   {selection_shrink "1"} {text_offset "2"}}}
    {slider {folder "/interface/test/slider/"}}
    {treeview {item {face_color {normal "0x010101"} {selected "0x020202"} {focused "0x030303"}}}
              {folder "/interface/test/treeview/"
                      {face_color {normal "0x040404"} {selected "0x050505"} {focused "0x060606"}}
                      {text_style {normal "c(040404)"}}}}
    {combobox {button "/interface/test/combo_button"} {drop_offset "3"}}
    {resizer {color_working "0xff00ff00"}}
    {dialogbox {title {offset "3"} {text_style "c(c0c0c0)"} {face_color "0x102040"}
                      {active {text_style "c(ffffff)"} {face_color "0x2040a0"}} {close_button "/interface/test/close"}}}
    {statusbar {text_style "c(a0a0a0)"} {height "14"}}
    {splitter {folder "/interface/test/splitter/"} {color_working "0xffff00ff"}}
  }}})skin";
}

// The check picture's frames: 12 x 12, frame f's pixels all 0xFF0000f0 + f,
// so a drawn frame tells which it is.
inline uint32_t CheckFramePixel(int frame) { return 0xFF0000F0u + static_cast<uint32_t>(frame); }

// The parts of the scroll bar and the slider, flat strips of known lengths
// (the bar's ends 16 and its thumb 10, the slider's ends 6 and its thumb 8,
// both 12 thick, the buttons five frames), and the list's separator.
inline constexpr int kScrollThickness = 12;
inline constexpr int kScrollBarEnd = 16;
inline constexpr int kScrollBarThumb = 10;
inline void PutScrollerPictures() {
  const struct {
    const char* folder;
    const char* name;
    int along;
    int frames;
  } parts[] = {
      {"scrollbar", "point", kScrollBarThumb, 5},
      {"scrollbar", "background", 16, 1},
      {"scrollbar", "prev", kScrollBarEnd, 5},
      {"scrollbar", "next", kScrollBarEnd, 5},
      {"slider", "point", 8, 5},
      {"slider", "background", 4, 1},
      {"slider", "filler", 4, 1},
      {"slider", "side1", 6, 1},
      {"slider", "side2", 6, 1},
  };
  auto pixel = [](int f, int, int) { return 0xFF000000u + static_cast<uint32_t>(f); };
  for (const auto& part : parts) {
    const std::string folder = std::string("/interface/test/") + part.folder + "/";
    PutStrip(folder, std::string("h_") + part.name, part.frames, part.along, kScrollThickness, pixel);
    PutStrip(folder, std::string("v_") + part.name, part.frames, kScrollThickness, part.along, pixel);
  }
  PutStrip("/interface/test/listbox/", "separator", 1, 4, 1, pixel);
}

class eWidgetTest : public eGuiTest {
 protected:
  void SetUp() override {
    eGuiTest::SetUp();
    Render::CreateCommonSpriteMesh();
    eTimerQueue::Clear();
    eTimerQueue::Start();
    PutStrip("/interface/test/", "check", 10, 12, 12, [](int f, int, int) { return CheckFramePixel(f); });
    PutStrip("/interface/test/", "close", 5, 10, 10, [](int, int, int) { return 0xFF808080u; });
    LoadKeyTree(WidgetSkinText());
    GUI::SetDefaultSkin();
    desktop_ = &MakeDesktop();
  }
  void TearDown() override {
    ResetKeyTree();
    eGuiTest::TearDown();
    eTimerQueue::Clear();
    GUI::ClearHitMasks();
    Render::ReleaseCommonSpriteMesh();
  }
  // One skin, current; class skinners read it again on their next lookup.
  static void ResetKeyTree() {
    LoadKeyTree("{registry {interfaceskin {default_skin}}}");
    GUI::SetDefaultSkin();
  }
  // Moves the clock on in 10-ms periods, ticking the timers.
  void RunMs(int ms) {
    const int64_t period = Platform::QueryPerformanceFrequency() / 100;
    for (int t = 0; t < ms; t += 10) {
      clock_.AdvanceMs(10);
      eTimerQueue::Tick(clock_.Counter(), period);
    }
  }
  static void Press(int32_t key, uint32_t modifiers = 0, uint16_t extra = 0) {
    GUI::SendInputToDesktop(Key(key, static_cast<uint16_t>(eMessage::kPress | extra), modifiers));
  }
  static void Release(int32_t key, uint32_t modifiers = 0) {
    GUI::SendInputToDesktop(Key(key, eMessage::kRelease, modifiers));
  }
  static void LeftDown() { GUI::SendInputToDesktop(Mouse(eMessage::kPress, 0x100)); }
  static void LeftUp() { GUI::SendInputToDesktop(Mouse(eMessage::kRelease, 0x100)); }

  TestSupport::eFakeClock clock_;
  GUI::eDesktop* desktop_ = nullptr;
};

}  // namespace GuiTests
