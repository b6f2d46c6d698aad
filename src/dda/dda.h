// Reflection and parameters: runtime type registration and value conversion,
// named and typed properties declared once per class (`DDA_Handle`) and
// served by the dispatcher to property windows, data files, copies and paths;
// editor hints and value lists; reflected servers, vectors, vector files,
// functions and enumerations. It calls the resources (io) and the core; every
// edited, saved or shown object above it is a reflected server.
#pragma once

#include "dda/bitset_with_names.h"
#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/function.h"
#include "dda/generic_vector.h"
#include "dda/handlers.h"
#include "dda/item_file_name.h"
#include "dda/item_presentation.h"
#include "dda/item_request.h"
#include "dda/named_vector.h"
#include "dda/object_id_type.h"
#include "dda/operation_record.h"
#include "dda/option_enumerations.h"
#include "dda/param_hints.h"
#include "dda/parameter_accessor.h"
#include "dda/path.h"
#include "dda/raw_accessors.h"
#include "dda/repository_vector.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/server_value.h"
#include "dda/services.h"
#include "dda/shared_string.h"
#include "dda/string_keys.h"
#include "dda/templated_vector.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/value_buffer.h"
#include "dda/value_list.h"
#include "dda/value_packing.h"
#include "dda/value_text.h"
#include "dda/vector_files.h"
#include "dda/vector_requests.h"
