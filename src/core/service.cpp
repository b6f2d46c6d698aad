#include "core/service.h"

namespace Core {
namespace {

// Never destroyed: calls from late static destructors still find it.
std::atomic<std::shared_ptr<const eJournal>>& JournalObserver() {
  static auto* journal = new std::atomic<std::shared_ptr<const eJournal>>();
  return *journal;
}

}  // namespace

void SetJournal(eJournal journal) {
  JournalObserver().store(journal ? std::make_shared<const eJournal>(std::move(journal)) : nullptr);
}

void Journal(const char* entry) {
  if (const std::shared_ptr<const eJournal> journal = JournalObserver().load()) (*journal)(entry);
}

eServiceBase::eServiceBase(eServiceGroup& group, const char* name) : name_(name) { group.services_.push_back(this); }

bool eServiceGroup::AllBound() const {
  for (const eServiceBase* service : services_) {
    if (!service->IsBound()) return false;
  }
  return true;
}

}  // namespace Core
