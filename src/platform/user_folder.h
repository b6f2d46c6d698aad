// The user's documents folder, under which the program keeps its user folder
// (profiles, the log, screenshots). KESTRAND_DOCUMENTS_DIR overrides it, so
// tests and CI never write under the real home; otherwise XDG_DOCUMENTS_DIR,
// else $HOME/Documents. The result carries no trailing slash.
#pragma once

#include <string>

namespace Platform {

std::string GetDocumentsFolder();

// The program's own folder under the documents folder,
// "<documents>/my games/kestrand/" with a trailing '/'; empty when there is
// no documents folder. Only the part the program names is lower case: the
// documents folder is kept as the system spells it, since Linux file names
// are case-sensitive. It creates nothing.
std::string GetUserFolder();

}  // namespace Platform
