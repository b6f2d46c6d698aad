// The ".backup" copies made before files are overwritten. A file stream
// opened for writing copies the existing file to the same name plus
// ".backup" and lists the copy here; the resource layer deletes the listed
// copies when it shuts down normally, so a run that ends abnormally leaves
// them beside the files they copy. The list is shared by all threads.
#pragma once

#include <string>
#include <vector>

namespace IO {

// Copies the file at `path` (when it exists) over path + ".backup", makes the
// copy writable and lists its name. The name is listed even when there was
// nothing to copy. A copy that fails is warned about and leaves no part of
// itself: an older backup stays as it was.
void MakeBackupCopy(const std::string& path);

// Deletes every listed copy and empties the list.
void DeleteBackupFiles();

// The names listed so far, in the order they were first listed.
std::vector<std::string> GetBackupFiles();

}  // namespace IO
