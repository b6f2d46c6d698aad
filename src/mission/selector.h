// The unit selection rule that commands, terms, "select" statements and AI
// orders hold. The rules themselves (sources, gatherers, filters, sorting
// and amount) are not built yet: until they are, a selector holds its
// source and kind, declares no properties and selects nothing; threads
// already carry it as their context's selection and save it.
#pragma once

#include <cstdint>
#include <string>

#include "dda/server.h"

namespace Helper {

class eSearch;

class eSelector : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "selector"; }

  // Sets the selector up for a source (1 the standard one) and kind.
  void Init(int32_t source, const char* kind);
  // The names the selection rule refers to.
  void Search(eSearch& search);

  int32_t GetSource() const { return source_; }
  const std::string& GetKind() const { return kind_; }

 private:
  int32_t source_ = 0;
  std::string kind_;
};

}  // namespace Helper
