// Places rectangles into a page without overlap, for texture atlases (bitmap
// frames, glyph images of text labels, cached surfaces). The packer keeps the
// maximal free rectangles of the page (they may overlap each other) and puts
// each request at the top-left corner of the free rectangle that leaves the
// least unused area, then cuts the placed rectangle out of every free
// rectangle it overlaps and drops free rectangles that lie inside others.
//
// There is no removal: owners that need the space back rebuild the page.
#pragma once

#include <vector>

#include "core/rect.h"

class eRectPacker {
 public:
  // Padding is kept free to the right of and below every placed rectangle.
  explicit eRectPacker(int padding = 0) : padding_(padding) {}

  // Appends a free rectangle; a page starts with its whole rectangle, for
  // example (0, 0, 512, 512).
  void AddFree(const Rect& rect) { free_.push_back(rect); }
  // Takes the rectangle's size from its sides; on success replaces its sides
  // by its place in the page and returns true. A request that fits nowhere,
  // or one of negative size, returns false and changes nothing.
  bool Place(Rect& rect);
  // Removes the rectangles that lie inside another rectangle of the list
  // (of equal ones the earlier goes), keeping the order of the rest.
  static void PruneContained(std::vector<Rect>& list);
  void SetFreeList(const std::vector<Rect>& list) { free_ = list; }

  const std::vector<Rect>& FreeList() const { return free_; }
  int Padding() const { return padding_; }

 private:
  int padding_ = 0;
  std::vector<Rect> free_;
};
