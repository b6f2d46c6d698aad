/*
 * Chains each block onto the running CRC-32, so call order matters.
 */
#include "core/checksum.h"

#include "core/crc32.h"

void eChecksum::Add(const void* data, size_t length) { value_ = Core::Crc32Update(data, length, value_); }
