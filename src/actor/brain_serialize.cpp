// The brain block and the brain's properties. Descriptions give a brain its
// root state, constants and default modes; scene files its modes (as
// properties), orders, positions and route:
//
//   {Brain "actor" {State "root"} {Const "attack" {Const "range" 150}} {HoldFire}}
//   {Properties {fire_mode hold} {move_radius 7.5}} {Orders {eWait 0.7}} {ZonePosition 10 20}
//
// Every keyword opens its own block; `Const` groups nest, their names
// joined by "/". What a scene file carries depends on the save mode: a map
// only the properties and the route, a mission also the orders and
// positions, a saved game also the running state.
#include <cmath>

#include "actor/actor.h"
#include "actor/brain.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/string_helpers.h"
#include "dda/bitset_with_names.h"
#include "dda/dda.h"
#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "order/order_registry.h"

namespace {

// Turns a brain's settings and running state into SDL text and back. Read hands one block at a
// time to ReadKeyword, whose switch fills the brain's fields, and Write emits blocks from the same
// keyword list, in a form that switch can take back. The enumerated modes travel by name instead,
// as properties declared in DDA_Handle, which needs the name tables and their traits. Some
// keywords are only read: the root state, the constants and the bare mode words such as HoldFire
// are not written, and the modes are saved as properties.
eSDLKeyword* g_brainKeywords = nullptr;
// The list head is constant-initialised, so it is already null when these constructors run and
// receive it.
const eSDLKeyword g_brainKeyProperties(g_brainKeywords, "Properties", Actor::eBrain::kBrainProperties);
const eSDLKeyword g_brainKeyConst(g_brainKeywords, "Const", Actor::eBrain::kBrainConst);
const eSDLKeyword g_brainKeyState(g_brainKeywords, "State", Actor::eBrain::kBrainState);
const eSDLKeyword g_brainKeyControl(g_brainKeywords, "Control", Actor::eBrain::kBrainControl);
const eSDLKeyword g_brainKeyOrders(g_brainKeywords, "Orders", Actor::eBrain::kBrainOrders);
const eSDLKeyword g_brainKeyOrder(g_brainKeywords, "Order", Actor::eBrain::kBrainOrder);
const eSDLKeyword g_brainKeyReturnFire(g_brainKeywords, "ReturnFire", Actor::eBrain::kBrainReturnFire);
const eSDLKeyword g_brainKeyHoldFire(g_brainKeywords, "HoldFire", Actor::eBrain::kBrainHoldFire);
const eSDLKeyword g_brainKeyHoldPosition(g_brainKeywords, "HoldPosition", Actor::eBrain::kBrainHoldPosition);
const eSDLKeyword g_brainKeyHoldZone(g_brainKeywords, "HoldZone", Actor::eBrain::kBrainHoldZone);
const eSDLKeyword g_brainKeyWalker(g_brainKeywords, "Walker", Actor::eBrain::kBrainWalker);
const eSDLKeyword g_brainKeyIdleMovement(g_brainKeywords, "IdleMovement", Actor::eBrain::kBrainIdleMovement);
const eSDLKeyword g_brainKeySeenCorpse(g_brainKeywords, "SeenCorpse", Actor::eBrain::kBrainSeenCorpse);
const eSDLKeyword g_brainKeyMoveTask(g_brainKeywords, "MoveTask", Actor::eBrain::kBrainMoveTask);
const eSDLKeyword g_brainKeyMovePosition(g_brainKeywords, "MovePosition", Actor::eBrain::kBrainMovePosition);
const eSDLKeyword g_brainKeyZonePosition(g_brainKeywords, "ZonePosition", Actor::eBrain::kBrainZonePosition);
const eSDLKeyword g_brainKeyGuard(g_brainKeywords, "Guard", Actor::eBrain::kBrainGuard);
const eSDLKeyword g_brainKeyStayInCover(g_brainKeywords, "StayInCover", Actor::eBrain::kBrainStayInCover);
const eSDLKeyword g_brainKeyStayHere(g_brainKeywords, "StayHere", Actor::eBrain::kBrainStayHere);

// The scene writer's save mode bits.
constexpr uint32_t kSaveMissionData = 0x8;
// Tested only together with kSaveMissionData: a mode of 0x28 writes the running state, while 0x20
// alone writes no more than the properties and the route.
constexpr uint32_t kSaveGameState = 0x20;

// Each table ends with a null name. The numbers must agree with the brain's own enums, because
// DDA_Handle casts between the two.
const DDA::eEnumEntry kControlNames[] = {{"AI", 0}, {"user", 1}, {nullptr, 0}};
const DDA::eEnumEntry kFireModeNames[] = {{"hold", 1}, {"return", 2}, {"open", 0}, {nullptr, 0}};
const DDA::eEnumEntry kMoveModeNames[] = {{"hold", 1}, {"zone", 2}, {"free", 0}, {nullptr, 0}};
const DDA::eEnumEntry kMoveSpeedNames[] = {{"fast", 0}, {"slow", 1}, {nullptr, 0}};
const DDA::eEnumEntry kMoveControlModeNames[] = {{"disable", 0}, {"enable", 1}, {nullptr, 0}};
// These numbers are bit positions in enableOn, not values of it: "enemy" alone gives 2, and both
// names together give 3.
const DDA::eEnumEntry kMoveControlEnableNames[] = {{"injure", 0}, {"enemy", 1}, {nullptr, 0}};

// The "ai_move" members' enumerations.
enum eAiMoveMode : int32_t {};
// Neither enum has enumerators. They are distinct types that select the right name table through
// eEnumTraits, and the fixed underlying type lets them hold any int32_t.
enum eAiMoveEnable : int32_t {};

// Also closes blocks that hold nothing, such as MoveTask, where the presence of the keyword is the
// whole value.
void EndLineBlock(eSDLWriter& writer) { writer << eSDLWriter::EndBlock << eSDLWriter::NewLine; }

// Makes the hints for one property. Callers pass whether the value differs from its default, so
// that only such values are flagged for writing.
DDA::eParamHints Saved(bool saved) {
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, saved);
  return hints;
}

}  // namespace

// Both specialisations must stand before DDA_Handle, which uses them; a specialisation declared
// after its first use is ill-formed.
template <>
struct DDA::eEnumTraits<eAiMoveMode> {
  static const DDA::eEnumeration& Get() {
    // Built on the first call, so the table does not depend on the order in which files initialise
    // their statics.
    static const DDA::eEnumeration table{kMoveControlModeNames, nullptr};
    return table;
  }
};
template <>
struct DDA::eEnumTraits<eAiMoveEnable> {
  static const DDA::eEnumeration& Get() {
    static const DDA::eEnumeration table{kMoveControlEnableNames, nullptr};
    return table;
  }
};

// The traits of the brain's public enums are specialised before this point, so their members are
// defined without `template <>`.
const DDA::eEnumeration& DDA::eEnumTraits<Actor::eBrain::eControl>::Get() {
  static const DDA::eEnumeration table{kControlNames, nullptr};
  return table;
}
const DDA::eEnumeration& DDA::eEnumTraits<Actor::eBrain::eFireMode>::Get() {
  static const DDA::eEnumeration table{kFireModeNames, nullptr};
  return table;
}
const DDA::eEnumeration& DDA::eEnumTraits<Actor::eBrain::eMoveMode>::Get() {
  static const DDA::eEnumeration table{kMoveModeNames, nullptr};
  return table;
}
const DDA::eEnumeration& DDA::eEnumTraits<Actor::eBrain::eMoveSpeed>::Get() {
  static const DDA::eEnumeration table{kMoveSpeedNames, nullptr};
  return table;
}

namespace Actor {

const eSDLKeyword* eBrain::GetKeywords() { return g_brainKeywords; }

// --- Reading ---------------------------------------------------------------------------------------

void eBrain::Read(int32_t phase, eSDLReader& reader) {
  // The brain's own keywords appear only in the block phase; every other phase goes to the base
  // class.
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  // The brain's list is in force only for the look at the next token. Both paths pop it before
  // anything else reads, so the push and pop stay balanced.
  reader.PushKeywordList(g_brainKeywords);
  // A token that is not one of the brain's keywords is left unread for the base class.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  reader.PopKeywordList();
  ReadKeyword(keyword, reader);
}

void eBrain::ReadKeyword(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kBrainProperties:
      DDA::Unpack(*this, reader);
      break;
    case kBrainConst:
      // The empty prefix marks the outermost group, whose name gets no leading "/".
      ReadConst(reader, std::string());
      break;
    case kBrainState:
      rootStateName_ = reader.GetString();
      break;
    case kBrainControl:
      // Masked on both sides, so a number from the file cannot disturb the other modes packed into
      // the same word.
      modes_ = (modes_ & ~ModeControlMask) | (static_cast<uint32_t>(reader.GetInt()) & ModeControlMask);
      break;
    case kBrainOrders:
      queue_.Load(reader);
      break;
    case kBrainOrder: {
      const std::string name = reader.GetString();
      tRef<Order::eOrder> order = Order::CreateByName(name.c_str());
      if (!order) {
        // A saved game is outside input: the brain chooses again instead.
        Error::WarningFmt("eActorBrainSerialize", 133, eFormat("Invalid order \"%1%\"") << name);
        // Without a known class nothing can load the order's data, so the rest of the block is
        // passed over and reading goes on after it.
        reader.SkipBlock(true);
        break;
      }
      order->Load(reader);
      // Kept apart from stateOrder_, the running order that Write saves. The load comes first
      // because the move leaves `order` empty.
      loadedStateOrder_ = std::move(order);
      break;
    }
    case kBrainReturnFire:
      SetFireMode(FireReturn);
      break;
    case kBrainHoldFire:
      SetFireMode(FireHold);
      break;
    case kBrainHoldPosition:
      SetMoveMode(MoveHold);
      break;
    case kBrainHoldZone:
    // Both words set the same mode; the centre of the zone comes from a ZonePosition block of its
    // own.
    case kBrainGuard:
      SetMoveMode(MoveZone);
      break;
    case kBrainWalker:
      route_.iterator.Load(reader);
      break;
    case kBrainIdleMovement: {
      // The values are positional: type, mode, then speed, the order in which Write puts them.
      // Only the low four bits of the first two are kept, so 18 would be read as 2.
      const auto type = static_cast<uint32_t>(reader.GetInt()) & 0xFu;
      const auto mode = static_cast<uint32_t>(reader.GetInt()) & 0xFu;
      modes_ = (modes_ & ~(ModeMovementTypeMask | ModeMovementModeMask)) | (type << ModeMovementTypeShift) |
               (mode << ModeMovementModeShift);
      idleSpeed_ = reader.GetFloat();
      break;
    }
    case kBrainSeenCorpse:
      corpseSeen_ = static_cast<uint32_t>(reader.GetInt());
      break;
    case kBrainMoveTask:
      // Sets only the flag. The target is in a separate MovePosition block, which Write puts right
      // after this one.
      SetStatus(StatusMoveTask, true);
      break;
    case kBrainMovePosition:
      movePoint_.x = reader.GetFloat();
      movePoint_.y = reader.GetFloat();
      break;
    case kBrainZonePosition:
      zoneCentre_.x = reader.GetFloat();
      zoneCentre_.y = reader.GetFloat();
      break;
    case kBrainStayInCover:
      SetStatus(StatusStayInCover, true);
      break;
    case kBrainStayHere:
      // The keyword works in reverse: its presence clears the flag, and its absence leaves the
      // flag as it was.
      SetStatus(StatusKeepsFormation, false);
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
}

// Reads one constant, calling itself for each level of nesting. For {Const "attack" {Const "range"
// 150}} the first call finds no number after "attack", opens the inner block and passes "attack"
// down; the second builds "attack/range" and stores 150. Each level closes the block it opened,
// and the outermost end is left to the caller.
void eBrain::ReadConst(eSDLReader& reader, const std::string& prefix) {
  const std::string name = reader.GetString();
  std::string full = prefix.empty() ? name : prefix + "/" + name;
  if (reader.Peek(eSDLToken::Number)) {
    const float value = reader.GetFloat();
    // The path is lowered first, so "Attack/Range" and "attack/range" are one constant, and a
    // later value replaces an earlier one.
    constants_[eTag(Core::ToLower(full))] = value;
    return;
  }
  reader.PushKeywordList(g_brainKeywords);
  reader.ExpectBlockKeyword(kBrainConst);
  reader.PopKeywordList();
  ReadConst(reader, full);
  reader.ExpectBlockEnd();
}

// --- Writing ---------------------------------------------------------------------------------------

void eBrain::Write(eSDLWriter& writer, uint32_t context) {
  (void)context;
  // What gets written depends on the scene's save options, not on the context argument.
  const uint32_t mode = Entity::SceneCalls().getSaveOptions();
  writer.PushKeywordList(g_brainKeywords);
  writer.OpenBlock(kBrainProperties);
  writer.MarkOptional();
  DDA::Pack(*this, writer);
  EndLineBlock(writer);
  if (mode & kSaveMissionData) {
    // Queued orders are left out while the brain is locked, even if the queue holds some.
    if (!queue_.IsEmpty() && GetLockCount() == 0) {
      writer.OpenBlock(kBrainOrders);
      writer << eSDLWriter::NewLine;
      queue_.Save(writer);
      EndLineBlock(writer);
    }
    if (HasStatus(StatusMoveTask)) {
      writer.OpenBlock(kBrainMoveTask);
      EndLineBlock(writer);
      writer.OpenBlock(kBrainMovePosition);
      writer.Stream().WriteFloat(movePoint_.x);
      writer.Stream().WriteFloat(movePoint_.y);
      EndLineBlock(writer);
    }
    // The centre matters only to a brain that keeps to a zone or is holding; for others it is not
    // saved.
    if (GetMoveMode() == MoveZone || HasStatus(StatusHolding)) {
      writer.OpenBlock(kBrainZonePosition);
      writer.Stream().WriteFloat(zoneCentre_.x);
      writer.Stream().WriteFloat(zoneCentre_.y);
      EndLineBlock(writer);
    }
  }
  if ((mode & kSaveMissionData) && (mode & kSaveGameState)) {
    // Reading recreates the order from its class name, so an order whose class is not registered
    // is not written. The name must come before the order's own data.
    if (stateOrder_ && Order::eRegistration::Find(stateOrder_->GetClassName())) {
      writer.OpenBlock(kBrainOrder).WriteString(stateOrder_->GetClassName());
      writer << eSDLWriter::NewLine;
      stateOrder_->Save(writer);
      EndLineBlock(writer);
    }
    const uint32_t type = (modes_ & ModeMovementTypeMask) >> ModeMovementTypeShift;
    const uint32_t movement = (modes_ & ModeMovementModeMask) >> ModeMovementModeShift;
    // A speed within 1e-5 of zero counts as zero, and the block is left out when all three values
    // are zero.
    if (type != 0 || movement != 0 || std::fabs(idleSpeed_) >= 1e-5f) {
      writer.OpenBlock(kBrainIdleMovement);
      writer.Stream().WriteInt(static_cast<int32_t>(type));
      writer.Stream().WriteInt(static_cast<int32_t>(movement));
      writer.Stream().WriteFloat(idleSpeed_);
      EndLineBlock(writer);
    }
    // One bit per player, set by ShareCorpseSightings once that player's side has been told of
    // this body: players 0 and 3 give 0x9. Saving it keeps the same side from being signalled
    // again after a load.
    if (corpseSeen_ != 0) {
      writer.OpenBlock(kBrainSeenCorpse);
      writer.SetHexNext();
      writer.Stream().WriteInt(static_cast<int32_t>(corpseSeen_));
      EndLineBlock(writer);
    }
    if (HasStatus(StatusStayInCover)) {
      writer.OpenBlock(kBrainStayInCover);
      EndLineBlock(writer);
    }
    if (!HasStatus(StatusKeepsFormation)) {
      writer.OpenBlock(kBrainStayHere);
      EndLineBlock(writer);
    }
  }
  writer.OpenBlock(kBrainWalker);
  writer.MarkOptional();
  route_.iterator.Save(writer);
  EndLineBlock(writer);
  writer.PopKeywordList();
}

// --- Properties --------------------------------------------------------------------------------------

// A file's value reaches the field without the handler answering true,
// so every change is applied by comparing with what the brain holds.
void eBrain::DDA_Handle() {
  // Each property follows one pattern: copy the current value, let DDA read or replace the copy,
  // then call the setter only if the copy changed. The hints are rebuilt before every parameter
  // because the one variable is reused.
  auto control = static_cast<eControl>(GetControl());
  DDA::eParamHints hints = Saved(control != 0);
  DDA::EnumParameter("control", &control, &hints);
  if (control != GetControl()) SetControl(control);
  auto fire = static_cast<eFireMode>(GetFireMode());
  hints = Saved(fire != 0);
  DDA::EnumParameter("fire_mode", &fire, &hints);
  if (fire != GetFireMode()) SetFireMode(fire);
  auto move = static_cast<eMoveMode>(GetMoveMode());
  hints = Saved(move != 0);
  DDA::EnumParameter("move_mode", &move, &hints);
  if (move != GetMoveMode()) SetMoveMode(move);
  // Files give the radius in metres, 20 units each: 150 is shown as 7.5. Comparing with the same
  // quotient leaves an untouched radius exactly as it was, with no rounding from a division and
  // multiplication.
  const float metres = zoneRadius_ / 20.0f;
  float radius = metres;
  hints = Saved(zoneRadius_ != kZoneRadius);
  DDA::Parameter<float>("move_radius", &radius, &hints);
  if (radius != metres) zoneRadius_ = radius * 20.0f;
  const int32_t slow = (modes_ & ModeSlow) ? 1 : 0;
  auto speed = static_cast<eMoveSpeed>(slow);
  hints = Saved(slow != 0);
  DDA::EnumParameter("move_speed", &speed, &hints);
  if (speed != slow) SetMoveSpeed(speed);
  if (DDA::BeginGroup("ai_move")) {
    // The members are edited in a copy, so SetMoveControl gets both at once, and only if one
    // changed.
    eMoveControl moveControl = moveControl_;
    auto aiMode = static_cast<eAiMoveMode>(moveControl.mode);
    // The members are saved where they differ from a new brain's.
    hints = Saved(moveControl.mode != MoveControlEnable);
    DDA::EnumParameter("mode", &aiMode, &hints);
    bool changed = static_cast<int32_t>(aiMode) != static_cast<int32_t>(moveControl.mode);
    moveControl.mode = static_cast<eMoveControlMode>(aiMode);
    // Tests the mode just read, so "mode" has to be declared before "enable_on". The triggers
    // matter only while control is disabled, the one case in which Update calls CheckMoveControl.
    if (moveControl.mode == MoveControlDisable) {
      eBitsetWithNames<uint8_t, eAiMoveEnable> enableOn(moveControl.enableOn);
      hints = Saved(moveControl.enableOn != 0);
      DDA::Parameter<eBitsetWithNames<uint8_t, eAiMoveEnable>>("enable_on", &enableOn, &hints);
      // Compared before the next line overwrites the old mask; after it the two would always be
      // equal.
      changed = changed || enableOn.Get() != moveControl.enableOn;
      moveControl.enableOn = enableOn.Get();
    }
    if (changed) SetMoveControl(moveControl);
    DDA::EndGroup();
  }
  // On the describe and call paths the log is printed only if EndFunction answers true; on execute
  // it is printed directly.
  switch (DDA::DeclareFunction("Debug", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall:
      if (DDA::EndFunction()) PrintEvents();
      break;
    case DDA::FunctionExecute:
      PrintEvents();
      break;
    default:
      break;
  }
}

// Prints the events in the order they are stored; an empty log gives the heading alone.
void eBrain::PrintEvents() const {
  Core::eLogMessage(Core::eLogMessage::Debug) << "events log ================================================\n";
  for (const eLogEvent& event : events_) {
    Core::eLogMessage(Core::eLogMessage::Debug) << "Q: " << event.time << " E: " << event.text << "\n";
  }
}

}  // namespace Actor
