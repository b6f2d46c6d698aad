// The multisample types of the display device, as the Direct3D layer and the
// video options name them. Values: 0 none, 1 nonmaskable, 2-16 that many
// samples, 0x7fffffff the force value that pins the type to 32 bits.
#pragma once

#include <cstdint>

enum _D3DMULTISAMPLE_TYPE : int32_t {};
