/*
 * Keeps the backdrop behind the menu pages: a picture filling the desktop, an optional shutter and
 * logo, and two lines of text. CreateDialogs builds these children from scratch, Update applies
 * the current location's settings to them, and HandleEvent runs both in response to interface
 * events. shown_, shownId_ and shownPicture_ remember what Update last applied, so an unchanged
 * picture is not loaded again. While a game is running, Update only switches the shutter, logo and
 * text and leaves picture, scene and media alone.
 */
#include "menu/background_page.h"

#include "core/format.h"
#include "core/version.h"
#include "dda/function.h"
#include "dda/parameter_accessor.h"
#include "device/sound/sound_manager.h"
#include "gamecontrol/interface_events.h"
#include "gui/desktop.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/menu/menu_factories.h"
#include "gui/menu/menu_skin.h"
#include "gui/pages/pages.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "menu/media.h"
#include "menu/navigation.h"
#include "scene/files/scene_manager.h"
#include "scene/play/scenario_message.h"
#include "scene/scene_object.h"

namespace {

// Constructing this object at static initialisation registers the page under its name. The lambda
// only allocates and names it; the children come later, in Create.
const GUI::eDialogRegistrar g_background(eDP_Background::kName, [] {
  auto* page = new eDP_Background();
  page->SetName(eDP_Background::kName);
  return static_cast<eDialog*>(page);
});

constexpr const char* kVersionStyle = "<s(8)c(120 120 120)f(arial_hq)>%1% (%2%)";
// The cinematic bands' dialog (the in-game interface's), when it is built.
constexpr const char* kShutter = "shutter_dialog";

// A reflected function without arguments: true when the request calls it.
bool CalledFunction(const char* name) {
  // A describe request still has to be closed with EndFunction, but its result is dropped. For a
  // call that result decides, and an execute request returns true without closing anything.
  switch (DDA::DeclareFunction(name, nullptr)) {
    case DDA::FunctionDescribe:
      (void)DDA::EndFunction();
      return false;
    case DDA::FunctionCall:
      return DDA::EndFunction();
    case DDA::FunctionExecute:
      return true;
    default:
      return false;
  }
}

// Accepts null because the logo and the shutter may be absent.
void ShowBoth(eDialog* dialog, bool shown) {
  if (!dialog) return;
  dialog->SetVisible(shown);
  dialog->SetEnabled(shown);
}

}  // namespace

namespace GUI {

bool IsGameRunning() { return GUI::GetPage("singleplayer", {}, true) != nullptr; }

}  // namespace GUI

void eDP_Background::Create() {
  // Lives until Create returns, so the call to CreateDialogs at the end falls within its lifetime.
  const GUI::eMenuSkinSelector skin(GUI::kMainMenuSkin);
  eLocator<eDialog>::Create();
  flags2 = static_cast<uint16_t>(flags2 & ~kHitTestable);
  flags |= kOwnSkinner;
  // Each of these ids has its own case in HandleEvent; an event added to one place needs the other
  // too.
  for (int id : {GameControl::kEventShutdownNow, GameControl::kEventSkinChanged, GameControl::kEventDesktopSized,
                 GameControl::kEventCameraTrajectory, GameControl::kEventScenarioMessage,
                 GameControl::kEventSceneDestroying}) {
    Subscribe(id);
  }
  CreateDialogs();
}

void eDP_Background::CreateDialogs() {
  if (const eDialog* desktop = GUI::GetDesktop()) Resize(desktop->GetSize().x, desktop->GetSize().y);
  // The pointers are cleared before the children are destroyed, so none dangles, and one whose
  // dialog is not rebuilt stays null for the checks in Update.
  picture_ = nullptr;
  shutter_ = nullptr;
  logo_ = nullptr;
  notice_ = nullptr;
  version_ = nullptr;
  DestroyChildren();
  const tPoint2<int> size = GetSize();
  picture_ = GUI::CreatePicture(this, std::string(), {0, 0});
  picture_->SetName("background");
  picture_->displayFlags |= GUI::eFXViewer::kStretch;
  picture_->Resize(size.x, size.y);
  shutter_ = GUI::CreateDialog(kShutter, this);
  if (shutter_) DDA::eParameter<bool>(shutter_, "on").Set(false);
  // Without the image logo_ stays null. Otherwise both its position and its size are scaled to the
  // desktop.
  if (IO::Repository::ImageExists(eResourceName(kLogo))) {
    logo_ = GUI::CreatePicture(this, kLogo, {static_cast<int>(kLogoAt * GetScaleX()), static_cast<int>(kLogoAt * GetScaleY())});
    logo_->SetName("logo");
    logo_->displayFlags |= GUI::eFXViewer::kStretch;
    const tPoint2<int> picture = logo_->GetSize();
    logo_->Resize(static_cast<int>(picture.x * GetScaleX()), static_cast<int>(picture.y * GetScaleY()));
    ShowBoth(logo_, false);
  }
  notice_ = GUI::CreateLabel(this, Core::GetText("copyright_string"), nullptr);
  notice_->SetName("notice");
  version_ = GUI::CreateLabel(
      this, (eFormat(kVersionStyle) << Core::GetProgramName() << Core::GetVersionText()).GetText(), nullptr);
  version_->SetName("version");
  // Both lines lie at the bottom, the notice above the version, in the
  // shutter's band; without the shutter they take the room they need.
  const int32_t band =
      shutter_ ? DDA::eParameter<int>(shutter_, "frame").Get() : notice_->GetSize().y + version_->GetSize().y;
  notice_->SetLocation({0, size.y - band});
  version_->SetLocation({0, size.y - band + notice_->GetSize().y});
  // Both lines start hidden, like the logo, until Update reads the location's flags.
  ShowBoth(notice_, false);
  ShowBoth(version_, false);
}

void eDP_Background::CloseManagerScene() {
  // A running game keeps its scene; only one left over from the menu is unloaded.
  if (GUI::IsGameRunning() || !Scene::GetCurrent()) return;
  if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
}

void eDP_Background::Update() {
  const GUI::Navigation::eDP_Location* location = GUI::Navigation::GetCurrentLocation();
  if (!location) return;
  ShowBoth(logo_, location->enableLogo);
  ShowBoth(notice_, location->enableNotice);
  ShowBoth(version_, location->enableNotice);
  if (shutter_) DDA::eParameter<bool>(shutter_, "on").Set(location->enableShutter);
  // Returning here also leaves the remembered state as it was, so it still describes the last menu
  // location applied.
  if (GUI::IsGameRunning()) return;
  const std::string id = location->GetId();
  const bool scene = !location->background.scene.empty();
  // The scene is dropped on the first showing, on a change of location, and whenever the location
  // names a scene, even if its id is unchanged.
  if (!shown_ || id != shownId_ || scene) CloseManagerScene();
  if (scene) {
    if (picture_) picture_->RemoveFX(0);
  } else if (picture_) {
    const std::string& name = location->background.picture;
    // Checked as well as the name: after a scene location has removed the picture, or
    // CreateDialogs has made a new one, the same name must be loaded again.
    const bool nothingShown = !picture_->HasFX(0);
    // An empty name keeps the picture shown before.
    if (!name.empty() && (nothingShown || !shown_ || name != shownPicture_)) {
      (void)picture_->SetFX(0, eResourceName(name).c_str(), 0);
      picture_->SetCurrent(0);
    }
  }
  if (location->background.tree) {
    GUI::eMedia::Play(location->background.tree.get());
  } else {
    GUI::eMedia::Stop(false);
  }
  shown_ = true;
  shownId_ = id;
  // An empty name is not stored, so shownPicture_ keeps naming the picture still on screen. Going
  // from A to a location without a picture and back to A needs no reload.
  if (!location->background.picture.empty()) shownPicture_ = location->background.picture;
}

void eDP_Background::CloseScene() {
  if (shown_ && picture_) picture_->RemoveFX(0);
  CloseManagerScene();
  GUI::eMedia::Stop(false);
}

void eDP_Background::HandleEvent(eEvent& event) {
  // Read once for the three camera and scenario cases, which act only when no game is running.
  const bool game = GUI::IsGameRunning();
  switch (event.id) {
    case GameControl::kEventShutdownNow:
      CloseScene();
      Destroy();
      return;
    case GameControl::kEventDesktopSized:
      // The rebuilt children are hidden and the picture is empty, so Update has to follow to
      // restore what the location asks for.
      CreateDialogs();
      Update();
      return;
    case GameControl::kEventSkinChanged:
      // Forgetting what was shown makes the next Update treat the location as new and load its
      // picture again.
      shown_ = false;
      shownId_.clear();
      shownPicture_.clear();
      return;
    case GameControl::kEventCameraTrajectory:
      if (!game) Device::Sound::Manager().UpdateListener();
      return;
    case GameControl::kEventScenarioMessage:
      if (!game) Scene::CurrentScenarioMessage().StartCamera();
      return;
    case GameControl::kEventSceneDestroying:
      if (!game) Scene::CurrentScenarioMessage().EndCamera();
      return;
    default:
      // Only events without a case above reach the base class.
      eLocator<eDialog>::HandleEvent(event);
      return;
  }
}

void eDP_Background::DDA_Handle() {
  eLocator<eDialog>::DDA_Handle();
  // EndGroup is called only when BeginGroup accepted the group, and without a shutter there is no
  // group at all.
  if (shutter_ && DDA::BeginGroup("shutter")) {
    shutter_->DDA_Handle();
    DDA::EndGroup();
  }
  // The three functions can be invoked by name through reflection; CalledFunction is true only for
  // a request that runs the one named.
  if (CalledFunction("Update")) Update();
  if (CalledFunction("CreateDialogs")) CreateDialogs();
  if (CalledFunction("CloseScene")) CloseScene();
}
