// The key bindings of a profile (keys.set): a named list of bindings, each
// a key in text form ("CTRL + A") under a binding name. Binding names are
// interned names and may hold '/' ("actions/cancel"): a name is always one
// element of a property path, never split.
#pragma once

#include <string>

#include "core/tag.h"
#include "dda/named_vector.h"
#include "dda/server.h"
#include "user/options_server.h"

namespace User {

class eKeyValue : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "key binding"; }
  void DDA_Handle() override;

  const std::string& GetName() const { return name.GetText(); }
  void SetName(const char* text) { name.InitFromCString(text); }

  eTag name;
  // The key in text form (Device::Input::StringToKey reads it).
  std::string value;
  // Shown but not changeable.
  bool noedit = false;
  // Kept and saved; nothing reads it.
  bool single = false;
};

class eKeyValues : public DDA::eNamedVector<eKeyValue> {
 public:
  eKeyValues() = default;
  ~eKeyValues() override { Clear(); }
  const char* GetServerName() const override { return "key bindings"; }
};

class eKeys : public eOptionsServer {
 public:
  const char* GetServerName() const override { return "keys"; }
  // The bindings by name, and "server_groups", the list itself for the keys
  // page (never saved).
  void DDA_Handle() override;

  eKeyValues bindings;
};

}  // namespace User
