/*
 * Takes the program from its first checks to its exit. Main turns away a second copy or an
 * unusable display, settles whether the resource viewer was asked for, and calls Run. Run takes
 * the password, starts up through Init or InitViewer, loops over input and the logical threads
 * until a quit is requested, and then shuts down. The two start-ups share helpers but mount
 * different resources, and their order matters because later steps use what earlier ones loaded.
 * Two flags carry the state: one ends the loop, the other selects the viewer.
 */
#include "startup/core_init.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/core_services.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/set_access.h"
#include "core/thread_manager.h"
#include "core/timer_queue.h"
#include "core/unit_constants.h"
#include "core/version.h"
#include "io/active_template.h"
#include "io/archive_password.h"
#include "io/file_crypt_stream.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/thread.h"
#include "startup/command_line.h"
#include "startup/data_cycles.h"
#include "startup/headless_pump.h"
#include "startup/instance_mapping.h"
#include "startup/mod.h"
#include "startup/services.h"

namespace Core {
namespace {

// Set by Quit and read between rounds of the main loop. Run clears it first, so a request made
// during the start-up counts, while one made before Run is forgotten.
bool g_quit = false;
bool g_viewer = false;

// How long the splash stays at least, in microseconds.
constexpr int64_t kSplashMicroseconds = 5'000'000;

// Read once, near the end of Init; changing it later does not alter the thread's priority here.
eConsoleVariable s_fixMediaPriority("s_fixMediaPriority", 0);

// Takes a folder and an optional name ending and logs the resources found. A leading '/' is added
// when the user left it out: "models" becomes "/models". Errors stay on the parser for its caller
// to report.
void SelectCommand(ActiveTemplate::eParser& parser) {
  parser.NextToken();
  std::string begin = parser.ReadString();
  if (!parser.GetError().empty()) return;
  std::string end;
  parser.NextToken();
  if (parser.GetType() != ActiveTemplate::eParser::End) {
    end = parser.ReadString();
    if (!parser.GetError().empty()) return;
  }
  // An empty name would turn into "/" below and start the listing at the root.
  if (begin.empty()) return;
  if (begin[0] != '/') begin = "/" + begin;
  eLogMessage(eLogMessage::Debug) << "Select " << begin << " " << end << "\n";
  const eResourceName folder(begin);
  // A typed name that would leave the game folders is refused on its line,
  // as exec does, instead of ending the program.
  std::string path;
  // Only the verdict is used; the listing itself works with the resource name, not with this path.
  if (!folder.TryToFileName(path)) {
    parser.SetError((eFormat("Resource name leaves its root folder - %1%") << folder.str()).GetText());
    return;
  }
  const eResourceName suffix(end);
  for (IO::Repository::eIterator it(folder, suffix.str()); it.IsValid(); it.Next()) {
    eLogMessage(eLogMessage::Debug) << it.GetName().str() << "\n";
  }
}

void ReloadInteractionsCommand(ActiveTemplate::eParser&) { Startup::Interaction().reload(); }

const eCommandRegistrar g_selectCommand("s_select", &SelectCommand,
                                        "s_select \"path_begin\" [\"path_end\"] - display repository resources");
const eCommandRegistrar g_reloadInteractionsCommand("ed_reloadInteractions", &ReloadInteractionsCommand,
                                                    "reload interactions");

// Answers the exit request while the menu pages' shut-down manager, which
// runs the orderly exit, is not part of the program: the main loop ends.
class eExitRequestStandIn : public eEventable {
 public:
  eExitRequestStandIn() {
    // Decided once, on construction. When the menus own the exit request this object subscribes to
    // nothing, so the request is not answered twice.
    if (!Startup::Menus().IsExitRequestOwned()) Subscribe(kEventExitRequest);
  }
  void HandleEvent(eEvent& event) override {
    if (event.id == kEventExitRequest) Quit();
  }
};

// Binds the core's calls into the resource layer, which it cannot reach
// itself: the localised texts for the version line, the repository's disk
// paths for the write checks. Until now names and keys stood for
// themselves.
void ConnectLowerLayers() {
  // The text is looked up at each call, so binding this before LoadTexts still gives the localised
  // texts afterwards.
  IoCalls().getText.Bind([](const std::string& key) { return std::string(GetText(key.c_str())); });
  IoCalls().getDiskPath.Bind([](const std::string& name) { return IO::Repository::GetDiskPath(eResourceName(name)); });
}

void ExecuteStartupFile(const char* name) {
  Journal(name);
  // Either file may be missing: the game folder then starts without it.
  if (!ActiveTemplate::ExecuteFile(name)) eLogMessage(eLogMessage::Debug) << name << " not found\n";
}

// Here, as in the helpers below, the journal entry is written before the work, so the last entry
// names the step that was under way.
void StartTimerQueue() {
  Journal("eTimerQueue::Start");
  eTimerQueue::Start();
}

// Has to run before anything divides by GetTicksPerMs, as the splash wait in Init does.
void InitTicks() {
  Journal("Core::InitTicksPerMs");
  InitTicksPerMs();
}

void InitUnits() {
  Journal("Units::Init");
  UpdateUnitConstants();
}

void CreateLogicalThreads() {
  Journal("Core::CreateThreads");
  CreateThreads();
}

void MarkStart() {
  Journal("Core::MarkStartTime");
  MarkStartTime();
}

// The texts come first because the version line is built from localised texts.
void LoadTextsAndVersion() {
  Journal("Core::LoadTexts");
  LoadTexts();
  Journal("Core::LogVersion");
  LogVersion();
  LogStandIns();
}

}  // namespace

void Main() {
  // Tested before anything else, so a second copy leaves without parsing switches or mounting
  // resources.
  if (InstanceMapping::IsOwnedByOther()) {
    // Whoever started this copy learns why nothing happens; the running
    // copy's window comes to the front where there is one.
    const std::string notice = "kestrand is already running (its lock: " + InstanceMapping::GetLockPath() + ")\n";
    std::fputs(notice.c_str(), stderr);
    std::fflush(stderr);
    InstanceMapping::ActivateOwner();
    return;
  }
  // 8 bits per pixel are the 256 colours the message asks for.
  if (Platform::GetDisplayBitsPerPixel() < 8) {
    Platform::MessageBox({"Error",
                          "Current display settings are not supported.\nPlease setup desktop to at minimum 256-color "
                          "mode and try again.",
                          Platform::eButtons::Ok, false});
    return;
  }
  // An unavailable lock is no reason to stop: the program starts with a warning and merely cannot
  // be noticed by a second copy.
  if (const std::string reason = InstanceMapping::GetUnavailableReason(); !reason.empty()) {
    eLogMessage(eLogMessage::Warning) << "Cannot take the lock " << InstanceMapping::GetLockPath() << " (" << reason
                                      << "): a second copy started now would not notice this one\n";
  }
  try {
    // This parses the command line into the key tree early, before anything is mounted.
    // InitRegistry later clears that tree and parses again.
    g_viewer = CheckViewerMode();
    if (g_viewer) {
      IO::Repository::SetViewerMode(true);
      // May change the working folder to the game folder, so it has to precede Run, whose viewer
      // start-up mounts relative paths such as "resource/font.pak".
      PrepareViewerPaths();
    }
    EnableLowFragmentationHeap();
    // Seeding from the tick count gives each start a different sequence.
    g_InterfaceRandom.SetSeed(Platform::GetTickCount());
    Run();
  } catch (...) {
    Platform::MessageBox({"Error", "Program will be terminated", Platform::eButtons::Ok, true});
    Error::Terminate();
  }
}

void Run() {
  g_quit = false;
  Journal("Secure::EnterPassword");
  const char* password = Secure::EnterPassword();
  // A null or empty password ends the run before any resource is mounted or window made.
  if (!password || !*password) return;
  // Set before either start-up mounts resources or reads files.
  IO::eFileCryptStream::SetPassword(password);
  Journal("eQuantControl::SaveFloatingPointControl");
  eQuantControl::SaveFloatingPointControl();
  Journal("Error::InstallTranslator");
  Error::InstallTranslator();

  // Lives until Run returns, so exit requests are answered during the start-up as well as in the
  // loop.
  const eExitRequestStandIn exitRequest;
  // From here an interrupt or a termination request is the request to close:
  // one that comes during the start-up is answered by the main loop's first
  // step, instead of cutting the start-up off.
  Platform::InstallCloseRequestHandler();
  if (g_viewer) {
    InitViewer();
  } else {
    Init();
  }
  Startup::Gui().createDesktop();
  Startup::Devices().acquireAllInput();
  Startup::AnnounceOnTerminal();

  // The flag is tested only between rounds: a Quit from pumpMessage still lets TickThreads run
  // once before the loop ends.
  while (!g_quit) {
    Startup::Devices().pumpMessage();
    TickThreads();
  }

  Shutdown();
  Journal("Core::RestoreStartDirectory");
  // Comes after Shutdown, so relative paths keep their meaning until everything is released. It
  // does nothing when PrepareViewerPaths did not change the folder.
  RestoreStartDirectory();
  Journal("Error::RemoveTranslator");
  Error::RemoveTranslator();
}

// The full game start. Resources are mounted first, then the key tree and texts are read, then the
// window and devices are made, and the logical threads come last, when what was set up before them
// is in place.
void Init() {
  Startup::eDeviceServices& devices = Startup::Devices();
  ConnectLowerLayers();

  MarkStart();
  const int64_t splashStart = Platform::QueryPerformanceCounter();

  const Startup::eWindowId splash = devices.showSplash();
  // The splash stands in as this copy's window until the main window exists and replaces it below,
  // so a second copy has something to bring to the front.
  InstanceMapping::SetWindow(splash);

  devices.splashStep("Mounting resources...");
  Journal("Mod::ScanMods");
  Mod::ScanMods();
  Journal("IO::Init");
  SetPatchCount(IO::Init());

  devices.splashStep("Starting engine...");
  eLogMessage(eLogMessage::Debug) << Platform::GetCommandLine() << "\n";

  InitRegistry();
  LoadTextsAndVersion();
  // Runs before the main window and the screen exist, while startup.at runs after them; a command
  // that needs a device belongs in the latter.
  ExecuteStartupFile("initialize.at");

  InstanceMapping::SetWindow(devices.createMainWindow());
  devices.initInput();
  devices.initScreen();
  devices.initMouse();
  devices.initKeyboard();

  Startup::Entities().initLodControl();
  Startup::Rendering().loadQualityPresets();
  Startup::Rendering().initText();
  InitTicks();
  Startup::GameControl().initSharedSprite();
  StartTimerQueue();
  ExecuteStartupFile("startup.at");

  // Checked after startup.at has run, so a value that file gives the variable counts. The variable
  // is looked up only when a replay was named.
  if (eRegistry::eKey("cmdline/replay").Exists() &&
      AccessVariable("s_shotMovie", eConsoleVariable::eType::Int).GetInt() != 0) {
    Startup::Rendering().setSpriteClockFollowsGameTime(true);
  }

  InitUnits();
  Startup::Menus().initUsers();
  devices.initSound();
  devices.initMedia();
  CreateLogicalThreads();

  if (s_fixMediaPriority.GetInt() != 0 && !Platform::SetCurrentThreadPriority(Platform::eThreadPriority::BelowNormal)) {
    ERROR_WARNING("Can't lower the main thread's priority");
  }

  // The splash stays up long enough to be read. Without a splash window
  // there is nothing to show, and nothing to wait for.
  if (splash != 0) {
    const int64_t ticksPerMs = GetTicksPerMs();
    // Multiplying before dividing keeps the fraction of a millisecond. With 10,000 ticks per
    // millisecond, 30,000,000 ticks give 3,000,000 microseconds, so the wait goes on for another
    // two seconds. Time spent starting up counts towards the five seconds, so a slow start adds no
    // wait.
    while ((Platform::QueryPerformanceCounter() - splashStart) * 1000 / ticksPerMs < kSplashMicroseconds) {
      Platform::Sleep(20);
    }
  }

  // The main window is activated before the splash closes, so there is no moment without a window.
  devices.activateMainWindow();
  devices.splashStep(nullptr);
  devices.closeSplash();
}

// The short start for the viewer: no splash, mods, sound or media, and two mounts in place of
// IO::Init. The fonts, settings, skin and environment it needs are loaded explicitly. Both starts
// end in the same Shutdown.
void InitViewer() {
  Startup::eDeviceServices& devices = Startup::Devices();
  ConnectLowerLayers();

  MarkStart();
  InitRegistry();
  Journal("IO::Repository::Mount");
  IO::Repository::Mount("resource/font.pak", "resource/interface/font/");
  // Must precede LoadTextsAndVersion, which reads the texts.
  IO::Repository::Mount("localization/", "resource/interface/text/");
  LoadTextsAndVersion();
  ExecuteStartupFile("initialize.at");

  devices.createMainWindow();
  devices.initInput();
  devices.initScreen();
  devices.initMouse();
  devices.initKeyboard();
  Startup::Entities().initLodControl();
  Startup::Rendering().loadQualityPresets();
  InitTicks();
  StartTimerQueue();
  ExecuteStartupFile("startup.at");

  InitUnits();
  Startup::Menus().initUsers();
  Startup::Rendering().loadFonts();
  Startup::GameControl().loadSettings();
  Startup::Gui().loadDefaultSkin();
  Startup::Scene().loadEnvironment();

  CreateLogicalThreads();
  devices.activateMainWindow();
}

// Rebuilds the key tree from its file. Clearing also drops the "cmdline" keys Main made, so the
// command line is parsed again, after the file, and replaces anything the file holds under
// "cmdline".
void InitRegistry() {
  Journal("Core::InitRegistry");
  eRegistry::GetRoot().Clear();
  eRegistry::LoadFile(eRegistry::kFileName);
  eEvent loaded;
  loaded.id = kEventRegistryLoaded;
  // Receivers see the keys of the file; the "cmdline" subtree is rebuilt only after they return.
  eEvent::Send(loaded);
  ParseCommandLine();
  Startup::Rendering().initCameras();
}

// Failure is only logged, and the start goes on.
void EnableLowFragmentationHeap() {
  eLogMessage line(eLogMessage::Debug);
  line << "Enabling Low Fragmentation Heap ";
  line << (Platform::EnableLowFragmentationHeap() ? "succeeded" : "failed") << "\n";
}

// Takes down what either start-up made, users of a service before the service: game data before
// the threads, the desktop before the screen, mods before the resource layer. The main window
// closes last.
void Shutdown() {
  Startup::Menus().closeStartPage();
  Journal("Core::DoneGameData");
  DoneGameData();
  Startup::GameControl().shutdown();
  Startup::Gui().destroyDesktop();
  Journal("Core::DestroyThreads");
  DestroyThreads();

  Startup::Rendering().releaseText();
  Startup::Rendering().clearQualityPresets();
  Startup::Entities().clearLodControl();

  Startup::eDeviceServices& devices = Startup::Devices();
  devices.shutdownScreen();
  devices.releaseMouse();
  devices.releaseKeyboard();
  devices.releaseInput();

  Journal("eRegistry::Clear");
  eRegistry::GetRoot().Clear();
  Journal("eTimerQueue::Clear");
  eTimerQueue::Clear();
  Startup::Menus().clearUsers();
  Journal("Mod::ClearMods");
  Mod::ClearMods();
  Journal("IO::Shutdown");
  IO::Shutdown();
  devices.closeMainWindow();
}

// Only sets the flag, so it may be called from inside an event handler or a thread's tick; the
// teardown follows in Run once the current round is over.
void Quit() { g_quit = true; }

bool IsQuitRequested() { return g_quit; }

bool IsViewerMode() { return g_viewer; }

// Run resets the quit flag itself but not the viewer flag, which would otherwise carry over into a
// later Run called without Main.
void ResetStartupState() {
  g_quit = false;
  g_viewer = false;
}

}  // namespace Core
