// The frame's GPU event queries, as the core's frame loop uses them: it
// issues the current one at the end of each frame, may wait until the GPU
// has passed it, and then lets the two trade places, so that the wait of the
// next frame looks at the frame before the last. Without queries (a device
// that has none, or outside a start-up's life) nothing is issued and the GPU
// is never busy.
#include "core/core_services.h"
#include "core/service.h"
#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/interfaces.h"
#include "render/startup.h"

namespace Render {
namespace {

// Which of the two start-up queries is the current one. Only the thread that
// renders touches it.
int g_currentFrameQuery = 0;

void IssueFrameQuery() {
  if (D3D9::eQuery9* query = GetFrameQuery(g_currentFrameQuery)) (void)query->Issue(D3D9::ISSUE_END);
}

bool IsFrameQueryBusy() {
  D3D9::eQuery9* query = GetFrameQuery(g_currentFrameQuery);
  // S_FALSE: not done yet. An error (a lost device) does not hold frames up.
  return query && query->GetData(nullptr, 0, D3D9::GETDATA_FLUSH) == D3D9::S_FALSE;
}

void SwapFrameQueries() { g_currentFrameQuery ^= 1; }

const Core::tBinding g_issueGpuQuery(Core::RenderCalls().issueGpuQuery, &IssueFrameQuery);
const Core::tBinding g_isGpuQueryBusy(Core::RenderCalls().isGpuQueryBusy, &IsFrameQueryBusy);
const Core::tBinding g_swapGpuQueries(Core::RenderCalls().swapGpuQueries, &SwapFrameQueries);

}  // namespace

}  // namespace Render
