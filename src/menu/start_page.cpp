/*
 * Runs the program's start from a single page activation and offers checked ways to show a page by
 * name. OnActivated removes the page, sets the video mode, draws a wait window and reloads the
 * data before it looks at the command line. StartFromCommandLine or StartDefault then creates a
 * scene manager and hands over to OpenLevel, which loads into the installed manager and shows the
 * game page. A level that fails to load is logged and the empty one is tried instead. Screen, data
 * and page requests of the flow go through StartCalls, where a test can install its own object.
 */
#include "menu/start_page.h"

#include <algorithm>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/input_root.h"
#include "gui/menu/menu_factories.h"
#include "gui/menu/menu_skin.h"
#include "gui/pages/pages.h"
#include "gui/screen_calls.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/static_text.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "platform/char_table.h"
#include "scene/camera/aim_at_level.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "startup/core_init.h"
#include "startup/data_cycles.h"

namespace GUI {

namespace {

// Registered for the console and the scripts.
Core::eConsoleVariable s_showStartVideo("s_showStartVideo", true);
// The first page is "test".
Core::eConsoleVariable s_uiTestPage("ui_testPage", false);

eStartCalls* g_startCalls = nullptr;

}  // namespace

// The wait window's client and the room around its text.
constexpr tPoint2<int> kWaitClient(300, 100);
constexpr tPoint2<int> kWaitMargin(20, 30);
// The least width reserved for the text; longer text widens the window.
constexpr int32_t kWaitTextWidth = 250;

namespace {
// Bits of SetResolution: the mode of the options, handed to the mode change.
constexpr uint32_t kVideoModeOfOptions = 1 | 4;

bool PageClassExists(const std::string& name) {
  const std::vector<eDialogClass>& classes = DialogClasses();
  return std::any_of(classes.begin(), classes.end(), [&](const eDialogClass& entry) {
    // Both sides are lower-cased, so "Start" finds the class "start".
    return Platform::ToLowerCopy(entry.name) == Platform::ToLowerCopy(name);
  });
}

void WarnPageNotFound(const std::string& name) { ERROR_WARNING_FMT(eFormat("Page '%1%' not found") << name); }

}  // namespace

void eStartCalls::ApplyVideoMode() { SetResolution(kVideoModeOfOptions); }

// The qualifier is needed: a plain RedrawNow() would call this member again without end.
void eStartCalls::RedrawNow() { GUI::RedrawNow(); }

void eStartCalls::ReloadData() {
  // Mounting comes first, so that the reload reads from the newly mounted resources.
  IO::Repository::RemountBase();
  Core::ReloadData();
}

void eStartCalls::ShowPage(const std::string& name) { (void)ShowMenuPage(name); }

eStartCalls& StartCalls() {
  static eStartCalls real;
  return g_startCalls ? *g_startCalls : real;
}

void SetStartCallsForTests(eStartCalls* calls) { g_startCalls = calls; }

void OpenFirstPage(const std::string& name) {
  std::string shown = name;
  if (!PageClassExists(name)) {
    WarnPageNotFound(name);
    // If the start page itself has no class there is nothing to fall back on, and the call ends
    // with the warning alone.
    if (name == eDP_Start::kName) return;
    shown = eDP_Start::kName;
  }
  Core::eLogMessage(Core::eLogMessage::Debug) << "The first page: " << shown << "\n";
  GUI::ShowPage(shown, false);
}

bool ShowMenuPage(const std::string& name) {
  if (!PageClassExists(name)) {
    WarnPageNotFound(name);
    return false;
  }
  GUI::ShowPage(name, false);
  return true;
}

bool IsTestMode() { return s_uiTestPage.GetBool(); }

}  // namespace GUI

namespace {

const GUI::eDialogRegistrar g_startPage(eDP_Start::kName, [] {
  auto* page = new eDP_Start();
  page->SetName(eDP_Start::kName);
  return static_cast<eDialog*>(page);
});

// Resource names only: no parent folder, drive or root.
bool IsResourceName(const std::string& name) {
  // The empty test comes first because front() needs a character. A pair of dots is refused
  // anywhere, so "a..b" fails too, while a '/' further in, as in "a/b", passes.
  return !name.empty() && name.find("..") == std::string::npos && name.find(':') == std::string::npos &&
         name.front() != '/' && name.front() != '\\';
}

// Null means the key was not given. A key can be present with an empty value, so callers test the
// two separately.
const eRegistry::eNode* CommandLineKey(const eRegistry::eNode& line, const char* name) {
  return line.FindChild(name);
}

void WarnUnknownParameter(const std::string& name) {
  ERROR_WARNING_FMT(eFormat("Unknown command line parameter: %1%") << name);
}

}  // namespace

void eDP_Start::OnActivated() {
  // The page goes first; it stays allocated until the flow is over.
  const GUI::eDispatchScope running(this);
  Destroy();
  GUI::eStartCalls& calls = GUI::StartCalls();
  calls.ApplyVideoMode();
  ShowWaitWindow();
  calls.ReloadData();

  const eRegistry::eNode* line = eRegistry::eKey("cmdline").GetNode();
  // Tested before anything else, so "reset_options" wins over "edit" and "game".
  if (line->ChildCount() == 0 || CommandLineKey(*line, "reset_options")) {
    StartDefault();
    return;
  }
  if (!StartFromCommandLine()) {
    // At least one key exists here, and the first is named whatever it is: "-level x" alone is
    // reported as "level", because it starts nothing without "edit".
    WarnUnknownParameter(line->GetChild(0)->name);
    StartDefault();
  }
}

void eDP_Start::ShowWaitWindow() {
  GUI::eDesktop* desktop = GUI::GetDesktop();
  if (!desktop) return;
  eFrameView* window = nullptr;
  {
    // The skin is selected only while the window is built; the selector is gone before the frame
    // is drawn.
    const GUI::eMenuSkinSelector skin(GUI::kMainMenuSkin);
    window = GUI::CreateWindow2(desktop, Core::GetText("dialog_box/title_wait"), GUI::kWaitClient);
    window->SetName("wait");
    eStaticText* text = GUI::CreateLabel(window->client, Core::GetText("prepare_resources"), nullptr);
    const tPoint2<int> size = text->GetSize();
    // The margin counts on both sides: a text of 180 by 16 gives max(250, 180) + 40 = 290 by 76,
    // and one 400 wide gives 440.
    window->client->Resize(std::max(GUI::kWaitTextWidth, size.x) + 2 * GUI::kWaitMargin.x, size.y + 2 * GUI::kWaitMargin.y);
    text->SetLocation({eDialog::kCentre, eDialog::kCentre});
    window->SetLocation({eDialog::kCentre, eDialog::kCentre});
  }
  // The frame must be drawn between building and destroying the window, or it would not be seen.
  GUI::StartCalls().RedrawNow();
  window->Destroy();
}

// True means a start was carried out, even if only the default one. Returning false after
// StartDefault would make OnActivated warn and start a second time. When both keys are given,
// "edit" wins over "game".
bool eDP_Start::StartFromCommandLine() {
  const eRegistry::eNode* line = eRegistry::eKey("cmdline").GetNode();
  const eRegistry::eNode* edit = CommandLineKey(*line, "edit");
  if (!edit) {
    const eRegistry::eNode* game = CommandLineKey(*line, "game");
    if (!game) return false;
    Scene::eLevelLocation location;
    // Without a value the location stays empty, and OpenLevel loads the empty level.
    if (!game->value.empty()) location.Parse(game->value);
    if (!Scene::CreateManager("camp", true)) {
      // The scene managers make no manager of that mode.
      ERROR_WARNING("Unknown scene manager mode: camp");
      StartDefault();
      return true;
    }
    OpenLevel(location, game->value);
    return true;
  }
  if (const eRegistry::eNode* mod = CommandLineKey(*line, "sdlmod")) {
    // Checked before a manager is created; a refused name also gives up the level asked for.
    if (!IsResourceName(mod->value)) {
      WarnUnknownParameter("sdlmod");
      StartDefault();
      return true;
    }
    std::vector<std::string>& mods = eSDLReader::GetActiveMods();
    // A mod that is already active is not listed twice.
    if (std::find(mods.begin(), mods.end(), mod->value) == mods.end()) mods.push_back(mod->value);
  }
  Scene::eManager* manager = Scene::CreateManager("editor", true);
  if (const eRegistry::eNode* level = CommandLineKey(*line, "level")) {
    eTag difficulty;
    // Lower-cased, so "HARD" and "hard" give the same tag; "-level" without a value sets an empty
    // one.
    if (!level->value.empty()) difficulty.InitFromString(Platform::ToLowerCopy(level->value));
    manager->SetDifficulty(difficulty);
  }
  Scene::eLevelLocation location;
  if (edit->value.empty()) {
    ERROR_WARNING("-edit names no level: an empty level is opened");
  } else {
    location.Parse(edit->value);
  }
  OpenLevel(location, edit->value);
  return true;
}

void eDP_Start::StartDefault() {
  Scene::CreateManager("editor", true);
  OpenLevel(Scene::eLevelLocation(), std::string());
}

// The asked text serves the messages and tells a wanted empty level from a bad name: an empty map
// name is an error only when some text was asked for.
void eDP_Start::OpenLevel(const Scene::eLevelLocation& location, const std::string& asked) {
  Scene::eManager* manager = Scene::GetManager();
  // The last resort: a custom error here is logged and goes no further, so the flow still reaches
  // the game page.
  const auto loadEmpty = [manager] {
    try {
      const Error::eQuietScope quiet;
      manager->LoadLevel(Scene::eLevelLocation());
    } catch (const Error::eCustom& error) {
      Core::eLogMessage(Core::eLogMessage::Error) << "The empty level not loaded: " << error.message << "\n";
      Error::Clear();
    }
  };
  // Without a manager there is nothing to load or aim at, but the page is still shown.
  if (manager) {
    if (!asked.empty() && location.mapName.empty()) {
      // A name that leaves the map folder, or names no map.
      Core::eLogMessage(Core::eLogMessage::Error) << "Level \"" << asked << "\" not loaded: invalid level name\n";
      loadEmpty();
    } else {
      try {
        const Error::eQuietScope quiet;
        manager->LoadLevel(location);
      } catch (const Error::eCustom& error) {
        Core::eLogMessage(Core::eLogMessage::Error)
            << "Level \"" << asked << "\" not loaded: " << error.message
            << (error.location.empty() ? std::string() : " (" + error.location + ")") << "\n";
        // The failed load's error is cleared before the empty level is tried.
        Error::Clear();
        loadEmpty();
      }
    }
    Scene::AimAtLevel();
  }
  GUI::StartCalls().ShowPage(kGamePage);
}
