#include "render/video_settings.h"

namespace Render {

eVideoSettings& VideoSettings() {
  static eVideoSettings settings;
  return settings;
}

}  // namespace Render
