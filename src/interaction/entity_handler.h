// The interaction state of one game entity: what differs per entity while
// the tables are shared by its type. Named flags (the program-wide tagged
// flag names, script/tagged_flags.h), delayed calls and delayed effects
// waiting for their time, sounds linked to the entity by name, the revolute
// bones of its skeleton that its table watches ("ik begin" and "ik end"),
// the extenders that want to hear when a column runs, and the data that
// actions keep per entity (the DataStorage server, keyed by the action).
//
// The entity makes it on first use (eGameEntity::CreateInteractionHandler)
// and owns it. While it has work (a delayed call or effect, a watched bone
// moving, or bones to watch on an entity that can move them) the entity
// stays on the scene's quant list and Update runs once per quant; an idle
// state costs nothing. The entity tells it when it moves (the linked sounds
// follow), when its skeleton changes (the watches are built again) and when
// it leaves the scene (everything is dropped, sounds stopped).
//
// Delayed work is due at an absolute game time; a due time is either a time
// or "never" (an empty optional), so a delay of 0 at game time 0 is due in
// the next update like any other. Update takes each list out before it runs
// it, so what the raised handlers schedule waits for the next quant.
//
// Saved with the game (written only in a save of the run-time state) as
// the game entity's "Interaction" block: "Flags", "Calls" (each with the
// action's id and its kept context in an "Info" block), "Effects" and
// "Datas". Unloading the interaction data (rules.h) drops from every state
// what names the old data: delayed calls and effects, action data and the
// bone watches.
//
// Main thread (the quant thread) only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data_storage.h"
#include "core/tag.h"
#include "script/tagged_flags.h"

class eGameEntity;
class eRevoluteBone;
class eSDLReader;
class eSDLWriter;

namespace Interaction {

class eAction;
class eEntityInfo;
class eInfo;

class eEntityHandler : public DataStorage::eServer {
 public:
  struct eLinkedSound {
    eTag name;
    int32_t handle = -1;  // -1: not playing
    std::string file;
  };
  struct eBoneWatch {
    eRevoluteBone* bone = nullptr;
    uint8_t begin = 255;
    uint8_t end = 255;
    bool moving = false;
  };
  struct eDelayedEffect {
    std::optional<int32_t> due;  // game time in ms; empty: never
    eTag name;
  };
  struct eDelayedCall {
    std::optional<int32_t> due;
    eAction* action = nullptr;    // owned by its action list
    std::unique_ptr<eInfo> kept;  // frozen; null: a fresh context when due
    eTag name;
  };
  struct eHook {
    uint8_t column = 255;
    uint8_t extender = 0;  // the extender's position in the entity's list
  };

  // Nothing pending, every flag clear; the bone watches of the entity's
  // table are built.
  explicit eEntityHandler(eGameEntity* entity);
  // Frees everything; linked sounds play on.
  ~eEntityHandler() override;
  eEntityHandler(const eEntityHandler&) = delete;
  eEntityHandler& operator=(const eEntityHandler&) = delete;

  eGameEntity* GetEntity() const { return entity_; }

  // --- Per quant ---------------------------------------------------------------------------
  // Whether it has per-quant work.
  bool NeedsUpdate() const { return needsUpdate_; }
  // Raises the due effects, runs the due calls, then checks the watched
  // bones: a bone that starts moving runs its begin column with the name
  // "forward" or "reverse", one that stops its end column.
  void Update();

  // --- Delayed work ------------------------------------------------------------------------------
  // Schedules the action's ExecuteDelayed after the delay (seconds) with the
  // kept context (frozen; null: a fresh context then). A pending call of the
  // same action is re-armed instead: its old context goes, its name stays.
  void AddCall(eAction* action, std::unique_ptr<eInfo> kept, float delay, const eTag& name);
  // Schedules raising the named effect on the entity after the delay; a
  // pending effect of that name is re-armed instead.
  void AddEffect(const eTag& name, float delay);
  // Cancels the first pending effect and the first pending call of the name.
  void KillDelay(const eTag& name);
  const std::vector<eDelayedCall>& GetCalls() const { return calls_; }
  const std::vector<eDelayedEffect>& GetEffects() const { return effects_; }

  // --- Extenders -----------------------------------------------------------------------------------
  // The extender at that position of the entity's list hears each run of
  // the column (255: nothing).
  void AddExtenderHook(int column, int extender);
  // Tells the extenders hooked to the column that it ran.
  void NotifyExtenders(int column, const eInfo& info);
  const std::vector<eHook>& GetHooks() const { return hooks_; }

  // --- Flags -----------------------------------------------------------------------------------------
  bool TestFlag(int index) const { return index >= 0 && index < eTaggedFlags::kMaxFlags && flags_.Get(index); }
  void SetFlag(int index, bool on = true);
  void ClearFlag(int index) { SetFlag(index, false); }
  void ClearFlags() { flags_.Clear(); }
  // The 16 bytes of flags, folded into the entity's checksum.
  void GetState(uint8_t* state16) const;

  // --- Sounds ------------------------------------------------------------------------------------------
  // Links the sound file to the entity under the name (a name linked twice
  // has two entries; the sound actions use the first).
  void LinkSound(const eTag& name, const std::string& file);
  // The first linked sound of the name, or null.
  eLinkedSound* FindLinkedSound(const eTag& name);
  const std::vector<eLinkedSound>& GetLinkedSounds() const { return sounds_; }
  // Moves the playing linked sounds to the entity's position.
  void UpdateSoundPositions();

  // --- Bones -----------------------------------------------------------------------------------------
  // Ends the watches of moving bones (their end columns run), then watches
  // the revolute bones the table names anew.
  void RefreshBones();
  const std::vector<eBoneWatch>& GetWatches() const { return watches_; }

  // --- Life -------------------------------------------------------------------------------------------
  // After a reload of the interaction data: the bones watched anew, delayed
  // calls and effects dropped; flags, sounds and hooks kept.
  void Reset();
  // The entity leaves the scene: linked sounds stopped, everything dropped.
  void Clear();
  // What the entity tells (Entity::eInteractionCalls::eNotice).
  void Notify(int32_t notice, int32_t argument);

  // --- Saved state ------------------------------------------------------------------------------------
  // The body of the "Interaction" block, merged into what the state holds.
  void Read(eSDLReader& reader);
  void Write(eSDLWriter& writer) const;
  // One read-only boolean property per set flag, named by the flag.
  void DeclareProperties();

  // Every state drops what names the interaction data about to be unloaded.
  static void ForgetRulesOfAll();

 private:
  const eEntityInfo* Table() const;
  // Recomputes whether it has per-quant work; with notify, a change makes
  // the entity look at its quant membership again.
  void UpdateNeeds(bool notify);
  void ForgetRules();

  eGameEntity* entity_;
  eTaggedFlags flags_;
  std::vector<eLinkedSound> sounds_;
  bool needsUpdate_ = false;
  std::vector<eBoneWatch> watches_;
  bool bonesMoving_ = false;
  std::vector<eDelayedEffect> effects_;
  std::vector<eDelayedCall> calls_;
  std::vector<eHook> hooks_;
  // The program's live states, so that unloading the data reaches each.
  eEntityHandler* previous_ = nullptr;
  eEntityHandler* next_ = nullptr;
};

// The index of the flag name, appending it when new; a 129th name is the
// fatal error "Number of tagged flags overflow (128 is maximum)".
int GetFlagIndex(const eTag& name);

}  // namespace Interaction
