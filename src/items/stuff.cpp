/*
 * Turns the blocks of a stuff definition into the fields of an eStuff and answers queries on the
 * result. Read takes one block per call, picks the field by keyword id and hands Inventory and
 * Damage blocks to helpers; its end phase merges the tags that the later queries rely on. CopyFrom
 * gives a derived stuff its base's values, sharing the Throw and Special blocks and cloning the
 * damage effects, so that further blocks override them without touching the base. The keyword
 * lists are filled during static initialisation and pushed on the reader only while a block is
 * read.
 */
#include "items/stuff.h"

#include <algorithm>
#include <cctype>

#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/localised_text.h"
#include "io/sdl_reader.h"
#include "items/stuff_state.h"
#include "items/weapons/stuff_special.h"

namespace {

// Head of the list that the constants below join as they are constructed. They are not used by
// name again, but without one its word is no longer recognised.
eSDLKeyword* g_stuffKeywords = nullptr;
const eSDLKeyword g_kwTag(g_stuffKeywords, "Tag", eStuff::kTag);
const eSDLKeyword g_kwMass(g_stuffKeywords, "Mass", eStuff::kMass);
const eSDLKeyword g_kwDesc(g_stuffKeywords, "Desc", eStuff::kDesc);
const eSDLKeyword g_kwEntity(g_stuffKeywords, "Entity", eStuff::kEntity);
const eSDLKeyword g_kwInventory(g_stuffKeywords, "Inventory", eStuff::kInventory);
const eSDLKeyword g_kwAngles(g_stuffKeywords, "Angles", eStuff::kAngles);
const eSDLKeyword g_kwDistance(g_stuffKeywords, "Distance", eStuff::kDistance);
const eSDLKeyword g_kwFilling(g_stuffKeywords, "Filling", eStuff::kFilling);
const eSDLKeyword g_kwFillingVisible(g_stuffKeywords, "FillingVisible", eStuff::kFillingVisible);
const eSDLKeyword g_kwPreloaded(g_stuffKeywords, "Preloaded", eStuff::kPreloaded);
const eSDLKeyword g_kwEmpty(g_stuffKeywords, "Empty", eStuff::kEmpty);
const eSDLKeyword g_kwStandart(g_stuffKeywords, "Standart", eStuff::kStandart);
const eSDLKeyword g_kwSpecial(g_stuffKeywords, "Special", eStuff::kSpecial);
const eSDLKeyword g_kwThrow(g_stuffKeywords, "Throw", eStuff::kThrow);
const eSDLKeyword g_kwDamage(g_stuffKeywords, "Damage", eStuff::kDamage);

// Inside "Inventory" only these stand; any other word is "unexpected token".
eSDLKeyword* g_inventoryKeywords = nullptr;
const eSDLKeyword g_kwLinkBone(g_inventoryKeywords, "link_bone", eStuff::kLinkBone);
const eSDLKeyword g_kwHandleBone(g_inventoryKeywords, "handle_bone", eStuff::kHandleBone);
const eSDLKeyword g_kwNoView(g_inventoryKeywords, "NoView", eStuff::kNoView);
const eSDLKeyword g_kwSize(g_inventoryKeywords, "Size", eStuff::kSize);
const eSDLKeyword g_kwWeight(g_inventoryKeywords, "Weight", eStuff::kWeight);
const eSDLKeyword g_kwBlock(g_inventoryKeywords, "Block", eStuff::kBlock);
const eSDLKeyword g_kwFsm(g_inventoryKeywords, "Fsm", eStuff::kFsm);

// The plain kind; weapons, projectiles and the humans' "skin" register
// theirs beside their classes.
const Stuff::eKindRegistrar g_item("item", &Stuff::Make<eStuff>);

// Gives differently written paths one spelling: "Guns\Kar98" becomes "guns/kar98". The cast to
// unsigned char matters because tolower is undefined for negative char values.
std::string NormalisedEntityName(std::string name) {
  for (char& c : name) {
    c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// A copy of a block the stuff shares with its base, of the block's own class.
template <class T>
tRef<T> PrivateCopy(const T& shared) {
  // New is asked of the shared object itself, so a block of a subclass yields that subclass and
  // the cast to T below holds.
  tRef<eResource> copy = shared.New();
  copy->CopyFrom(shared, 0);
  return tRef<T>(static_cast<T*>(copy.Get()));
}

}  // namespace

eStuff::eStuff() : serial_(Stuff::Detail::NextSerial()) { inventory_.fsm = &Stuff::EmptyFsmKind(); }

eStuff::~eStuff() = default;

void eStuff::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseEnd) {
    // This assignment replaces the whole list, so the identity tags must be set before the end
    // phase, and tags added to allTags_ earlier are lost.
    allTags_ = identity_;
    allTags_.Merge(tagList_);
    return;
  }
  if (phase != PhaseBlock) return;
  reader.PushKeywordList(g_stuffKeywords);
  // The list is pushed before this test so that its words count as keywords. Every path pops it
  // again, here before the base class reads the block.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kTag:
      tagList_.Load(reader, false);
      break;
    case kMass:
      mass_ = reader.GetFloat();
      break;
    case kDesc:
      desc_ = reader.GetString();
      break;
    case kEntity:
      entity_ = NormalisedEntityName(reader.GetString());
      break;
    case kInventory:
      ReadInventory(reader);
      break;
    case kFilling:
      fillingTags_.FromString(reader.GetString(), ' ');
      // The number is optional: "ammo kar98" 5 gives a capacity of 5, "ammo kar98" alone gives 1,
      // even where the base had another value.
      fillingCapacity_ = reader.Peek(eSDLToken::Number) ? reader.GetInt() : 1;
      break;
    case kFillingVisible:
      fillingVisible_ = reader.GetString();
      break;
    case kPreloaded:
      preloaded_ = true;
      break;
    case kSpecial:
      // Three cases: no block yet, so one is created; a block inherited from the base, so it is
      // copied before being changed; an own block, so a repeated "Special" loads into the same
      // object.
      if (!special_) {
        special_ = CreateSpecial();
      } else if (!ownSpecial_) {
        special_ = PrivateCopy(*special_);
      }
      ownSpecial_ = true;
      special_->Load(reader);
      break;
    case kThrow:
      if (!throw_) {
        throw_ = tRef<Stuff::eThrowable>(new Stuff::eThrowable(), kAdoptRef);
      } else if (!ownThrow_) {
        throw_ = PrivateCopy(*throw_);
      }
      ownThrow_ = true;
      throw_->Load(reader);
      break;
    case kDamage:
      ReadDamage(reader);
      break;
    default:  // Angles, Distance, Empty, Standart change nothing here
      (void)reader.SkipBlock(true);
      break;
  }
  reader.PopKeywordList();
}

void eStuff::ReadInventory(eSDLReader& reader) {
  reader.PushKeywordList(g_inventoryKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {  // another word: "unexpected token"
      case kSize: {
        // Each side is kept in a byte, and an item of no cells would lie
        // nowhere in a box: a side outside 1..255 is refused rather than
        // wrapped.
        const int32_t width = reader.GetInt();
        const int32_t height = reader.GetInt();
        // The test runs on the full integers because the casts below would turn 256 into 0 and 257
        // into 1.
        if (width < 1 || width > 255 || height < 1 || height > 255) {
          ERROR_RAISE(eFormat("inventory size %1% x %2% out of range (1..255)") << width << height);
        }
        inventory_.width = static_cast<uint8_t>(width);
        inventory_.height = static_cast<uint8_t>(height);
        break;
      }
      case kWeight:
        inventory_.weight = reader.GetFloat();
        break;
      case kBlock:
        inventory_.block = reader.GetInt();
        break;
      case kNoView:
        inventory_.noView = true;
        break;
      case kLinkBone:
        inventory_.linkBone = eTag(reader.GetString());
        break;
      case kHandleBone:
        inventory_.handleBone = eTag(reader.GetString());
        break;
      case kFsm: {
        const eTag name(reader.GetString());
        // The kind is only looked up, so it must be loaded before the stuffs that name it. The
        // pointer is not owned, and derived stuffs copy it as it is.
        inventory_.fsm = Stuff::FindFsmKind(name);
        if (!inventory_.fsm) ERROR_RAISE(eFormat("Unknown fsm state"));
        break;
      }
      default:
        break;
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

// Keeps at most one effect per type: a new one takes the place of the held effect of its type,
// otherwise it is appended. A derived stuff can thus override one inherited effect and keep the
// others.
void eStuff::ReadDamage(eSDLReader& reader) {
  std::unique_ptr<Damage::eEffectDesc> desc = Damage::CreateEffectDesc(reader);
  for (std::unique_ptr<Damage::eEffectDesc>& held : damage_) {
    if (held->GetType() == desc->GetType()) {
      held = std::move(desc);
      return;
    }
  }
  damage_.push_back(std::move(desc));
}

tRef<Stuff::eSpecial> eStuff::CreateSpecial() const { return tRef<Stuff::eSpecial>(new Stuff::eSpecial(), kAdoptRef); }

tRef<eResource> eStuff::New() const { return tRef<eResource>(new eStuff(), kAdoptRef); }

eResource* eStuff::CopyFrom(const eResource& source, uint32_t flags) {
  // The base part is copied even when the source turns out not to be a stuff; in that case nothing
  // else changes.
  eResource::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eStuff*>(&source);
  if (!other) return this;
  kind_ = other->kind_;
  tagList_ = other->tagList_;
  mass_ = other->mass_;
  entity_ = other->entity_;
  fillingTags_ = other->fillingTags_;
  fillingCapacity_ = other->fillingCapacity_;
  fillingVisible_ = other->fillingVisible_;
  preloaded_ = other->preloaded_;
  inventory_ = other->inventory_;
  throw_ = other->throw_;
  special_ = other->special_;
  // Both blocks now belong to the source as well, so clearing the flags makes the next "Throw" or
  // "Special" copy before it writes.
  ownThrow_ = ownSpecial_ = false;
  damage_.clear();
  for (const std::unique_ptr<Damage::eEffectDesc>& desc : other->damage_) damage_.push_back(desc->Clone());
  return this;
}

const std::string& eStuff::GetDesc() const {
  // The key is looked up once and then overwritten by its text, so the flag keeps that text from
  // being taken for a key on the next call.
  if (descResolved_) return desc_;
  descResolved_ = true;
  std::string key = desc_;
  if (key.empty()) {
    static const eTag ammo("ammo"), weapon("weapon"), grenade("grenade"), pattern("pattern");
    // Reads the merged tags, so the end phase must have run. "ammo" wins when both tags are
    // present.
    const char* kind = allTags_.Contains(ammo) ? "ammo" : allTags_.Contains(weapon) ? "weapon" : "stuff";
    std::string words;
    for (const eTag& tag : identity_) {
      // These tags are left out of the words: identity tags {grenade, m24} with neither "ammo" nor
      // "weapon" among all tags give "desc/stuff/m24".
      if (tag == grenade || tag == pattern || tag == ammo || tag == weapon) continue;
      if (!words.empty()) words += ' ';
      words += tag.GetText();
    }
    key = std::string("desc/") + kind + "/" + words;
  }
  desc_ = Core::GetText(key.c_str());
  return desc_;
}

bool eStuff::IsStackable() const {
  static const eTag stackable("stackable");
  return allTags_.Contains(stackable);
}

bool eStuff::IsHandOnly() const {
  static const eTag handOnly("hand-only");
  return inventory_.fsm && inventory_.fsm->name == handOnly;
}

bool eStuff::IsPattern() const {
  // Only the identity tags count here; a "pattern" given in a "Tag" block does not make the stuff
  // a pattern.
  static const eTag pattern("pattern");
  return identity_.Contains(pattern);
}

float eStuff::GetDamageRadius() const {
  float radius = 0.0f;
  for (const std::unique_ptr<Damage::eEffectDesc>& desc : damage_) radius = std::max(radius, desc->GetRadius());
  return radius;
}
