/*
 * Checks the digest and the block cipher against published answers, then the file stream and the
 * archive reading built on them, and last where the archive password comes from. A password
 * becomes an MD5 digest, the digest's 16 bytes become the Rijndael key, and eFileCryptStream
 * deciphers with it. That key is shared by the whole process, so a test sets the password before
 * it opens a file, and the fixture resets it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "io/archive_password.h"
#include "io/file_crypt_stream.h"
#include "io/md5.h"
#include "io/rijndael.h"
#include "io/tests/pack_cipher.h"
#include "io/tests/zip_test_support.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/temp_folder.h"
#include "testsupport/zip_writer.h"

namespace {

// Reads two digits per byte: "2b7e" gives 0x2b, 0x7e. An odd last digit is dropped.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // Written as i + 1 < size because size() - 1 would wrap around for an empty string.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Writes the high half of each byte first, in lower case, because the results are compared as text
// with lower-case constants: 0xd4 gives "d4".
std::string ToHex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 15]);
  }
  return hex;
}

// Hashes the text in pieces of the given size, where 0 means all at once. The digest must not
// depend on how the text was cut.
std::string Md5Hex(const std::string& text, size_t piece = 0) {
  MD5::eContext context;
  MD5::Init(context);
  // Longer than the text, so one Update takes all of it; a step of 0 would never end the loop. An
  // empty text gets no Update at all.
  if (piece == 0) piece = text.size() + 1;
  for (size_t at = 0; at < text.size(); at += piece) {
    // The last piece is cut to what is left: 26 letters by 7 go in as 7, 7, 7 and 5.
    MD5::Update(context, text.data() + at, std::min(piece, text.size() - at));
  }
  uint8_t digest[MD5::DigestSize];
  MD5::Final(context, digest);
  return ToHex(digest, sizeof digest);
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, GivesTheDigestsOfTheRfcTestSuiteWholeAndInPieces) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // With the 80-character text cut by 63, the 64-byte block ends one byte into the second Update,
  // so the context has to carry a partial block over.
  for (const auto& c : cases) {
    EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
    // Pieces that straddle the 64-byte blocks and the 56-byte padding limit.
    for (size_t piece : {1u, 7u, 55u, 63u}) EXPECT_EQ(Md5Hex(c.text, piece), c.digest) << c.text << " by " << piece;
  }
}

// FIPS-197: appendix B, and the examples of appendix C for each key length.
TEST(Rijndael, EnciphersAndDeciphersTheFipsKnownAnswers) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  // A null result means the built-in test passed; otherwise the comparison fails.
  EXPECT_EQ(Rijndael::SelfTest(), nullptr);
  for (const auto& c : cases) {
    const std::vector<uint8_t> key = FromHex(c.key);
    const std::vector<uint8_t> plain = FromHex(c.plain);
    Rijndael::eContext context;
    // Asserted, since the block calls below need a context with a key in it.
    ASSERT_EQ(Rijndael::SetKey(context, key.data(), static_cast<int>(key.size())), 0);
    // Key bytes / 4 + 6 gives 10, 12 and 14 rounds for keys of 16, 24 and 32 bytes.
    EXPECT_EQ(context.rounds, static_cast<int>(key.size()) / 4 + 6);
    uint8_t block[16];
    Rijndael::EncryptBlock(context, block, plain.data());
    EXPECT_EQ(ToHex(block, 16), c.cipher) << c.key;
    Rijndael::DecryptBlock(context, block, block);  // in place
    EXPECT_EQ(ToHex(block, 16), c.plain) << c.key;
  }
}

TEST(Rijndael, AKeyOfAnotherLengthIsRefusedAndTheOldKeyStays) {
  const std::vector<uint8_t> key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  Rijndael::eContext context;
  ASSERT_EQ(Rijndael::SetKey(context, key.data(), 16), 0);
  // The array holds 20 bytes, yet 31 and 33 are passed as lengths too: the test relies on SetKey
  // turning a length down before it reads the key.
  const uint8_t twenty[20] = {1, 2, 3};
  for (int length : {0, 8, 15, 17, 20, 31, 33}) EXPECT_EQ(Rijndael::SetKey(context, twenty, length), -2) << length;
  const std::vector<uint8_t> plain = FromHex("3243f6a8885a308d313198a2e0370734");
  uint8_t block[16];
  // Still gives the known answer of the first key, so none of the refused calls changed the
  // context.
  Rijndael::EncryptBlock(context, block, plain.data());
  EXPECT_EQ(ToHex(block, 16), "3925841d02dc09fbdc118597196a0b32");
}

// Puts the process-wide archive key back to that of the empty password.
class CryptStream : public ::testing::Test {
 protected:
  ~CryptStream() override { IO::eFileCryptStream::SetPassword(""); }

  // Enciphers a block the way the process key does.
  static std::string EncipherWithProcessKey(const std::string& plain) {
    // Exactly one 16-byte block is enciphered, so the text must have at least that many
    // characters; more would come back unchanged.
    std::string out = plain;
    Rijndael::EncryptBlock(IO::eFileCryptStream::GetCipher(), reinterpret_cast<uint8_t*>(out.data()),
                           reinterpret_cast<const uint8_t*>(plain.data()));
    return out;
  }

  TestSupport::eTempFolder folder_;
};

// Keys are compared through what they do to one block: equal output for the same input stands for
// an equal key.
TEST_F(CryptStream, TheKeyIsTheDigestOfThePasswordAndTheSameForTheSamePassword) {
  const std::string block = "sixteen bytes!!!";
  IO::eFileCryptStream::SetPassword("");
  // Kept as text now, because the next SetPassword replaces the cipher it came from.
  const std::string emptyKey = EncipherWithProcessKey(block);
  // The key of the empty password is the digest of no bytes.
  const std::vector<uint8_t> digest = FromHex("d41d8cd98f00b204e9800998ecf8427e");
  Rijndael::eContext expected;
  ASSERT_EQ(Rijndael::SetKey(expected, digest.data(), 16), 0);
  std::string byDigest = block;
  Rijndael::EncryptBlock(expected, reinterpret_cast<uint8_t*>(byDigest.data()),
                         reinterpret_cast<const uint8_t*>(block.data()));
  EXPECT_EQ(emptyKey, byDigest);

  IO::eFileCryptStream::SetPassword("open sesame");
  const std::string first = EncipherWithProcessKey(block);
  // Setting the same password again must give the same key, with nothing carried over from the one
  // before.
  IO::eFileCryptStream::SetPassword("open sesame");
  EXPECT_EQ(EncipherWithProcessKey(block), first);
  EXPECT_NE(first, emptyKey);
}

TEST_F(CryptStream, ReadsDecipheredBytesFromAnyPosition) {
  IO::eFileCryptStream::SetPassword("pw");
  // Both sizes are whole numbers of 16-byte blocks: 48 is 3 and 70000 is 4375.
  const std::string small = TestSupport::PatternedBytes(48, 3);
  const std::string large = TestSupport::PatternedBytes(70000, 4);
  const std::string smallPath = folder_.Write("small.bin", IoTests::EncipherBytes(small, "pw"));
  const std::string largePath = folder_.Write("large.bin", IoTests::EncipherBytes(large, "pw"));

  // 48 bytes: three blocks in a 48-byte buffer.
  IO::eFileCryptStream whole(smallPath, IO::eStream::ModeRead);
  EXPECT_EQ(whole.GetBufferSize(), 48);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.GetBuffer()), 48), small);

  // A read that starts inside a block, in a later window.
  IO::eFileCryptStream stream(largePath, IO::eStream::ModeRead);
  EXPECT_EQ(stream.GetBufferSize(), IO::eFileStream::WindowSize);
  // The positions jump forwards and back. 37 is 5 bytes into a block, 40000 is exactly on a
  // block's start, and 69990 reads the last ten bytes.
  for (int32_t position : {37, 40000, 32770, 5, 69990}) {
    stream.Seek(position, 0);
    std::string got(10, '\0');
    stream.Read(got.data(), 10);
    EXPECT_EQ(got, large.substr(static_cast<size_t>(position), 10)) << position;
  }
  // The last read ended exactly at byte 70000, which does not count as past the end.
  EXPECT_FALSE(stream.HasFlags(IO::eStream::PastEnd));
  stream.Seek(0, 0);
  std::string all(large.size(), '\0');
  // One read of the whole file, so the stream has to move its window on within a single call.
  stream.Read(all.data(), static_cast<int32_t>(all.size()));
  EXPECT_EQ(all, large);
}

TEST_F(CryptStream, AnEncipheredPackReadsLikeThePlainOneAndAWrongPasswordCannotOpenIt) {
  TestSupport::eZipWriter writer;
  writer.Add("Maps/Dunes.set", TestSupport::PatternedBytes(100000, 5));
  writer.Add("small.txt", "hello", TestSupport::eZipWriter::eMethod::Stored);
  writer.Add("big.bin", TestSupport::PatternedBytes(40000, 6), TestSupport::eZipWriter::eMethod::Stored);
  const std::string plain = writer.Save(folder_ / "plain.pak");
  const std::string ciphered = IoTests::EncipherPack(plain, folder_ / "ciphered.pak", "field kit");

  // Set before the plain pack is read as well: an archive that is not enciphered must open the
  // same with a key in place.
  IO::eFileCryptStream::SetPassword("field kit");
  const auto plainMembers = IoTests::ReadPack(plain);
  // Makes sure there is something to compare; two empty lists would also be equal.
  ASSERT_EQ(plainMembers.size(), 3u);
  {
    const tRef<IO::eZipInfo> archive(new IO::eZipInfo(ciphered), kAdoptRef);
    EXPECT_TRUE(archive->IsEnciphered());
  }
  EXPECT_EQ(IoTests::ReadPack(ciphered), plainMembers);

  // One letter differs from the right password. The cipher itself cannot tell, so the failure
  // shows when the deciphered bytes do not open as an archive.
  IO::eFileCryptStream::SetPassword("field kid");
  // rfind from position 0 gives 0 only when the message starts with this text, so the reason in
  // the brackets is left open.
  EXPECT_EQ(
      CoreTests::RaisedMessage([&] { IoTests::ReadPack(ciphered); }).rfind("Cant open pak - " + ciphered + " (", 0),
      0u);
}

using TestSupport::eScopedEnvironment;

TEST(ArchivePassword, TheSettingOverridesTheDerivedDefault) {
  // Declared outside the blocks because the empty setting is compared with it too.
  std::string derived;
  {
    eScopedEnvironment unset("KESTRAND_PACK_PASSWORD", nullptr);
    // Copied into a string, so the later checks compare text and not the pointer that
    // EnterPassword returns.
    derived = Secure::EnterPassword();
    EXPECT_EQ(Secure::EnterPassword(), derived);  // rebuilt the same on every call
    ASSERT_FALSE(derived.empty());
    // Printable ASCII without the blank, codes 33 to 126.
    for (char c : derived) EXPECT_TRUE(c > 32 && c < 127) << static_cast<int>(c);
  }
  {
    // An empty setting counts as no setting and leaves the derived default in force.
    eScopedEnvironment empty("KESTRAND_PACK_PASSWORD", "");
    EXPECT_EQ(Secure::EnterPassword(), derived);
  }
  eScopedEnvironment set("KESTRAND_PACK_PASSWORD", "my own password");
  EXPECT_STREQ(Secure::EnterPassword(), "my own password");
}

}  // namespace
