// Resource names: the normalised names by which every file and resource is
// addressed. A name is lower case with '/' separators, always: every
// assignment normalises it, so look-ups compare bytes directly.
//
//   "/set/a.set"       game data, below the folder "resource/"
//   "//log/x.txt"      relative to the program's working folder
//   "@profiles/p.set"  in the user folder (a '/' after the '@' is ignored)
//   "x.set"            relative to the folder of the data file being read
//                      (IO::System::CurrentPath), else the working folder
//
// A name may not leave its root: ".." components that climb above it, and
// absolute paths hidden behind "//" or "@", are refused with an error, so no
// name read from a data file reads, writes or deletes outside the game tree,
// the user folder or the working folder.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace IO {
class eStream;
}

class eResourceName {
 public:
  // The parts GetPart cuts out of a name.
  enum ePart {
    PartFolder = 0,       // up to and including the last '/'
    PartBase = 1,         // the last component up to its first '.'
    PartExtension = 2,    // from the last '.' of the last component, dot included
    PartNoExtension = 3,  // the whole name without that extension
    PartFileName = 4,     // the last component
  };

  eResourceName() = default;
  eResourceName(const char* text) { Assign(text); }
  eResourceName(std::string text);
  eResourceName(std::string_view text) : eResourceName(std::string(text)) {}

  eResourceName& operator=(const char* text) {
    Assign(text);
    return *this;
  }
  eResourceName& operator=(std::string text);

  // Copies and normalises; a null pointer empties the name.
  void Assign(const char* text);
  // The same for any bytes, into the name's own storage (a walk naming many
  // files one after another allocates only when a longer one comes).
  void Assign(std::string_view text);
  // Lower-cases in place (the program's single-byte letter table) and turns
  // every '\' into '/'.
  void Normalize();
  // The same mapping on any bytes, in place.
  static void NormalizeBytes(char* bytes, size_t count);
  // The same mapping from one buffer into another of the same size (or the
  // same one): a copy normalised on the way reads no byte it has just
  // written.
  static void NormalizeBytes(const char* from, char* to, size_t count);

  std::string GetPart(int part) const { return GetPartOf(text_, part); }
  // The same cut of any path, without normalising it (disk paths keep their
  // case).
  static std::string GetPartOf(std::string_view path, int part);

  // Removes the root from the front of the name; a name that does not begin
  // with it is left alone, with a warning.
  void TrimRoot(std::string_view root);

  // The disk path. The user folder and a current folder keep their case;
  // only the name itself is lower case. Raises for a name that leaves its
  // root.
  std::string ToFileName() const;
  // The same, written into `path` (its storage is reused).
  void ToFileName(std::string& path) const;
  // The same without raising: false when the name would leave its root
  // folder (for names typed by the user, which must not end the program).
  [[nodiscard]] bool TryToFileName(std::string& path) const;
  // The key of the name's entry in the repository: the disk path for the
  // game data, mods' files keyed as the game files they replace, maps' files
  // below "resource/map/multi/", user-folder names without the user folder.
  std::string GetRepositoryKey() const;
  // The same, written into `key`: a caller that keeps its buffer builds keys
  // without allocating.
  void GetRepositoryKey(std::string& key) const;
  // The name of a disk path relative to the working folder: "resource/a.set"
  // becomes "/a.set", anything else "//" + path.
  static eResourceName FromFileName(std::string_view path);
  // The same into `name`, whose storage is reused (a walk over many keys).
  static void FromFileName(std::string_view path, eResourceName& name);

  // Glob match with '*' for any run of bytes (without backtracking: the first
  // occurrence of each literal run is taken).
  [[nodiscard]] bool MatchMask(std::string_view mask) const { return MatchMaskOf(text_, mask); }
  // The same match on any text, as it stands (case included).
  [[nodiscard]] static bool MatchMaskOf(std::string_view name, std::string_view mask);
  // "include;include|exclude;exclude": true when some include mask matches
  // and no exclude mask does; false without include masks.
  [[nodiscard]] bool MatchFilter(std::string_view filter) const;

  // The bytes of "[](){}@$%^-+._ !", letters and digits.
  [[nodiscard]] static bool IsValidChar(unsigned char c);

  // The user folder, "<documents>/my games/kestrand/" with a trailing '/'
  // (empty when there is no documents folder), created on disk each time it
  // is asked for. The documents folder is looked up once per run and keeps
  // the case the system gives it.
  static std::string GetUserRoot();
  static const char* GetResourceRoot() { return "resource/"; }
  static const char* GetResourcePack() { return "resource.pak"; }
  // "no origin": the name given in messages about a resource whose file is
  // not known.
  static const eResourceName& NoOrigin();

  const std::string& str() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }
  operator const std::string&() const { return text_; }

  bool operator==(const eResourceName& other) const = default;
  std::strong_ordering operator<=>(const eResourceName& other) const = default;

 private:
  std::string text_;
};

// Writes the name's text in the stream's string encoding.
IO::eStream& operator<<(IO::eStream& stream, const eResourceName& name);
