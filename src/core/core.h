// The core runtime: start-up and shut-down, the main loop and the logical
// threads, game time and timers, events, fatal errors and warnings, the log,
// the console with its commands and variables, the start-up command language,
// the event-script language, identifiers, tags, typed value sets, localised
// text and the message formatter, mods. It calls only the platform layer and
// the math types; every other area calls it.
#pragma once

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/patterned_text.h"
#include "core/rgba_color.h"
#include "core/thread_storage.h"
#include "core/bit_array.h"
#include "core/crc32.h"
#include "core/named_entry.h"
#include "core/random.h"
#include "core/random_parameter.h"
#include "core/rect.h"
#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "core/tokenizer.h"
#include "core/event.h"
#include "core/game_time.h"
#include "core/player_commands.h"
#include "core/quant_control.h"
#include "core/timer_queue.h"
#include "core/rect_packer.h"
#include "core/referenced.h"
#include "core/shared_object.h"
#include "core/soft_link.h"
#include "core/uid_manager.h"
#include "core/c_string.h"
#include "core/data_storage.h"
#include "core/name_path.h"
#include "core/parameters.h"
#include "core/set_access.h"
#include "core/tag.h"
#include "core/tags.h"
#include "core/value_set.h"
