/*
 * Keeps one shared record, which callers read and overwrite through the returned reference.
 */
#include "render/screen_formats.h"

namespace Render {

eScreenFormats& ScreenFormats() {
  static eScreenFormats formats;
  return formats;
}

}  // namespace Render
