// The MD5 message digest (RFC 1321). The enciphered packs take their key from
// the digest of the archive password; nothing here is used for security of
// its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MD5 {

constexpr size_t DigestSize = 16;

struct eContext {
  uint32_t state[4];      // the chaining words A, B, C, D
  uint64_t blocks;        // 64-byte blocks processed
  uint8_t pending[64];    // bytes waiting for a whole block
  uint32_t pendingCount;  // how many of them
};

// The initial chaining words, no bytes yet.
void Init(eContext& context);
void Update(eContext& context, const void* data, size_t length);
// Pads, appends the bit length and writes the 16-byte digest (the chaining
// words least significant byte first). The context must be set up again
// before it is used once more.
void Final(eContext& context, uint8_t digest[DigestSize]);

}  // namespace MD5
