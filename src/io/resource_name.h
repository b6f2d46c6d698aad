// Resource names: lower-case names with '/' separators that say where a file
// lies (game data, the working folder, the user folder, or relative to the
// data file being read).
#pragma once

#include <string>

class eResourceName {
 public:
  // The user folder, "<documents>/my games/kestrand/" with a trailing '/'
  // (empty when there is no documents folder), created on disk each time it
  // is asked for. The documents folder is looked up once per run and keeps
  // the case the system gives it.
  static std::string GetUserRoot();
};
