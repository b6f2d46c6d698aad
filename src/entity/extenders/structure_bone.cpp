/*
 * Decides whether one part of a structure still stands, and passes on its collapse. Load or Bind
 * fills the fix points and hold groups, and Bind also ties the part's "check_structure" handler to
 * this extender. CheckStructure, called by the structure's root, traces from each fix bone and
 * calls Crush when no group holds, which raises an event for the interaction rules. When the bound
 * handler runs, OnInteraction marks the part crushed and has the root check the other parts, so
 * one collapse can lead to the next. Fix points and groups refer to each other by index, so the
 * two lists must change together.
 */
#include <algorithm>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "entity/extenders/structure.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "geometry/line_trace_request.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Entity {

namespace {

enum : int32_t { kStructureHold = 1, kStructureCrushed = 2 };

eSDLKeyword* g_structureBoneKeywords = nullptr;
const eSDLKeyword g_structureHold(g_structureBoneKeywords, "hold", kStructureHold);
const eSDLKeyword g_structureCrushed(g_structureBoneKeywords, "crushed", kStructureCrushed);

// Terrain and entities (their volumes, within the segment), the part itself
// ignored.
constexpr uint32_t kSupportTraceFlags = 0x112203;

const eTag& StructureBoneKind() {
  static const eTag kind("structure_bone");
  return kind;
}

const eTag& CheckHandlerName() {
  static const eTag name("check_structure");
  return name;
}

// Every bone of the subtree whose name begins with "fix", the bone itself
// first, depth first.
void CollectFixBones(eBone& bone, std::vector<eBone*>& out) {
  // Only the first three letters count, so "fix1" and "fixture" are both taken.
  const std::string& name = bone.GetTag().GetText();
  if (name.size() >= 3 && name.compare(0, 3, "fix") == 0) out.push_back(&bone);
  for (const tRef<eBone>& child : bone.GetChildren()) CollectFixBones(*child, out);
}

const eExtenderRegistrar g_structureBoneKind("structure_bone", &MakeExtender<eStructureBone>);

}  // namespace

eStructureBone::eStructureBone() {
  Subscribe(4, true);
  Subscribe(EventSkeleton, true);
  Subscribe(2, true);
}

tRef<eResource> eStructureBone::New() const { return tRef<eResource>(new eStructureBone(eBare{}), kAdoptRef); }

eResource* eStructureBone::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eStructureBone*>(&source);
  if (!other) return this;
  // Only the names are taken: the bone pointers belong to the source's model, so they start null
  // here until Bind or a skeleton change looks them up. The groups can be copied as they are,
  // because the points keep their order and so their indices.
  fixPoints_.clear();
  for (const eFixPoint& point : other->fixPoints_) fixPoints_.push_back({point.name, nullptr, 0});
  holdGroups_ = other->holdGroups_;
  return this;
}

eStructureBone* eStructureBone::Find(eEntity* entity) {
  auto* game = dynamic_cast<eGameEntity*>(entity);
  return game ? dynamic_cast<eStructureBone*>(game->FindExtender(StructureBoneKind())) : nullptr;
}

eGameEntity* eStructureBone::GetRoot() const { return dynamic_cast<eGameEntity*>(root_.Get()); }

void eStructureBone::SetRoot(eGameEntity* root) { root_.Set(root); }

// --- Reading and writing --------------------------------------------------------------

int32_t eStructureBone::FindOrAddFixPoint(const eTag& name) {
  // One name gives one index, so groups that name the same point share its support result.
  for (size_t i = fixPoints_.size(); i-- > 0;) {
    if (fixPoints_[i].name == name) return static_cast<int32_t>(i);
  }
  fixPoints_.push_back({name, nullptr, 0});
  return static_cast<int32_t>(fixPoints_.size() - 1);
}

void eStructureBone::Load(eSDLReader& reader) {
  reader.PushKeywordList(g_structureBoneKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kStructureHold: {
        // The strings lack the prefix: {hold "1" "2"} {hold "3"} gives the points fix1, fix2 and
        // fix3 and the groups {0, 1} and {2}. A block without strings adds an empty group, which
        // holds in every check.
        std::vector<int32_t> group;
        while (reader.Peek(eSDLToken::String)) group.push_back(FindOrAddFixPoint(eTag("fix" + reader.GetString())));
        holdGroups_.push_back(std::move(group));
        break;
      }
      case kStructureCrushed:
        crushed_ = true;
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

void eStructureBone::Write(eSDLWriter& writer, const eExtender* reference) {
  (void)reference;
  // The fix points and groups are the description's; a part saves only
  // that it is gone.
  if (!crushed_) return;
  writer.PushKeywordList(g_structureBoneKeywords);
  writer.OpenBlock(kStructureCrushed);
  writer << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

// --- Fix points ---------------------------------------------------------------------------

void eStructureBone::ResolveFixBones() {
  // Without an owner or a skeleton each pointer becomes null, and CheckStructure counts such a
  // point as unsupported.
  eGameEntity* owner = GetOwner();
  eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
  for (eFixPoint& point : fixPoints_) point.bone = skeleton ? skeleton->FindBone(point.name) : nullptr;
}

void eStructureBone::Bind() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // Points that were declared, or collected by an earlier Bind, keep their groups and only have
  // their bones looked up again. AutoHold therefore never replaces groups that came from the data.
  if (fixPoints_.empty()) {
    std::vector<eBone*> bones;
    if (eSkeleton* skeleton = owner->GetSkeleton()) CollectFixBones(*skeleton, bones);
    for (eBone* bone : bones) fixPoints_.push_back({bone->GetTag(), bone, 0});
    if (!fixPoints_.empty()) AutoHold();
  } else {
    ResolveFixBones();
  }
  eInteractionCalls& rules = InteractionCalls();
  const Interaction::eEntityType* type = owner->GetGeneric() ? owner->GetGeneric()->interactionType : nullptr;
  const int32_t handler = rules.findEvent(type, CheckHandlerName());
  // The index is kept in one byte with 255 meaning none, so a negative result or one of 255 and
  // more becomes kNoHandler.
  checkHandler_ = handler < 0 || handler >= kNoHandler ? kNoHandler : static_cast<uint8_t>(handler);
  if (checkHandler_ == kNoHandler) return;
  // The rules are given this extender's position among the owner's extenders, not a pointer to it.
  const uint8_t position = owner->GetExtenders().IndexOf(GetName());
  if (Interaction::eEntityHandler* state = owner->CreateInteractionHandler()) {
    rules.bindExtender(state, checkHandler_, position);
  }
}

void eStructureBone::AutoHold() {
  holdGroups_.clear();
  if (fixPoints_.empty()) return;
  std::vector<float> heights;
  for (eFixPoint& point : fixPoints_) heights.push_back(point.bone ? point.bone->GetWorldMatrix().T.z : 0.0f);
  const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
  // With heights 0, 1, 9 and 10 the threshold is 0 + 10 x 0.2 = 2, which gives the groups {0}, {1}
  // and {2, 3}. When all heights are equal the threshold is that height, and each point holds
  // alone.
  const float threshold = *low + (*high - *low) * 0.2f;
  std::vector<int32_t> upper;
  for (size_t i = 0; i < heights.size(); ++i) {
    if (heights[i] <= threshold) {
      holdGroups_.push_back({static_cast<int32_t>(i)});
    } else {
      upper.push_back(static_cast<int32_t>(i));
    }
  }
  // A single point above the threshold gets no group, so it can't hold the part by itself.
  if (upper.size() >= 2) holdGroups_.push_back(std::move(upper));
}

bool eStructureBone::IsSupported(eBone& bone) const {
  eGameEntity* owner = GetOwner();
  const Vec3 from = bone.GetWorldMatrix().T;
  Physics::eLineTraceRequest trace(kSupportTraceFlags, owner, -1);
  trace.SetSegment(from, Vec3(from.x + 1.0f, from.y, from.z));
  std::vector<Physics::eTraceHitRecord> hits;
  if (!trace.Run(&hits)) return false;
  // Without a root only terrain can support the part.
  eGameEntity* root = GetRoot();
  for (const Physics::eTraceHitRecord& hit : hits) {
    if (hit.kind == Physics::eTraceHitRecord::kTerrain) return true;
    // Other entities don't end the search: a hit on something that is no part, or on a part of
    // another structure, is passed over and the next hit is tried.
    const eStructureBone* other = Find(dynamic_cast<eGameEntity*>(hit.entity));
    if (other && root && other->GetRoot() == root) return true;
  }
  return false;
}

void eStructureBone::CheckStructure() {
  if (crushed_ || fixPoints_.empty()) return;
  // All points are traced before any group is judged. With support 1, 0, 1 and the groups {0, 1}
  // and {2}, the first group fails and the second keeps the part standing.
  for (eFixPoint& point : fixPoints_) point.supported = point.bone && IsSupported(*point.bone) ? 1 : 0;
  for (const std::vector<int32_t>& group : holdGroups_) {
    const bool holds = std::all_of(group.begin(), group.end(), [this](int32_t index) {
      return index >= 0 && static_cast<size_t>(index) < fixPoints_.size() && fixPoints_[index].supported;
    });
    if (holds) return;
  }
  Crush();
}

void eStructureBone::Crush() {
  // Marked before the event is raised: the rules may lead back to CheckStructure for this same
  // part, which then returns at once instead of raising the event again.
  crushed_ = true;
  static const eTag event("crush_structure");
  if (eGameEntity* owner = GetOwner()) InteractionCalls().raise(owner, event);
}

// --- Events ---------------------------------------------------------------------------------

void eStructureBone::HandleEvent(const eExtenderEvent& event) {
  if (event.kind == EventSkeleton) ResolveFixBones();
}

void eStructureBone::OnInteraction(int32_t handler, const Interaction::eInfo& info) {
  (void)info;
  // The second test matters while nothing is bound, when checkHandler_ is 255 and a handler number
  // of 255 would otherwise match.
  if (handler != checkHandler_ || checkHandler_ == kNoHandler) return;
  crushed_ = true;
  // With no points left, this part is neither traced nor crushed by later checks.
  fixPoints_.clear();
  // The structure may lose this part while it checks the others.
  const tRef<eGameEntity> root(GetRoot());
  eStructureRoot* structure = eStructureRoot::Find(root.Get());
  if (!structure) return;
  // The blast flags are set first, because OnCrushed checks the other parts at once and may crush
  // some of them before it returns.
  structure->UpdateBlast(this);
  structure->OnCrushed();
}

}  // namespace Entity
