/*
 * Hands out unit numbers from named pools and shows them as digit textures on the bones whose
 * names begin with "enumerator". A group keeps its free numbers as a list of runs; the groups are
 * loaded at startup and filled again when a world is created or cleared. On a refresh the extender
 * finds its group, claims the number it already carries or draws a random one, and then paints it.
 * Edited properties take the same path, but must first give the old number back. A pool does not
 * record who holds a number, so its holder is responsible for releasing it.
 */
#include "entity/files/enumerators.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "core/service.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "dda/value_list.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "math/vec2.h"
#include "platform/char_table.h"
#include "startup/services.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace {

// These constants do their work by being constructed, before main runs: nothing refers to them by
// name, yet without them the "enumerator" kind would be unknown and the startup hooks would not
// reach Load and Clear.
const Entity::eExtenderRegistrar g_enumeratorKind("enumerator", &Entity::MakeExtender<Entity::eEnumeratorExtender>);

const Core::tBinding g_startupLoadEnumerators(Startup::Extenders().loadEnumerators, &Entity::eEnumeratorGroups::Load);
const Core::tBinding g_startupClearEnumerators(Startup::Extenders().clearEnumerators,
                                               &Entity::eEnumeratorGroups::Clear);

// The cast to unsigned char keeps bytes above 127 from turning negative on their way to the
// lookup.
std::string LowerCased(std::string text) {
  for (char& c : text) c = static_cast<char>(Platform::ToLowerChar(static_cast<unsigned char>(c)));
  return text;
}

// The names of every group, for the "group" property's choices.
void ListGroupNames(DDA::eBrowseItems& list, intptr_t, int) {
  for (const Entity::eEnumeratorGroup* group : Entity::EnumeratorGroups()) list.Add(group->GetName().c_str());
}

// Truncated toward zero and kept inside the integers (a range read from a
// file may hold anything).
int32_t TruncatedToInt(float value) {
  // NaN is the one value that differs from itself, and it becomes 0. The upper limit is tested as
  // 2147483648 because a float cannot hold INT32_MAX exactly; past these tests the cast is within
  // range. Truncation goes toward zero: -2.7 gives -2.
  if (!(value == value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Compares the first ten characters without regard to case, so "Enumerator_2" counts and "enum"
// does not. sizeof includes the closing zero, hence the -1.
bool IsEnumeratorBone(const eBone& bone) {
  static constexpr char kPrefix[] = "enumerator";
  const std::string name = bone.GetName();
  if (name.size() < sizeof(kPrefix) - 1) return false;
  return LowerCased(name.substr(0, sizeof(kPrefix) - 1)) == kPrefix;
}

// Each bone before its children, depth first.
void CollectEnumeratorBones(eBone& bone, std::vector<eBone*>& out) {
  if (IsEnumeratorBone(bone)) out.push_back(&bone);
  for (const tRef<eBone>& child : bone.GetChildren()) CollectEnumeratorBones(*child, out);
}

}  // namespace

namespace Entity {

// --- A group ---------------------------------------------------------------------

void eEnumeratorGroup::SetName(const char* name) { name_.InitFromString(LowerCased(name ? name : "")); }

// Makes the whole range free again, whoever still holds a number from it; holders have to claim
// theirs anew. A range of 1 to 99 becomes one run with a count of 99, and a maximum below the
// minimum leaves the group empty. The count is 64 bits wide because the full integer range has
// more numbers than an int32_t can hold.
void eEnumeratorGroup::Reset() {
  free_.clear();
  freeCount_ = 0;
  if (maximum < minimum) return;
  free_.push_back({minimum, maximum});
  freeCount_ = int64_t{maximum} - minimum + 1;
}

// Picks a place among all the free numbers and walks the runs to find it, so a long run is
// likelier to be hit than a short one. With the runs 1-3 and 7-9 and place 4, the first run uses
// up three places and the remaining 1 leads to 8. The test for an empty group also keeps the
// remainder below from dividing by zero.
int32_t eEnumeratorGroup::Allocate() {
  if (freeCount_ == 0) {
    ERROR_WARNING("Can't allocate number in entity enumerator");
    return -1;
  }
  int64_t position = static_cast<int64_t>(Core::Random()) % freeCount_;
  for (size_t i = 0; i < free_.size(); ++i) {
    const int64_t length = int64_t{free_[i].last} - free_[i].first + 1;
    if (position < length) {
      const int32_t number = static_cast<int32_t>(free_[i].first + position);
      Cut(i, number);
      return number;
    }
    position -= length;
  }
  return -1;  // unreachable: the runs hold freeCount_ numbers
}

// Claims one particular number. False means that it is outside the range or already taken, and the
// group is then unchanged.
bool eEnumeratorGroup::Take(int32_t number) {
  if (number < minimum || number > maximum) return false;
  for (size_t i = 0; i < free_.size(); ++i) {
    if (number >= free_[i].first && number <= free_[i].last) {
      Cut(i, number);
      return true;
    }
  }
  return false;
}

// A number that is already free is ignored, or it would be counted twice and could be handed out
// twice. With 5-7 as the last run, releasing 8 makes it 5-8, while releasing 4 adds a run 4-4. The
// runs are therefore neither sorted nor fully merged, and the other methods search all of them.
// The INT32_MAX test keeps the +1 from overflowing.
void eEnumeratorGroup::Release(int32_t number) {
  if (IsFree(number)) return;
  // Appended at the end of the list: the last run grows when it ends just
  // before the number.
  if (!free_.empty() && free_.back().last != INT32_MAX && free_.back().last + 1 == number) {
    free_.back().last = number;
  } else {
    free_.push_back({number, number});
  }
  ++freeCount_;
}

bool eEnumeratorGroup::IsFree(int32_t number) const {
  for (const eRun& run : free_) {
    if (number >= run.first && number <= run.last) return true;
  }
  return false;
}

// The numbers come in the order of the runs, which need not be ascending. The 64-bit counter lets
// the loop end when a run reaches INT32_MAX.
std::vector<int32_t> eEnumeratorGroup::FreeNumbers() const {
  std::vector<int32_t> numbers;
  for (const eRun& run : free_) {
    for (int64_t n = run.first; n <= run.last; ++n) numbers.push_back(static_cast<int32_t>(n));
  }
  return numbers;
}

// Removes one number from the run at the index, which must contain it. Cutting 5 out of 1-9 leaves
// 1-4 and 6-9. A run of a single number is tested first, since shortening it would leave its first
// above its last. The run is copied because its old end is still needed after the entry has been
// changed.
void eEnumeratorGroup::Cut(size_t index, int32_t number) {
  const eRun run = free_[index];
  --freeCount_;
  const auto at = free_.begin() + static_cast<std::ptrdiff_t>(index);
  if (run.first == run.last) {
    free_.erase(at);
  } else if (number == run.first) {
    at->first = number + 1;
  } else if (number == run.last) {
    at->last = number - 1;
  } else {
    at->last = number - 1;
    free_.insert(at + 1, eRun{number + 1, run.last});
  }
}

void eEnumeratorGroup::DDA_Handle() {
  // Written as floats, kept as integers.
  Vec2 range(static_cast<float>(minimum), static_cast<float>(maximum));
  DDA::Parameter<Vec2>("range", &range);
  // Just the limits change here. The free runs keep the old range until Reset is called, as Load
  // does after reading the file.
  minimum = TruncatedToInt(range.x);
  maximum = TruncatedToInt(range.y);
}

// --- The groups ------------------------------------------------------------------

eEnumeratorGroups::eEnumeratorGroups() {
  // Both events lead to HandleEvent, which fills the groups again, so one scene's numbers do not
  // use up the next one's.
  Subscribe(kEventNewWorld);
  Subscribe(kEventWorldCleared);
}

// The base class's Clear is named in full because this class's own static Clear hides it, and that
// one goes through EnumeratorGroups() instead of working on this object.
eEnumeratorGroups::~eEnumeratorGroups() { DDA::eGenericVector::Clear(); }

eEnumeratorGroups& EnumeratorGroups() {
  // Built at the first call, so it can be used whatever the order in which static objects of other
  // files are constructed.
  static eEnumeratorGroups groups;
  return groups;
}

void eEnumeratorGroups::Load() {
  eEnumeratorGroups& groups = EnumeratorGroups();
  groups.DDA::eGenericVector::Clear();
  // The unnamed group comes first and does not depend on the file. It serves units that name no
  // group, and ResolveGroup falls back to it when a name is unknown.
  groups.AppendItem(groups.CreateItem(""));
  const eResourceName name("/set/enumerator.set");
  if (IO::Repository::Exists(name)) {
    eSDLReader reader(name, "enumerator_groups");
    Read(reader);
    reader.Close();
  } else {
    ERROR_WARNING("File not found - /set/enumerator.set: every unit is numbered from the unnamed group");
  }
  // Groups read while a scene is open would otherwise have nothing to give
  // until the next scene.
  for (eEnumeratorGroup* group : groups) group->Reset();
}

// Adds what the reader holds to the groups already there. Clearing them beforehand and calling
// Reset afterwards is left to the caller, as in Load.
void eEnumeratorGroups::Read(eSDLReader& reader) { DDA::Unpack(EnumeratorGroups(), reader); }

void eEnumeratorGroups::Clear() { EnumeratorGroups().DDA::eGenericVector::Clear(); }

// Lowers the name just as SetName does, so groups are found whatever the case. An empty name finds
// the unnamed group.
eEnumeratorGroup* eEnumeratorGroups::FindGroup(const std::string& name) { return Find(LowerCased(name).c_str()); }

DDA::eServer* eEnumeratorGroups::CreateItem(const char* name) {
  auto* group = new eEnumeratorGroup();
  group->SetName(name);
  return group;
}

void eEnumeratorGroups::HandleEvent(eEvent& event) {
  if (event.id != kEventNewWorld && event.id != kEventWorldCleared) {
    eEventable::HandleEvent(event);
    return;
  }
  // Extenders are not told: they keep their number_ and claim it from the full group at their next
  // EventRefresh.
  for (eEnumeratorGroup* group : *this) group->Reset();
}

// --- The extender -----------------------------------------------------------------

eEnumeratorExtender::eEnumeratorExtender() {
  // Of the events subscribed to here, HandleEvent acts on EventRefresh and EventShutdown; the
  // others end in its default branch.
  Subscribe(4, true);
  Subscribe(EventRefresh, true);
  Subscribe(3, true);
  Subscribe(5, true);
  Subscribe(2, true);
  Subscribe(EventShutdown, true);
}

tRef<eResource> eEnumeratorExtender::New() const { return tRef<eResource>(new eEnumeratorExtender(), kAdoptRef); }

eResource* eEnumeratorExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eEnumeratorExtender*>(&source)) {
    shown_ = other->shown_;
    groupName_ = other->groupName_;
    digitFolder_ = other->digitFolder_;
  }
  // The number is not copied, since two units would then hold the same one and each could release
  // it. The copy gets its own at its next refresh.
  number_ = -1;
  return this;
}

void eEnumeratorExtender::HandleEvent(const eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh:
      // The number has to be settled before the digits are painted, since PaintDigits shows
      // number_ as it stands.
      ResolveGroup();
      ValidateNumber();
      PaintDigits();
      break;
    case EventShutdown: {
      // A clone gives its number back when it goes; other units keep theirs
      // for as long as the scene does.
      eGameEntity* owner = GetOwner();
      if (owner && (owner->GetKind() & eEntity::KindActor) && (ActorCalls().getActorFlags(owner) & 0x400u) != 0) {
        ReleaseNumber();
      }
      break;
    }
    default:
      break;
  }
}

// An unknown group name is warned about once: clearing it sends later calls straight to the
// unnamed group, and the saved form no longer mentions the name. The result is null when even the
// unnamed group is gone, as after Clear.
eEnumeratorGroup* eEnumeratorExtender::ResolveGroup() {
  eEnumeratorGroups& groups = EnumeratorGroups();
  if (eEnumeratorGroup* group = groups.FindGroup(groupName_)) return group;
  ERROR_WARNING_FMT(eFormat("Enumerator : group \"%1%\" not found for %2%") << groupName_ << GetDebugName(GetOwner()));
  groupName_.clear();
  return groups.FindGroup(groupName_);
}

// Leaves the unit with a number claimed from its group, or with -1 if there is no group or nothing
// is free. A number_ other than -1 is a wish: if it is out of range or taken, a random one
// replaces it. A caller that still holds the number must release it first, or the unit's own claim
// makes it look taken.
void eEnumeratorExtender::ValidateNumber() {
  eEnumeratorGroup* group = ResolveGroup();
  if (!group) {
    number_ = -1;
    return;
  }
  if (number_ != -1) {
    if (group->Take(number_)) return;
    ERROR_WARNING_FMT(eFormat("Enumerator : invalid number %1%, reallocating for %2%")
                      << number_ << GetDebugName(GetOwner()));
  }
  number_ = group->Allocate();
}

void eEnumeratorExtender::ReleaseNumber() {
  if (number_ == -1) return;
  // FindGroup and not ResolveGroup, so a unit on its way out neither warns nor changes its group
  // name.
  if (eEnumeratorGroup* group = EnumeratorGroups().FindGroup(groupName_)) group->Release(number_);
}

// The folder "red" and the digit 7 give kDigitRoot followed by "red/7"; a slash is added just
// where the folder does not end in one. The name is normalised in place, at the same length.
std::string eEnumeratorExtender::DigitTexture(const std::string& folder, char digit) {
  std::string name = kDigitRoot + folder;
  if (name.back() != '/') name += '/';
  name += digit;
  eResourceName::NormalizeBytes(name.data(), name.size());
  return name;
}

void eEnumeratorExtender::PaintDigits() {
  eGameEntity* owner = GetOwner();
  std::vector<eBone*> bones;
  if (owner && owner->GetSkeleton()) CollectEnumeratorBones(*owner->GetSkeleton(), bones);
  if (bones.empty()) {
    ERROR_WARNING_FMT(eFormat("Enumerator : can't find \"enumerator\" bones for %1%") << GetDebugName(owner));
    return;
  }
  const bool visible = number_ != -1 && shown_;
  const std::string digits = std::to_string(number_);
  for (eBone* bone : bones) {
    if (bone->GetViews().empty()) {
      ERROR_WARNING_FMT(eFormat("Enumerator : no views in \"%1%\" bone for %2%")
                        << bone->GetName() << GetDebugName(owner));
      continue;
    }
    // A hidden number switches its bones off and leaves the textures as they are. Showing it again
    // comes back through this method, which then paints the current digits.
    bone->SetEnabled(visible);
    if (!visible) continue;
    const auto* view = dynamic_cast<const ePolyView*>(bone->GetViews().front().view.Get());
    eMultiMesh* mesh = view ? view->GetMesh() : nullptr;
    if (!mesh) continue;
    // The groups hold copies of the old textures' key: the mesh leaves them
    // and joins again with the new ones.
    const bool grouped = (mesh->meshFlags & eMultiMesh::FlagHasGroups) != 0;
    if (grouped) mesh->UpdateGroups(eGroupMesh::ModeRemove);
    size_t place = 0;
    for (eMultiMesh::eSubMesh& sub : mesh->subMeshes) {
      // Sub-mesh 0 shows the units, the next one the tens, and so on, with zeros in front: 42 on
      // three sub-meshes gives 2, 4 and 0. Digits beyond the last sub-mesh are not shown. The
      // place moves on even past a sub-mesh without material, so the others keep their digit.
      const char digit = place < digits.size() ? digits[digits.size() - 1 - place] : '0';
      ++place;
      if (sub.material) sub.material->SetTexture(0, DigitTexture(digitFolder_, digit));
    }
    if (grouped) View::UpdateBoneMeshGroups(bone, 0);
  }
}

void eEnumeratorExtender::DDA_Handle() {
  if (DDA::SwitchParameter("", &shown_)) PaintDigits();
  // The switch above is the group's own value, which the extender's saved
  // form (its properties packed alone) has no place for: a unit whose
  // number is hidden says so here, or a save would show it again.
  DDA::eParamHints hiddenHints(DDA::eParamHints::FlagWrite, !shown_);
  hiddenHints.SetEditor(DDA::eParamHints::EditorHidden);
  if (DDA::Parameter<bool>("shown", &shown_, &hiddenHints)) PaintDigits();

  // Remembered because the property overwrites groupName_, while the number still belongs to the
  // group it was taken from. It goes back there first; ValidateNumber then tries to claim the same
  // number in the new group, and draws another if it is not free there.
  const std::string oldGroup = groupName_;
  DDA::eParamHints groupHints(DDA::eParamHints::FlagWrite, !groupName_.empty());
  groupHints.SetEditor(DDA::eParamHints::EditorCombo).SetListCallback(&ListGroupNames, 0);
  if (DDA::Parameter<std::string>("group", &groupName_, &groupHints)) {
    if (number_ != -1) {
      if (eEnumeratorGroup* group = EnumeratorGroups().FindGroup(oldGroup)) group->Release(number_);
    }
    ValidateNumber();
    PaintDigits();
  }

  // The old number is released before the new one is claimed. Setting 12 on a unit that already
  // has 12 therefore works, where Take would otherwise refuse it as taken. Setting -1 asks for a
  // random number.
  const int32_t oldNumber = number_;
  if (DDA::Parameter<int32_t>("number", &number_)) {
    if (oldNumber != -1) {
      if (eEnumeratorGroup* group = ResolveGroup()) group->Release(oldNumber);
    }
    ValidateNumber();
    PaintDigits();
  }

  // The folder passes through an eResourceName because the property is of that type, and comes
  // back in lower case. The field is written on each call, but the digits are painted again just
  // when the property was set.
  eResourceName folder(digitFolder_);
  const DDA::eParamHints folderHints(DDA::eParamHints::FlagWrite, !digitFolder_.empty());
  const bool folderSet = DDA::Parameter<eResourceName>("digit_folder", &folder, &folderHints);
  digitFolder_ = LowerCased(folder.c_str());
  if (folderSet) PaintDigits();
}

}  // namespace Entity
