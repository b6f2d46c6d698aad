// The entity generator: a particle generator whose "particles" are whole
// game entities (debris, shells, bricks, burning pieces) thrown out of the
// emitter. It reads the generator's description and adds a table of entity
// descriptions, each with a weight and optionally an effect hung on its
// "fx" bone:
//
//   EntityGenerator {TotalParticles 6} {EmissionArea {Radius 10} {Alpha1 40}}
//                   {ParticleInit {Speed 8 2} {Lifetime 12}}
//                   {Entity "debris/brick" {Frequency 3}} {Entity "debris/beam" {Fx "fx/burning"}}
//
// Each spawn picks an entry by weight (entries in name order), spawns it on
// the emitter's disk, throws it with an impulse along the emission cone and,
// with an effect, lets it delete itself after a drawn lifetime. Spawned
// entities belong to the scene; the generator only counts them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/tag.h"
#include "view/particle/particle_generator.h"

namespace ParticleSystem {

class eEntityGenerator : public eGenerator {
 public:
  struct eEntry {
    eTag effect;  // the effect description; empty for none
    int32_t frequency = 1;
  };

  eEntityGenerator() = default;

  // "Entity" blocks; the rest is the generator's.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The generator's description, the table and its total weight.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // Spawns this quant's entities: one per quant with a negative rate, else
  // one every 1 / rate ms (at least 1 ms), until the total is spawned; a rate
  // of 0 spawns nothing. False once nothing is left to spawn.
  bool Emit() override;

  const std::map<std::string, eEntry>& GetEntries() const { return entries_; }
  int32_t GetTotalFrequency() const { return totalFrequency_; }
  int32_t GetCountdown() const { return countdown_; }

 private:
  void ReadEntity(eSDLReader& reader);
  // The entry drawn by weight; null when none has a positive running sum.
  const std::pair<const std::string, eEntry>* ChooseEntry() const;
  void SpawnOne(const Mat34& frame);

  std::map<std::string, eEntry> entries_;  // byte-wise name order
  int32_t totalFrequency_ = 0;
  int32_t countdown_ = 0;  // ms until the next spawn
};

}  // namespace ParticleSystem
