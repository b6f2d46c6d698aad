/*
 * Handlers are made by name from a process-wide list: registrations link themselves in on
 * construction, a definition looks one up and creates its handler, and copying a machine repeats
 * the lookup by the handler's stored name.
 */
#include "actor/fsm_handler.h"

#include "actor/actor.h"
#include "core/named_entry.h"
#include "core/tag.h"

namespace Actor::Fsm {

namespace {

struct eHandlerList {
  eHandlerRegistration* head = nullptr;
  eHandlerRegistration* tail = nullptr;
};

// Built on the first call, so a registration constructed during static initialization finds the
// list ready whatever the order of the source files.
eHandlerList& Handlers() {
  static eHandlerList list;
  return list;
}

}  // namespace

bool eHandler::HandleState(int32_t part, const eTag& name, bool entering) {
  (void)part;
  (void)name;
  (void)entering;
  return false;
}

eFsm* eHandler::GetFsm() const { return owner_ ? owner_->GetFsm() : nullptr; }

eHandler& DefaultHandler() {
  static eHandler handler;
  return handler;
}

eHandlerRegistration::eHandlerRegistration(const char* handlerName, eCreator creator)
    : name(handlerName), create(creator) {
  eHandlerList& list = Handlers();
  if (list.tail != nullptr) {
    list.tail->next = this;
  } else {
    list.head = this;
  }
  list.tail = this;
}

// Case is ignored, and of two registrations with equal names the earlier one wins, as the list
// keeps construction order.
const eHandlerRegistration* eHandlerRegistration::Find(const char* handlerName) {
  if (handlerName == nullptr || *handlerName == '\0') return nullptr;
  for (const eHandlerRegistration* record = Handlers().head; record != nullptr; record = record->next) {
    if (Core::NamesEqualNoCase(record->name, handlerName)) return record;
  }
  return nullptr;
}

std::unique_ptr<eHandler> eHandlerRegistration::Create() const {
  std::unique_ptr<eHandler> handler = create();
  // eFsm::CopyFrom passes this name back to Find; without it the copy would get no handler.
  if (handler) handler->name_ = name;
  return handler;
}

}  // namespace Actor::Fsm
