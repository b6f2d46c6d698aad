#include "core/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KESTRAND_CRC32_FOLDING 1
#endif

namespace Core {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// Built at compile time, so they are ready before any code of the program
// runs. Table k gives the CRC of a byte followed by k zero bytes, so eight
// bytes are taken with eight look-ups and no dependency between them.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<uint32_t, 256>, 8> tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t entry = i;
    for (int bit = 0; bit < 8; ++bit) entry = (entry & 1u) != 0 ? (entry >> 1) ^ kPolynomial : entry >> 1;
    tables[0][i] = entry;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (size_t k = 1; k < 8; ++k) tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
  }
  return tables;
}

constexpr std::array<std::array<uint32_t, 256>, 8> kTables = MakeTables();

uint32_t UpdateBytes(const unsigned char* bytes, size_t length, uint32_t crc) {
  for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kTables[0][(crc ^ bytes[i]) & 0xFFu];
  return crc;
}

// Eight bytes per step (the CRC is little-endian by nature: the first byte
// is the lowest).
uint32_t UpdateBySlices(const unsigned char* bytes, size_t length, uint32_t crc) {
  while (length >= 8) {
    uint32_t low = 0;
    uint32_t high = 0;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
      low = __builtin_bswap32(low);
      high = __builtin_bswap32(high);
    }
    low ^= crc;
    crc = kTables[7][low & 0xFFu] ^ kTables[6][(low >> 8) & 0xFFu] ^ kTables[5][(low >> 16) & 0xFFu] ^
          kTables[4][low >> 24] ^ kTables[3][high & 0xFFu] ^ kTables[2][(high >> 8) & 0xFFu] ^
          kTables[1][(high >> 16) & 0xFFu] ^ kTables[0][high >> 24];
    bytes += 8;
    length -= 8;
  }
  return UpdateBytes(bytes, length, crc);
}

#if defined(KESTRAND_CRC32_FOLDING)

// Carry-less multiplication folds 64 bytes at a time into four 128-bit
// remainders, those into one, then reduces it to 32 bits (Barrett). The
// constants are powers of x modulo the polynomial, bit-reflected:
// x^(4*128+32) and x^(4*128-32) for the four-lane fold, x^(128+32) and
// x^(128-32) for one lane, x^64 for the last 64 bits, then the polynomial
// and floor(x^64 / P) for the reduction.
__m128i Load(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// One lane moved 128 bits on (or 512, by the constants) and added to the next.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Takes a length of at least 64 that is a multiple of 16.
__attribute__((target("pclmul,sse2"))) uint32_t UpdateByFolding(const unsigned char* bytes, size_t length,
                                                               uint32_t crc) {
  const __m128i fourLanes = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
  const __m128i oneLane = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
  const __m128i last64 = _mm_set_epi64x(0, 0x163CD6124);
  const __m128i barrett = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(bytes + 16);
  __m128i x3 = Load(bytes + 32);
  __m128i x4 = Load(bytes + 48);
  bytes += 64;
  length -= 64;
  while (length >= 64) {
    x1 = Fold(x1, fourLanes, Load(bytes));
    x2 = Fold(x2, fourLanes, Load(bytes + 16));
    x3 = Fold(x3, fourLanes, Load(bytes + 32));
    x4 = Fold(x4, fourLanes, Load(bytes + 48));
    bytes += 64;
    length -= 64;
  }
  x1 = Fold(x1, oneLane, x2);
  x1 = Fold(x1, oneLane, x3);
  x1 = Fold(x1, oneLane, x4);
  while (length >= 16) {
    x1 = Fold(x1, oneLane, Load(bytes));
    bytes += 16;
    length -= 16;
  }
  // 128 bits to 64 (with the 32 zero bits the CRC appends), then to 32.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, oneLane, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), last64, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return can;
}

// Below this the set-up of the fold costs more than it saves.
constexpr size_t kFoldFrom = 128;

uint32_t Update(const unsigned char* bytes, size_t length, uint32_t crc) {
  if (length < kFoldFrom || !CanFold()) return UpdateBySlices(bytes, length, crc);
  const size_t folded = length & ~size_t{15};
  crc = UpdateByFolding(bytes, folded, crc);
  return UpdateBytes(bytes + folded, length - folded, crc);
}

#else

uint32_t Update(const unsigned char* bytes, size_t length, uint32_t crc) {
  return UpdateBySlices(bytes, length, crc);
}

#endif

}  // namespace

uint32_t Crc32Update(const void* data, size_t length, uint32_t crc) {
  return Update(static_cast<const unsigned char*>(data), length, crc);
}

}  // namespace Core
