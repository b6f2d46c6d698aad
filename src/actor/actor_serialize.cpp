// The actor block of descriptions and scene files, the scene file's brain
// block and the actor's part of the simulation checksum.
//
// An instance writes only what differs from its description's prototype;
// what comes only from descriptions (the path network kind, the brain's
// class, the state machine, the sensor, the target class and selector) is
// never written, and the brain's state goes into the scene file's separate
// brain block. The weaponry is an extender ("weaponry") and is written with
// the other extenders; a `Weaponry` block reads into it.
//
//   {Player 1} {MID 12} {Able "crew" "-talk"} {Component "engine" {State broken}}
#include <cstring>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "core/checksum.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/string_helpers.h"
#include "core/tag.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace {

// Reads and writes the actor's own keywords and hands the rest to the game entity. Read looks a
// keyword up in the list built here, and ReadActorKeyword stores the value or passes the reader on
// to the brain, sensor, chassis or component it belongs to. Write goes the other way, comparing
// with the prototype where one is given. The brain block and the checksum are separate entries,
// and both leave out parts the actor does not hold.
eSDLKeyword* g_actorKeywords = nullptr;
// These constants register themselves on the list head during static initialisation. A new keyword
// needs an entry here and a case in ReadActorKeyword, or reading it ends in the default branch.
const eSDLKeyword g_actorPatherId(g_actorKeywords, "PatherID", eActor::kActorPatherId);
const eSDLKeyword g_actorMid(g_actorKeywords, "MID", eActor::kActorMid);
const eSDLKeyword g_actorBrain(g_actorKeywords, "Brain", eActor::kActorBrain);
const eSDLKeyword g_actorFsm(g_actorKeywords, "Fsm", eActor::kActorFsm);
const eSDLKeyword g_actorSensor(g_actorKeywords, "Sensor", eActor::kActorSensor);
const eSDLKeyword g_actorChassis(g_actorKeywords, "Chassis", eActor::kActorChassis);
const eSDLKeyword g_actorPlayer(g_actorKeywords, "Player", eActor::kActorPlayer);
const eSDLKeyword g_actorMaskPlayer(g_actorKeywords, "MaskPlayer", eActor::kActorMaskPlayer);
const eSDLKeyword g_actorWeaponry(g_actorKeywords, "Weaponry", eActor::kActorWeaponry);
const eSDLKeyword g_actorAble(g_actorKeywords, "Able", eActor::kActorAble);
const eSDLKeyword g_actorComponent(g_actorKeywords, "Component", eActor::kActorComponent);
const eSDLKeyword g_actorCapturedByUser(g_actorKeywords, "CapturedByUser", eActor::kActorCapturedByUser);
const eSDLKeyword g_actorAutoOperatable(g_actorKeywords, "AutoOperatable", eActor::kActorAutoOperatable);
const eSDLKeyword g_actorChassisManager(g_actorKeywords, "ChassisManager", eActor::kActorChassisManager);
const eSDLKeyword g_actorTargetClass(g_actorKeywords, "TargetClass", eActor::kActorTargetClass);
const eSDLKeyword g_actorTargetSelector(g_actorKeywords, "TargetSelector", eActor::kActorTargetSelector);
const eSDLKeyword g_actorOperatable(g_actorKeywords, "Operatable", eActor::kActorOperatable);
const eSDLKeyword g_actorVisibilityCheck(g_actorKeywords, "VisibilityCheck", eActor::kActorVisibilityCheck);

// The scene writer's bit of a saved game's instance state.
constexpr uint32_t kSaveGameStateBit = 0x20;

// With 18 players, 0 to 17 and 255 pass, while -1, 18 and 256 fail. The test takes the full int
// because a cast to a byte first would turn 256 into player 0.
bool IsStorablePlayer(int32_t player) {
  return (player >= 0 && player < eActor::kPlayers) || player == eActor::kNoPlayer;
}

// A player id from a file: 0-17 or 255; another is warned about.
bool CheckFilePlayer(int32_t player, const eActor& actor) {
  if (IsStorablePlayer(player)) return true;
  Error::WarningFmt("eActorSerialize", __LINE__, eFormat("Invalid player %1% in \"%2%\"")
                                                     << player << Entity::GetDebugName(&actor));
  return false;
}

// Names are lowered before they become tags, so "Engine" and "engine" in files mean the same
// thing.
eTag LowerTag(std::string text) { return eTag(Core::ToLower(text)); }

void WriteIntBlock(eSDLWriter& writer, int32_t keyword, int32_t value) {
  writer.OpenBlock(keyword);
  writer.Stream().WriteInt(value);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

}  // namespace

const eSDLKeyword* eActor::GetActorKeywords() { return g_actorKeywords; }

// --- Reading ---------------------------------------------------------------------------------------

void eActor::Read(int32_t phase, eSDLReader& reader) {
  // The actor has keywords of its own only in the block phase; the other phases belong wholly to
  // the game entity.
  if (phase != PhaseBlock) {
    eGameEntity::Read(phase, reader);
    return;
  }
  // The list is pushed just for this lookup and popped on both paths, so neither the game entity
  // nor a part's reader runs with the actor's keywords still on top.
  reader.PushKeywordList(g_actorKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eGameEntity::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  reader.PopKeywordList();
  ReadActorKeyword(keyword, reader);
}

// Runs after the keyword itself has been consumed, so each case starts at the block's first value.
// Parts are created on demand, and a block that finds no part to read into is skipped so that
// reading can go on behind it.
void eActor::ReadActorKeyword(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kActorPatherId: {
      const int32_t kind = Actor::PathfindingCalls().findPatherKind(reader.GetString());
      // The mask is also the largest kind that fits its bits, so it serves as the upper bound.
      if (kind < 0 || kind > static_cast<int32_t>(StatePatherMask)) {
        Error::Report("eActorSerialize", 108, "Unit: Wrong pather name");
      }
      // The old bits are cleared first, because a description may replace an inherited kind: 1
      // overwritten by 2 must give 2, not 3.
      state_ = (state_ & ~StatePatherMask) | static_cast<uint32_t>(kind);
      break;
    }
    case kActorMid: {
      const int32_t mid = reader.GetInt();
      // The id is kept in 16 bits, so 70000 would silently become 4464.
      if (mid < 0 || mid > 0xFFFF) {
        Error::WarningFmt("eActorSerialize", __LINE__, eFormat("Invalid MID %1% in \"%2%\"")
                                                           << mid << Entity::GetDebugName(this));
        break;
      }
      // Only the field is set; unlike ChangeMid, this neither registers the actor nor looks for
      // another holder of the id.
      mid_ = static_cast<uint16_t>(mid);
      break;
    }
    case kActorBrain: {
      const std::string name = reader.GetString();
      // The name matters only when there is no brain yet. A brain already held keeps its class,
      // and the block adds to its state.
      if (!brain_) {
        tRef<Actor::eBrain> brain = Actor::eBrain::CreateByName(name.c_str());
        if (!brain) Error::Report("eActorSerialize", 173, "Unknown brain");
        SetBrain(std::move(brain));
      }
      brain_->LoadBlocks(reader);
      break;
    }
    case kActorFsm:
      // The actor's own machine: a description that adds to an inherited
      // definition adds to the copy it holds.
      if (!fsm_) fsm_ = tRef<Actor::eFsm>(new Actor::eFsm(), kAdoptRef);
      fsm_->Load(reader);
      break;
    case kActorSensor:
      // Creation may give nothing, hence the second test before the block is read.
      if (!sensor_) sensor_ = Actor::SensorCalls().create(this);
      if (!sensor_) {
        reader.SkipBlock(true);
        break;
      }
      Actor::SensorCalls().read(sensor_.Get(), reader);
      break;
    case kActorChassis:
      ReadChassisBlock(reader);
      break;
    case kActorPlayer: {
      const int32_t player = reader.GetInt();
      // ChangePlayer is used instead of setting the field, as in the property editor; the mask
      // below is a plain assignment in both places.
      if (CheckFilePlayer(player, *this)) ChangePlayer(static_cast<uint8_t>(player));
      break;
    }
    case kActorMaskPlayer: {
      const int32_t player = reader.GetInt();
      if (CheckFilePlayer(player, *this)) maskPlayer_ = static_cast<uint8_t>(player);
      break;
    }
    case kActorWeaponry: {
      static const eTag kWeaponry("weaponry");
      (void)ReadExtender(reader, kWeaponry);
      break;
    }
    case kActorAble:
      ReadAble(reader);
      break;
    case kActorComponent:
      ReadComponentBlock(reader);
      break;
    // The bare keyword means true and cannot switch the state off, which is why Write leaves the
    // block out when the state is not set. AutoOperatable below takes a value and can do both.
    case kActorCapturedByUser:
      SetActorState(StateCapturedByUser, true);
      break;
    case kActorAutoOperatable:
      SetActorState(StateAutoOperatable, reader.GetBool());
      break;
    case kActorChassisManager:
      // A managed chassis has its own block, and Write picks between the two by the same
      // hasManager test.
      if (!Actor::ChassisCalls().hasManager(this)) {
        Error::WarningFmt("eActorSerialize", __LINE__, eFormat("Chassis block for \"%1%\" without a chassis")
                                                           << Entity::GetDebugName(this));
        reader.SkipBlock(true);
        break;
      }
      Actor::ChassisCalls().readManager(this, reader);
      break;
    case kActorTargetClass:
      targetClass_ = LowerTag(reader.GetString());
      // The list of tags is optional. When given it replaces the inherited tags; when absent they
      // stay.
      if (reader.Peek(eSDLToken::String)) {
        targetClassTags_.clear();
        std::string list = reader.GetString();
        Core::ToLower(list);
        size_t at = 0;
        // Splits at blanks and drops empty pieces. For "tank  car" with two blanks, the first pass
        // takes "tank" and moves to 5, the second finds a blank at once and adds nothing, and the
        // third takes "car" up to the end at 9 and leaves the loop at 10.
        while (at < list.size()) {
          const size_t blank = list.find(' ', at);
          const size_t end = blank == std::string::npos ? list.size() : blank;
          if (end > at) targetClassTags_.emplace_back(list.substr(at, end - at));
          at = end + 1;
        }
      }
      break;
    case kActorTargetSelector:
      targetSelector_ = LowerTag(reader.GetString());
      break;
    case kActorOperatable:
      SetActorState(StateOperatable, true);
      SendEvent(EventOperatableChanged);
      break;
    case kActorVisibilityCheck:
      // Counterpart of SavePeriodDue in Write; both must handle the same field.
      Core::LoadPeriodDue(&visibilityNextCheck_, reader);
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
}

// Applies changes on top of the ables already held. A leading clear drops them all first, so {Able
// clear "crew" "-talk"} leaves crew set and talk unset whatever was inherited. Without clear,
// ables not named keep their state.
void eActor::ReadAble(eSDLReader& reader) {
  // The word is accepted only before the strings; after the first string the loop looks for
  // strings alone.
  if (reader.Peek(eSDLToken::Ident)) {
    if (reader.GetIdent(true) != "clear") Error::Report("eTaggedFlags", 143, "unexpected token");
    ables_.ClearAll();
  }
  while (reader.Peek(eSDLToken::String)) {
    std::string name = reader.GetString();
    const bool clear = !name.empty() && name[0] == '-';
    if (clear) name.erase(0, 1);
    const int flag = Actor::eAbles::Register(LowerTag(name));
    ables_.Set(flag, !clear);
  }
}

// Only a prototype may introduce a component. An instance can change those it already has, so a
// name its description lacks is warned about and its block skipped.
void eActor::ReadComponentBlock(eSDLReader& reader) {
  const eTag name = LowerTag(reader.GetString());
  Actor::eComponent* component = components_.Find(name);
  if (!component) {
    if (!HasState(StatePrototype)) {
      Error::WarningFmt("eActorSerialize", 199, eFormat("component '%1%' not found in \"%2%\"")
                                                    << name.GetText() << Entity::GetDebugName(this));
      reader.SkipBlock(true);
      return;
    }
    component = &components_.Create(name);
  }
  Actor::ReadComponent(*component, reader);
  // The views are not rebuilt while reading; the change is marked and picked up by the next quant
  // or by Refresh.
  if (component->flags & Actor::eComponent::FlagViewChanged) MarkComponentsChanged();
}

// A leading string names the kind and makes a new chassis; without it the block reads into the one
// already held, as when an instance changes an inherited chassis.
void eActor::ReadChassisBlock(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::String)) {
    const std::string kind = reader.GetString();
    tRef<eResource> chassis = Actor::ChassisCalls().create(this, kind);
    // A kind that yields no chassis leaves the old one in place, and the rest of the block is then
    // read into that.
    if (chassis) chassis_ = std::move(chassis);
  }
  if (!chassis_) {
    Error::WarningFmt("eActorSerialize", __LINE__, eFormat("Chassis block for \"%1%\" without a chassis")
                                                       << Entity::GetDebugName(this));
    reader.SkipBlock(true);
    return;
  }
  Actor::ChassisCalls().read(chassis_.Get(), reader);
}

// Marking again before the views are updated does nothing. NextQuant and Refresh clear the mark
// just before updating them.
void eActor::MarkComponentsChanged() {
  if (componentsChanged_) return;
  componentsChanged_ = true;
  // The mark must be set before this call, since IsQuantable reads it: an idle actor may need
  // quants only because of it.
  if (!HasState(StateQuantable)) UpdateQuantable();
}

// --- Writing ---------------------------------------------------------------------------------------

void eActor::Write(eSDLWriter& writer, const eEntity& reference) {
  eGameEntity::Write(writer, reference);
  // A reference that is not an actor gives null, and the parts below are then written with nothing
  // to compare against.
  const eActor* prototype = Actor::FromEntity(&reference);
  const uint32_t options = Entity::SceneCalls().getSaveOptions();
  MarkDeleted(false);
  writer.PushKeywordList(g_actorKeywords);
  // The player is written whatever the prototype holds; the mask is written only when it differs
  // from the player.
  WriteIntBlock(writer, kActorPlayer, player_);
  if (maskPlayer_ != player_) WriteIntBlock(writer, kActorMaskPlayer, maskPlayer_);
  if (HasActorState(StateCapturedByUser)) {
    writer.OpenBlock(kActorCapturedByUser);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  // Only a saved game keeps this state. In other files it is left out, and Refresh works it out
  // again through UpdateOperatable.
  if (HasActorState(StateOperatable) && (options & kSaveGameStateBit)) {
    writer.OpenBlock(kActorOperatable);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  // 0 stands for no MID and is not written.
  if (mid_ != 0) WriteIntBlock(writer, kActorMid, mid_);
  writer.OpenBlock(kActorAble);
  ables_.WriteDifferences(writer, prototype ? &prototype->ables_ : nullptr);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  if (chassis_) {
    if (Actor::ChassisCalls().hasManager(this)) {
      Actor::ChassisCalls().writeManager(this, writer, prototype);
    } else {
      writer.OpenBlock(kActorChassis);
      writer.MarkOptional();
      // The kind is named where the reference has no chassis of it (a
      // description written whole): without it the block would be read
      // into no chassis and lost.
      const eResource* reference = prototype ? prototype->chassis_.Get() : nullptr;
      // From here on reference is the prototype's chassis, or null, and no longer the entity
      // passed to Write.
      const eTag kind = Actor::ChassisCalls().kindTag(chassis_.Get());
      if (!kind.IsEmpty() && (!reference || Actor::ChassisCalls().kindTag(reference) != kind)) {
        writer.WriteString(kind.GetText());
      }
      Actor::ChassisCalls().write(chassis_.Get(), writer, reference);
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
  }
  // Each component is matched with the prototype's by name; null is passed when the prototype has
  // none of that name.
  for (const Actor::eComponent& component : components_) {
    writer.OpenBlock(kActorComponent).WriteString(component.GetName().GetText());
    Actor::WriteComponent(component, writer, prototype ? prototype->components_.Find(component.GetName()) : nullptr);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  // A saved game keeps when the visibility is next refreshed: the refresh
  // draws from the game generator, so a loaded game must draw when the one
  // that was saved would have.
  if ((options & kSaveGameStateBit) && visibilityNextCheck_ != 0) {
    writer.OpenBlock(kActorVisibilityCheck);
    Core::SavePeriodDue(&visibilityNextCheck_, writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  // Nothing between the push and here returns early, so the list stack stays balanced. An early
  // return added above would have to pop as well.
  writer.PopKeywordList();
}

// --- The brain block ----------------------------------------------------------------------------------

void eActor::ReadBrainBlock(eSDLReader& reader) {
  // The block still has to be consumed, or the reader would stop inside it.
  if (!brain_) {
    reader.SkipBlock(true);
    return;
  }
  brain_->LoadBlocks(reader);
}

void eActor::WriteBrainBlock(eSDLWriter& writer) {
  if (!brain_) return;
  writer.PushKeywordList(g_actorKeywords);
  brain_->Write(writer, 0);
  writer.PopKeywordList();
}

// --- Checksum --------------------------------------------------------------------------------------

void eActor::AddToChecksum(eChecksum& checksum) const {
  // The sum depends on the order and size of what is added, so games that compare checksums must
  // run the same sequence. Adding, removing or moving a line changes every result.
  eGameEntity::AddToChecksum(checksum);
  checksum.Add(&player_, sizeof player_);
  checksum.Add(&mid_, sizeof mid_);
  if (sensor_) Actor::SensorCalls().addToChecksum(sensor_.Get(), checksum);
  if (brain_) brain_->AddToChecksum(checksum);
  if (chassis_) Actor::ChassisCalls().addToChecksum(chassis_.Get(), checksum);
  // Only chosen bits of the state word are added. Others, such as the pending marker, depend on
  // the local interface and would make equal simulations differ.
  const uint32_t pather = state_ & StatePatherMask;
  checksum.Add(&pather, sizeof pather);
  // Reduced to 0 or 1 so that the sum does not depend on where the flag sits in the state word.
  const uint32_t operatable = HasActorState(StateOperatable) ? 1 : 0;
  checksum.Add(&operatable, sizeof operatable);
  // Selection counts as simulation state, while the marker that shows it does not.
  const uint32_t selected = HasActorState(StateSelected) ? 1 : 0;
  checksum.Add(&selected, sizeof selected);
  if (fsm_) fsm_->AddToChecksum(checksum);
}
