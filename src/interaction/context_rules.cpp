// What the interaction context asks of the rules (geometry's
// Physics::InteractionCalls()): running a column of its entity's table,
// raising a named effect, the inherited run, finding its volume and
// component again by name, its saved "Info" block and its debug dump.
#include <bit>
#include <string>

#include "bone/bone.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/entity_names.h"
#include "entity/extenders/extender_services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "interaction/action.h"
#include "interaction/context.h"
#include "interaction/entity_info.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Interaction {

namespace {

// The ids tie three places together: the keywords registered below, the switch in ReadInfo and the
// OpenBlock calls in WriteInfo. A new block needs an entry in each.
enum eInfoKeyword : int32_t {
  kName = 132,
  kPosition = 133,
  kDirection = 134,
  kNormal = 135,
  kVolume = 136,
  kComponent = 137,
  kStuff = 138,
};

// constinit has the head set to null before any constructor runs, so the keywords below, which are
// built during static initialisation and take the head as their list, find it ready.
constinit eSDLKeyword* g_infoKeywords = nullptr;
const eSDLKeyword g_infoName(g_infoKeywords, "Name", kName);
const eSDLKeyword g_infoPosition(g_infoKeywords, "Position", kPosition);
const eSDLKeyword g_infoDirection(g_infoKeywords, "Direction", kDirection);
const eSDLKeyword g_infoNormal(g_infoKeywords, "Normal", kNormal);
const eSDLKeyword g_infoVolume(g_infoKeywords, "Volume", kVolume);
const eSDLKeyword g_infoComponent(g_infoKeywords, "Component", kComponent);
const eSDLKeyword g_infoStuff(g_infoKeywords, "Stuff", kStuff);

// Three separate statements fix the reading order x, y, z. As arguments of one call the reads
// could happen in any order, because C++ leaves that order open.
Vec3 ReadVector(eSDLReader& reader) {
  Vec3 v;
  v.x = reader.GetFloat();
  v.y = reader.GetFloat();
  v.z = reader.GetFloat();
  return v;
}

// The counterpart of ReadVector: the same three floats in the same order, wrapped in a block of
// the given keyword.
void WriteVectorBlock(eSDLWriter& writer, int32_t keyword, const Vec3& v) {
  writer.OpenBlock(keyword);
  writer.Stream().WriteFloat(v.x);
  writer.Stream().WriteFloat(v.y);
  writer.Stream().WriteFloat(v.z);
  writer << eSDLWriter::EndBlock;
}

std::string VectorText(const Vec3& v) {
  return (eFormat("%1% %2% %3%") << v.x << v.y << v.z).GetText();
}

}  // namespace

// Entity, its generic data and the type's table can each be missing. All three cases fold into one
// null, so callers test only the result.
const eEntityInfo* TableOf(const eInfo& info) {
  const eGameEntity* entity = GameEntityOf(info);
  const eGameEntity::eGeneric* generic = entity ? entity->GetGeneric() : nullptr;
  return generic ? generic->interactionType : nullptr;
}

// The column is passed on unchecked; only the missing table is handled here.
void RunHandler(eInfo& info, int column) {
  if (const eEntityInfo* table = TableOf(info)) table->Run(column, info);
}

void Raise(eInfo& info, const eTag& effect) {
  const eEntityInfo* table = TableOf(info);
  if (!table || !info.GetEntity()) return;
  const uint8_t column = table->FindNamed(EventEffect, effect);
  // An effect the table does not list is an ordinary case and ends silently.
  if (column != eEntityInfo::kNone) table->Run(column, info);
}

// Row and column are read before the nested run, because that run overwrites them in the context.
// For a handler at column 5, row 2, it runs cell (5, 1) and then restores (5, 2). If the actions
// of row 1 inherit again, they run row 0, where the chain stops.
void RunInherited(eInfo& info) {
  const int row = info.GetRow();
  const eEntityInfo* table = TableOf(info);
  if (row == 0 || !table) return;
  const int column = info.GetColumn();
  table->RunCell(column, row - 1, info);
  // The nested run wrote its own position; later actions of this list see
  // theirs again.
  info.SetHandlerPosition(column, row);
}

void Resolve(eInfo& info, bool component, bool volume) {
  eGameEntity* entity = GameEntityOf(info);
  if (component) {
    // Taken as a copy, because SetComponent below writes to the same context that the name comes
    // from.
    const eTag name = info.GetComponentName();
    Actor::eComponent* found = nullptr;
    // The kind is tested before the actors' lookup is called, so that lookup only receives
    // entities that are actors.
    if (!name.IsEmpty() && entity && (entity->GetKind() & eEntity::KindActor)) {
      found = Entity::ActorCalls().findComponent(entity, name);
    }
    // The name is handed back even when nothing was found. The context then holds a null component
    // but still knows which one was meant.
    info.SetComponent(found, name);
  }
  if (volume) {
    const eTag& name = info.GetVolumeName();
    Entity::eVolume* found = !name.IsEmpty() && entity ? entity->GetVolumeSet().Find(name) : nullptr;
    // Set even when the search failed, so a pointer from an earlier search does not survive.
    info.SetVolume(found);
  }
}

// The context must already have its entity, since volumes and components are saved by name and
// looked up again in that entity while their blocks are read. The blocks may come in any order,
// because each is recognised by its keyword.
void ReadInfo(eInfo& info, eSDLReader& reader) {
  reader.PushKeywordList(g_infoKeywords);
  // The flag word comes first and is always present. Only the frozen bit and the running column
  // and row are taken from it; the other bits come from the setters called for the blocks.
  const uint32_t written = static_cast<uint32_t>(reader.GetInt());
  // Only what the blocks give is kept: a bit without its block is cleared.
  info.SetFlags(written & (eInfo::FlagFrozen | eInfo::ColumnMask | eInfo::RowMask));
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kName:
        info.SetName(eTag(reader.GetString()));
        break;
      case kPosition:
        info.SetPosition(ReadVector(reader));
        break;
      case kDirection:
        info.SetDirection(ReadVector(reader));
        break;
      case kNormal:
        info.SetNormal(ReadVector(reader));
        break;
      case kVolume:
        // The name has to be stored before the lookup, because Resolve takes it from the context.
        // The two arguments choose component and volume separately, so this call leaves the
        // component alone.
        info.SetVolumeName(eTag(reader.GetString()));
        info.Resolve(false, true);
        break;
      case kComponent:
        // Stores the name with a null pointer first; Resolve then replaces the pointer if the
        // actor has such a component.
        info.SetComponent(nullptr, eTag(reader.GetString()));
        info.Resolve(true, false);
        break;
      case kStuff: {
        eTags tags;
        // Stuff is saved as a list of tags. Joined with spaces they form the text that findStuff
        // searches for, the reverse of the split in WriteInfo.
        tags.Load(reader, false);
        info.SetStuff(Entity::StuffCalls().findStuff(tags.ToString(' ')));
        break;
      }
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  // Balances the push at the top, so the caller's keywords apply again.
  reader.PopKeywordList();
}

void WriteInfo(const eInfo& info, eSDLWriter& writer) {
  // The blocks below test this masked word, not the context's own flags, so the written word and
  // the blocks agree. A context with a name and data, for instance, writes the name bit and a
  // "Name" block and no trace of the data.
  const uint32_t saved = info.GetFlags() & ~eInfo::FlagsNeverSaved;
  writer.PushKeywordList(g_infoKeywords);
  // Always written, so that every block reads back, also one without bits.
  writer.Stream().WriteInt(static_cast<int32_t>(saved));
  if (saved & eInfo::FlagName) writer.OpenBlock(kName).WriteString(info.GetName().GetText()) << eSDLWriter::EndBlock;
  if (saved & eInfo::FlagPosition) WriteVectorBlock(writer, kPosition, info.GetPosition());
  if (saved & eInfo::FlagDirection) WriteVectorBlock(writer, kDirection, info.GetDirection());
  if (saved & eInfo::FlagNormal) WriteVectorBlock(writer, kNormal, info.GetNormal());
  if (saved & eInfo::FlagVolume) {
    writer.OpenBlock(kVolume).WriteString(info.GetVolumeName().GetText()) << eSDLWriter::EndBlock;
  }
  if (saved & eInfo::FlagComponent) {
    writer.OpenBlock(kComponent).WriteString(info.GetComponentName().GetText()) << eSDLWriter::EndBlock;
  }
  if (saved & eInfo::FlagStuff) {
    eTags tags;
    // The names arrive as one text separated by spaces and are split into tags, which ReadInfo
    // joins again in the same way.
    tags.FromString(Entity::StuffCalls().getNames(info.GetStuff()), ' ');
    writer.OpenBlock(kStuff);
    tags.Save(writer);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

void DumpInfo(const eInfo& info) {
  using Core::eLogMessage;
  const uint32_t flags = info.GetFlags();
  eLogMessage(eLogMessage::Debug) << "Info entity: \"" << Entity::GetDebugName(GameEntityOf(info)) << "\""
                                  << ((flags & eInfo::FlagFrozen) ? " [frozen]" : "") << "\n";
  if (flags & eInfo::FlagPosition) eLogMessage(eLogMessage::Debug) << "  Position: " << VectorText(info.GetPosition()) << "\n";
  if (flags & eInfo::FlagDirection) {
    eLogMessage(eLogMessage::Debug) << "  Direction: " << VectorText(info.GetDirection()) << "\n";
  }
  if (flags & eInfo::FlagNormal) eLogMessage(eLogMessage::Debug) << "  Normal: " << VectorText(info.GetNormal()) << "\n";
  if (flags & eInfo::FlagBullet) {
    eLogMessage(eLogMessage::Debug) << "  Bullet: " << Entity::StuffCalls().getNames(info.GetStuff()) << "\n";
  }
  if (flags & eInfo::FlagEffector) {
    // The cast relies on the rule that the game entity is the only simulated entity of the
    // program, as GameEntityOf does.
    eLogMessage(eLogMessage::Debug) << "  Effector: \""
                                    << Entity::GetDebugName(static_cast<eGameEntity*>(info.GetEffector())) << "\"\n";
  }
  if (flags & eInfo::FlagVolume) eLogMessage(eLogMessage::Debug) << "  Volume: " << info.GetVolumeName().GetText() << "\n";
  if (flags & eInfo::FlagComponent) {
    eLogMessage(eLogMessage::Debug) << "  Component: " << info.GetComponentName().GetText() << "\n";
  }
  // The flag alone is not enough here: the pointer is tested too, as the tag is read through it.
  if ((flags & eInfo::FlagBone) && info.GetBone()) {
    eLogMessage(eLogMessage::Debug) << "  Bone: " << info.GetBone()->GetTag().GetText() << "\n";
  }
  if (flags & eInfo::FlagName) eLogMessage(eLogMessage::Debug) << "  Name: " << info.GetName().GetText() << "\n";
  if (flags & eInfo::FlagData) {
    // The number is shown twice, as a float and as the integer with the same bits, so a value
    // stored as an integer can be read as well. Data of 1.0 prints as "1 (1065353216)".
    const float data = info.GetData();
    eLogMessage(eLogMessage::Debug) << "  Data: " << data << " (" << std::bit_cast<int32_t>(data) << ")\n";
  }
}

namespace {

// The context's own methods arrive here through the physics call table. The info.Resolve calls in
// ReadInfo, for example, come back to Resolve above.
const Core::tBinding g_contextRunHandler(Physics::InteractionCalls().runHandler, &RunHandler);
const Core::tBinding g_contextRaise(Physics::InteractionCalls().raise, &Raise);
const Core::tBinding g_contextRunInherited(Physics::InteractionCalls().runInherited, &RunInherited);
const Core::tBinding g_contextResolve(Physics::InteractionCalls().resolve, &Resolve);
const Core::tBinding g_contextRead(Physics::InteractionCalls().read, &ReadInfo);
const Core::tBinding g_contextWrite(Physics::InteractionCalls().write, &WriteInfo);
const Core::tBinding g_contextDump(Physics::InteractionCalls().dump, &DumpInfo);

}  // namespace

}  // namespace Interaction
