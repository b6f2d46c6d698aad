/*
 * Keeps two linked lists, extender factories and auto hooks, which registrar objects join as they
 * are constructed. Create searches the first list by name, while RunAutoHooks walks the second and
 * asks the entity for an extender wherever a predicate accepts. The event mask steers the rest:
 * its reflected bit decides whether Load and Write go through DDA, and changing it on an attached
 * extender makes the owner's list recompute.
 */
#include "entity/extenders/extender.h"

#include <iterator>

#include "dda/server.h"
#include "entity/extenders/extenders.h"
#include "entity/game_entity/game_entity.h"
#include "io/keyword_list.h"

namespace Entity {

namespace {

// The heads of both lists, constant-initialised so that registrations from
// any file may append to them.
eExtenderRegistrar* g_firstExtenderKind = nullptr;
eAutoExtenderRegistrar* g_firstAutoHook = nullptr;

// The hooks whose order is fixed: each may want what the one before it
// added.
const char* const kOrderedHooks[] = {"detail", "window"};

bool IsOrderedHook(const char* name) {
  for (const char* ordered : kOrderedHooks) {
    if (name && eSDLKeyword::SameName(ordered, name)) return true;
  }
  return false;
}

// The predicate is asked just before the extender is requested, so it sees what earlier hooks
// added.
void RunHook(const eAutoExtenderRegistrar& hook, eGameEntity& entity) {
  if (!hook.accepts(entity)) return;
  eTag kind;
  kind.InitFromCString(hook.name);
  entity.GetOrCreateExtender(kind);
}

}  // namespace

eExtenderRegistrar::eExtenderRegistrar(const char* name_, eFactory create_) : name(name_), create(create_) {
  // Walking the address of each link treats an empty list like any other tail. Appending keeps
  // registration order, and the node itself is linked, so it must outlive every search.
  eExtenderRegistrar** last = &g_firstExtenderKind;
  while (*last) last = &(*last)->next;
  *last = this;
}

eAutoExtenderRegistrar::eAutoExtenderRegistrar(const char* name_, ePredicate accepts_)
    : name(name_), accepts(accepts_) {
  eAutoExtenderRegistrar** last = &g_firstAutoHook;
  while (*last) last = &(*last)->next;
  *last = this;
}

// --- The resource -------------------------------------------------------------------

void eExtender::Load(eSDLReader& reader) {
  if (mask_ & MaskReflected) {
    DDA::Unpack(*this, reader);
    return;
  }
  eResource::Load(reader);
}

void eExtender::Write(eSDLWriter& writer, const eExtender* reference) {
  (void)reference;
  if (mask_ & MaskReflected) DDA::Pack(*this, writer);
}

tRef<eResource> eExtender::New() const { return tRef<eResource>(new eExtender(), kAdoptRef); }

eResource* eExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  if (const auto* extender = dynamic_cast<const eExtender*>(&source)) AssignBase(*extender);
  return this;
}

// --- The base's own operations --------------------------------------------------------

tRef<eExtender> eExtender::Create(const eTag& kind) {
  for (const eExtenderRegistrar* entry = g_firstExtenderKind; entry; entry = entry->next) {
    if (!entry->name || !eSDLKeyword::SameName(entry->name, kind.GetText())) continue;
    tRef<eExtender> extender = entry->create();
    // The extender takes the caller's spelling of the name, not the registered one.
    if (extender) extender->name_ = kind;
    return extender;
  }
  return nullptr;
}

void eExtender::Subscribe(int32_t bit, bool on) {
  // For example, mask 0x5 with bit 3 switched on becomes 0xD.
  const uint32_t mask = on ? (mask_ | (1u << bit)) : (mask_ & ~(1u << bit));
  if (mask == mask_) return;
  mask_ = mask;
  if (owner_) owner_->GetExtenders().RecomputeMask();
}

void eExtender::SetQuantable(bool on) {
  if (HasMaskBit(EventQuant) != on) Subscribe(EventQuant, on);
  if (!owner_) return;
  // Compared even when this extender's own bit already matched, so an owner state that disagrees
  // is still recomputed.
  if (owner_->HasState(eEntity::StateQuantable) != on) owner_->UpdateQuantable();
}

// The owner is not copied, and the mask is replaced without telling the owner's list.
void eExtender::AssignBase(const eExtender& source) {
  name_ = source.name_;
  mask_ = source.mask_;
}

void eExtender::RunAutoHooks(eGameEntity& entity) {
  // Looping over names outside and hooks inside puts "detail" before "window" whatever their
  // registration order.
  for (const char* ordered : kOrderedHooks) {
    for (const eAutoExtenderRegistrar* hook = g_firstAutoHook; hook; hook = hook->next) {
      if (hook->name && eSDLKeyword::SameName(hook->name, ordered)) RunHook(*hook, entity);
    }
  }
  for (const eAutoExtenderRegistrar* hook = g_firstAutoHook; hook; hook = hook->next) {
    if (!IsOrderedHook(hook->name)) RunHook(*hook, entity);
  }
}

}  // namespace Entity
