/*
 * Builds a particle view from its text block and drives its emission quant by quant. Read fills
 * the generator, mover and visualiser slots, CopyFrom makes further views from a loaded one, and
 * Bind or SetActive starts the generator and puts the view in the update registry. Update then
 * calls Emit until it returns false or the fire is quenched. An empty generator slot marks the
 * end, so the code tests generator_ before it starts, emits or counts anything.
 */
#include "view/particle/particle_view.h"

#include <string>

#include "core/checksum.h"
#include "core/error.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "view/particle/entity_generator.h"
#include "view/particle/particle_generator.h"
#include "view/particle/particle_mover.h"
#include "view/particle/particle_visualizer.h"
#include "view/services.h"

namespace {

enum : int32_t {
  kParticleViewGenerator = 58,
  kParticleViewEntityGenerator = 59,
  kParticleViewMover = 60,
  kParticleViewVisualizer = 61,
  kParticleViewOffset = 62,
};

eSDLKeyword* g_particleViewKeywords = nullptr;
const eSDLKeyword g_particleViewGenerator(g_particleViewKeywords, "Generator", kParticleViewGenerator);
const eSDLKeyword g_particleViewEntityGenerator(g_particleViewKeywords, "EntityGenerator",
                                                kParticleViewEntityGenerator);
const eSDLKeyword g_particleViewMover(g_particleViewKeywords, "Mover", kParticleViewMover);
const eSDLKeyword g_particleViewVisualizer(g_particleViewKeywords, "Visualizer", kParticleViewVisualizer);
const eSDLKeyword g_particleViewOffset(g_particleViewKeywords, "Offset", kParticleViewOffset);

// A fire goes out when its bone is less than this above the water.
constexpr float kParticleViewQuenchDepth = 1.0f;

// Kinds 3, 4 and 5 count as water here; 2 and 6 do not.
bool IsParticleViewWater(int32_t kind) { return kind >= 3 && kind <= 5; }

template <class Part>
tRef<Part> LoadParticlePart(eSDLReader& reader) {
  tRef<Part> part(new Part(), kAdoptRef);
  part->Load(reader);
  return part;
}

const eViewKindRegistrar g_particleViewKind({"particleview", [] { return tRef<eView>(new eParticleView(), kAdoptRef); },
                                             false});

}  // namespace

eParticleView::eParticleView() = default;
eParticleView::~eParticleView() = default;

// Handles one keyword per block call. The keyword list is pushed only while this view looks at the
// token, and each path pops it again; it has to be gone before the base reads, or the base would
// look up its words in the wrong list.
void eParticleView::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBegin) {
    eView::Read(phase, reader);
    if (reader.Peek(eSDLToken::String)) SetName(eTag(reader.GetString()));
    return;
  }
  if (phase != PhaseBlock) {
    eView::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_particleViewKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eView::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kParticleViewGenerator:
      // Both generator kinds share the one slot, so a "Generator" after an "EntityGenerator" is
      // reported too, and the other way round.
      if (generator_) ERROR_REPORT("Multiply definition of generator");
      generator_ = LoadParticlePart<ParticleSystem::eGenerator>(reader);
      break;
    case kParticleViewEntityGenerator:
      if (generator_) ERROR_REPORT("Multiply definition of entity generator");
      generator_ = LoadParticlePart<ParticleSystem::eEntityGenerator>(reader);
      break;
    case kParticleViewMover:
      if (mover_) ERROR_REPORT("Multiply definition of mover");
      mover_ = LoadParticlePart<ParticleSystem::eMover>(reader);
      break;
    case kParticleViewVisualizer:
      if (visualizer_) ERROR_REPORT("Multiply definition of visualizer");
      visualizer_ = LoadParticlePart<ParticleSystem::eVisualizer>(reader);
      break;
    case kParticleViewOffset: {
      if (!generator_) ERROR_REPORT("Generator must be defined before 'offset'");
      const float x = reader.GetFloat();
      const float y = reader.GetFloat();
      const float z = reader.GetFloat();
      generator_->SetOffset(x, y, z);
      break;
    }
  }
  reader.PopKeywordList();
}

tRef<eResource> eParticleView::New() const { return tRef<eResource>(new eParticleView(), kAdoptRef); }

eResource* eParticleView::CopyFrom(const eResource& source, uint32_t flags) {
  eView::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eParticleView*>(&source);
  if (!other) return this;
  // The generator holds the state of one running emission (its start, its live count), so two
  // views must not share it. The old one is dropped first: a source without a generator leaves
  // this view without one.
  generator_.Reset();
  if (other->generator_) {
    tRef<eResource> copy = other->generator_->Instance(CopyFlag);
    generator_ = tRef<ParticleSystem::eGenerator>(dynamic_cast<ParticleSystem::eGenerator*>(copy.Get()));
  }
  mover_ = other->mover_;
  visualizer_ = other->visualizer_;
  return this;
}

void eParticleView::AddToChecksum(eChecksum& checksum) const {
  if (!generator_) return;
  const int32_t live = generator_->GetLive();
  checksum.Add(&live, sizeof live);
}

// Toggle flips the registration, so calling it on a view already in the registry would take it
// out. The index test makes repeated calls harmless, as when Bind follows SetActive.
void eParticleView::Register() {
  if (GetIndex() == kOff) Toggle();
}

void eParticleView::Bind(eBone*) {
  if (generator_) generator_->Start(this);
  if (HasFlag(FlagRunning)) Register();
}

// The base runs first because the test below reads FlagActive after the command has been applied.
// Dropping the generator here does not unregister the view: the next Update finds the slot empty,
// marks the view finished and takes it out.
uint32_t eParticleView::SetActive(uint32_t command) {
  eView::SetActive(command);
  // A view without a generator has nothing to run: it never registers.
  if ((command & CommandActivate) && HasFlag(FlagActive) && generator_) {
    generator_->Start(this);
    SetFlag(FlagRunning, true);
    Register();
  }
  // A restart ends the emission; the particles stay.
  if ((command & CommandDeactivate) && (command & CommandRestartTimers)) generator_.Reset();
  return GetFlags();
}

// With the water level at 10, a bone at height 10.5 is quenched (11 > 10.5) and one at exactly 11
// is not. The terrain kind is tested first, since the level means nothing over dry ground.
bool eParticleView::IsQuenched() const {
  if (!HasFlag(FlagFire) || GetOwner() == nullptr) return false;
  const Vec3 position = View::BoneCalls().getWorldMatrix(GetOwner()).T;
  const View::eSceneCalls& scene = View::SceneCalls();
  if (!IsParticleViewWater(scene.getTerrainKind(position.x, position.y))) return false;
  return scene.getWaterLevel() + kParticleViewQuenchDepth > position.z;
}

void eParticleView::Update() {
  if (HasFlag(FlagFinished)) return;
  SetFlag(FlagRunning, true);
  // While FlagActive is clear Emit is not called, yet the generator stays and the view remains
  // registered, so emission can go on later.
  if (generator_ && HasFlag(FlagActive) && !generator_->Emit()) generator_.Reset();
  if (generator_ && IsQuenched()) generator_.Reset();
  SetFlag(FlagFinished, !generator_);
  if (!generator_) {
    SetFlag(FlagRunning, false);
    if (GetIndex() != kOff) Toggle();
  }
}
