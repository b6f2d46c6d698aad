#include "editor/browser/entity_browser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/rgba_color.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "device/key_code.h"
#include "editor/browser/entity_tree.h"
#include "editor/editor_selection.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/land/land_extender.h"
#include "gui/cursors.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/text_functions.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/tree_view.h"
#include "io/resource_name.h"
#include "render/image/bitmap_loading.h"
#include "scene/scene_object.h"
#include "startup/core_init.h"
#include "startup/mod.h"

namespace SceneEditor {

namespace {

// A record of texts one after the other, each after its size.
// Whether the record goes on with the size (the text), then past it.
bool NextSize(std::string_view& record, size_t size) {
  size_t recorded = 0;
  if (record.size() < sizeof recorded) return false;
  std::memcpy(&recorded, record.data(), sizeof recorded);
  if (recorded != size) return false;
  record.remove_prefix(sizeof recorded);
  return true;
}

bool NextText(std::string_view& record, std::string_view text) {
  std::string_view rest = record;
  if (!NextSize(rest, text.size()) || rest.substr(0, text.size()) != text) return false;
  record = rest.substr(text.size());
  return true;
}

// Writes sizes and texts in place into a record, doubling its room when the
// next piece would not fit; the record ends where the writing stopped.
template <class tRecord>
class eRecordWriter {
 public:
  eRecordWriter(tRecord& record, size_t guess) : record_(record) {
    record_.size = 0;
    if (record_.room < guess) Move(guess, 0);
    out_ = record_.bytes.get();
  }
  eRecordWriter(const eRecordWriter&) = delete;
  eRecordWriter& operator=(const eRecordWriter&) = delete;
  // Room for the next `size` bytes.
  void Room(size_t size) {
    const auto at = static_cast<size_t>(out_ - record_.bytes.get());
    if (at + size > record_.room) {
      Move(std::max(record_.room * 2, at + size), at);
      out_ = record_.bytes.get() + at;
    }
  }
  void Put(const void* bytes, size_t size) {
    if (size > 0) std::memcpy(out_, bytes, size);
    out_ += size;
  }
  void Finish() { record_.size = static_cast<size_t>(out_ - record_.bytes.get()); }

 private:
  // Into room of the size, the bytes written so far kept.
  void Move(size_t room, size_t kept) {
    std::unique_ptr<char[]> bytes(new char[room]);
    if (kept > 0) std::memcpy(bytes.get(), record_.bytes.get(), kept);
    record_.bytes = std::move(bytes);
    record_.room = room;
  }

  tRecord& record_;
  char* out_ = nullptr;
};

// The text of a mod class's colour (empty for none), each of the usual
// classes worked out once.
class eClassColours {
 public:
  eClassColours() {
    for (int modClass = 1; modClass < 3; ++modClass) colours_[modClass] = Mod::GetClassColour(modClass).ToString();
  }
  std::string_view Of(int modClass) {
    if (modClass >= 0 && modClass < 3) return colours_[modClass];
    other_ = Mod::GetClassColour(modClass).ToString();
    return other_;
  }

 private:
  std::string colours_[3];
  std::string other_;
};

constexpr uint32_t kBrowserKeyM = 0x32;
constexpr uint32_t kBrowserKeyEnter = 0x1C;
constexpr int32_t kEntityRowHeight = 18;
constexpr int32_t kEntityMaskWidth = 150;
constexpr int32_t kEntityBarHeight = 22;
constexpr int32_t kEntityTreeCodeActivated = 9;
constexpr int32_t kEntityTreeCodeHint = 16;
constexpr int32_t kEntityBusyCursor = 1;
const char kHumanFolderName[] = "-human/";

std::string LowerCaseName(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string DescWithoutExtension(const std::string& file) {
  const size_t slash = file.rfind('/');
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file;
  return file.substr(0, dot);
}

DDA::ePath ItemsToTreePath(const eEntityTree::tPath& items, bool folder) {
  DDA::ePath path;
  for (const std::string& item : items) path.Push(item);
  path.SetGroup(folder);
  return path;
}

// The row selected and revealed without the tree telling anyone.
void SelectRowQuietly(eTreeView& tree, const DDA::ePath& path) {
  const uint32_t saved = tree.flags & eDialog::kNotifyOff;
  tree.flags |= eDialog::kNotifyOff;
  tree.SelectPath(path, false);
  tree.flags = (tree.flags & ~eDialog::kNotifyOff) | saved;
}

// Whoever asks for the selection gets the human's breed or the
// description's file path without extension; empty when neither is known.
bool BrowserNameOfEntity(const eEntity& entity, std::string& name, bool& breed) {
  name = Services::Humans().breedOf(&entity);
  breed = !name.empty();
  if (breed) return true;
  const Entity::Raw::eDesc* desc = Entity::Raw::FindDesc(entity.GetDescName());
  if (!desc) return false;
  name = DescWithoutExtension(desc->file);
  return true;
}

const GUI::eDialogRegistrar g_entityBrowser("entity_browser", [] {
  auto* box = new eEntityBrowserBox();
  box->SetName("entity_browser");
  return static_cast<eDialog*>(box);
});

}  // namespace

// --- Browser -------------------------------------------------------------------------------

eEntityBrowser::eEntityBrowser() = default;
eEntityBrowser::~eEntityBrowser() = default;

void eEntityBrowser::Create() {
  eDialog::Create();
  Subscribe(kUnitSelectionEvent);
  Subscribe(kEntitySelectionEvent);
  // The skin's data read again may bring other pictures for new rows.
  Subscribe(Core::kEventRegistryLoaded);

  tree = GUI::CreateTreeView(this, {GetSize().x, std::max(0, GetSize().y - kEntityBarHeight - 2)}, kEntityRowHeight,
                             {0, 0});
  tree->SetName("tree");
  // Folders start closed; activating one opens or closes it, activating a
  // description raises 9.
  tree->treeFlags = eTreeView::kToggle | eTreeView::kEnterToggles | eTreeView::kConnectors | eTreeView::kTreeSkin;
  tree->options |= eListbox::kAutoScrollBar;
  tree->MapNotify(this, kEntityTreeCodeHint, kCommandHint);

  bar = GUI::CreatePanel(this, {GetSize().x, kEntityBarHeight}, {0, tree->GetSize().y + 2});
  bar->SetName("bar");
  mask = GUI::CreateInputLine(bar, kEntityMaskWidth, {0, 2});
  mask->SetName("mask");
  maskFrame_ = eInputLine::CreateFrame(mask, 2);
  mask->MapNotify(this, 3, kCommandMaskChanged);
  mask->MapNotify(this, 5, kCommandMaskEditing);
  find = GUI::CreateTextButton(bar, " Find ", {kEntityMaskWidth + 2, 2});
  find->SetName("find");
  find->MapNotify(this, 3, kCommandFind);
  find->SetEnabled(false);

  BindKey(kBrowserKeyM | Device::Input::kAlt, kCommandToggleScene, this);
  BindKey(kBrowserKeyEnter, kCommandNextMatch, this);
  MapEvent(kDescriptionsEvent, kCommandRebuild);
  OnSize();
}

void eEntityBrowser::OnSize() {
  eDialog::OnSize();
  if (!tree || !bar) return;
  const int32_t width = GetSize().x;
  tree->SetSize(width, std::max(0, GetSize().y - bar->GetSize().y - 2));
  tree->UpdateLayout();
  if (treeFrame) treeFrame->Destroy();
  treeFrame = GUI::CreateFrameAround(tree, -1);
  bar->SetSize(width, bar->GetSize().y);
  bar->SetLocation({0, tree->GetSize().y + 2});
  const int32_t buttonWidth = find ? find->GetSize().x : 0;
  if (find) find->SetLocation({width - buttonWidth, find->GetLocation().y});
  const int32_t maskWidth = std::max(0, width - buttonWidth - 2);
  if (mask) mask->SetSize(maskWidth, mask->GetSize().y);
  if (maskFrame_) maskFrame_->SetSize(maskWidth, maskFrame_->GetSize().y);
}

bool eEntityBrowser::TreePathOf(const std::string& name, bool breed, DDA::ePath& out) const {
  const std::string text = breed ? std::string("/entity/") + kHumanFolderName + name : name;
  if (text.compare(0, root.size(), root) != 0) return false;
  if (breed) {
    const std::string rest = text.substr(root.size());
    out = ItemsToTreePath(eEntityTree::Split(rest), !rest.empty() && rest.back() == '/');
    return true;
  }
  eEntityTree::tPath path = EntityTree().DisplayPath(text);
  eEntityTree::RemovePrefix(path, root);
  out = ItemsToTreePath(path, false);
  return true;
}

void eEntityBrowser::AddEntry(const std::string& name, bool breed) {
  DDA::ePath path;
  if (!tree || !TreePathOf(name, breed, path) || path.IsEmpty()) return;
  tree->AddPath(path);
}

void eEntityBrowser::Fill() {
  if (!tree) return;
  // Rows added to those there, or relabelled: no longer what a fill alone makes.
  filled_.valid = false;
  if (sceneOnly == 0) {
    // The catalogue's keys are relative to "/entity/", whatever the root.
    // One path is refilled for every entry, keeping its room. What the
    // fill is made from is recorded in the same walk (RecordFill keeps
    // it), rather than in a walk of its own over thousands of entries
    // long gone from the cache.
    DDA::ePath path;
    const auto& entries = EntityTree().entries;
    eClassColours colours;
    eRecordWriter record(filled_.entries, entries.size() * 8 * sizeof(size_t));
    for (const auto& [items, entry] : entries) {
      const std::string_view colour = colours.Of(entry.modClass);
      size_t length = sizeof(size_t) * (items.size() + 2) + colour.size();
      for (const std::string& item : items) length += item.size();
      record.Room(length);
      const size_t count = items.size();
      record.Put(&count, sizeof count);
      for (const std::string& item : items) {
        const size_t size = item.size();
        record.Put(&size, sizeof size);
        record.Put(item.data(), size);
      }
      const size_t colourSize = colour.size();
      record.Put(&colourSize, sizeof colourSize);
      record.Put(colour.data(), colourSize);
      if (items.empty()) continue;
      path.Clear();
      for (const std::string& item : items) path.Push(item);
      path.SetGroup(false);
      eTreeViewItem* row = tree->AddPath(path);
      if (!row || row->IsFolderLike() || entry.modClass == 0) continue;
      // The tree shows a name as it stands (a '<' opens no tag), so the
      // colour tag goes into its label after the indent tag.
      std::string label = row->GetCaption();
      const size_t indent = label.rfind(")>", label.size() - items.back().size());
      const size_t at = indent == std::string::npos ? 0 : indent + 2;
      label.insert(at, std::string("<c(") + Mod::GetClassColour(entry.modClass).ToString() + ")>");
      row->SetText(label);
    }
    record.Finish();
    filled_.entryCount = entries.size();
    for (const std::string& breed : Services::Humans().breedNames()) AddEntry(LowerCaseName(breed), true);
    return;
  }
  const eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    if (!entity || Entity::eLandExtender::Find(entity.Get())) continue;
    std::string name;
    bool breed = false;
    if (BrowserNameOfEntity(*entity, name, breed)) AddEntry(breed ? LowerCaseName(name) : name, breed);
  }
}

void eEntityBrowser::Rebuild() {
  if (!tree) return;
  GUI::SetCursorOverride(kEntityBusyCursor);
  // Every folder row's check box shows the same picture: the boxes made
  // during the fill (a row's box is made when it is drawn or asked for)
  // look it up once (the fill changes no repository entry).
  const Bitmap::eLookupBatch pictures;
  // A large catalogue refilled unchanged would spend most of its time
  // destroying rows and making the same ones again.
  const bool kept = sceneOnly == 0 && SameAsFilled() && tree->ResetRows();
  if (!kept) {
    tree->Clear();
    Fill();
    if (sceneOnly == 0) RecordFill();
  }
  tree->Renumber();
  GUI::ResetCursorOverride();
}

eEntityBrowser::eLook eEntityBrowser::CurrentLook() const {
  eLook look;
  look.treeFlags = static_cast<uint16_t>(tree->treeFlags & ~eTreeView::kExpandFolders);
  look.rowHeight = tree->rowHeight;
  look.buffered = (tree->flags & eDialog::kBuffered) != 0;
  look.skin = GUI::GetSkinIndex();
  return look;
}

void eEntityBrowser::RecordFill() {
  // The catalogue's entries were recorded by the fill's walk over them.
  filled_.valid = false;
  filled_.breeds = Services::Humans().breedNames();
  const std::vector<eListboxItem*>& rows = tree->GetItems();
  filled_.labelCount = rows.size();
  eRecordWriter labels(filled_.labels, rows.size() * 4 * sizeof(size_t));
  for (const eListboxItem* row : rows) {
    const std::string& label = row->GetCaption();
    const size_t size = label.size();
    labels.Room(sizeof size + size);
    labels.Put(&size, sizeof size);
    labels.Put(label.data(), size);
  }
  labels.Finish();
  filled_.root = root;
  filled_.look = CurrentLook();
  filled_.rowsVersion = tree->RowsVersion();
  filled_.valid = true;
}

bool eEntityBrowser::SameAsFilled() const {
  if (!filled_.valid || filled_.rowsVersion != tree->RowsVersion() || !(filled_.look == CurrentLook()) ||
      filled_.root != root) {
    return false;
  }
  const auto& entries = EntityTree().entries;
  if (entries.size() != filled_.entryCount) return false;
  std::string_view recorded = filled_.entries.View();
  for (const auto& [items, entry] : entries) {
    if (!NextSize(recorded, items.size())) return false;
    for (const std::string& item : items) {
      if (!NextText(recorded, item)) return false;
    }
    if (!NextText(recorded, entry.modClass == 0 ? std::string() : Mod::GetClassColour(entry.modClass).ToString())) {
      return false;
    }
  }
  if (!recorded.empty()) return false;
  if (Services::Humans().breedNames() != filled_.breeds) return false;
  const std::vector<eListboxItem*>& rows = tree->GetItems();
  if (rows.size() != filled_.labelCount) return false;
  std::string_view labels = filled_.labels.View();
  for (const eListboxItem* row : rows) {
    if (!NextText(labels, row->GetCaption())) return false;
  }
  return labels.empty();
}

std::string eEntityBrowser::GetValue() const {
  const eTreeViewItem* row = tree ? tree->GetRow(-1) : nullptr;
  // A folder names nothing to spawn, also a breed folder ("-human/german/"
  // would give "german/", which OK wrote into the property).
  if (!row || row->IsFolderLike()) return {};
  std::string joined;
  for (size_t i = 0; i < row->path.Size(); ++i) {
    joined += row->path[i].Name();
    joined += '/';
  }
  if (!joined.empty()) joined.pop_back();
  joined = LowerCaseName(joined);
  if (joined.compare(0, sizeof(kHumanFolderName) - 1, kHumanFolderName) == 0)
    return joined.substr(sizeof(kHumanFolderName) - 1);
  const size_t slash = joined.rfind('/');
  return slash == std::string::npos ? joined : joined.substr(slash + 1);
}

void eEntityBrowser::FindByMask(bool next) {
  if (!tree || !mask) return;
  std::string text = mask->GetCaption();
  if (text.empty()) return;
  if (text.find('*') == std::string::npos) text += '*';
  tree->FindAndReveal(text, next);
}

void eEntityBrowser::FindSelected() {
  std::vector<eEntity*> selection;
  GetEditorSelection(selection);
  if (selection.empty() || !tree) return;
  std::string name;
  bool breed = false;
  if (!BrowserNameOfEntity(*selection.front(), name, breed)) return;
  DDA::ePath path;
  if (TreePathOf(breed ? LowerCaseName(name) : name, breed, path)) SelectRowQuietly(*tree, path);
}

void eEntityBrowser::UpdateFind() {
  if (!find) return;
  std::vector<eEntity*> selection;
  GetEditorSelection(selection);
  find->SetEnabled(!selection.empty());
}

void eEntityBrowser::HandleEvent(eEvent& event) {
  if (event.id == kUnitSelectionEvent || event.id == kEntitySelectionEvent) UpdateFind();
  if (event.id == Core::kEventRegistryLoaded) filled_.valid = false;
  eDialog::HandleEvent(event);
}

void eEntityBrowser::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandFill:
      Fill();
      return;
    case kCommandToggleScene:
      sceneOnly = sceneOnly == 0 ? 1 : 0;
      Rebuild();
      return;
    case kCommandRebuild:
      Rebuild();
      return;
    case kCommandMaskChanged:
      FindByMask(false);
      return;
    case kCommandNextMatch:
      if (mask && GUI::GetKeyboardFocus() == mask) FindByMask(true);
      return;
    case kCommandFind:
      FindSelected();
      return;
    case kCommandMaskEditing:
      if (find) find->SetEnabled(false);
      return;
    case kCommandHint: {
      auto* out = static_cast<std::string*>(info.data);
      const eDialog* row = info.source;
      if (!out || !row) return;
      const GUI::eSkinParameter* style = const_cast<eDialog*>(row)->GetSkinParameter(2);
      tPoint2<int> size{0, 0};
      GUI::MeasureText(size, row->GetCaption(), style ? style->text : std::string());
      if (size.x > GetSize().x - 15) *out = row->GetCaption();
      return;
    }
    default:
      eDialog::OnNotify(info);
      return;
  }
}

// --- Box -----------------------------------------------------------------------------------

eEntityBrowserBox::eEntityBrowserBox() : eDialogBox(true) {}

void eEntityBrowserBox::Create() {
  eDialogBox::Create();
  SetTitle("Select entity");
  SetSize(250, 350);
  const Rect client = GetClientRect();
  browser = new eEntityBrowser();
  browser->Create();
  browser->SetParent(this);
  browser->SetLocation({client.left, client.top});
  browser->SetSize(client.right - client.left, client.bottom - client.top - 40);
  browser->tree->MapNotify(this, kEntityTreeCodeActivated, kOk);
  AddButtons(kButtonOk | kButtonCancel);
  SetTimer(kFillTimer, 1);
}

void eEntityBrowserBox::OnTimer(int key) {
  if (key != kFillTimer || !browser) {
    eDialogBox::OnTimer(key);
    return;
  }
  browser->Rebuild();
  // The written name is looked up where the tree shows it, so that a
  // description shown in the folder above is found too.
  DDA::ePath path;
  bool found = false;
  if (const Entity::Raw::eDesc* desc = Entity::Raw::FindDesc(value)) {
    found = browser->TreePathOf(DescWithoutExtension(desc->file), false, path);
  } else if (!value.empty()) {
    found = browser->TreePathOf(value, true, path);
  }
  if (found && browser->tree) SelectRowQuietly(*browser->tree, path);
}

void eEntityBrowserBox::OnNotify(eNotifyInfo& info) {
  if (info.command == kOk) {
    if (browser) {
      if (std::string chosen = browser->GetValue(); chosen != value) value = chosen;
    }
    eDialogBox::OnNotify(info);
  } else if (info.command == kCancel) {
    eDialogBox::OnNotify(info);
  }
}

void eEntityBrowserBox::DDA_Handle() {
  DDA::eParamHints hints;
  const std::string shown = browser ? browser->GetValue() : value;
  hints.SetFlag(DDA::eParamHints::FlagWrite, !shown.empty());
  switch (DDA::DeclareParameter("value", &typeid(eResourceName), hints)) {
    case DDA::eOperation::Get:
    case DDA::eOperation::Pack: {
      const eResourceName name(shown);
      DDA::Parameter<eResourceName>::Get(name);
      break;
    }
    case DDA::eOperation::Set:
    case DDA::eOperation::Unpack: {
      eResourceName written;
      DDA::Parameter<eResourceName>::Set(written);
      value = written.str();
      break;
    }
    default:
      break;
  }
  eResourceName rootName(browser ? browser->root : std::string());
  DDA::eParamHints rootHints;
  rootHints.SetFlag(DDA::eParamHints::FlagWrite, !rootName.empty());
  if (DDA::Parameter<eResourceName>("root_folder", &rootName, &rootHints) && browser) browser->root = rootName.str();
}

}  // namespace SceneEditor
