/*
 * Keeps a stack of texts and data-file readers and renders it as the context part of messages.
 * Pushes and pops must pair up, since Pop removes whatever is newest. Readers are queried only
 * while rendering, so lines are current at that moment.
 */
#include "core/debug_stack.h"

#include "core/thread_storage.h"

eDebugStack::eDebugStack() { entries_.reserve(32); }

eDebugStack* eDebugStack::Current() { return eThreadStorage<eDebugStack>::Get(); }

void eDebugStack::PushText(std::string text) {
  eEntry entry;
  entry.kind = Text;
  entry.text = std::move(text);
  entries_.push_back(std::move(entry));
}

// The reader must outlive its entry, because Describe and Location call through the stored
// pointer.
void eDebugStack::PushReader(const eReaderContext* reader) {
  eEntry entry;
  entry.kind = Reader;
  entry.reader = reader;
  entries_.push_back(std::move(entry));
}

void eDebugStack::Pop() {
  if (!entries_.empty()) entries_.pop_back();
}

std::string eDebugStack::Describe() const {
  std::string result;
  std::string prefix(entries_.size(), '>');
  prefix += ' ';
  const eReaderContext* newestReader = nullptr;
  for (const eEntry& entry : entries_) {
    result += prefix;
    if (entry.kind == Reader && entry.reader) {
      result += "file \"";
      result += entry.reader->ContextName();
      result += '"';
      newestReader = entry.reader;
    } else {
      result += entry.text;
    }
    result += '\n';
    // Three entries thus start with ">>> ", ">> " and "> ".
    prefix.erase(0, 1);
  }
  if (newestReader) {
    result += '\n';
    result += newestReader->Describe();
    result += '\n';
  }
  return result;
}

std::string eDebugStack::Location() const {
  std::string path;
  const eReaderContext* newestReader = nullptr;
  for (const eEntry& entry : entries_) {
    if (entry.kind != Reader || !entry.reader) continue;
    newestReader = entry.reader;
    if (!entry.reader->ReadsNamedFile()) continue;
    const std::string& name = entry.reader->ContextName();
    // Names "/a" then "b" give "/a/b"; a later "/c" replaces the whole path.
    if (!name.empty() && name[0] == '/') {
      path = name;
    } else {
      if (!path.empty()) path += '/';
      path += name;
    }
  }
  if (!path.empty() && newestReader) {
    path += ", ";
    // This line number may come from a define body, whose name the path omits.
    path += std::to_string(newestReader->CurrentLine());
  }
  return path;
}
