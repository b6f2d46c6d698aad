// The Rijndael block cipher with 128-bit blocks and keys of 128, 192 or 256
// bits (AES, FIPS-197). The enciphered packs decipher each 16-byte block on
// its own with one process-wide key.
#pragma once

#include <cstdint>

namespace Rijndael {

constexpr int BlockSize = 16;

struct eContext {
  int rounds = 0;  // 10, 12 or 14; 0 while no key is set
  uint32_t encryptKeys[60] = {};
  // The round keys of the equivalent inverse cipher, ready for DecryptBlock.
  uint32_t decryptKeys[60] = {};
};

// Prepares both key schedules. Returns 0 on success, -1 when the cipher's
// self-test failed (no key is set), -2 for a length other than 16, 24 or 32
// bytes (the context keeps its previous key).
int SetKey(eContext& context, const uint8_t* key, int length);

// One block each; out may be the same memory as in.
void EncryptBlock(const eContext& context, uint8_t out[BlockSize], const uint8_t in[BlockSize]);
void DecryptBlock(const eContext& context, uint8_t out[BlockSize], const uint8_t in[BlockSize]);

// Known-answer test of all three key lengths, run once per process at the
// first key setup: null when the cipher is sound, else which check failed
// (e.g. "Rijndael-128 test encryption failed.").
const char* SelfTest();

}  // namespace Rijndael
