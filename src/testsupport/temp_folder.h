#pragma once

#include <string>

namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object dies.
class eTempFolder {
 public:
  eTempFolder();
  ~eTempFolder();
  eTempFolder(const eTempFolder&) = delete;
  eTempFolder& operator=(const eTempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path of a name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes a file (creating its folders) and returns its full path.
  std::string Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
void RemoveTree(const std::string& path);

}  // namespace TestSupport
