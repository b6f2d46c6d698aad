// The scene block `Squads` and a squad's properties:
//
//   {Squads
//     {Squad {Name "patrol"} {Id 0} {Actors 3 7} {Placer {Radius 9}} {Commander 3}}
//   }
//
// Each keyword opens its own block. Actor ids are remapped for the loaded
// game and looked up; ids that name no actor are skipped, and a piece that
// is no id warns and is skipped. A mission file keeps the named squads, a
// saved game the unnamed ones.
#include <string>

#include "actor/actor.h"
#include "actor/squad.h"
#include "core/error.h"
#include "core/game_time.h"
#include "core/format.h"
#include "dda/dda.h"
#include "dda/handlers.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "scene/id_registries.h"

namespace {

// Reads and writes the squads' text form through one keyword list. ReadSquads makes a squad for
// each block and lets it read its own body; NextSquadKeyword opens each inner block and the loop
// that called it closes the block. WriteSquads picks squads by a selector and hands each a default
// squad, against which Write leaves out unchanged placer values. Both push the keyword list first
// and pop it at the end, and reading finishes by moving the id counter past the ids it loaded.
eSDLKeyword* g_squadKeywords = nullptr;
// Each constructor receives the list head, which starts as null and is assigned nowhere else here;
// the constructors build the list that is pushed later. A new keyword needs an entry here and a
// case in the reader that accepts it.
const eSDLKeyword g_squadKeySquad(g_squadKeywords, "Squad", Actor::eSquad::kSquad);
const eSDLKeyword g_squadKeyName(g_squadKeywords, "Name", Actor::eSquad::kName);
const eSDLKeyword g_squadKeyId(g_squadKeywords, "Id", Actor::eSquad::kId);
const eSDLKeyword g_squadKeyUserId(g_squadKeywords, "UserId", Actor::eSquad::kUserId);
const eSDLKeyword g_squadKeyActors(g_squadKeywords, "Actors", Actor::eSquad::kActors);
const eSDLKeyword g_squadKeyTask(g_squadKeywords, "Task", Actor::eSquad::kTask);
const eSDLKeyword g_squadKeyMove(g_squadKeywords, "Move", Actor::eSquad::kMove);
const eSDLKeyword g_squadKeyMovePosition(g_squadKeywords, "MovePosition", Actor::eSquad::kMovePosition);
const eSDLKeyword g_squadKeyCommander(g_squadKeywords, "Commander", Actor::eSquad::kCommander);
const eSDLKeyword g_squadKeyPlacer(g_squadKeywords, "Placer", Actor::eSquad::kPlacer);
const eSDLKeyword g_squadKeyRange(g_squadKeywords, "Range", Actor::eSquad::kRange);
const eSDLKeyword g_squadKeyMin(g_squadKeywords, "Min", Actor::eSquad::kMin);
const eSDLKeyword g_squadKeyMax(g_squadKeywords, "Max", Actor::eSquad::kMax);
const eSDLKeyword g_squadKeyRadius(g_squadKeywords, "Radius", Actor::eSquad::kRadius);
const eSDLKeyword g_squadKeyCommanderAhead(g_squadKeywords, "CommanderAhead", Actor::eSquad::kCommanderAhead);
const eSDLKeyword g_squadKeyAuto(g_squadKeywords, "Auto", Actor::eSquad::kAuto);
const eSDLKeyword g_squadKeyWaypoint(g_squadKeywords, "Waypoint", Actor::eSquad::kWaypoint);
const eSDLKeyword g_squadKeyWaypointExecuted(g_squadKeywords, "WaypointExecuted", Actor::eSquad::kWaypointExecuted);
const eSDLKeyword g_squadKeyAnchorCheck(g_squadKeywords, "AnchorCheck", Actor::eSquad::kAnchorCheck);
const eSDLKeyword g_squadKeyStrayCheck(g_squadKeywords, "StrayCheck", Actor::eSquad::kStrayCheck);
const eSDLKeyword g_squadKeyReference(g_squadKeywords, "Reference", Actor::eSquad::kReference);

// The scene writer's save mode bit of a saved game's running state.
constexpr uint32_t kSquadSaveGameState = 0x20;

constexpr const char* kSquadSource = "eActorSquad";
// The identifier that names no actor.
constexpr int32_t kSquadNoActor = 65535;

// Marked as not returning, so the switches and checks that call it need no code for going on after
// an error.
[[noreturn]] void SquadUnexpected(int line) { Error::Report(kSquadSource, line, "unexpected token"); }

void EndSquadLine(eSDLWriter& writer) { writer << eSDLWriter::EndBlock << eSDLWriter::NewLine; }

// The keyword that opens the next block, or 0 at the body's end.
int32_t NextSquadKeyword(eSDLReader& reader) {
  // The reading loops stop on 0, so no keyword of this list may have the id 0.
  if (!reader.Peek(eSDLToken::BlockStart)) return 0;
  reader.ExpectBlockStart();
  if (!reader.Peek(eSDLToken::Keyword)) SquadUnexpected(__LINE__);
  // The keyword is consumed, but the block stays open: the caller reads the values and must then
  // expect the block's end.
  return reader.GetKeywordId();
}

// One actor id of a block: the actor it names after remapping, or null
// (none, an unknown actor, or a piece that is no id, which warns).
eActor* ReadSquadActorId(eSDLReader& reader, const char* block) {
  // A piece is a word or a number; anything else (a block, a bad byte) has
  // no place among the ids.
  const eSDLToken::eKind kind = reader.PeekKind();
  if (kind != eSDLToken::Int && kind != eSDLToken::Float && kind != eSDLToken::Ident && kind != eSDLToken::String &&
      kind != eSDLToken::Keyword) {
    SquadUnexpected(__LINE__);
  }
  const eSDLToken& token = reader.Next();
  // The range is checked before the cast to 16 bits below, so a larger number is reported instead
  // of wrapping round to another actor's id.
  bool valid = token.kind == eSDLToken::Int && token.intValue >= 0 && token.intValue <= kSquadNoActor;
  // Copied now, because the token is only a reference and reading on may change what it refers to.
  const std::string text(token.text);
  // A number glued to letters ("12x") is one piece, not an id.
  if (valid && reader.Peek(eSDLToken::Ident)) {
    // The rest is taken as well; otherwise the "x" of "12x" would come up as the next id and cause
    // a second warning.
    const std::string rest = reader.GetIdent();
    Error::WarningFmt(kSquadSource, __LINE__, eFormat("Invalid actor id \"%1%\" in %2%") << (text + rest) << block);
    return nullptr;
  }
  if (!valid) {
    Error::WarningFmt(kSquadSource, __LINE__, eFormat("Invalid actor id \"%1%\" in %2%") << text << block);
    return nullptr;
  }
  // 65535 is a valid way to write "none", so it gives null without a warning.
  if (token.intValue == kSquadNoActor) return nullptr;
  uint16_t id = static_cast<uint16_t>(token.intValue);
  // Changes the id in place, so it must come before the look-up, which expects the id of the
  // running game.
  Scene::RemapActorId(id);
  return Scene::FindActor(id);
}

}  // namespace

namespace Actor {

const eSDLKeyword* eSquad::GetKeywords() { return g_squadKeywords; }

// --- Reading ---------------------------------------------------------------------------------------

void eSquad::ReadPlacer(eSDLReader& reader) {
  // A value without a block keeps what the squad already had, which is how the defaults left out
  // by Write come back.
  while (const int32_t keyword = NextSquadKeyword(reader)) {
    switch (keyword) {
      case kRange:
        // Range is a short form of Min and Max together. Write uses only the two single keywords,
        // and when a file mixes them the last one read wins.
        distanceMin = reader.GetFloat();
        distanceMax = reader.GetFloat();
        break;
      case kMin:
        distanceMin = reader.GetFloat();
        break;
      case kMax:
        distanceMax = reader.GetFloat();
        break;
      case kRadius:
        radius_ = reader.GetFloat();
        break;
      case kCommanderAhead:
        commanderAhead = reader.GetFloat();
        break;
      case kAuto:
        // A bare flag turns it on; a written 0 (a squad without it) off.
        autoPlacer = reader.GetBool();
        break;
      default:
        SquadUnexpected(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
}

void eSquad::Read(eSDLReader& reader) {
  while (const int32_t keyword = NextSquadKeyword(reader)) {
    switch (keyword) {
      case kName:
        name_ = eTag(reader.GetString());
        break;
      case kId:
        // Replaces the squad's id by the stored one without moving the counter; ReadSquads
        // corrects that once all squads are in.
        id_ = reader.GetInt();
        break;
      case kUserId:
        userId_ = reader.GetInt();
        break;
      case kActors:
        // Every call consumes at least one piece or ends in an error, so the loop always moves on.
        // Ids that give no actor are dropped and the rest still join.
        while (!reader.Peek(eSDLToken::BlockEnd)) {
          if (eActor* actor = ReadSquadActorId(reader, "Actors")) AddMember(actor);
        }
        break;
      case kMove:
        // Move and WaypointExecuted carry no value; the presence of the block sets the flag, and
        // Write leaves the block out when the flag is off.
        moving_ = true;
        break;
      case kWaypointExecuted:
        waypointExecuted_ = true;
        break;
      case kMovePosition:
        movePosition_.x = reader.GetFloat();
        movePosition_.y = reader.GetFloat();
        break;
      case kCommander:
        // An id that names no actor leaves the commander as it was and does not clear it.
        if (eActor* actor = ReadSquadActorId(reader, "Commander")) SetCommander(actor);
        break;
      case kPlacer:
        ReadPlacer(reader);
        break;
      case kWaypoint:
        route_.Load(reader);
        route_.Resolve();
        break;
      case kAnchorCheck:
        Core::LoadPeriodDue(&anchorCheckDue_, reader);
        break;
      case kStrayCheck:
        Core::LoadPeriodDue(&strayCheckDue_, reader);
        break;
      case kReference:
        // In a written file this block follows Commander, so the stored point replaces whatever
        // the reference held after the commander was set.
        reference_.x = reader.GetFloat();
        reference_.y = reader.GetFloat();
        break;
      default:
        SquadUnexpected(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
}

void ReadSquads(eSDLReader& reader) {
  // The squad keywords count only while this list is pushed, so each push needs its pop before the
  // surrounding scene is read on.
  reader.PushKeywordList(g_squadKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (!reader.Peek(eSDLToken::Keyword, eSquad::kSquad)) SquadUnexpected(__LINE__);
    reader.GetKeywordId();
    // The pointer is not kept here: from now on the squad is reached through the squad list, which
    // also decides when an empty unnamed one is deleted.
    auto* squad = new eSquad();
    squad->Read(reader);
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
  // Without this a squad created later could receive an id that a loaded one already has.
  SetNextSquadIdFromList();
}

// --- Writing ---------------------------------------------------------------------------------------

void eSquad::Write(eSDLWriter& writer, const eSquad& reference) const {
  if (!name_.IsEmpty()) {
    writer.OpenBlock(kName).WriteString(name_.GetText());
    EndSquadLine(writer);
  }
  // Written even when it is 0, unlike the user id below, for which 0 means that the block is left
  // out.
  writer.OpenBlock(kId).Stream().WriteInt(id_);
  EndSquadLine(writer);
  if (userId_ != 0) {
    writer.OpenBlock(kUserId).Stream().WriteInt(userId_);
    EndSquadLine(writer);
  }
  writer.OpenBlock(kActors);
  for (const eActor* member : members_) writer.Stream().WriteInt(member->GetMid());
  EndSquadLine(writer);
  writer.OpenBlock(kPlacer);
  // A squad that differs from the default writes {Auto} when the placer is on and {Auto 0} when it
  // is off, so both directions can be read back.
  if (autoPlacer != reference.autoPlacer) {
    writer.OpenBlock(kAuto);
    if (!autoPlacer) writer.Stream().WriteInt(0);
    writer << eSDLWriter::EndBlock;
  }
  const auto number = [&writer](int32_t keyword, float value, float base) {
    // An exact comparison is enough, because an untouched value is the very default. Changing a
    // default in the constructor therefore also changes what older files without the value mean.
    if (value == base) return;
    writer.OpenBlock(keyword).Stream().WriteFloat(value);
    writer << eSDLWriter::EndBlock;
  };
  number(kMin, distanceMin, reference.distanceMin);
  number(kMax, distanceMax, reference.distanceMax);
  number(kRadius, radius_, reference.radius_);
  number(kCommanderAhead, commanderAhead, reference.commanderAhead);
  // Closes the Placer block, which is written even when no value differs and it stays empty.
  EndSquadLine(writer);
  if (moving_) {
    writer.OpenBlock(kMove);
    EndSquadLine(writer);
  }
  if (movePosition_.x != reference.movePosition_.x || movePosition_.y != reference.movePosition_.y) {
    writer.OpenBlock(kMovePosition);
    writer.Stream().WriteFloat(movePosition_.x);
    writer.Stream().WriteFloat(movePosition_.y);
    EndSquadLine(writer);
  }
  // Comes after Actors, so on reading the members have joined before the commander is set.
  if (commander_) {
    writer.OpenBlock(kCommander).Stream().WriteInt(commander_->GetMid());
    EndSquadLine(writer);
  }
  // A route without a current waypoint has nothing to resume and is left out.
  if (route_.GetCurrent()) {
    writer.OpenBlock(kWaypoint);
    route_.Save(writer);
    EndSquadLine(writer);
  }
  if (waypointExecuted_) {
    writer.OpenBlock(kWaypointExecuted);
    EndSquadLine(writer);
  }
  // Everything below is running state for a saved game only. A value that a mission file must keep
  // has to be written above this line.
  if (!(Entity::SceneCalls().getSaveOptions() & kSquadSaveGameState)) return;
  // A due of 0 is not written, so reading leaves that timer as the new squad had it.
  if (anchorCheckDue_ != 0) {
    writer.OpenBlock(kAnchorCheck);
    Core::SavePeriodDue(&anchorCheckDue_, writer);
    EndSquadLine(writer);
  }
  if (strayCheckDue_ != 0) {
    writer.OpenBlock(kStrayCheck);
    Core::SavePeriodDue(&strayCheckDue_, writer);
    EndSquadLine(writer);
  }
  // The point is stored only for a squad with a commander, so without one the reader keeps the
  // default.
  if (commander_) {
    writer.OpenBlock(kReference);
    writer.Stream().WriteFloat(reference_.x);
    writer.Stream().WriteFloat(reference_.y);
    EndSquadLine(writer);
  }
}

void WriteSquads(eSDLWriter& writer, int32_t selector) {
  writer.PushKeywordList(g_squadKeywords);
  // One default squad serves as the baseline for all the squads written in this call.
  const eSquad reference(true);
  for (size_t i = 0; i < GetSquadCount(); ++i) {
    const eSquad* squad = GetSquadByIndex(static_cast<int32_t>(i));
    if (!squad) continue;
    const bool named = !squad->GetName().IsEmpty();
    // An unnamed squad without members is skipped, since the next update would delete it anyway. A
    // named one is kept even when it is empty.
    if (!named && squad->GetMembers().empty()) continue;
    // Bit 1 selects named squads and bit 2 unnamed ones: selector 1 writes "patrol" but no unnamed
    // squad, and 3 writes both.
    if (!(selector & (named ? 1 : 2))) continue;
    writer << eSDLWriter::NewLine;
    writer.OpenBlock(eSquad::kSquad);
    writer << eSDLWriter::NewLine;
    squad->Write(writer, reference);
    EndSquadLine(writer);
  }
  writer.PopKeywordList();
}

// --- Properties ------------------------------------------------------------------------------------

void eSquad::DDA_Handle() {
  // Registers the fields by address, so an edited property changes the squad directly. These are
  // the same five values that the Placer block stores; a new one belongs in ReadPlacer and Write
  // as well if it is to survive saving.
  DDA::SwitchParameter("auto_placer", &autoPlacer);
  DDA::Parameter<float>("distance_min", &distanceMin);
  DDA::Parameter<float>("distance_max", &distanceMax);
  DDA::Parameter<float>("radius", &radius_);
  DDA::Parameter<float>("commander_ahead", &commanderAhead);
}

}  // namespace Actor
