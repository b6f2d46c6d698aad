#include "editor/browser/file_browser_box.h"

#include <bit>

#include "core/rgba_color.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "dda/value.h"
#include "editor/browser/file_names.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "startup/mod.h"

namespace SceneEditor {

namespace {

constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 450;
constexpr int32_t kTreeCodeFolderSelected = 10;
constexpr int32_t kTreeCodeFileSelected = 8;
constexpr int32_t kTreeCodeActivated = 9;
constexpr int32_t kTreeCodeRebuild = 14;

eDialog* OkButton(eDialog& box) { return box.FindByPath("ok"); }

void SetOkEnabled(eDialog& box, bool enabled) {
  if (eDialog* ok = OkButton(box)) ok->SetEnabled(enabled);
}

// The entries of a space-separated extension list, in order.
std::vector<std::string> SplitExtensions(const std::string& exts) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < exts.size()) {
    size_t end = exts.find(' ', start);
    if (end == std::string::npos) end = exts.size();
    if (end > start) out.push_back(exts.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool BeginsWith(const std::string& text, const std::string& start) {
  return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

// TreePath into a path that keeps its room from one file to the next.
void FillTreePath(std::string_view relative, DDA::ePath& path) {
  path.Reset();
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start) path.Push(relative.substr(start, end - start));
    start = end + 1;
  }
  path.SetGroup(relative.empty() || relative.back() == '/');
}

// Whether the text, normalised as a resource name, begins with the start
// (a normalised name), without making the normalised copy.
bool BeginsNormalised(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  // A normalised byte is its own normal form: equal bytes need no mapping.
  if (text.compare(0, start.size(), start) == 0) return true;
  for (size_t i = 0; i < start.size(); ++i) {
    char c = text[i];
    eResourceName::NormalizeBytes(&c, 1);
    if (c != start[i]) return false;
  }
  return true;
}

// Registered in the file that defines the boxes: the creator names the box
// by its registered name.
template <class T>
eDialog* MakeBox(const char* name) {
  auto* box = new T();
  box->SetName(name);
  return box;
}
const GUI::eDialogRegistrar g_fileBrowser("file_browser", [] { return MakeBox<eFileBrowserBox>("file_browser"); });
const GUI::eDialogRegistrar g_mapBrowser("map_browser", [] { return MakeBox<eMapBrowserBox>("map_browser"); });

}  // namespace

// A fill lists several extensions in one folder: rather than a walk of the
// whole folder per extension, one walk sorts its entries into one list per
// extension, each in key order, as that extension's own walk would meet
// them. The fill changes no repository entry, so the lists stay good for
// it.
struct eFileBrowserBox::eFillWalk {
  // One bit per extension of the fill: at most this many take the walk.
  static constexpr size_t kMostSuffixes = 64;
  struct eEntry {
    const std::string* key;
    const IO::eStorage* storage;
    uint64_t suffixes;  // bit i: the key ends with suffix i
  };
  std::string below;                  // the folder walked
  std::vector<std::string> suffixes;  // as the iterator takes them
  std::vector<eEntry> entries;        // in key order, each matching some suffix
  // For each suffix, the entries from its first match to past its last, so
  // that a listing passes over none of the folder's other files before or
  // after its own (nothing at all for a suffix no file has).
  struct eSpan {
    size_t begin = 0;
    size_t end = 0;
  };
  std::vector<eSpan> spans;

  eFillWalk(const eResourceName& folder, const std::vector<std::string>& exts) : below(folder.str()) {
    // The list takes the room the last fill left (empty), as a fill of
    // thousands of files would otherwise grow it from nothing each time.
    std::swap(entries, SpareEntries());
    entries.clear();
    for (const std::string& ext : exts) suffixes.push_back(SuffixOf(ext));
    // The keys below the folder, as an iterator walks them: the keys that
    // begin with the prefix lie between it and the first key above them
    // all. No name is made for a key until a listing asks for it.
    const std::string prefix = folder.GetRepositoryKey();
    const IO::Repository::eTable& table = IO::Repository::GetTable();
    const auto first = table.lower_bound(prefix);
    auto last = table.end();
    std::string above = prefix;
    while (!above.empty() && static_cast<unsigned char>(above.back()) == 0xFF) above.pop_back();
    if (!above.empty()) {
      above.back() = static_cast<char>(above.back() + 1);
      last = table.lower_bound(above);
    }
    // The suffixes by their last byte: a key is compared only with those
    // that end as it does. An empty suffix matches every key.
    spans.resize(suffixes.size());
    uint64_t byLastByte[256] = {};
    uint64_t everyKey = 0;
    for (size_t i = 0; i < suffixes.size(); ++i) {
      const std::string& suffix = suffixes[i];
      if (suffix.empty()) {
        everyKey |= uint64_t{1} << i;
      } else {
        byLastByte[static_cast<unsigned char>(suffix.back())] |= uint64_t{1} << i;
      }
    }
    // The list grows as it goes: counting the entries first would be a walk
    // of its own over thousands of nodes of the table.
    for (auto entry = first; entry != last; ++entry) {
      const std::string& key = entry->first;
      uint64_t matched = everyKey;
      if (!key.empty()) {
        for (uint64_t left = byLastByte[static_cast<unsigned char>(key.back())]; left != 0; left &= left - 1) {
          const size_t i = static_cast<size_t>(std::countr_zero(left));
          const std::string& suffix = suffixes[i];
          if (key.size() > suffix.size() && key.ends_with(suffix)) matched |= uint64_t{1} << i;
        }
      }
      if (matched != 0) {
        for (uint64_t left = matched; left != 0; left &= left - 1) {
          eSpan& span = spans[static_cast<size_t>(std::countr_zero(left))];
          if (span.begin == span.end) span.begin = entries.size();
          span.end = entries.size() + 1;
        }
        entries.push_back({&key, entry->second.get(), matched});
      }
    }
  }

  // The list's room is left, empty, for the next fill.
  ~eFillWalk() {
    entries.clear();
    std::swap(entries, SpareEntries());
  }
  eFillWalk(const eFillWalk&) = delete;
  eFillWalk& operator=(const eFillWalk&) = delete;

  // Never destroyed, as a picker may go after static destructors.
  static std::vector<eEntry>& SpareEntries() {
    static auto* spare = new std::vector<eEntry>;
    return *spare;
  }

  // The suffix an iterator matches for an extension that Populate is given.
  static std::string SuffixOf(const std::string& ext) { return eResourceName(eResourceName(ext).str()).str(); }

  // The bit of the extension's suffix for a walk of the folder, or 0.
  uint64_t BitOf(const std::string& folder, const std::string& ext) const {
    if (folder != below) return 0;
    const std::string suffix = SuffixOf(ext);
    for (size_t i = 0; i < suffixes.size(); ++i) {
      if (suffixes[i] == suffix) return uint64_t{1} << i;
    }
    return 0;
  }
};

eFileBrowserBox::eFileBrowserBox() : eDialogBox(true) {}
eFileBrowserBox::~eFileBrowserBox() = default;

const eResourceName& eFileBrowserBox::GetSubstPrefix() const {
  static const eResourceName prefix("$/");
  return prefix;
}

DDA::ePath eFileBrowserBox::TreePath(const std::string& relative) {
  DDA::ePath path;
  FillTreePath(relative, path);
  return path;
}

std::string eFileBrowserBox::NameOf(const DDA::ePath& path) {
  std::string name;
  for (size_t i = 0; i < path.Size(); ++i) {
    if (i > 0) name += '/';
    name += path[i].Name();
  }
  if (path.IsGroup() && !name.empty()) name += '/';
  return name;
}

std::string eFileBrowserBox::ShownFolder() const {
  if (!tree) return {};
  DDA::ePath folder = tree->currentFolder;
  folder.SetGroup(true);
  return eResourceName(NameOf(folder)).str();
}

void eFileBrowserBox::Create() {
  eDialogBox::Create();
  SetSize(kWidth, kHeight);
  title = "Select file";
  SetTitle(title);
  const Rect client = GetClientRect();
  const int32_t width = client.right - client.left;

  folderLine = GUI::CreateInputLine(this, width, {client.left, client.top});
  folderLine->inputFlags |= eInputLine::kReadOnly;
  folderLine->ApplyReadOnly();
  if (eDialog* frame = eInputLine::CreateFrame(folderLine, 2)) frame->SetName("frame_currentDir");

  tree = GUI::CreateTreeView(this, {width, client.bottom - client.top - 70}, 18, {client.left, client.top + 20});
  tree->SetName("tree");
  // One folder at a time; a click or Enter on a folder opens it; folders
  // first, then files, each in byte order.
  tree->treeFlags = eTreeView::kBrowse | eTreeView::kToggle | eTreeView::kEnterToggles | eTreeView::kClickAccepts |
                    eTreeView::kFoldersFirst | eTreeView::kSorted | eTreeView::kTreeSkin;
  tree->options |= eListbox::kAutoScrollBar | eListbox::kTypeAhead;
  tree->MapNotify(this, kTreeCodeFolderSelected, kCommandFolderSelected);
  tree->MapNotify(this, kTreeCodeFileSelected, kCommandFileSelected);
  tree->MapNotify(this, kTreeCodeActivated, kCommandFileActivated);
  tree->MapNotify(this, kTreeCodeRebuild, kCommandFill);

  const int32_t row = client.bottom - 45;
  nameLabel = GUI::CreateStaticText(this, "File:", {client.left, row});
  const int32_t lineLeft = client.left + nameLabel->GetSize().x + 5;
  nameLine = GUI::CreateInputLine(this, client.right - lineLeft, {lineLeft, row});
  nameLine->SetName("name");
  if (eDialog* frame = eInputLine::CreateFrame(nameLine, 2)) frame->SetName("frame_inputLine");
  nameLine->MapNotify(this, 3, kCommandNameTyped);

  CreateExtraControls();
  AddButtons(kButtonOk | kButtonCancel);
  SetOkEnabled(*this, false);
  ScheduleRebuild();
}

void eFileBrowserBox::ScheduleRebuild() {
  SetTimer(kRebuildTimer, 1);
  refreshPending = true;
}

void eFileBrowserBox::OnTimer(int key) {
  if (key != kRebuildTimer) {
    eDialogBox::OnTimer(key);
    return;
  }
  if (tree) tree->RebuildBrowse();
  refreshPending = false;
  Refresh();
}

eResourceName eFileBrowserBox::GetValue() const {
  // No value stays none: a bare prefix names no file.
  if (!UseSubst() || value.empty()) return value;
  eResourceName trimmed = value;
  trimmed.TrimRoot(GetRoot().str());
  return eResourceName(GetSubstPrefix().str() + trimmed.str());
}

void eFileBrowserBox::SetValue(const eResourceName& written) {
  value = written;
  DetectType();
  const std::string& prefix = GetSubstPrefix().str();
  if (BeginsWith(value.str(), prefix)) {
    useSubst = true;
    value = GetRoot().str() + value.str().substr(prefix.size());
  } else {
    useSubst = false;
  }
}

void eFileBrowserBox::DDA_Handle() {
  DDA::eParamHints nameHints;
  switch (DDA::DeclareParameter("value", &typeid(eResourceName), nameHints)) {
    case DDA::eOperation::Get:
    case DDA::eOperation::Pack: {
      const eResourceName shown = GetValue();
      DDA::Parameter<eResourceName>::Get(shown);
      break;
    }
    case DDA::eOperation::Set:
    case DDA::eOperation::Unpack: {
      // A browse button may pass the allowed extensions in the second word
      // of the property's browser hints.
      const char* extensions = nullptr;
      if (const DDA::eOperation* operation = DDA::CurrentOperation(); operation && operation->value) {
        const DDA::eParamHints& hints = operation->value->hints;
        if (hints.GetSource() == DDA::eParamHints::SourceBrowser && hints.sourceArgument != 0) {
          extensions = reinterpret_cast<const char*>(hints.sourceArgument);
        }
      }
      eResourceName written;
      DDA::Parameter<eResourceName>::Set(written);
      SetValue(written);
      if (extensions) {
        exts = extensions;
        ScheduleRebuild();
      }
      if (!refreshPending) Refresh();
      break;
    }
    default:
      break;
  }

  DDA::eParamHints textHints;
  textHints.SetFlag(DDA::eParamHints::FlagWrite, !exts.empty());
  if (DDA::Parameter<std::string>("exts", &exts, &textHints)) ScheduleRebuild();
  DDA::eParamHints rootHints = nameHints;
  rootHints.SetFlag(DDA::eParamHints::FlagWrite, !rootFolder.empty());
  if (DDA::Parameter<eResourceName>("root_folder", &rootFolder, &rootHints)) ScheduleRebuild();
  DDA::SwitchParameter("use_subst", &useSubst);
  if (DDA::SwitchParameter("file_must_exists", &fileMustExist)) ScheduleRebuild();
  DDA::eParamHints titleHints;
  titleHints.SetFlag(DDA::eParamHints::FlagWrite, !title.empty());
  if (DDA::Parameter<std::string>("title", &title, &titleHints)) SetTitle(title);
}

std::string eFileBrowserBox::MakeRelative(const std::string& name, const std::string& folder) {
  const std::string& root = GetRoot().str();
  if (!BeginsNormalised(name, root)) {
    // Left alone, with TrimRoot's warning.
    eResourceName relative(name);
    relative.TrimRoot(root);
    if (!BeginsWith(relative.str(), folder)) return {};
    return relative.str();
  }
  // A fill's names are normal already (normalising again changes no byte):
  // the rest after the root is copied. Any other name is normalised byte by
  // byte: the rest alone, on its way out of the name, the whole name never
  // copied.
  if (handingNormal_) {
    std::string relative(name.data() + root.size(), name.size() - root.size());
    if (!BeginsWith(relative, folder)) return {};
    return relative;
  }
  std::string relative(name.size() - root.size(), '\0');
  eResourceName::NormalizeBytes(name.data() + root.size(), relative.data(), relative.size());
  if (!BeginsWith(relative, folder)) return {};
  return relative;
}

void eFileBrowserBox::ApplyExtension(std::string& name) { SceneEditor::ApplyExtension(name, exts); }

void eFileBrowserBox::Populate(const std::string& ext) {
  if (!tree) return;
  const std::string folder = ShownFolder();
  const eResourceName extension(ext);
  // Only names below the folder shown can be relative to it: the walk
  // starts there rather than at the root.
  const eResourceName below(GetRoot().str() + folder);
  DDA::ePath path;
  // Each name handed over is a resource name's text; the mark goes with
  // the call, however it ends.
  struct eHandingNormal {
    bool& mark;
    explicit eHandingNormal(bool& mark) : mark(mark) { mark = true; }
    ~eHandingNormal() { mark = false; }
    eHandingNormal(const eHandingNormal&) = delete;
    eHandingNormal& operator=(const eHandingNormal&) = delete;
  };
  const auto relativeOf = [&](const eResourceName& name) {
    const eHandingNormal handing(handingNormal_);
    return MakeRelative(name.str(), folder);
  };
  const auto add = [&](const eResourceName& name, const IO::eStorage* storage) {
    const std::string relative = relativeOf(name);
    if (relative.empty()) return;
    FillTreePath(relative, path);
    eTreeViewItem* row = tree->AddPath(path);
    if (!row || row->IsFolderLike() || row->path.Size() != path.Size()) return;
    // Files that a mod brings show in the mod's colour.
    if (const int origin = Mod::ClassifyStorage(storage, name); origin != 0) {
      // The tree labels browse rows once, as they stand; the mark goes
      // around that label.
      row->SetText(std::string("<c(") + Mod::GetClassColour(origin).ToString() + ")>" + row->GetCaption());
    }
  };
  if (const uint64_t bit = walk_ ? walk_->BitOf(below.str(), ext) : 0; bit != 0) {
    eResourceName name;
    const eFillWalk::eSpan& span = walk_->spans[static_cast<size_t>(std::countr_zero(bit))];
    for (size_t at = span.begin; at < span.end; ++at) {
      const eFillWalk::eEntry& entry = walk_->entries[at];
      if ((entry.suffixes & bit) == 0) continue;
      eResourceName::FromFileName(*entry.key, name);
      add(name, entry.storage);
    }
  } else {
    for (IO::Repository::eIterator it(below, extension.str()); it.IsValid(); it.Next()) {
      add(it.GetName(), it.GetStorage());
    }
  }
  if (fileMustExist) return;
  // Folders on disk that hold no listed file yet, so that a new name can be
  // typed in them.
  std::string disk;
  if (!eResourceName(GetRoot().str() + folder).TryToFileName(disk)) return;
  IO::System::eFileFinder finder;
  if (!finder.Open(disk, "*.*")) return;
  for (; finder.IsValid(); finder.Next()) {
    if (!finder.IsFolder()) continue;
    const std::string& name = finder.GetName();
    if (name == "." || name == ".." || !IsNameUnderRoot(name)) continue;
    tree->AddPath(TreePath(folder + eResourceName(name).str() + "/"));
  }
}

bool eFileBrowserBox::Validate() {
  if (!nameLine || !tree) return false;
  const std::string& typed = nameLine->GetCaption();
  std::string name;
  if (typed.empty() || !TypedNameInFolder(ShownFolder(), typed, name)) return false;
  ApplyExtension(name);
  if (!IsNameUnderRoot(name)) return false;
  // FindRow answers the selected row for a path it lacks: ask for the index.
  // A folder's row is no file (the folder mark is not compared).
  if (fileMustExist) {
    const int32_t index = tree->FindRowIndex(TreePath(name));
    if (index < 0 || tree->GetRow(index)->IsFolderLike()) return false;
  }
  value = GetRoot().str() + name;
  return true;
}

void eFileBrowserBox::Refresh() {
  if (!tree) return;
  std::string relative;
  if (!value.empty()) {
    eResourceName trimmed = value;
    trimmed.TrimRoot(GetRoot().str());
    relative = trimmed.str();
  }
  tree->SelectPath(TreePath(relative), true);
  if (!tree->GetRow(-1)) {
    if (!tree->currentFolder.IsEmpty()) {
      tree->currentFolder.Reset();
      tree->RebuildBrowse();
    }
    SendNotify(kCommandFolderSelected, nullptr);
  }
  UpdateFolderLine();
  GUI::SetKeyboardFocus(fileMustExist ? static_cast<eDialog*>(tree) : nameLine);
}

void eFileBrowserBox::UpdateFolderLine() {
  if (!folderLine) return;
  const std::string shown = eResourceName(GetRoot().str() + ShownFolder()).GetPart(eResourceName::PartFolder);
  folderLine->SetText(shown);
  folderLine->SetHint(shown);
}

void eFileBrowserBox::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandFolderSelected:
      SetOkEnabled(*this, false);
      value = eResourceName();
      if (nameLine && GUI::GetKeyboardFocus() != nameLine) nameLine->SetText("");
      UpdateFolderLine();
      return;
    case kCommandFileSelected: {
      const eTreeViewItem* row = tree ? tree->GetRow(-1) : nullptr;
      if (!row) return;
      SetOkEnabled(*this, true);
      value = GetRoot().str() + NameOf(row->path);
      if (nameLine && GUI::GetKeyboardFocus() != nameLine && !row->path.IsEmpty()) {
        nameLine->SetText(std::string(row->path.Back().Name()));
      }
      return;
    }
    case kCommandFileActivated:
      if (Validate()) SendNotify(kOk, nullptr);
      return;
    case kCommandFill: {
      const std::vector<std::string> list = SplitExtensions(exts);
      if (list.empty()) {
        Populate("");
        return;
      }
      // In viewer mode every walk mounts its folder first: each keeps its
      // own walk.
      if (list.size() > 1 && list.size() <= eFillWalk::kMostSuffixes && !IO::Repository::IsViewerMode()) {
        walk_ = std::make_unique<eFillWalk>(eResourceName(GetRoot().str() + ShownFolder()), list);
      }
      // The lists point into the table: they go with the fill, however it
      // ends.
      struct eDropWalk {
        std::unique_ptr<eFillWalk>& walk;
        ~eDropWalk() { walk.reset(); }
      } const drop{walk_};
      for (const std::string& ext : list) Populate(ext);
      return;
    }
    case kCommandNameTyped: {
      // The tree follows the typed text first, so that the typed name, not
      // the row it found, is the value.
      if (tree && nameLine) {
        tree->typedText = nameLine->GetCaption();
        tree->TypeAheadSearch();
      }
      SetOkEnabled(*this, Validate());
      return;
    }
    default:
      eDialogBox::OnNotify(info);
      return;
  }
}

std::string eMapBrowserBox::MakeRelative(const std::string& name, const std::string& folder) {
  const std::string relative = eFileBrowserBox::MakeRelative(name, folder);
  std::string part = eResourceName::GetPartOf(relative, eResourceName::PartFolder);
  if (!part.empty() && part.back() == '/') part.pop_back();
  return part;
}

}  // namespace SceneEditor
