// Item requests: the list commands that the property editor sends to the
// reflected collections (vectors, generic_vector.h) of an object and the
// questions it asks about them. An item request is an ordinary request made
// the calling thread's current one at construction, with what the vector
// protocol carries beside the path: the argument byte, the answer word and
// the lists of names and paths; the request's text carries a new name or the
// name browser. The handled bit tells success: a request that no vector
// handles was refused or reached no collection.
//
//   mode (eVectorMode)    in                                   out
//   VectorCapabilities    target: the vector ("breeds/") or    answer: the capability word (the
//                         an item ("breeds/rifle")             item-reply bit for an item);
//                                                              text: the name browser
//   VectorDelete          target: the item
//   VectorAdd             target: the new item's name          target: addresses the new item
//   VectorRename          target: the item; text: the new      target: the item under its new
//                         name; flag: copy instead             name (or the copy)
//   VectorMove            target: the item; flag: down, else up  target: the item's new place
//   VectorEnable          target: the item; flag: on
//   VectorMark            target: the item; flag: marked
//   VectorNewNames        target: the vector or an item        names: the names a new item may take
//   VectorItemPaths       target: the vector                   paths: the items' paths, in order
//   VectorMarkAll         flag                                 every item below the server marked
//   VectorDisabledPaths                                        paths: the disabled items, recursively
//   VectorMarkedPaths                                          paths: the marked items, recursively
//
//   DDA::eItemRequest request(DDA::VectorRename, DDA::ePath("breeds/rifle"), true);
//   request.text.Assign("rifle_copy");
//   owner.DDA_Handle();
//   if (request.IsHandled()) Select(request.target);
//
// The issuing functions of vector_requests.h do the same for one command at a
// time.
#pragma once

#include <cstdint>
#include <vector>

#include "dda/generic_vector.h"
#include "dda/path.h"
#include "dda/request.h"
#include "dda/value_list.h"

namespace DDA {

class eItemRequest : public eRequest {
 public:
  // Becomes the calling thread's current request at once, with the mode
  // (an eVectorMode), the target path and the argument byte.
  explicit eItemRequest(uint32_t mode, const ePath& target = ePath(), bool argumentByte = false);
  eItemRequest(const eItemRequest&) = delete;
  eItemRequest& operator=(const eItemRequest&) = delete;

  // The argument byte: copy (rename), down (move), on (enable), marked (mark,
  // mark all).
  bool GetFlag() const { return item_.flag; }
  void SetFlag(bool flag) { item_.flag = flag; }
  // The capability word of a capability query: the capabilities, the options
  // and, for an item, eGenericVector::kItemReply.
  uint32_t GetAnswer() const { return item_.word; }

  // The names a new item may take (VectorNewNames).
  eBrowseItems names;
  // The item paths (VectorItemPaths, VectorDisabledPaths, VectorMarkedPaths).
  std::vector<ePath> paths;

 private:
  // What the vectors read through the request's argument.
  eVectorArgument item_;
};

}  // namespace DDA
