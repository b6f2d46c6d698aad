#include "io/rijndael.h"

#include <cstring>
#include <mutex>

namespace Rijndael {
namespace {

// GF(2^8) arithmetic with the polynomial x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t Times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = Times2(a);
    b >>= 1;
  }
  return product;
}

struct eTables {
  uint8_t sbox[256] = {};
  uint8_t inverseSbox[256] = {};
  // Round tables: one column's SubBytes (InvSubBytes) and MixColumns
  // (InvMixColumns) for a byte in row 0; the other rows are rotations.
  uint32_t forward[256] = {};
  uint32_t inverse[256] = {};
};

// Moves byte 1 to byte 0 (RotWord of the key schedule).
constexpr uint32_t Rotate8(uint32_t x) { return (x >> 8) | (x << 24); }
// A row-0 table entry moved down to row r of its column.
constexpr uint32_t ToRow(uint32_t x, int r) { return r == 0 ? x : (x << (8 * r)) | (x >> (32 - 8 * r)); }

constexpr uint32_t Pack(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16 |
         static_cast<uint32_t>(b3) << 24;
}

constexpr eTables MakeTables() {
  eTables t;
  // The S-box: the multiplicative inverse followed by the affine map.
  for (int x = 0; x < 256; ++x) {
    uint8_t inverse = 0;
    for (int y = 1; y < 256 && x != 0; ++y) {
      if (Multiply(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
        inverse = static_cast<uint8_t>(y);
        break;
      }
    }
    uint8_t s = inverse;
    uint8_t r = inverse;
    for (int i = 0; i < 4; ++i) {
      r = static_cast<uint8_t>((r << 1) | (r >> 7));
      s ^= r;
    }
    s ^= 0x63;
    t.sbox[x] = s;
    t.inverseSbox[s] = static_cast<uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = t.sbox[x];
    t.forward[x] = Pack(Multiply(s, 2), s, s, Multiply(s, 3));
    const uint8_t v = t.inverseSbox[x];
    t.inverse[x] = Pack(Multiply(v, 14), Multiply(v, 9), Multiply(v, 13), Multiply(v, 11));
  }
  return t;
}

constexpr eTables kTables = MakeTables();

// Words are little-endian loads of the state's columns: byte 0 is row 0.
uint32_t Load(const uint8_t* p) { return Pack(p[0], p[1], p[2], p[3]); }
void Store(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
}

uint8_t Byte(uint32_t w, int n) { return static_cast<uint8_t>(w >> (8 * n)); }

uint32_t SubWord(uint32_t w) {
  return Pack(kTables.sbox[Byte(w, 0)], kTables.sbox[Byte(w, 1)], kTables.sbox[Byte(w, 2)], kTables.sbox[Byte(w, 3)]);
}

// InvMixColumns of one column, for the decryption key schedule.
uint32_t InverseMix(uint32_t w) {
  // The inverse table starts with InvSubBytes; undo it with the S-box first.
  uint32_t mixed = 0;
  for (int r = 0; r < 4; ++r) mixed ^= ToRow(kTables.inverse[kTables.sbox[Byte(w, r)]], r);
  return mixed;
}

void ExpandKey(eContext& context, const uint8_t* key, int length) {
  const int nk = length / 4;
  const int rounds = nk + 6;
  const int total = 4 * (rounds + 1);
  uint32_t* w = context.encryptKeys;
  for (int i = 0; i < nk; ++i) w[i] = Load(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      // RotWord moves byte 1 to byte 0: a right rotation of the little-endian word.
      temp = SubWord(Rotate8(temp)) ^ rcon;
      rcon = Times2(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  // Equivalent inverse cipher: the round keys in reverse order, the middle
  // ones through InvMixColumns.
  uint32_t* d = context.decryptKeys;
  for (int round = 0; round <= rounds; ++round) {
    for (int c = 0; c < 4; ++c) {
      const uint32_t k = w[4 * (rounds - round) + c];
      d[4 * round + c] = (round == 0 || round == rounds) ? k : InverseMix(k);
    }
  }
  context.rounds = rounds;
}

bool ValidLength(int length) { return length == 16 || length == 24 || length == 32; }

struct eKnownAnswer {
  int keyLength;
  uint8_t cipher[16];
  const char* encryptionFailed;
  const char* decryptionFailed;
};

// The example vectors of FIPS-197 appendix C: key bytes 00 01 02 ...,
// plain block 00 11 22 ... ff.
constexpr eKnownAnswer kKnownAnswers[] = {
    {16,
     {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a},
     "Rijndael-128 test encryption failed.",
     "Rijndael-128 test decryption failed."},
    {24,
     {0xdd, 0xa9, 0x7c, 0xa4, 0x86, 0x4c, 0xdf, 0xe0, 0x6e, 0xaf, 0x70, 0xa0, 0xec, 0x0d, 0x71, 0x91},
     "Rijndael-192 test encryption failed.",
     "Rijndael-192 test decryption failed."},
    {32,
     {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89},
     "Rijndael-256 test encryption failed.",
     "Rijndael-256 test decryption failed."},
};

const char* RunSelfTest() {
  uint8_t key[32];
  uint8_t plain[16];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 16; ++i) plain[i] = static_cast<uint8_t>(i * 0x11);
  for (const eKnownAnswer& answer : kKnownAnswers) {
    eContext context;
    ExpandKey(context, key, answer.keyLength);
    uint8_t block[16];
    EncryptBlock(context, block, plain);
    if (std::memcmp(block, answer.cipher, 16) != 0) return answer.encryptionFailed;
    DecryptBlock(context, block, block);
    if (std::memcmp(block, plain, 16) != 0) return answer.decryptionFailed;
  }
  return nullptr;
}

}  // namespace

const char* SelfTest() {
  static std::once_flag once;
  static const char* outcome = nullptr;
  std::call_once(once, [] { outcome = RunSelfTest(); });
  return outcome;
}

int SetKey(eContext& context, const uint8_t* key, int length) {
  if (SelfTest() != nullptr) return -1;
  if (!ValidLength(length)) return -2;
  ExpandKey(context, key, length);
  return 0;
}

void EncryptBlock(const eContext& context, uint8_t out[BlockSize], const uint8_t in[BlockSize]) {
  const uint32_t* k = context.encryptKeys;
  uint32_t s[4];
  for (int c = 0; c < 4; ++c) s[c] = Load(in + 4 * c) ^ k[c];
  const auto& f = kTables.forward;
  for (int round = 1; round < context.rounds; ++round) {
    k += 4;
    uint32_t t[4];
    for (int c = 0; c < 4; ++c) {
      // ShiftRows: row r of column c comes from column c + r.
      t[c] = f[Byte(s[c], 0)] ^ ToRow(f[Byte(s[(c + 1) & 3], 1)], 1) ^ ToRow(f[Byte(s[(c + 2) & 3], 2)], 2) ^
             ToRow(f[Byte(s[(c + 3) & 3], 3)], 3) ^ k[c];
    }
    std::memcpy(s, t, sizeof(s));
  }
  k += 4;
  const auto& sbox = kTables.sbox;
  for (int c = 0; c < 4; ++c) {
    const uint32_t w = Pack(sbox[Byte(s[c], 0)], sbox[Byte(s[(c + 1) & 3], 1)], sbox[Byte(s[(c + 2) & 3], 2)],
                            sbox[Byte(s[(c + 3) & 3], 3)]) ^
                       k[c];
    Store(out + 4 * c, w);
  }
}

void DecryptBlock(const eContext& context, uint8_t out[BlockSize], const uint8_t in[BlockSize]) {
  const uint32_t* k = context.decryptKeys;
  uint32_t s[4];
  for (int c = 0; c < 4; ++c) s[c] = Load(in + 4 * c) ^ k[c];
  const auto& v = kTables.inverse;
  for (int round = 1; round < context.rounds; ++round) {
    k += 4;
    uint32_t t[4];
    for (int c = 0; c < 4; ++c) {
      // InvShiftRows: row r of column c comes from column c - r.
      t[c] = v[Byte(s[c], 0)] ^ ToRow(v[Byte(s[(c + 3) & 3], 1)], 1) ^ ToRow(v[Byte(s[(c + 2) & 3], 2)], 2) ^
             ToRow(v[Byte(s[(c + 1) & 3], 3)], 3) ^ k[c];
    }
    std::memcpy(s, t, sizeof(s));
  }
  k += 4;
  const auto& inverseSbox = kTables.inverseSbox;
  for (int c = 0; c < 4; ++c) {
    const uint32_t w = Pack(inverseSbox[Byte(s[c], 0)], inverseSbox[Byte(s[(c + 3) & 3], 1)],
                            inverseSbox[Byte(s[(c + 2) & 3], 2)], inverseSbox[Byte(s[(c + 1) & 3], 3)]) ^
                       k[c];
    Store(out + 4 * c, w);
  }
}

}  // namespace Rijndael
