#include "io/file_crypt_stream.h"

#include <algorithm>
#include <cstring>

#include "core/log_message.h"
#include "io/md5.h"

namespace IO {
namespace {

// Sets the context's key from the password; returns what the key setup returned.
int KeyFromPassword(Rijndael::eContext& context, const char* password) {
  uint8_t digest[MD5::DigestSize];
  MD5::eContext md5;
  MD5::Init(md5);
  MD5::Update(md5, password, std::strlen(password));
  MD5::Final(md5, digest);
  return Rijndael::SetKey(context, digest, static_cast<int>(sizeof digest));
}

// A key that could not be set leaves every enciphered pack unreadable: say
// why in the log rather than only failing to open them later.
void SetKeyOrLog(Rijndael::eContext& context, const char* password) {
  if (KeyFromPassword(context, password) == 0) return;
  const char* failure = Rijndael::SelfTest();
  Core::eLogMessage(Core::eLogMessage::Error)
      << "The archive key is not set: " << (failure ? failure : "the cipher refused the key") << "\n";
}

// The one key of the process, that of the empty password until the start-up
// sets the archive password. Written only at start-up, before any enciphered
// stream exists; read without a lock afterwards.
Rijndael::eContext& Cipher() {
  static Rijndael::eContext context = [] {
    Rijndael::eContext initial;
    SetKeyOrLog(initial, "");
    return initial;
  }();
  return context;
}

}  // namespace

eFileCryptStream::eFileCryptStream(const std::string& path, uint16_t mode) {
  // Opened here, not by the base constructor, so that the first refill is
  // already this stream's own and deciphers.
  Open(path, static_cast<uint16_t>((mode & ~(ModeWrite | ModeCreate)) | ModeRead));
}

void eFileCryptStream::Underflow() {
  // Blocks are deciphered whole, so the window starts on a block boundary.
  const int32_t inBlock = GetPosition() % Rijndael::BlockSize;
  cursor_ -= inBlock;
  eFileStream::Underflow();
  const Rijndael::eContext& cipher = Cipher();
  // Only whole blocks of the file: a window never starts mid-block, and a
  // trailing piece shorter than a block cannot be deciphered.
  const int32_t end = std::min(bufferSize_, dataEnd_);
  for (int32_t block = 0; block + Rijndael::BlockSize <= end; block += Rijndael::BlockSize) {
    Rijndael::DecryptBlock(cipher, buffer_ + block, buffer_ + block);
  }
  cursor_ += inBlock;
}

void eFileCryptStream::SetPassword(const char* password) { SetKeyOrLog(Cipher(), password ? password : ""); }

const Rijndael::eContext& eFileCryptStream::GetCipher() { return Cipher(); }

}  // namespace IO
