// The effect entity (class "fx"): a short-lived visual effect placed in the
// scene (an explosion, smoke, fire, a shock wave, a muzzle flash), whose
// model carries sprite, particle and light views. Rules, weapons and damage
// effects spawn it, often on behalf of a game entity, its owner: it then
// shows through the fog as its owner does. When it starts it plays its
// sound, binds a "shockwave" sprite to a blast wave going off where it
// stands, and starts its views one after another by their delays; it
// removes itself once every animated sprite has run and every particle view
// has finished. It is never saved with the scene.
//
// Main thread (the quant and the editor).
#pragma once

#include <cstdint>
#include <string>

#include "core/soft_link.h"
#include "entity/entity.h"

class eFXEntity : public eEntity {
 public:
  // Keyword ids of the class.
  enum : int32_t { kFxSound = 90, kFxFire = 91, kFxFromFxEditor = 92 };
  // The folder searched for the effect's textures while it is read.
  static constexpr const char* kTextureFolder = "/texture/fx/";
  // How near a blast wave must be for the shock wave to follow it.
  static constexpr float kShockWaveReach = 20.0f;
  // A shock-wave sprite grows to this many times the blast's radius over
  // its frame's larger side.
  static constexpr float kShockWaveScale = 2.1f;

  // No constraint, not saved with the scene.
  eFXEntity();
  // Leaves its owner.
  ~eFXEntity() override;

  // --- Resource slots ---------------------------------------------------------------------
  // The entity's reading, which never leaves the effect's texture folder
  // on the search path, even when the body fails.
  void Load(eSDLReader& reader) override;
  // Before the body the effect's texture folder is searched; after it, a
  // prototype read with "Fire" marks every view as fire.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The entity's copy, then the sound and the effect editor's mark.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The entity's operations ------------------------------------------------------------
  // State bit 18 follows the owner's fog, as taken at the start.
  void UpdateFogState() override;
  // Counts the views' delays down, and removes the effect once it is done.
  void NextQuant() override;
  // Always on the quant list while it lives: it has to remove itself.
  bool IsQuantable() const override { return true; }
  // The constraint's position, the effect's own rotation.
  void Constrain(Mat34& out, const Vec3* position, const Vec3* direction) override;
  // The start: fog, shock wave, the first delay step, the end time, the
  // sound.
  void Refresh() override;
  // A turn turns the sprite views to the new heading.
  void OnTransformChanged(int what, int unused) override;
  // Spawned on behalf of a game entity: that entity becomes the owner.
  void HandleEvent(eEntityEvent& event) override;

  // --- Fields -------------------------------------------------------------------------------
  eEntity* GetOwner() const { return owner_.Get(); }
  // Null leaves the owner.
  void SetOwner(eEntity* owner);
  const std::string& GetSound() const { return sound_; }
  int32_t GetEndTime() const { return endTime_; }
  bool IsFromFxEditor() const { return fromEditor_; }
  bool AreDelaysPending() const { return delaysPending_; }
  bool IsShownThroughFogByOwner() const { return shownThroughFog_; }

  // One delay step of every sprite, particle and light view: a counter of 0
  // starts its view and drops below 0; a positive one counts down by the
  // quant and becomes 0 when it falls below 1. Whether any still waits.
  bool StepDelays(int32_t quantMs);

 private:
  // Binds the first "shockwave" sprite to a blast wave under the effect.
  void BindShockWave();
  // Now plus the longest animated sprite's run with its delay.
  void ComputeEndTime();

  SoftLink<eEntity> owner_;
  std::string sound_;
  int32_t endTime_ = 0;
  bool shownThroughFog_ = false;
  bool delaysPending_ = false;
  bool fromEditor_ = false;
  bool searchPushed_ = false;
};

namespace Entity {

// The owner of an effect entity (null when it has none); any other entity is
// its own owner.
eEntity* GetFXOwner(eEntity* entity);

}  // namespace Entity
