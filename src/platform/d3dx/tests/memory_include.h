// An include handler over files in memory, for the effect, preprocessor and
// assembly tests: it records what was opened and checks every Open is
// closed. With `raises` set, a file it does not hold raises eMissing, as
// the program's handler raises its fatal error.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/d3dx/include.h"

namespace D3DXTest {

class eMemoryInclude final : public D3DX::eInclude {
 public:
  struct eMissing {
    std::string name;
  };

  explicit eMemoryInclude(std::map<std::string, std::string> files) : files_(std::move(files)) {}

  D3DX::eResult Open(D3DX::eIncludeType type, const char* fileName, const void* parentData, const void** data,
                     uint32_t* bytes) override {
    opened.push_back((type == D3DX::INCLUDE_SYSTEM ? "<" : "\"") + std::string(fileName));
    parents.push_back(parentData);
    const auto found = files_.find(fileName);
    if (found == files_.end()) {
      if (raises) throw eMissing{fileName};
      return D3D9::E_FAIL;
    }
    *data = found->second.data();
    *bytes = static_cast<uint32_t>(found->second.size());
    ++open;
    return D3D9::OK;
  }

  D3DX::eResult Close(const void* /*data*/) override {
    --open;
    return D3D9::OK;
  }

  // The data pointer the handler gives for a file, to check parentData.
  const void* DataOf(const std::string& name) const { return files_.at(name).data(); }

  std::vector<std::string> opened;
  std::vector<const void*> parents;
  int open = 0;
  bool raises = false;

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace D3DXTest
