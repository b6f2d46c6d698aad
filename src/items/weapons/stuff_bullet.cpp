/*
 * Reads, copies and serves the projectile part of a stuff definition. Read takes one keyword per
 * call from its own list and leaves words it does not know to eStuff, while Trace blocks go
 * through a nested loop. Loading or copying a tracer also subscribes the object to the texture
 * event, which HandleEvent forwards to the sprite.
 */
#include "items/weapons/stuff_bullet.h"

#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "render/image/bitmap_manager.h"
#include "render/sprite/sprite.h"

namespace {

eSDLKeyword* g_keywords = nullptr;
const eSDLKeyword g_kwDetonationThickness(g_keywords, "DetonationThickness", eStuffBullet::kDetonationThickness);
const eSDLKeyword g_kwTrace(g_keywords, "Trace", eStuffBullet::kTrace);
const eSDLKeyword g_kwLength(g_keywords, "Length", eStuffBullet::kLength);
const eSDLKeyword g_kwView(g_keywords, "View", eStuffBullet::kView);
const eSDLKeyword g_kwApplyProjectile(g_keywords, "ApplyProjectile", eStuffBullet::kApplyProjectile);
const eSDLKeyword g_kwCumulative(g_keywords, "Cumulative", eStuffBullet::kCumulative);

const Stuff::eKindRegistrar g_bullet("bullet", &Stuff::Make<eStuffBullet>);

}  // namespace

eStuffBullet::eStuffBullet() = default;
eStuffBullet::~eStuffBullet() = default;

void eStuffBullet::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eStuff::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_keywords);
  // The list must be on the reader before the peek for these words to count as keywords. It is
  // popped before the base class reads, so the base does not run with this list still pushed.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eStuff::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kDetonationThickness:
      // Starting from a fresh value drops whatever the default, a copy or an earlier block had
      // set.
      detonation_ = Damage::eValue();
      detonation_.Set(Damage::eValue::kProjective, reader.GetFloat());
      break;
    case kTrace:
      ReadTrace(reader);
      break;
    case kView:
      Stuff::ReadProjectileView(view_, reader);
      break;
    case kApplyProjectile:
      applyProjectile_ = reader.GetBool();
      break;
    case kCumulative:
      cumulative_ = reader.GetBool();
      break;
    default:  // Length outside a Trace block
      ERROR_RAISE(eFormat("unexpected token"));
  }
  reader.PopKeywordList();
}

void eStuffBullet::ReadTrace(eSDLReader& reader) {
  // Length and View may come in either order, and a repeated one replaces the earlier value. A
  // length of 2 is stored as 40 world units.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const int32_t id = reader.GetKeywordId();
    if (id == kLength) {
      tracerLength_ = reader.GetFloat() * 20.0f;
    } else if (id == kView) {
      tracer_ = eSprite::LoadFromSDL(reader, 0);
      Subscribe(Bitmap::kCommonTexturesEvent);
    } else {
      ERROR_RAISE(eFormat("unexpected token"));
    }
    reader.ExpectBlockEnd();
  }
}

void eStuffBullet::HandleEvent(eEvent& event) {
  if (event.id == Bitmap::kCommonTexturesEvent && tracer_) tracer_->OnDeviceEvent(event.extra1);
}

tRef<eResource> eStuffBullet::New() const { return tRef<eResource>(new eStuffBullet(), kAdoptRef); }

eResource* eStuffBullet::CopyFrom(const eResource& source, uint32_t flags) {
  eStuff::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eStuffBullet*>(&source);
  // A source of another type still supplies the eStuff part; the projectile fields here then keep
  // their values.
  if (!other) return this;
  view_ = other->view_;
  detonation_ = other->detonation_;
  applyProjectile_ = other->applyProjectile_;
  cumulative_ = other->cumulative_;
  tracerLength_ = other->tracerLength_;
  // The sprite is shared by reference, not duplicated, so both objects pass texture events to the
  // same tracer.
  tracer_ = other->tracer_;
  // The copy hears the texture table as well when it shares a tracer.
  if (tracer_) Subscribe(Bitmap::kCommonTexturesEvent);
  return this;
}

namespace Stuff {

// Yields null for a stuff of another kind as well as for a null pointer, so callers can use it as
// a type test.
const eStuffBullet* AsBullet(const eStuff* stuff) { return dynamic_cast<const eStuffBullet*>(stuff); }

}  // namespace Stuff
