/*
 * Backs the core Direct3D object with a null GPU, both driven by one heap-held script.
 */
#include "platform/d3d9/recording_direct3d.h"

#include "platform/d3d9/null_gpu.h"

namespace D3D9 {

eRecordingDirect3D::eRecordingDirect3D(eRecordingScript script)
    : eRecordingDirect3D(std::make_unique<eRecordingScript>(std::move(script)), std::make_shared<eCallLog>()) {}

// The base initialises before the members, so it reads script and log before they are moved from;
// moving the unique_ptr keeps the script's address valid.
eRecordingDirect3D::eRecordingDirect3D(std::unique_ptr<eRecordingScript> script, std::shared_ptr<eCallLog> log)
    : eCoreDirect3D(script.get(), log), script_(std::move(script)), log_(std::move(log)) {}

eRecordingDirect3D::~eRecordingDirect3D() = default;

std::unique_ptr<eGpu> eRecordingDirect3D::MakeGpu(eWindowHandle, const ePresentParameters&, std::string&) {
  return std::make_unique<eNullGpu>(*script_);
}

// Leaves both size outputs unwritten.
bool eRecordingDirect3D::WindowSize(eWindowHandle, uint32_t&, uint32_t&) { return false; }

void eRecordingDirect3D::Note(const std::string&) {}

}  // namespace D3D9
