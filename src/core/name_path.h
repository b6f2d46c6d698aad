// A path of block names, outermost first, and the walk from one nested block
// to another: the writers of nested blocks keep the path of the block they
// are in and walk to the path of the next item, closing exactly the blocks
// the target does not share and opening the missing ones in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class eNamePath {
 public:
  // Set when the text the path was made from was empty or ended with '/':
  // the path names a folder.
  static constexpr uint8_t kFolder = 0x01;

  eNamePath() = default;
  explicit eNamePath(const std::string& text) { Assign(text); }

  // Splits the text at '/' into names, skipping empty pieces.
  void Assign(const std::string& text);
  // 0 when both paths have the same names, 1 otherwise.
  int Compare(const eNamePath& other) const;

  // The walk: this path is the current one.
  // True when this path is empty or its names are the first names of the
  // target; false when it is longer or a name differs.
  bool IsPrefixOfTarget(const eNamePath& target) const;
  // Appends the target's next name (the one at this path's length), sets the
  // folder flag and returns the name. When the target has no next name the
  // path stays as it is and the result is empty.
  std::string PushNext(const eNamePath& target);
  // Removes the last name and sets the folder flag; false when empty.
  bool Pop();
  // Walks to the target: close() for every block left, innermost first,
  // then open(name) for every block entered, outermost first.
  template <class Open, class Close>
  void WalkTo(const eNamePath& target, Open&& open, Close&& close) {
    while (Compare(target) != 0) {
      if (IsPrefixOfTarget(target)) {
        open(PushNext(target));
      } else {
        Pop();
        close();
      }
    }
  }

  const std::vector<std::string>& Names() const { return names_; }
  uint8_t Flags() const { return flags_; }

 private:
  std::vector<std::string> names_;
  uint8_t flags_ = kFolder;
};
