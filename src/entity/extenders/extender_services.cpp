/*
 * Gives extenders their identity records and the two service groups they call. An eIdentity owns
 * at most one record, and its operations on that record go through PlayerCalls(). Make creates the
 * record the first time Load or Assign needs it, and Clear frees it and nulls the pointer.
 */
#include "entity/extenders/extender_services.h"

#include "io/sdl_reader.h"

namespace Entity {

ePlayerCalls::ePlayerCalls() : eServiceGroup("Scene (extenders)") {}

eStuffCalls::eStuffCalls() : eServiceGroup("Items (stuff holders)") {}

void ePlayerCalls::SkipToBlockEnd(eSDLReader& reader) { (void)reader.SkipBlock(true); }

// Never destroyed: an extender released late still finds its groups.
ePlayerCalls& PlayerCalls() {
  static auto* group = new ePlayerCalls;
  return *group;
}

eStuffCalls& StuffCalls() {
  static auto* group = new eStuffCalls;
  return *group;
}

namespace {
// Calling both accessors here creates the groups during static initialisation, even when nothing
// else has asked for them yet.
const Core::eReportedGroups g_reportedExtenderGroups{&PlayerCalls(), &StuffCalls()};
}  // namespace

// --- eIdentity ------------------------------------------------------------------------

uint8_t eIdentity::GetPlayer() const {
  return record_ ? PlayerCalls().getIdentityPlayer(record_) : ePlayerCalls::kNoPlayer;
}

eGameEntity* eIdentity::GetEntity() const { return record_ ? PlayerCalls().getIdentityEntity(record_) : nullptr; }

// Make may return null, yet the call still goes out: the unbound fallback has to skip the block's
// body in the reader.
void eIdentity::Load(eSDLReader& reader) { PlayerCalls().loadIdentity(Make(), reader); }

void eIdentity::Save(eSDLWriter& writer) const {
  if (record_) PlayerCalls().saveIdentity(record_, writer);
}

void eIdentity::Assign(const Scene::eEntityIdentity* other) {
  if (!other) {
    Clear();
    return;
  }
  if (other == record_) return;
  if (Scene::eEntityIdentity* record = Make()) PlayerCalls().assignIdentity(record, other);
}

void eIdentity::Clear() {
  if (!record_) return;
  PlayerCalls().destroyIdentity(record_);
  record_ = nullptr;
}

Scene::eEntityIdentity* eIdentity::Make() {
  if (!record_) record_ = PlayerCalls().createIdentity();
  return record_;
}

}  // namespace Entity
