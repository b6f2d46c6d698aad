#include "platform/d3d9/d3d9.h"

#include "platform/d3d9/recording_direct3d.h"

namespace D3D9 {
namespace {

eBackEnd& ChosenBackEnd() {
  static eBackEnd backEnd;
  return backEnd;
}

}  // namespace

void SetBackEnd(eBackEnd backEnd) { ChosenBackEnd() = std::move(backEnd); }

tRef<eDirect3D9> Direct3DCreate9(uint32_t sdkVersion) {
  if (sdkVersion != SDK_VERSION) return {};
  if (const eBackEnd& backEnd = ChosenBackEnd()) return backEnd();
  return MakeQuietRecordingDirect3D();
}

tRef<eDirect3D9> MakeQuietRecordingDirect3D() {
  // A run without OpenGL draws for as long as it runs: a log of its every
  // call would grow without end, and no test reads it.
  auto* direct3d = new eRecordingDirect3D();
  direct3d->Log().SetRecording(false);
  return tRef<eDirect3D9>(direct3d, kAdoptRef);
}

}  // namespace D3D9
