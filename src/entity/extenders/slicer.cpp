#include "entity/extenders/slicer.h"

#include <cmath>
#include <memory>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/body_simulator.h"
#include "geometry/trace_volume_sphere.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/sprite/sprite.h"
#include "view/sprite_view.h"

namespace Entity {

namespace {

// The sphere a piece without volumes of its own is given, as a share of its
// bounding radius.
constexpr float kBodySphereShare = 0.71428573f;
constexpr float kMoving = 0.00001f;

const eTag& SlicerKind() {
  static const eTag kind("slicer");
  return kind;
}

eSlicer& SlicerOf(eGameEntity& entity) { return static_cast<eSlicer&>(*entity.GetOrCreateExtender(SlicerKind())); }

eBone* FindModelBone(eEntity& entity, const eTag& name) {
  eSkeleton* skeleton = entity.GetSkeleton();
  return skeleton ? skeleton->FindBone(name) : nullptr;
}

void WarnBoneMissing(const eTag& bone, const eEntity& entity) {
  ERROR_WARNING_FMT(eFormat("bone \"%1%\" not present in %2%") << bone.GetText() << GetDebugName(&entity));
}

// Whether the bone was there and has been cut already, as the owner's
// description tells; nothing is said without a description.
void ReportMissingBone(const eEntity& owner, const eTag& bone) {
  eEntity* prototype = Raw::GetPrototype(owner.GetDescName());
  if (!prototype) return;
  if (FindModelBone(*prototype, bone)) {
    ERROR_WARNING_FMT(eFormat("bone \"%1%\" already cutted from entity %2%") << bone.GetText() << GetDebugName(&owner));
  } else {
    ERROR_WARNING_FMT(eFormat("bone \"%1%\" not found in entity %2%") << bone.GetText() << GetDebugName(&owner));
  }
}

// The bone's subtree out of the owner's model: out of the mesh groups,
// detached and let go by the owner.
void RemoveBone(eGameEntity& owner, const eTag& name) {
  eBone* bone = FindModelBone(owner, name);
  if (!bone) {
    ReportMissingBone(owner, name);
    return;
  }
  bone->UpdateMeshGroups(2);
  const tRef<eBone> detached = bone->Detach();
  owner.SendEvent(eEntity::EventRefresh);
}

// The piece's bounding radius: the sphere round the box of its position and
// its views' bounds.
float PieceRadius(eGameEntity& piece) {
  Box3 box(piece.GetPosition(), piece.GetPosition());
  if (eSkeleton* skeleton = piece.GetSkeleton()) {
    Box3 views;
    if (skeleton->CollectBounds(views, false)) {
      box.Extend(views.min);
      box.Extend(views.max);
    }
  }
  const Vec3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f);
  return std::sqrt(DotProduct(half, half));
}

// The piece's shadow as wide as the piece: the first sprite view named
// "shadow" that has a sprite is scaled in x and y by the piece's radius over
// the radius of the view's own bounds. The piece's model is its own copy, and
// so is the sprite.
void FitShadow(eGameEntity& piece, float radius) {
  static const eTag shadow("shadow");
  eSkeleton* skeleton = piece.GetSkeleton();
  if (!skeleton) return;
  std::vector<eView*> views;
  skeleton->CollectAllViews(views);
  for (eView* view : views) {
    auto* spriteView = view->GetName() == shadow ? dynamic_cast<eSpriteView*>(view) : nullptr;
    eSprite* sprite = spriteView ? spriteView->GetSprite() : nullptr;
    if (!sprite) continue;
    Box3 box;
    if (spriteView->GetBounds(box, Mat34::Identity) == eView::BoundsNone) return;
    const Vec3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f);
    const float own = std::sqrt(DotProduct(half, half));
    if (own > kMoving) sprite->ApplyBlockParam(7, radius / own);
    return;
  }
}

// The owner's bone moved under the piece's "basis" bone, keeping where it
// stands in the world; then the piece takes the owner's scale and the
// owner's volumes on the bones it now has. `part` is what moves, taken
// before the owner let the bone go (null: nothing moves).
void FitPiece(eGameEntity& owner, eGameEntity& piece, const eTag& boneName, const tRef<eBone>& part,
              const Mat34& boneWorld) {
  if (part) {
    static const eTag basisName("basis");
    eBone* basis = FindModelBone(piece, basisName);
    if (!basis) {
      WarnBoneMissing(basisName, piece);
    } else {
      // The piece's frame has its second axis negated: a part from a
      // right-handed frame turns it back by mirroring its own.
      const float handedness = DotProduct(CrossProduct(boneWorld.R0, boneWorld.R1), boneWorld.R2) > 0.0f ? -1.0f : 1.0f;
      Mat34 local = Mat34::Identity;
      local.R1 = Vec3(local.R1.x * handedness, local.R1.y * handedness, local.R1.z * handedness);
      part->SetLocalMatrix(local);
      part->AttachTo(basis);
      piece.GetSkeleton()->BindViews();
      piece.SendEvent(eEntity::EventRefresh);
      if (!owner.HasState(eEntity::StateNoGroupMesh)) part->UpdateMeshGroups(0);
    }
  }
  if (eSkeleton* skeleton = piece.GetSkeleton()) skeleton->SetLocalMatrix(piece.GetWorldMatrix());
  if (std::fabs(piece.GetScale() - owner.GetScale()) > kMoving) piece.SetScale(owner.GetScale());

  FitShadow(piece, PieceRadius(piece));

  float mass = 0.0f;
  bool copied = false;
  for (eVolume* volume : owner.GetVolumeSet().Volumes()) {
    if (!FindModelBone(piece, volume->GetGeneric().bone)) continue;
    if (piece.GetVolumeSet().Find(volume->GetName())) continue;
    piece.GetVolumeSet().Add(std::make_unique<eVolume>(*volume));
    const eVolumeGeneric& generic = volume->GetGeneric();
    mass += generic.density * (generic.shape ? generic.shape->GetVolume() : 0.0f);
    copied = true;
  }
  if (copied) {
    piece.SetMass(mass);
  } else {
    static const eTag body("body");
    auto volume = std::make_unique<eVolume>(body);
    eVolumeGeneric& generic = volume->GetGeneric();
    // On the cut bone; a piece that could not take the bone (it has no
    // "basis") would lose a volume bound to nothing, so it goes on the
    // piece's own first bone.
    generic.bone = boneName;
    eSkeleton* model = piece.GetSkeleton();
    if (model && !model->FindBone(boneName) && !model->GetChildren().empty()) {
      generic.bone = model->GetChildren().front()->GetTag();
    }
    generic.shape =
        tRef<TraceVolume::eObject>(new TraceVolume::eSphere(kBodySphereShare * PieceRadius(piece)), kAdoptRef);
    volume->traceVolume = generic.shape;
    piece.GetVolumeSet().Add(std::move(volume));
  }
  piece.SendEvent(eEntity::EventLoadEnd);
  piece.SendEvent(eEntity::EventRefresh);
  piece.GetVolumeSet().Bind(&piece);
}

// The part that leaves the owner's model: a copy of its own where the bone
// asks to be instanced, else the bone itself.
tRef<eBone> TakePart(eBone& bone) {
  if (bone.WantsCopy(eResource::CopyFlag)) {
    tRef<eResource> copy = bone.Instance(eResource::CopyFlag);
    return tRef<eBone>(static_cast<eBone*>(copy.Get()));
  }
  return tRef<eBone>(&bone);
}

// Moves the bone to the piece and takes it from the owner.
void Cut(eGameEntity& owner, eGameEntity& piece, const eTag& name) {
  if ((owner.GetKind() & eEntity::KindActor) != 0) ActorCalls().refreshComponentViews(&owner);
  eBone* bone = FindModelBone(owner, name);
  tRef<eBone> part;
  tRef<eBone> removed;
  Mat34 boneWorld = Mat34::Identity;
  if (!bone) {
    WarnBoneMissing(name, owner);
  } else {
    boneWorld = bone->GetWorldMatrix();
    part = TakePart(*bone);
    // The bone leaves the owner's tree before its part joins the piece (a
    // bone hangs from one parent at a time), but the owner hears of it only
    // once the piece took its volumes: the owner's refresh drops the
    // volumes whose bones are gone.
    bone->UpdateMeshGroups(2);
    removed = bone->Detach();
  }
  FitPiece(owner, piece, name, part, boneWorld);
  if (removed) {
    owner.SendEvent(eEntity::EventRefresh);
  } else {
    ReportMissingBone(owner, name);
  }
}

const eExtenderRegistrar g_slicerKind("slicer", &MakeExtender<eSlicer>);

}  // namespace

eSlicer::eSlicer() { Subscribe(EventRefresh, true); }

tRef<eResource> eSlicer::New() const { return tRef<eResource>(new eSlicer(), kAdoptRef); }

eResource* eSlicer::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eSlicer*>(&source)) {
    sourceId_ = other->sourceId_;
    cuts_ = other->cuts_;
  }
  return this;
}

void eSlicer::HandleEvent(const eExtenderEvent& event) {
  if (event.kind == EventRefresh) ApplyCuts();
}

// --- Reading and writing ----------------------------------------------------------------

void eSlicer::Load(eSDLReader& reader) {
  const eSceneCalls& scene = SceneCalls();
  if (reader.Peek(eSDLToken::Int)) sourceId_ = scene.remapEntityId(static_cast<uint16_t>(reader.GetInt()));
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    eCut cut;
    cut.bone = eTag(reader.GetString());
    if (reader.Peek(eSDLToken::Int)) cut.pieceId = scene.remapEntityId(static_cast<uint16_t>(reader.GetInt()));
    if (reader.Peek(eSDLToken::String)) cut.event = eTag(reader.GetString());
    cut.pending = true;
    reader.ExpectBlockEnd();
    cuts_.push_back(std::move(cut));
  }
}

void eSlicer::Write(eSDLWriter& writer, const eExtender* reference) {
  (void)reference;
  if (sourceId_ != kNoId && !cuts_.empty()) writer.Stream().WriteInt(sourceId_);
  for (const eCut& cut : cuts_) {
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.WriteString(cut.bone.GetText());
    // A record read but not made again yet still names its piece.
    if (cut.piece) {
      writer.Stream().WriteInt(cut.piece->GetId());
    } else if (cut.pending && cut.pieceId != kNoId) {
      writer.Stream().WriteInt(cut.pieceId);
    }
    if (!cut.event.IsEmpty()) writer.WriteString(cut.event.GetText());
    writer << eSDLWriter::EndBlock;
  }
}

void eSlicer::WriteSceneBlock(eSDLWriter& writer, eGameEntity& entity) {
  writer.Stream().WriteInt(entity.GetId());
  if (eExtender* slicer = entity.FindExtender(SlicerKind())) slicer->Write(writer, nullptr);
}

void eSlicer::ReadSceneBlock(eSDLReader& reader) {
  const eSceneCalls& scene = SceneCalls();
  const int32_t written = reader.GetInt();
  eEntity* entity = scene.findEntity(scene.remapEntityId(static_cast<uint16_t>(written)));
  if (!entity) {
    reader.SkipBlock(true);
    return;
  }
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) {
    ERROR_WARNING_FMT(eFormat("Unsupported entity type for link %1%") << written);
    reader.SkipBlock(true);
    return;
  }
  (void)game->ReadExtender(reader, SlicerKind());
}

// --- Cutting --------------------------------------------------------------------------------

tRef<eGameEntity> eSlicer::Slice(eGameEntity& owner, const eTag& boneName, const std::string& description,
                                 const eTag& event) {
  eBone* bone = FindModelBone(owner, boneName);
  if (!bone) {
    // A second tearing of the same part is a data slip worth seeing.
    ReportMissingBone(owner, boneName);
    return nullptr;
  }
  if (!bone->HasFlag(eBone::FlagEnabled)) return nullptr;
  const Mat34 boneWorld = bone->GetWorldMatrix();

  // The piece is made in the owner's layer, as if the owner had made it.
  tRef<eEntity> spawned = eSpawn()
                              .SetName(description)
                              .SetPosition(boneWorld.T)
                              .SetSource(&owner, false)
                              .SetLayer(owner.GetLayer())
                              .SpawnGameEntity();
  tRef<eGameEntity> piece(dynamic_cast<eGameEntity*>(spawned.Get()));
  if (!piece) return nullptr;

  Mat34& world = piece->WorldMatrix();
  world = boneWorld;
  world.R1 = Vec3(-world.R1.x, -world.R1.y, -world.R1.z);

  SlicerOf(*piece).sourceId_ = owner.GetId();

  // A piece starts hidden by the fog only where its owner was made so.
  const uint32_t fog = owner.GetState() & eEntity::StateFogModeMask;
  const bool keepsFog = fog == (uint32_t{eEntity::FogAlways} << eEntity::StateFogModeShift) ||
                        (fog == 0 && owner.HasState(eEntity::StateFoggedAtSpawn));
  if (!keepsFog) {
    piece->SetState(eEntity::StateSpawnedInFog, false);
    piece->UpdateFogState();
  }

  eSlicer& slicer = SlicerOf(owner);
  eCut cut;
  cut.bone = boneName;
  cut.piece.Set(piece.Get());
  cut.event = event;
  slicer.cuts_.push_back(std::move(cut));

  Cut(owner, *piece, boneName);

  if (owner.HasFlag(eGameEntity::FlagObstacleZoneBuilt)) owner.RefreshObstacleZone(true);
  piece->RefreshObstacleZone(true);
  piece->ApplyObstacleId();
  piece->CreateOccluder();

  const Vec3 velocity = owner.GetVelocity();
  if (std::fabs(velocity.x) > kMoving || std::fabs(velocity.y) > kMoving || std::fabs(velocity.z) > kMoving) {
    if (!piece->HasFlag(eGameEntity::FlagSimulated)) (void)piece->StartSimulation(0, "slicer");
    if (piece->HasFlag(eGameEntity::FlagSimulated) && piece->GetSimulator()) {
      piece->GetSimulator()->GetBody().SetVelocity(velocity);
    }
  }
  piece->OnTransformChanged(eEntity::ChangedPosition | eEntity::ChangedRotation, 0);
  return piece;
}

void eSlicer::ApplyCuts() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  const eSceneCalls& scene = SceneCalls();
  if (sourceId_ != kNoId) {
    if (eEntity* source = scene.findEntity(sourceId_)) source->Spawn();
  }
  static const eTag sliceLoad("slice_load");
  // A cut may spawn what adds to the list: walk it by index.
  for (size_t i = 0; i < cuts_.size(); ++i) {
    if (!cuts_[i].pending) continue;
    cuts_[i].pending = false;
    auto* piece = dynamic_cast<eGameEntity*>(cuts_[i].pieceId != kNoId ? scene.findEntity(cuts_[i].pieceId) : nullptr);
    const eTag bone = cuts_[i].bone;
    if (!piece) {
      RemoveBone(*owner, bone);
      continue;
    }
    cuts_[i].piece.Set(piece);
    eBone* model = FindModelBone(*owner, bone);
    if (!model) {
      ReportMissingBone(*owner, bone);
      continue;
    }
    const Mat34& m = model->GetWorldMatrix();
    const Vec3* axes[3] = {&m.R0, &m.R1, &m.R2};
    bool orthonormal = true;
    for (int a = 0; a < 3; ++a) {
      if (std::fabs(DotProduct(*axes[a], *axes[a]) - 1.0f) > 0.001f) orthonormal = false;
      if (std::fabs(DotProduct(*axes[a], *axes[(a + 1) % 3])) >= 0.001f) orthonormal = false;
    }
    if (!orthonormal) {
      ERROR_WARNING_FMT(eFormat("Non-orthonormalized world matrix for \"%1%\" in entity %2%")
                        << bone.GetText() << GetDebugName(owner));
    }
    Cut(*owner, *piece, bone);
    if (!cuts_[i].event.IsEmpty()) InteractionCalls().raiseWith(owner, piece, sliceLoad, cuts_[i].event);
  }
  if (owner->HasFlag(eGameEntity::FlagObstacleZoneBuilt)) owner->RefreshObstacleZone(true);
}

}  // namespace Entity
