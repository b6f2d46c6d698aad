// The Direct3D 9 layer: our own stand-in for the graphics API the renderer
// was designed against. The screen (device area) creates the Direct3D object
// through Direct3DCreate9 and the device through it; the render device
// (render area) is the only other holder of the device; everything else of
// the renderer reaches the GPU through those two. The layer knows nothing of
// the engine.
//
// One interface (interfaces.h) and its numbers (constants.h, records.h; the
// multisample type as the video options reflect it in multisample_type.h),
// and back ends chosen once at start-up: the recording back end (resources in
// CPU memory, every call recorded, failures injectable, adapters scripted)
// serves the tests and, until a drawing back end exists, the program; a
// back end over OpenGL draws real pixels.
#pragma once

#include <functional>

#include "platform/counted_ref.h"
#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/interfaces.h"
#include "platform/d3d9/multisample_type.h"
#include "platform/d3d9/records.h"

namespace D3D9 {

// Makes a Direct3D object of one back end (null when it cannot), with the
// caller's reference.
using eBackEnd = std::function<tRef<eDirect3D9>()>;

// Chooses the back end for the rest of the run (tests choose theirs); an
// empty one restores the default, the recording back end.
void SetBackEnd(eBackEnd backEnd);

// The Direct3D object of the chosen back end for the SDK version the engine
// was built for; null for any other version or when the back end fails.
tRef<eDirect3D9> Direct3DCreate9(uint32_t sdkVersion);

// The recording back end as the program runs on it where nothing can draw:
// it keeps no log of its calls.
tRef<eDirect3D9> MakeQuietRecordingDirect3D();

}  // namespace D3D9
