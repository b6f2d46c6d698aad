// A disk file enciphered as a whole, read deciphered.
//
// Packs may ship enciphered: every 16-byte block of the file enciphered on its
// own with one process-wide AES-128 key (no chaining). The zip reader opens
// every pack that does not start with the zip signature through this stream,
// so the rest of the program never sees the difference. Only reading is
// provided: the stream opens its file read-only whatever the mode asks.
//
// The key is the MD5 digest of the archive password (see
// archive_password.h). Until the start-up sets it, the key is that of the
// empty password.
#pragma once

#include <string>

#include "io/file_stream.h"
#include "io/rijndael.h"

namespace IO {

class eFileCryptStream : public eFileStream {
 public:
  // Opens as a file stream does (ModeWrite and ModeCreate are ignored), the
  // first buffer already deciphered.
  eFileCryptStream(const std::string& path, uint16_t mode);

  // Moves the window to the cursor's 16-byte block, reads a buffer from the
  // file and deciphers it in place.
  void Underflow() override;

  // Sets the process-wide key from the password bytes up to the terminator.
  // A key that cannot be set (the cipher failed its self-test) is logged as
  // an error; every enciphered pack then fails to open.
  static void SetPassword(const char* password);
  // The cipher context every enciphered stream deciphers with.
  static const Rijndael::eContext& GetCipher();
};

}  // namespace IO
