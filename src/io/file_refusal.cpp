/*
 * Keeps a list of reader addresses that may not open files: a refusal scope adds its reader and
 * takes it out again, and CheckMayOpen looks the reader up.
 */
#include "io/file_refusal.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/error.h"
#include "core/format.h"

namespace IO {

namespace {

// Few readers refuse at once (one paste): a short list.
std::vector<const eSDLReader*>& Refusing() {
  static std::vector<const eSDLReader*> readers;
  return readers;
}

}  // namespace

eFileRefusal::eFileRefusal(const eSDLReader& reader) : reader_(&reader) { Refusing().push_back(reader_); }

eFileRefusal::~eFileRefusal() {
  std::vector<const eSDLReader*>& readers = Refusing();
  const auto found = std::find(readers.rbegin(), readers.rend(), reader_);
  // One entry goes per scope, so a reader under two scopes stays refused until both end. A reverse
  // iterator's base() lies one element further on, hence the next.
  if (found != readers.rend()) readers.erase(std::next(found).base());
}

bool RefusesFiles(const eSDLReader& reader) {
  const std::vector<const eSDLReader*>& readers = Refusing();
  return std::find(readers.begin(), readers.end(), &reader) != readers.end();
}

void CheckMayOpen(const eSDLReader& reader, const char* name) {
  if (RefusesFiles(reader)) ERROR_RAISE(eFormat("Text may not open files - %1%") << name);
}

}  // namespace IO
