// Readers of text that comes from outside the game folder (the clipboard):
// while a refusal scope lives for a reader, any file that reader's text
// would open, by "(include ...)" or by a resource's "Extension", is the
// error "Text may not open files - <name>". Other readers (a description
// loaded on first use while such a text is read) open their files as ever.
//
// Main thread only.
#pragma once

class eSDLReader;

namespace IO {

class eFileRefusal {
 public:
  explicit eFileRefusal(const eSDLReader& reader);
  ~eFileRefusal();
  eFileRefusal(const eFileRefusal&) = delete;
  eFileRefusal& operator=(const eFileRefusal&) = delete;

 private:
  const eSDLReader* reader_;
};

// Whether the reader may not open files.
[[nodiscard]] bool RefusesFiles(const eSDLReader& reader);
// Raises "Text may not open files - <name>" when it may not.
void CheckMayOpen(const eSDLReader& reader, const char* name);

}  // namespace IO
