#include "core/service.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "core/log_message.h"

namespace Core {
namespace {

// The observer, taken under the lock only while the flag says there is one
// (tests): a call copies it and calls it outside the lock, so an observer
// may call services itself. Never destroyed: calls from late static
// destructors still find it.
struct eJournalObserver {
  std::mutex mutex;
  std::shared_ptr<const eJournal> journal;
};

eJournalObserver& JournalObserver() {
  static auto* observer = new eJournalObserver;
  return *observer;
}

struct eReport {
  std::mutex mutex;
  std::vector<eServiceGroup*> groups;
  // The texts NoteStandIn has written.
  std::set<std::string, std::less<>> noted;
};

// Never destroyed, like the journal: reporting objects go away at exit in no
// particular order.
eReport& Report() {
  static auto* report = new eReport;
  return *report;
}

}  // namespace

void SetJournal(eJournal journal) {
  std::shared_ptr<const eJournal> observer = journal ? std::make_shared<const eJournal>(std::move(journal)) : nullptr;
  const bool observed = static_cast<bool>(observer);
  // The flag goes up after the observer is in place and down before it
  // leaves; a call that reads it late finds no observer and journals nothing.
  if (!observed) ServiceDetail::g_journalObserved.store(false, std::memory_order_relaxed);
  {
    eJournalObserver& current = JournalObserver();
    const std::lock_guard lock(current.mutex);
    current.journal.swap(observer);
  }
  if (observed) ServiceDetail::g_journalObserved.store(true, std::memory_order_relaxed);
  // The observer replaced goes here, outside the lock.
}

void Journal(const char* entry) {
  if (!IsJournalObserved()) return;
  std::shared_ptr<const eJournal> journal;
  {
    eJournalObserver& current = JournalObserver();
    const std::lock_guard lock(current.mutex);
    journal = current.journal;
  }
  if (journal) (*journal)(entry);
}

eServiceBase::eServiceBase(eServiceGroup& group, const char* name, const char* without)
    : name_(name), without_(without) {
  group.services_.push_back(this);
}

bool eServiceGroup::AllBound() const {
  for (const eServiceBase* service : services_) {
    if (!service->IsBound()) return false;
  }
  return true;
}

std::vector<std::string> eServiceGroup::StandIns() const {
  std::vector<std::string> standIns;
  for (const eServiceBase* service : services_) {
    if (service->IsBound()) continue;
    std::string text = service->Name();
    if (service->Without()) text += std::string(" (") + service->Without() + ")";
    standIns.push_back(std::move(text));
  }
  return standIns;
}

eReportedGroups::eReportedGroups(std::initializer_list<eServiceGroup*> groups) : groups_(groups) {
  eReport& report = Report();
  const std::lock_guard lock(report.mutex);
  for (eServiceGroup* group : groups_) {
    if (std::find(report.groups.begin(), report.groups.end(), group) == report.groups.end()) {
      report.groups.push_back(group);
    }
  }
}

eReportedGroups::~eReportedGroups() {
  eReport& report = Report();
  const std::lock_guard lock(report.mutex);
  for (eServiceGroup* group : groups_) std::erase(report.groups, group);
}

std::vector<eServiceGroup*> ReportedGroups() {
  eReport& report = Report();
  const std::lock_guard lock(report.mutex);
  return report.groups;
}

std::string DescribeStandIns(const eServiceGroup& group) {
  const std::vector<std::string> standIns = group.StandIns();
  if (standIns.empty()) return {};
  std::string line = std::string(group.Subsystem()) + ": unbound ";
  for (size_t i = 0; i < standIns.size(); ++i) {
    if (i > 0) line += ", ";
    line += standIns[i];
  }
  return line;
}

void LogStandIns() {
  for (const eServiceGroup* group : ReportedGroups()) {
    const std::string line = DescribeStandIns(*group);
    if (!line.empty()) eLogMessage(eLogMessage::Debug) << line << "\n";
  }
}

void NoteStandIn(const char* text) {
  {
    eReport& report = Report();
    const std::lock_guard lock(report.mutex);
    // Looked up as a view first: a note said already costs no copy.
    if (report.noted.contains(std::string_view(text))) return;
    report.noted.emplace(text);
  }
  eLogMessage(eLogMessage::Debug) << text << "\n";
}

}  // namespace Core
