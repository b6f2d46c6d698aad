// Vertex layouts: the bytes each declaration type takes, and the
// declaration an FVF code stands for.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/records.h"

namespace D3D9 {

// The bytes of one element of a declaration type (0 for DECLTYPE_UNUSED).
uint16_t SizeOfDeclType(uint8_t type);

// The declaration an FVF code stands for (ended by DECL_END), so a device
// has one path for laying out attributes; the stride is the sum of the
// element sizes, which VertexSizeOfFvf gives.
std::vector<eVertexElement> DeclarationOfFvf(uint32_t fvf);
uint32_t VertexSizeOfFvf(uint32_t fvf);

}  // namespace D3D9
