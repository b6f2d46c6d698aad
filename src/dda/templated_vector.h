// The vector templates that hold the items: eTemplatedVector<T> keeps them as
// a standard vector of T* (list classes use it as one: size(), operator[],
// iteration), eVector<T> creates items of the one type T. The allocator of
// the vector of T* is std::allocator unless the list class names another
// (a model that makes and drops its lists by the thousand keeps their
// storage with eRecyclingAllocator).
//
// Items are owned by the vector but the templates' destructors free only the
// storage: a list class clears itself in its own destructor, while its
// DeleteItem (which may be overridden) can still run. A vector that still
// holds items when the template is destroyed reports the leak (fatal in test
// binaries), so a list class that forgets to clear fails its first test:
//
//   class eTasks : public DDA::eVector<eTask> {
//    public:
//     ~eTasks() override { Clear(); }
//     void GetItemName(DDA::eValueBuffer& name, DDA::eServer*) override { name.Assign("task"); }
//   };
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dda/generic_vector.h"

namespace DDA {

template <class T, class Allocator = std::allocator<T*>>
class eTemplatedVector : public eGenericVector, public std::vector<T*, Allocator> {
  static_assert(std::is_base_of_v<eServer, T>, "vector items are reflected servers");

 public:
  using eItems = std::vector<T*, Allocator>;

  eTemplatedVector() = default;
  ~eTemplatedVector() override {
    if (!eItems::empty()) ReportItemsLeft(typeid(T), eItems::size());
  }

  size_t ItemCount() const override { return eItems::size(); }
  eServer* ItemAt(size_t index) const override { return eItems::operator[](index); }
  // The item must be a T (CreateItem of the list class makes one).
  void AppendItem(eServer* item) override {
    eItems::push_back(static_cast<T*>(item));
    ItemAppended(item);
  }
  void EraseItem(size_t index) override {
    eItems::erase(eItems::begin() + static_cast<std::ptrdiff_t>(index));
    NamesChanged();
  }
  void SwapItems(size_t a, size_t b) override {
    std::swap(eItems::operator[](a), eItems::operator[](b));
    NamesChanged();
  }
  void ClearItems() override {
    eItems::clear();
    NamesChanged();
  }

  // The item at the index, typed; raises "invalid vector<T> subscript" for
  // an index outside the vector.
  T* Item(size_t index) const { return static_cast<T*>(GetItem(index)); }
};

template <class T, class Allocator = std::allocator<T*>>
class eVector : public eTemplatedVector<T, Allocator> {
 public:
  // A new T, named where the list supports names.
  eServer* CreateItem(const char* name) override {
    T* item = new T;
    this->SetItemName(item, name);
    return item;
  }
};

}  // namespace DDA
