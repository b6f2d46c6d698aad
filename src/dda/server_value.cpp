/*
 * Forwards the value operations of a nested server to its own GetText, Pack and Unpack; a null
 * server shows, writes and reads nothing.
 */
#include "dda/server_value.h"

#include "core/shared_buffer.h"
#include "dda/operation_record.h"
#include "dda/server.h"

namespace DDA {

void ServerToText(eServer* server, SharedBuffer* slot, const eParamHints&) {
  if (!slot) return;
  // Emptied first, so that a null server leaves no stale text in the slot.
  slot->Assign(nullptr);
  if (server) server->GetText(*slot, CurrentOperation());
}

void PackServer(eSDLWriter& writer, eServer* server, const eParamHints&) {
  if (server) Pack(*server, writer);
}

void UnpackServer(eSDLReader& reader, eServer* server, const eParamHints&) {
  if (server) Unpack(*server, reader);
}

void UnpackServerIfSet(eSDLReader& reader, eServer* const* server, const eParamHints& hints) {
  if (server && *server) UnpackServer(reader, *server, hints);
}

}  // namespace DDA
