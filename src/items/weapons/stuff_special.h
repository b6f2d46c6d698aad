// The two optional blocks of a stuff definition that say how an item acts
// beyond being carried. The throw block makes it throwable: how far, at
// which starting elevation and, optionally, at which constant speed it
// flies. The special block describes an item prepared before use: how long
// that takes, the cursor meanwhile, and whether the prepared item is aimed
// or detonated; weapons carry a larger special block.
//
//   {Throw {Range 30} {StartAngle 30} {ConstantSpeed 10}}
//   {Special {PrepareTime 2} {PrepareCursor "grenade"} {Mode Detonate}}
//
// A block is made once per stuff, on the first keyword; a second block of
// the same stuff, or one in a stuff derived from it that shares the base's
// block, adds to the same object.
#pragma once

#include <cstdint>
#include <string>

#include "core/random_parameter.h"
#include "io/resource.h"
#include "platform/counted_ref.h"

class eSprite;

namespace Stuff {

class eThrowable : public eResource {
 public:
  enum : int32_t { kRange = 25, kStartAngle = 26, kConstantSpeed = 27 };

  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  float range = 0.0f;             // world units
  float constantSpeed = 0.0f;     // world units per ms; 0: not held constant
  float startAngle = 0.7853982f;  // radians, between 10 and 80 degrees
  // World units; a nearer throw lands this far. No keyword of the throw
  // block gives one yet.
  float minimumDistance = 0.0f;
};

class eSpecial : public eResource {
 public:
  enum : int32_t { kPrepareTime = 79, kPrepareCursor = 80, kMode = 81, kAim = 82, kDetonate = 83 };
  enum eMode : int32_t { kModeNone = 0, kModeAim = 1, kModeDetonate = 2 };

  eSpecial();
  ~eSpecial() override;

  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  float prepareTime = 0.0f;  // seconds
  tRef<eSprite> prepareCursor;
  int32_t mode = kModeNone;
};

// The special block of weapon stuffs.
class eSpecial_Weapon : public eSpecial {
 public:
  enum : int32_t { kDamage = 249, kAccuracy = 250, kThrowOff = 251, kThrowOffAlways = 252 };

  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  eRandomParameter damage{1.0f, 0.0f};
  float accuracy = 1.0f;
  bool throwOff = false;
  bool throwOffAlways = false;
};

// "/interface/cursor/" followed by the normalised name, through the
// interface's sprite creation (items/services.h).
tRef<eSprite> CreateCursor(const std::string& name);
// Lower case with '/' separators, as sound and view names are kept.
std::string NormalisedName(std::string name);

}  // namespace Stuff
