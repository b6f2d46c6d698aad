// Resources and data files: streams (file, memory, zip member, enciphered),
// sets of files stored together, the resource repository that mounts folders, packs, patches and the
// localisation into one tree of names, resources created by extension, the
// key tree, and the text data language reader and writer through which every
// data file is read and written. It also holds the core runtime's parts that
// read files (localised text, the start-up command language) and defines the
// data-file forms that core and math classes declare (tags, quant control,
// Vec2, ...). It calls the core, the math types and the platform layer;
// everything above the core calls it.
#pragma once

#include "io/backup_files.h"
#include "io/buffer_stream.h"
#include "io/file_set.h"
#include "io/file_stream.h"
#include "io/file_system.h"
#include "io/memory_stream.h"
#include "io/resource_name.h"
#include "io/stream.h"
