/*
 * Builds views from data text and keeps the state common to every kind. Create picks the maker by
 * the kind word, then Load drives Read through its phases: the name first, then one call per
 * block, then a closing step that settles the default layer. Kinds register themselves during
 * static construction, in no fixed order. Once attached to a bone, a view asks its placement and
 * requests its updates through the bone services.
 */
#include "view/view.h"

#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "render/layer_registry.h"
#include "view/services.h"

namespace {

enum : int32_t {
  kViewLayer = 1,
  kViewGround,
  kViewVisible,
  kViewName,
  kViewNotifyOwner,
  kViewNoCastShadows,
  kViewNoGetShadows,
  kViewDecalTarget,
  kViewDecalTargetDynamic,
  kViewFire,
  kViewNoGroupMesh,
  kViewDelay,
  kViewNightOnly,
};

// Head of the list that the keywords below are built with. It is null before any of their
// constructors runs, and a reader knows these words only while the list is pushed.
eSDLKeyword* g_viewKeywords = nullptr;
const eSDLKeyword g_viewLayer(g_viewKeywords, "Layer", kViewLayer);
const eSDLKeyword g_viewGround(g_viewKeywords, "Ground", kViewGround);
const eSDLKeyword g_viewVisible(g_viewKeywords, "Visible", kViewVisible);
const eSDLKeyword g_viewName(g_viewKeywords, "Name", kViewName);
const eSDLKeyword g_viewNotifyOwner(g_viewKeywords, "NotifyOwner", kViewNotifyOwner);
const eSDLKeyword g_viewNoCastShadows(g_viewKeywords, "NoCastShadows", kViewNoCastShadows);
const eSDLKeyword g_viewNoGetShadows(g_viewKeywords, "NoGetShadows", kViewNoGetShadows);
const eSDLKeyword g_viewDecalTarget(g_viewKeywords, "DecalTarget", kViewDecalTarget);
const eSDLKeyword g_viewDecalTargetDynamic(g_viewKeywords, "DecalTargetDynamic", kViewDecalTargetDynamic);
const eSDLKeyword g_viewFire(g_viewKeywords, "Fire", kViewFire);
const eSDLKeyword g_viewNoGroupMesh(g_viewKeywords, "NoGroupMesh", kViewNoGroupMesh);
const eSDLKeyword g_viewDelay(g_viewKeywords, "Delay", kViewDelay);
const eSDLKeyword g_viewNightOnly(g_viewKeywords, "NightOnly", kViewNightOnly);

// With it set, "NoGroupMesh" lets a mesh join mesh groups after all.
Core::eConsoleVariable r_ignoreNoGroupMesh("r_ignoreNoGroupMesh", false);

// A function-local static, because registrars in other source files may run before this file's own
// globals are constructed.
std::vector<eViewKind>& ViewKinds() {
  static auto* kinds = new std::vector<eViewKind>;
  return *kinds;
}

// Compares exactly, so the word must already be in lower case. The pointer goes into the vector
// and does not survive a later registration.
const eViewKind* FindViewKind(const std::string& word) {
  for (const eViewKind& kind : ViewKinds()) {
    if (word == kind.word) return &kind;
  }
  return nullptr;
}

// The "view" files being read on this thread, one inside another.
thread_local int t_viewFileDepth = 0;

// Counts by scope, so the depth also drops when an error leaves the reading function by exception.
struct eViewFileDepth {
  eViewFileDepth() { ++t_viewFileDepth; }
  ~eViewFileDepth() { --t_viewFileDepth; }
  eViewFileDepth(const eViewFileDepth&) = delete;
  eViewFileDepth& operator=(const eViewFileDepth&) = delete;
};

// "volumeview": the resource of a file by its extension, which must be a
// view.
tRef<eView> CreateVolumeView(eSDLReader& reader) {
  const eResourceName name(reader.GetString());
  tRef<eResource> resource = eResource::Create(name);
  auto* view = dynamic_cast<eView*>(resource.Get());
  if (!view) ERROR_RAISE(eFormat("Not a view file - %1%") << name.str());
  // The local resource reference ends with this function, so the returned one is made without
  // kAdoptRef to hold its own count.
  return tRef<eView>(view);
}

// "view": the one view inside the outer block of another data file.
tRef<eView> CreateFromViewFile(eSDLReader& reader) {
  const eResourceName name(reader.GetString());
  // Tested before the file is opened: eight nested files see depths 0 to 7, the ninth sees 8 and
  // is refused. This also stops a file that names itself.
  if (t_viewFileDepth >= eView::kMaxFileNesting) {
    ERROR_RAISE(eFormat("View file nesting too deep - %1%") << name.str());
  }
  const eViewFileDepth depth;
  eSDLReader file(name);
  file.ExpectBlockStart();
  file.GetIdent();  // the outer block's name means nothing here
  file.ExpectBlockStart();
  file.GetIdent();
  // The identifier just read is now the current token, which is where Create expects the kind
  // word. A nested "view" word comes back into this function.
  tRef<eView> view = eView::Create(file);
  // One end closes the view's block, the other the outer block; a second view in the file fails at
  // the latter.
  file.ExpectBlockEnd();
  file.ExpectBlockEnd();
  file.Close();
  return view;
}

}  // namespace

eViewKindRegistrar::eViewKindRegistrar(const eViewKind& kind) {
  for (eViewKind& known : ViewKinds()) {
    if (std::string_view(known.word) != kind.word) continue;
    if (!kind.standIn || known.standIn) known = kind;
    return;
  }
  ViewKinds().push_back(kind);
}

eView::~eView() = default;

tRef<eView> eView::Create(eSDLReader& reader) {
  std::string word(reader.Current().text);
  for (char& c : word) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  tRef<eView> view;
  // Returns without the Load below, since the nested Create has already loaded the view from its
  // own file.
  if (word == "view") return CreateFromViewFile(reader);
  if (word == "volumeview") {
    view = CreateVolumeView(reader);
  } else if (const eViewKind* kind = FindViewKind(word)) {
    view = kind->create();
  } else {
    ERROR_RAISE(eFormat("Unknown view - %1%") << word);
  }
  view->Load(reader);
  return view;
}

bool eView::IsSharedKeywordNext(eSDLReader& reader) {
  // A word counts as a keyword only while its list is pushed. Peek leaves the token in place, and
  // the pop restores the caller's lists.
  reader.PushKeywordList(g_viewKeywords);
  const bool shared = reader.Peek(eSDLToken::Keyword);
  reader.PopKeywordList();
  return shared;
}

void eView::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBegin) {
    eResource::Read(phase, reader);
    const eSDLToken& token = reader.Next();
    // Keyword is accepted too, so that a name spelled like a word of a pushed list still works as
    // a name.
    if (token.kind == eSDLToken::Ident || token.kind == eSDLToken::Keyword || token.kind == eSDLToken::String ||
        token.kind == eSDLToken::Int) {
      name_.InitFromString(std::string(token.text));
    } else {
      // Typically the brace of the first block, which the block reading needs to see again.
      reader.PutBack();
    }
    return;
  }
  if (phase == PhaseEnd) {
    eResource::Read(phase, reader);
    // Decided only at the end, because Ground and Layer may come in either order: with {Ground}
    // {Layer alpha} the explicit layer stays.
    if ((flags_ & FlagGround) && layer_ == -1) layer_ = Render::LAYER_GROUND;
    return;
  }
  reader.PushKeywordList(g_viewKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // Popped before the base class reads, so that these words are not keywords to it.
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kViewLayer: {
      const std::string layerName = reader.GetIdent();
      int32_t id = -1;
      if (!Render::FindLayerId(layerName.c_str(), id) || id < 0) ERROR_REPORT("Unknown layer");
      layer_ = id;
      break;
    }
    case kViewGround:
      flags_ |= FlagGround;
      break;
    case kViewVisible:
      // The text says visible but the bit says hidden, hence the negation.
      SetFlag(FlagHidden, !reader.GetBool());
      break;
    case kViewName:
      name_.InitFromString(reader.GetString());
      break;
    case kViewNotifyOwner:
      flags_ |= FlagNotifyOwner;
      break;
    case kViewNoCastShadows:
      flags_ &= ~FlagCastShadows;
      break;
    case kViewNoGetShadows:
      flags_ &= ~FlagGetShadows;
      break;
    case kViewDecalTarget:
      flags_ |= FlagDecalTarget;
      break;
    case kViewDecalTargetDynamic:
      flags_ |= FlagDecalTargetDynamic;
      break;
    case kViewFire:
      flags_ |= FlagFire | FlagNightOnly;
      break;
    case kViewNoGroupMesh:
      // With the console variable on, the keyword clears the bit instead of setting it.
      SetFlag(FlagNoGroupMesh, !r_ignoreNoGroupMesh.GetBool());
      break;
    case kViewDelay:
      delay_ = Core::SecondsToMs(reader.GetFloat());
      break;
    case kViewNightOnly:
      flags_ |= FlagNightOnly;
      break;
  }
  reader.PopKeywordList();
}

tRef<eResource> eView::New() const { return tRef<eResource>(new eView(), kAdoptRef); }

eResource* eView::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  // The owner is left out on purpose of the copy: it belongs to the bone that holds this view. A
  // source that is no view changes none of these fields.
  if (const auto* view = dynamic_cast<const eView*>(&source)) {
    flags_ = view->flags_;
    layer_ = view->layer_;
    name_ = view->name_;
    delay_ = view->delay_;
  }
  return this;
}

uint32_t eView::SetActive(uint32_t command) {
  if (command & CommandActivate) {
    // By day a night-only view has its active bit cleared here, even if it was active before.
    SetFlag(FlagActive, (flags_ & FlagNightOnly) ? View::SceneCalls().isNight() : true);
  }
  // Handled after activation, so a command with both bits ends inactive.
  if (command & CommandDeactivate) flags_ &= ~FlagActive;
  return flags_;
}

uint32_t eView::UpdatePlacement() {
  // Without an owner the common-mesh bit keeps its last value; the 0 is only the return value.
  if (!owner_) return 0;
  const View::eBoneCalls& bones = View::BoneCalls();
  SetFlag(FlagCommonMesh, bones.hasParameter(owner_, "commonmesh") || bones.hasParameter(owner_, "align"));
  return flags_;
}

void eView::RequestUpdate() {
  flags_ &= ~FlagBuilt;
  if (owner_) View::BoneCalls().requestUpdate(owner_);
}

void eView::SetOwner(eBone* owner) {
  if (owner_ == owner) return;
  // Stored before the hook runs, because UpdatePlacement reads the new owner. Setting the same
  // owner again never gets this far.
  owner_ = owner;
  OnOwnerChanged();
}
