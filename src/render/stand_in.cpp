/*
 * Sends the text and a line break to the debug log.
 */
#include "render/stand_in.h"

#include "core/log_message.h"

namespace Render {

bool NoteStandIn(const char* text) {
  Core::eLogMessage(Core::eLogMessage::Debug) << text << "\n";
  return true;
}

}  // namespace Render
