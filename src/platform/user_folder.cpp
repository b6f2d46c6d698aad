/*
 * Works out the documents folder from the environment, with the password database as the last
 * source of a home directory, and builds the program's folder path on it without checking that
 * either exists.
 */
#include "platform/user_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace Platform {
namespace {

// A lone "/" is kept, because an empty result would mean that there is no folder.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A variable set to nothing counts as unset, so the next source is tried.
const char* NonEmpty(const char* value) { return value && *value ? value : nullptr; }

}  // namespace

std::string GetDocumentsFolder() {
  if (const char* overridden = NonEmpty(std::getenv("KESTRAND_DOCUMENTS_DIR"))) {
    return WithoutTrailingSlash(overridden);
  }
  if (const char* xdg = NonEmpty(std::getenv("XDG_DOCUMENTS_DIR"))) {
    return WithoutTrailingSlash(xdg);
  }
  const char* home = NonEmpty(std::getenv("HOME"));
  if (!home) {
    if (const passwd* entry = getpwuid(getuid())) home = NonEmpty(entry->pw_dir);
  }
  if (!home) return std::string();
  return WithoutTrailingSlash(home) + "/Documents";
}

std::string GetUserFolder() {
  const std::string documents = GetDocumentsFolder();
  if (documents.empty()) return std::string();
  return (documents == "/" ? std::string() : documents) + "/my games/kestrand/";
}

}  // namespace Platform
