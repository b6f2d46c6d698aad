// The layers whose modules are not built yet: the fog of war.
// Until their modules replace these lines, such a layer takes the
// operations submitted to it and draws nothing (said once per layer in the
// log); they are dropped when the context clears its layers.
#include <cstdint>
#include <memory>
#include <string>

#include "core/service.h"
#include "render/layer.h"
#include "render/layer_registry.h"

namespace Render {
namespace {

class eStandInLayer final : public eLayer {
 public:
  explicit eStandInLayer(int32_t id) : eLayer(id) {}

  void Draw() override {
    const std::string line =
        std::string("Render: the ") + FindLayerName(id_) + " layer is not built yet: its operations are not drawn";
    Core::NoteStandIn(line.c_str());
  }
};

std::unique_ptr<eLayer> MakeStandIn(int32_t id) { return std::make_unique<eStandInLayer>(id); }

const eLayerRegistrar g_fogOfWar("fogofwar", &MakeStandIn);

}  // namespace
}  // namespace Render
