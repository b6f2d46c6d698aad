// The cover manager's drawing of the scene's covers, bound to the cover
// markers.
#include "core/service.h"
#include "cover/cover_paint.h"
#include "editor/mission/cover_record.h"
#include "editor/services.h"
#include "render/context.h"

namespace {

const Core::tBinding g_drawRecord(SceneEditor::Services::Covers().drawRecord,
                                  [](Render::eContext& context, const Cover::eRecord& record) {
                                    Cover::Paint::DrawSceneCover(context, record);
                                  });

}  // namespace
