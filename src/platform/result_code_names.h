// Names and texts of the result codes that the platform services answer
// (the Direct3D layer's today; the input layer's later). Each service
// registers its table once, beside the codes it defines, so the error
// reporter can say which failure a code stands for:
//
//   static const Platform::eResultCodeRegistrar registrar(kTable, std::size(kTable));
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

struct eResultCode {
  int32_t code;
  const char* name;  // the code's name in the service's own layer, e.g. "D3D9::ERR_DEVICELOST"
  const char* text;  // what it means, in a few words
};

struct eResultCodeRegistrar {
  eResultCodeRegistrar(const eResultCode* table, size_t count);
};

// The entry of a registered code, or null.
const eResultCode* FindResultCode(int32_t code);

}  // namespace Platform
