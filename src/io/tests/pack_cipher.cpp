/*
 * Turns plain bytes into the enciphered form of a pack: the password's digest keys the cipher,
 * then each block is enciphered in place inside a padded copy, so the caller's string stays as it
 * was.
 */
#include "io/tests/pack_cipher.h"

#include <cstring>
#include <stdexcept>

#include "io/md5.h"
#include "io/rijndael.h"
#include "testsupport/temp_folder.h"

namespace IoTests {

std::string EncipherBytes(const std::string& plain, const char* password) {
  uint8_t key[MD5::DigestSize];
  MD5::eContext md5;
  MD5::Init(md5);
  MD5::Update(md5, password, std::strlen(password));
  MD5::Final(md5, key);
  Rijndael::eContext cipher;
  if (Rijndael::SetKey(cipher, key, sizeof key) != 0) throw std::runtime_error("the cipher refused the key");

  std::string out = plain;
  // Rounds up to whole blocks: with 16-byte blocks, 17 bytes become 32, 16 stay 16 and an empty
  // input stays empty.
  out.resize((plain.size() + Rijndael::BlockSize - 1) / Rijndael::BlockSize * Rijndael::BlockSize, '\0');
  for (size_t block = 0; block < out.size(); block += Rijndael::BlockSize) {
    auto* bytes = reinterpret_cast<uint8_t*>(out.data() + block);
    Rijndael::EncryptBlock(cipher, bytes, bytes);
  }
  return out;
}

std::string EncipherPack(const std::string& plainPath, const std::string& outPath, const char* password) {
  TestSupport::WriteFile(outPath, EncipherBytes(TestSupport::ReadFile(plainPath), password));
  return outPath;
}

}  // namespace IoTests
