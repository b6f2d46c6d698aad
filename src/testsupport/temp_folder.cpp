/*
 * Gives a test its own folder on the disk and the plain file helpers behind it. The constructor
 * makes the folder, Write and Read turn names into paths below it, and the destructor hands it to
 * RemoveTree.
 */
#include "testsupport/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestSupport {

eTempFolder::eTempFolder() {
  const char* base = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp replaces the six X's in place, so
  // afterwards the pattern holds the real path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrand-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

eTempFolder::~eTempFolder() { RemoveTree(path_); }

std::string eTempFolder::Write(const std::string& name, const std::string& content) const {
  const std::string full = *this / name;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  WriteFile(full, content);
  return full;
}

std::string eTempFolder::Read(const std::string& name) const { return ReadFile(*this / name); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // Tests make files read-only; give write access back so removal works for
  // any user, not only root.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The rights are added before increment steps into a folder, so one that was unreadable can
    // still be walked.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path, ignored);
}

}  // namespace TestSupport
