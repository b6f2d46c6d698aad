// Burning ("burning"): the fire state of a game entity. Fire damage and
// emitters heat the entity; the heat cools by itself 0.2 seconds after the
// last heating, and when it passes 1 the entity's interaction rules hear
// "burn" (and "burn_volume" for each hit volume the heat reached). The rules
// decide what burns: typically they add burn items (a fire effect on a hit
// volume or at a point, each for a while) and ignite the entity for a time.
// While it burns, heating is ignored; when its burn end passes it can heat
// and catch fire again. The extender is made on first need (Find with
// creation) and keeps no properties; a copy of a description that carries
// one starts cold and empty.
//
// Only saves that ask for the burning state write it (save-content bit
// 0x20); maps and missions never do:
//
//   {Extender "burning" {State 0.5 12 4100} {Burned} {Item volume 1 "hull" "fire_big" 3000 20}}
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/tag.h"
#include "entity/extenders/extender.h"
#include "entity/extenders/extender_services.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eBone;

namespace Entity {

class eVolume;

// The largest number of burn items one entity accepts (default 15).
extern Core::eConsoleVariable g_burnCount;

class eBurning : public eExtender {
 public:
  enum : int32_t { kState = 545, kItem = 546, kHeater = 547, kBurned = 548 };
  // The amount that ignites at once, whatever the inflammation time.
  static constexpr float kForcedHeat = 1e38f;
  // The heat left after catching fire, and how long heat stays before it
  // cools.
  static constexpr float kHeatAfterIgnition = 0.2f;
  static constexpr int32_t kCoolingDelayMs = 200;
  // The entity event that tells an entity (a human) it caught fire.
  static constexpr int32_t kCaughtFireEvent = 33;

  // A fire effect of the entity: on a bone it makes, for a while.
  class eItem {
   public:
    explicit eItem(uint16_t number);
    virtual ~eItem();
    eItem(const eItem&) = delete;
    eItem& operator=(const eItem&) = delete;

    // Starts now for the duration, then Attach.
    virtual void Start(eGameEntity& entity, int32_t duration);
    // The bones it made leave the model.
    virtual void Stop();
    // Once per quant.
    virtual void Update(eGameEntity& entity) { (void)entity; }
    // Makes its bones and views when they are missing; false when the item
    // cannot stand on the entity any more.
    virtual bool Attach(eGameEntity& entity) = 0;
    // Its own values, then the common part; and the reverse.
    virtual void Load(eSDLReader& reader);
    virtual void Write(eSDLWriter& writer) const;

    const eTag& GetName() const { return name_; }
    const eTag& GetEffect() const { return effect_; }
    int32_t GetStart() const { return start_; }
    int32_t GetDuration() const { return duration_; }
    uint16_t GetNumber() const { return number_; }
    eBone* GetFireBone() const { return fireBone_.Get(); }

   protected:
    // The effect, the start (game time) and the duration (seconds).
    void LoadCommon(eSDLReader& reader);
    void WriteCommon(eSDLWriter& writer) const;
    // A new bone of the name under the parent, with the effect's views (the
    // description, named "burn_fire") switched on below it.
    static tRef<eBone> MakeFireBone(eGameEntity& entity, eBone& parent, const eTag& name, const std::string& effect);
    static void ReleaseBone(tRef<eBone>& bone);

    tRef<eBone> fireBone_;
    eTag name_;
    eTag effect_;
    int32_t start_ = 0;
    int32_t duration_ = 0;
    uint16_t number_ = 0;
  };

  // A fire on one of the entity's hit volumes: it flickers through the
  // volume's box (over its faces when the volume is hollow) and, unless
  // static, rises from below the middle, fills the box at mid-time and sinks.
  class eItemVolume : public eItem {
   public:
    using eItem::eItem;
    ~eItemVolume() override;
    void Init(eGameEntity& entity, const eTag& volume, const eTag& effect, int32_t duration, bool isStatic);
    void Stop() override;
    void Update(eGameEntity& entity) override;
    bool Attach(eGameEntity& entity) override;
    void Load(eSDLReader& reader) override;
    void Write(eSDLWriter& writer) const override;

    const eTag& GetVolumeName() const { return volumeName_; }
    bool IsStatic() const { return static_; }
    const Vec3& GetHalfSize() const { return halfSize_; }
    // The point the fire stands at for the time fraction t, in the volume's
    // frame, drawn from the current random generator.
    Vec3 DrawPoint(float t, bool hollow) const;

   private:
    tRef<eBone> lightBone_;
    eTag volumeName_;
    eVolume* volume_ = nullptr;
    bool static_ = true;
    Vec3 halfSize_;
  };

  // A fire at a point, facing a direction (world).
  class eItemPoint : public eItem {
   public:
    using eItem::eItem;
    void Init(eGameEntity& entity, const Vec3& position, const Vec3& direction, const eTag& effect, int32_t duration);
    bool Attach(eGameEntity& entity) override;
    void Load(eSDLReader& reader) override;
    void Write(eSDLWriter& writer) const override;

   private:
    Vec3 position_;
    Vec3 direction_ = Vec3::UnitX;
  };

  // Grouped, hearing the refresh and the model's refresh, saved.
  eBurning();
  // Stops every item.
  ~eBurning() override;

  // The entity's burning extender; with `create` made when missing. Null
  // for a null entity.
  static eBurning* Find(eGameEntity* entity, bool create);

  // --- The extender -----------------------------------------------------------------
  bool IsFixed() const override { return false; }
  void HandleEvent(const eExtenderEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  // A copy starts cold and empty.
  tRef<eResource> New() const override;

  // --- Fire ---------------------------------------------------------------------------
  // Heat from a fire or an explosion: the amount per millisecond of
  // inflammation time, within the sphere; the source is the heater when it
  // ignites. kForcedHeat ignites at once on every volume.
  void Heat(float amount, float radius, const Vec3& centre, const Scene::eEntityIdentity* source);
  // Sets the entity burning for at least the seconds (a longer burn left
  // stays).
  void Ignite(float seconds);
  // Every item goes, heat and times clear; burned stays unless reset.
  void Extinguish(bool reset);
  // New burn items, ignored beyond g_burnCount.
  void AddVolumeFire(const eTag& volume, const eTag& effect, int32_t durationMs, bool isStatic);
  void AddPointFire(const Vec3& position, const Vec3& direction, const eTag& effect, int32_t durationMs);

  // Its burn end lies ahead.
  bool IsBurning() const;
  float GetHeat() const { return heat_; }
  int32_t GetBurnEnd() const { return burnEnd_; }
  int32_t GetLastHeatTime() const { return lastHeatTime_; }
  bool IsBurned() const { return burned_; }
  void SetBurned(bool burned) { burned_ = burned; }
  eIdentity& GetHeater() { return heater_; }
  const std::vector<std::unique_ptr<eItem>>& GetItems() const { return items_; }

 private:
  struct eBare {};
  explicit eBurning(eBare) {}

  void OnQuant();
  void AttachItems();
  void ReadItem(eSDLReader& reader);
  void Append(std::unique_ptr<eItem> item);
  void UpdateQuantable();
  // The inflammation time of the owner's rules, in milliseconds.
  float InflammationTime() const;
  void RaiseBurnVolumes(float radius, const Vec3& centre, bool forced);

  std::vector<std::unique_ptr<eItem>> items_;
  float heat_ = 0.0f;
  int32_t lastHeatTime_ = 0;
  int32_t burnEnd_ = 0;
  bool burned_ = false;
  eIdentity heater_;
  uint32_t counter_ = 0;
};

}  // namespace Entity
