// The user's documents folder, under which the program keeps its user folder
// (profiles, the log, screenshots). KESTRAND_DOCUMENTS_DIR overrides it, so
// tests and CI never write under the real home; otherwise XDG_DOCUMENTS_DIR,
// else $HOME/Documents. The result carries no trailing slash.
#pragma once

#include <string>

namespace Platform {

std::string GetDocumentsFolder();

}  // namespace Platform
