/*
 * Builds two lists of command names inside one box and turns the selected row into the box's text.
 * The names come from the mission command table, optionally joined by the thread statements;
 * ePlacer takes them out of one working list as the key tree assigns folders, and what remains
 * goes to the rest folder. The result is the parallel vectors `paths` and `names`, which FillItems
 * shows and NameAt searches. OK and a row activation both end in Accept, which records the name in
 * a list kept for the whole run.
 */
#include "editor/browser/command_browser.h"

#include <algorithm>

#include "gui/dialog_factory.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/listbox.h"
#include "io/key_tree.h"
#include "mission/mission_command.h"
#include "mission/threads/thread_statement.h"
#include "platform/char_table.h"

namespace SceneEditor {

namespace {

constexpr int32_t kCommandBoxWidth = 200;
constexpr int32_t kCommandBoxHeight = 450;
constexpr int32_t kRecentListHeight = 100;
constexpr int32_t kCommandListGap = 5;
constexpr size_t kRecentLimit = 5;

// The function-local static is built on first use, so both boxes and the free functions work on
// one list.
std::vector<std::string>& RecentNames() {
  static std::vector<std::string> recent;
  return recent;
}

// Whether the text begins with the start, letters compared without case.
bool StartsWithoutCase(const std::string& text, const std::string& start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    // The cast keeps bytes above 127 from reaching the table as negative values where char is
    // signed.
    if (Platform::ToLowerChar(static_cast<unsigned char>(text[i])) !=
        Platform::ToLowerChar(static_cast<unsigned char>(start[i]))) {
      return false;
    }
  }
  return true;
}

// The top folder is the empty string and adds no slash: "" and "Wait" give "Wait", "Logic" and
// "Wait" give "Logic/Wait".
std::string FolderJoin(const std::string& folderPath, const std::string& name) {
  return folderPath.empty() ? name : folderPath + "/" + name;
}

template <class T>
eDialog* MakeCommandBox(const char* name) {
  auto* box = new T();
  box->SetName(name);
  return box;
}
const GUI::eDialogRegistrar g_commandBrowser("command_browser",
                                             [] { return MakeCommandBox<eCommandBrowserBox>("command_browser"); });
const GUI::eDialogRegistrar g_threadCommandBrowser("command_browser2", [] {
  return MakeCommandBox<eThreadCommandBrowserBox>("command_browser2");
});

// The key tree's layout read into the browser; the names still unplaced
// shrink as keys place them.
struct ePlacer {
  eCommandBrowser& browser;
  std::vector<std::string>& unplaced;
  std::string rest;
  // A separate flag is needed because an empty `rest` is also a valid answer, the top folder.
  bool restSet = false;

  void Read(const eRegistry::eNode& key, const std::string& folderPath) {
    for (const auto& child : key.children) {
      const std::string& name = child->name;
      if (name == "$") {
        // The first "$" met in depth-first order wins; later ones change nothing.
        if (!restSet) rest = folderPath;
        restSet = true;
      } else if (name.size() > 1 && name[0] == '$') {
        const std::string wanted = name.substr(1);
        const auto found = std::find(unplaced.begin(), unplaced.end(), wanted);
        // The name is unknown or an earlier key has already taken it.
        if (found == unplaced.end()) continue;
        unplaced.erase(found);
        // Both vectors grow together, since NameAt uses an index found in `paths` to read `names`.
        browser.paths.push_back(FolderJoin(folderPath, wanted));
        browser.names.push_back(wanted);
      } else if (name == "quest") {
        browser.questFolder = FolderJoin(folderPath, "quest");
        for (auto it = unplaced.begin(); it != unplaced.end();) {
          if (!StartsWithoutCase(*it, "quest")) {
            ++it;
            continue;
          }
          browser.paths.push_back(FolderJoin(folderPath, *it));
          browser.names.push_back(*it);
          // erase returns the element that follows, so the iterator moves on by itself only when
          // nothing was erased.
          it = unplaced.erase(it);
        }
      } else {
        Read(*child, FolderJoin(folderPath, name));
      }
    }
  }
};

}  // namespace

const std::vector<std::string>& RecentCommands() { return RecentNames(); }

// An earlier copy is removed before the limit is tested, so choosing one of five listed names
// again moves it to the front and drops none. A sixth, new name pushes out the oldest.
void AddRecent(const std::string& name) {
  std::vector<std::string>& recent = RecentNames();
  recent.erase(std::remove(recent.begin(), recent.end(), name), recent.end());
  if (recent.size() >= kRecentLimit) recent.pop_back();
  recent.insert(recent.begin(), name);
}

void ClearRecentCommands() { RecentNames().clear(); }

void eRecentCommandBrowser::FillItems() {
  for (const std::string& name : RecentNames()) AddPath(name);
}

void eCommandBrowser::Init(bool withStatements) {
  paths.clear();
  names.clear();
  questFolder.clear();
  restFolder.clear();
  std::vector<std::string> unplaced = Helper::MissionCommandCalls().commandNames();
  // Statements join the same list as the commands, so the layout keys place them by the same
  // rules.
  if (withStatements) {
    for (const Helper::Thread::eStatementKind* kind = Helper::Thread::FirstStatementKind(); kind; kind = kind->next) {
      unplaced.emplace_back(kind->name);
    }
  }
  ePlacer placer{*this, unplaced, {}, false};
  if (const eRegistry::eKey key("commandset"); key.Exists()) placer.Read(*key.GetNode(), "");
  // What is left over is known only after the whole tree has been read. With no "commandset" key
  // this is the top folder, and every name lands there.
  restFolder = placer.rest;
  // Only the leftovers are sorted; names placed by a key keep the order of the keys.
  std::sort(unplaced.begin(), unplaced.end());
  for (const std::string& name : unplaced) {
    paths.push_back(FolderJoin(restFolder, name));
    names.push_back(name);
  }
}

void eCommandBrowser::FillItems() {
  for (const std::string& path : paths) AddPath(path);
}

void eCommandBrowser::GetSortMode(int32_t& out) {
  // The shown folder ends with '/' below the top while restFolder never
  // does: the first test holds only when both are the top.
  // Without a "quest" key every folder begins with the empty quest folder.
  out = folder == restFolder || StartsWithoutCase(folder, questFolder) ? kSortFoldersFirst : 0;
}

std::string eCommandBrowser::NameAt(const std::string& path) const {
  const auto found = std::find(paths.begin(), paths.end(), path);
  return found == paths.end() ? std::string() : names[static_cast<size_t>(found - paths.begin())];
}

// --- Boxes ---------------------------------------------------------------------------------

eCommandBrowserBox::eCommandBrowserBox() : eDialogBox(true) {}

void eCommandBrowserBox::Create() {
  eDialogBox::Create();
  SetSize(kCommandBoxWidth, kCommandBoxHeight);
  SetTitle("Select command");
  const Rect client = GetClientRect();
  const int32_t width = client.right - client.left;

  recent = new eRecentCommandBrowser();
  recent->Create();
  recent->SetParent(this);
  recent->SetLocation({client.left, client.top});
  recent->Resize(width, kRecentListHeight);
  recent->SetName("recent");
  recent->MapNotify(this, eBrowser::kSelectionChanged, kCommandRecentChanged);
  recent->MapNotify(this, eBrowser::kItemActivated, kCommandActivated);
  recent->Init("", "");
  GUI::CreateFrameAround(recent, -1);

  commands = new eCommandBrowser();
  // The bool overload fills `paths` and must run before Init("", "") below, because FillItems only
  // reads what it collected.
  commands->Init(withStatements != 0);
  commands->Create();
  commands->SetParent(this);
  const int32_t top = client.top + recent->GetSize().y + kCommandListGap;
  commands->SetLocation({client.left, top});
  // With a client area 420 high and a recent list of 100, the list starts at 105 and is 280 high,
  // which leaves 35 below it. The max keeps a very short box from giving a negative height.
  commands->Resize(width, std::max(0, client.bottom - client.top - recent->GetSize().y - 40));
  commands->MapNotify(this, eBrowser::kSelectionChanged, kCommandCommandsChanged);
  commands->MapNotify(this, eBrowser::kFolderChanged, kCommandCommandsChanged);
  commands->MapNotify(this, eBrowser::kItemActivated, kCommandActivated);
  commands->Init("", "");
  if (eListbox* list = commands->GetList()) list->options |= eListbox::kTypeAhead;
  commands->SetName("commands");
  GUI::CreateFrameAround(commands, -1);

  AddButtons(kButtonOk | kButtonCancel);
  // Nothing is selected yet, so OK starts disabled. The button can be found only once AddButtons
  // has made it.
  if (eDialog* ok = FindByPath("ok")) ok->SetEnabled(false);
}

void eCommandBrowserBox::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandCommandsChanged: {
      // Only one list keeps a selection, so it is clear which row Accept should take.
      if (recent && recent->GetList()) recent->GetList()->Select(-1);
      const eBrowser::eEntry* entry = commands ? commands->SelectedEntry() : nullptr;
      if (eDialog* ok = FindByPath("ok")) ok->SetEnabled(entry && !entry->folder);
      return;
    }
    case kCommandRecentChanged:
      if (eDialog* ok = FindByPath("ok")) ok->SetEnabled(true);
      // Accept looks at the command list first, so a row left selected there would win over the
      // recent name.
      if (commands && commands->GetList()) commands->GetList()->Select(-1);
      return;
    case kCommandActivated:
    case kOk:
      Accept(info);
      return;
    default:
      eDialogBox::OnNotify(info);
      return;
  }
}

void eCommandBrowserBox::Accept(eNotifyInfo& info) {
  // Activating a row arrives here without the button, so it has to respect the button's disabled
  // state too.
  if (eDialog* ok = FindByPath("ok"); ok && (ok->flags & kEnabled) == 0) return;
  std::string name;
  if (const eBrowser::eEntry* entry = commands ? commands->SelectedEntry() : nullptr) {
    // A folder row keeps the box open.
    if (entry->folder) return;
    // Below the top `folder` ends with a slash, so "Logic/" and "Wait" give the same "Logic/Wait"
    // that FolderJoin stored.
    name = commands->NameAt(commands->folder + entry->name);
  } else if (const eBrowser::eEntry* chosen = recent ? recent->SelectedEntry() : nullptr) {
    name = chosen->name;
  }
  if (!name.empty()) AddRecent(name);
  SetText(name);
  // An activation arrives as kCommandActivated; the base class has to see it as OK, and the text
  // is set before that.
  info.command = kOk;
  eDialogBox::OnNotify(info);
}

}  // namespace SceneEditor
