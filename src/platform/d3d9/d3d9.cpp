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
  return tRef<eDirect3D9>(new eRecordingDirect3D(), kAdoptRef);
}

}  // namespace D3D9
