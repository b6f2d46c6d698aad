// The core runtime: the logical threads and the thread manager, game time,
// quanta and timers, events, fatal errors and warnings, the log, the console
// with its commands and variables, identifiers, tags, typed value sets, the
// message formatter, version and profiling, reference counting and its counted
// handle (tRef), and the service groups through which every lower area calls
// up (service.h; the core's own in core_services.h). It calls only the
// platform layer and the math types; every other area calls it. The rest
// of the core runtime reads data files, so it sits above the resources in
// libraries of its own: the event-script language (script/) and the start-up,
// main loop and mods (startup/); the start-up command language and localised
// text live with the resources (io/).
#pragma once

#include "core/bit_array.h"
#include "core/c_string.h"
#include "core/checksum.h"
#include "core/clock_thread.h"
#include "core/console.h"
#include "core/core_services.h"
#include "core/crc32.h"
#include "core/data_storage.h"
#include "core/debug_stack.h"
#include "core/diagnostics.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/log_message.h"
#include "core/name_path.h"
#include "core/named_entry.h"
#include "core/object_id.h"
#include "core/parameters.h"
#include "core/patterned_text.h"
#include "core/player_commands.h"
#include "core/profiling.h"
#include "core/quant_control.h"
#include "core/quant_thread.h"
#include "core/quant_timer.h"
#include "core/quantable.h"
#include "core/random.h"
#include "core/random_parameter.h"
#include "core/rect.h"
#include "core/rect_packer.h"
#include "core/referenced.h"
#include "core/render_thread.h"
#include "core/rgba_color.h"
#include "core/service.h"
#include "core/set_access.h"
#include "core/shared_buffer.h"
#include "core/shared_object.h"
#include "core/soft_link.h"
#include "core/string_helpers.h"
#include "core/tag.h"
#include "core/tags.h"
#include "core/thread_manager.h"
#include "core/thread_storage.h"
#include "core/timer_queue.h"
#include "core/tokenizer.h"
#include "core/uid_manager.h"
#include "core/unit_constants.h"
#include "core/value_set.h"
#include "core/version.h"
#include "platform/counted_ref.h"
