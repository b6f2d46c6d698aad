// The value operations of properties whose value is a nested reflected
// object: its one-line display text, and its properties written and read as
// the body of the property's block.
#pragma once

#include "dda/param_hints.h"

class SharedBuffer;
class eSDLReader;
class eSDLWriter;

namespace DDA {

class eServer;

// The server's one-line text (eServer::GetText) in the slot; the shared empty
// text for a null server or one that writes nothing.
void ServerToText(eServer* server, SharedBuffer* slot, const eParamHints& hints);
// Every written property of the nested server (nothing for null).
void PackServer(eSDLWriter& writer, eServer* server, const eParamHints& hints);
// The nested server's properties from the reader (nothing for null).
void UnpackServer(eSDLReader& reader, eServer* server, const eParamHints& hints);
// UnpackServer of the pointed-to server when the pointer is set.
void UnpackServerIfSet(eSDLReader& reader, eServer* const* server, const eParamHints& hints);

}  // namespace DDA
