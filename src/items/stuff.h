// A stuff (eStuff) is the type of an item: what a rifle, a magazine, a
// grenade or a bandage is, independently of any one item. Stuffs are read
// from the definition files below "/set/stuff/" at every mission start
// (Stuff::Init) and kept in one list until the mission ends (Stuff::Deinit).
// A stuff is always asked for by a list of tags, never by file name: the
// words of a definition's file name are its identity tags ("rifle.kar98.set"
// is found by {rifle}, {kar98 rifle}, ...).
//
// A definition file reads
//
//   {item {Mass 4.1} {Inventory {Size 4 1} {Fsm "rifle"}} {Filling "ammo kar98" 5}}
//
// or, deriving from another stuff found by a tag pattern,
//
//   {from "rifle pattern" {Desc "desc/my_rifle"}}
//
// A base named by "from" that stands later in the walk is loaded first; a
// chain of bases that leads back to a definition being loaded is the fatal
// error "pattern cycle: <tags>". The FSM kind files ("<kind>.fsm") name the
// actor states that pick up, hold, mount, unmount and throw items of a kind.
//
// Everything here runs on the main thread (loading, the quant, the GUI
// between quants).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "core/tag.h"
#include "core/tags.h"
#include "io/resource.h"
#include "items/damage/effect_desc.h"

namespace Stuff {

class eSpecial;
class eThrowable;

// The actor states an inventory operation asks for with items of one kind.
struct eFsmKind {
  eTag name;
  eTag forPick;
  eTag forMount;
  eTag forUnmount;
  eTag forHold;
  eTag forThrow;
};

}  // namespace Stuff

class eStuff : public eResource {
 public:
  // The "Inventory" block.
  struct eInventoryParams {
    uint8_t width = 2;
    uint8_t height = 2;
    eTag linkBone;
    eTag handleBone;
    float weight = 1.0f;
    int32_t block = 1;
    bool noView = false;
    const Stuff::eFsmKind* fsm = nullptr;  // the shared empty kind until "Fsm"
  };

  // Keyword ids of the definition files.
  enum : int32_t {
    kTag = 149,
    kMass = 150,
    kDesc = 151,
    kEntity = 152,
    kInventory = 153,
    kLinkBone = 154,
    kHandleBone = 155,
    kNoView = 156,
    kAngles = 157,
    kDistance = 158,
    kSize = 159,
    kWeight = 160,
    kBlock = 161,
    kFsm = 162,
    kFilling = 163,
    kFillingVisible = 164,
    kPreloaded = 165,
    kEmpty = 166,
    kStandart = 167,
    kSpecial = 168,
    kThrow = 169,
    kDamage = 170,
  };

  eStuff();
  ~eStuff() override;

  // --- The resource -------------------------------------------------------------
  // One block of the body; at the end the all-tags list is made.
  void Read(int32_t phase, eSDLReader& reader) override;
  // A blank stuff of this class (CreateNew).
  tRef<eResource> New() const override;
  // Copies what a derived definition inherits: not the description, the
  // identity tags, the all-tags list or the serial.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // Right after creation by kind word.
  virtual void OnCreate() {}
  // The special block this class reads ("Special").
  virtual tRef<Stuff::eSpecial> CreateSpecial() const;

  // --- What it is ---------------------------------------------------------------
  float GetMass() const { return mass_; }
  const std::string& GetEntityName() const { return entity_; }
  const eInventoryParams& GetInventoryParams() const { return inventory_; }
  const eTags& GetFillingTags() const { return fillingTags_; }
  int32_t GetFillingCapacity() const { return fillingCapacity_; }
  const std::string& GetFillingVisible() const { return fillingVisible_; }
  int32_t GetSerial() const { return serial_; }
  bool IsPreloaded() const { return preloaded_; }
  const std::vector<std::unique_ptr<Damage::eEffectDesc>>& GetDamageEffects() const { return damage_; }
  const eTag& GetKind() const { return kind_; }
  const eTags& GetIdentityTags() const { return identity_; }
  const eTags& GetTagList() const { return tagList_; }
  const eTags& GetAllTags() const { return allTags_; }
  // The "Throw" and "Special" blocks, or null; shared with derived stuffs that
  // have none of their own.
  const Stuff::eThrowable* GetThrow() const { return throw_.Get(); }
  const Stuff::eSpecial* GetSpecial() const { return special_.Get(); }

  // The localised description: the "Desc" key, or one built from the kind
  // and the identity tags; the key is replaced by its text on first use.
  const std::string& GetDesc() const;
  bool IsStackable() const;
  bool IsHandOnly() const;
  bool IsPattern() const;
  // The largest radius of its damage effects, 0 without.
  float GetDamageRadius() const;
  // The identity tags joined by blanks.
  std::string GetNames() const { return identity_.ToString(' '); }

  // --- Set by the loader ------------------------------------------------------------
  void SetKind(const eTag& kind) { kind_ = kind; }
  void AddIdentityTags(const eTags& tags) { identity_.Merge(tags); }
  void SetIdentityTags(const eTags& tags) { identity_ = tags; }
  void AddAllTags(const eTags& tags) { allTags_.Merge(tags); }

 private:
  void ReadInventory(eSDLReader& reader);
  void ReadDamage(eSDLReader& reader);

  float mass_ = 0.0f;
  std::string entity_;
  eInventoryParams inventory_;
  eTags fillingTags_;
  int32_t fillingCapacity_ = 0;
  std::string fillingVisible_;
  int32_t serial_ = 0;
  bool preloaded_ = false;
  std::vector<std::unique_ptr<Damage::eEffectDesc>> damage_;
  mutable bool descResolved_ = false;
  mutable std::string desc_;
  eTag kind_;
  eTags identity_;
  eTags tagList_;
  eTags allTags_;
  // A derived stuff shares its base's blocks until it reads a block of its
  // own, which then goes into a private copy: the base keeps its values.
  tRef<Stuff::eThrowable> throw_;
  tRef<Stuff::eSpecial> special_;
  bool ownThrow_ = false;
  bool ownSpecial_ = false;
};

namespace Stuff {

// A stuff kind's creator, registered by kind word from a static
// initialiser: const Stuff::eKindRegistrar g_item("item", &Make<eStuff>);
using eCreator = tRef<eStuff> (*)();
class eKindRegistrar {
 public:
  eKindRegistrar(const char* word, eCreator creator);
};
template <class T>
tRef<eStuff> Make() {
  return tRef<eStuff>(new T(), kAdoptRef);
}

// Loads the FSM kinds and every stuff definition below "/set/stuff/", then
// checks that the stuff tagged "dummy_checker" exists (fatal "Stuff
// 'dummy_checker' missing" otherwise).
void Init();
// Releases every stuff and restarts the serials; the FSM kinds stay.
void Deinit();
// Reads one ".fsm" file into the FSM kinds.
void LoadFsm(const eResourceName& name);
// The FSM kind of that name, or null; the shared empty kind.
const eFsmKind* FindFsmKind(const eTag& name);
const eFsmKind& EmptyFsmKind();

// The first stuff of the list whose identity tags hold every tag; patterns
// are passed over unless asked for. Null for an empty list or no match.
const eStuff* Find(const eTags& tags, bool includePatterns = false);
// Find without patterns; a missing stuff is warned once ("Stuff '<tags>'
// not found") and stood in for by a clone of "dummy_checker" that later
// requests find.
const eStuff* Get(const eTags& tags);
const eStuff* Get(const std::string& names);
// Every stuff, in list order.
const std::vector<tRef<eStuff>>& All();

}  // namespace Stuff
