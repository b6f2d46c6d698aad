// Enumerators: unit numbers painted on models. A unit (a vehicle, a gun)
// with an "enumerator" extender holds one number of a named group and shows
// it on every bone of its model whose name begins with "enumerator": the
// first view's mesh of such a bone has one material slot per digit, units
// first, each given the digit's texture from a digit folder below
// "/texture/common/model/enumerator/".
//
// The groups (eEnumeratorGroups, one program-wide collection) are read from
// "/set/enumerator.set" at mission start, beside an unnamed default group,
// and every group is refilled whenever a scene is created or cleared, so a
// number is held by one unit of a scene at a time. A group keeps its free
// numbers as runs in the order the list of them would have, so that a range
// of two thousand million numbers costs one run, and drawing the n-th free
// number picks what the plain list would.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/tag.h"
#include "dda/named_vector.h"
#include "dda/server.h"
#include "entity/extenders/extender.h"

class eSDLReader;

namespace Entity {

class eEnumeratorGroup : public DDA::eServer {
 public:
  // A run of free numbers, first to last.
  struct eRun {
    int32_t first = 0;
    int32_t last = 0;
  };

  const std::string& GetName() const { return name_.GetText(); }
  // Interned, lower-cased.
  void SetName(const char* name);

  // Every number of the range is free (none when maximum < minimum).
  void Reset();
  // A free number drawn from the program's random generator (the draw's
  // value modulo the free count picks it, in list order) and taken; -1
  // with the warning "Can't allocate number in entity enumerator" when none
  // is free.
  int32_t Allocate();
  // Takes the number; false when it lies outside the range or is not free.
  bool Take(int32_t number);
  // Gives the number back: appended to the free numbers unless it is free.
  void Release(int32_t number);
  bool IsFree(int32_t number) const;
  int64_t FreeCount() const { return freeCount_; }
  // The free numbers in list order (for tests and diagnostics).
  std::vector<int32_t> FreeNumbers() const;

  const char* GetServerName() const override { return "enumerator group"; }
  // "range": minimum and maximum.
  void DDA_Handle() override;

  int32_t minimum = 1;
  int32_t maximum = 999;

 private:
  // Removes the number inside the run at the index.
  void Cut(size_t index, int32_t number);

  eTag name_;
  std::vector<eRun> free_;
  int64_t freeCount_ = 0;
};

class eEnumeratorGroups : public DDA::eNamedVector<eEnumeratorGroup>, public eEventable {
 public:
  static constexpr int kEventNewWorld = 1008;
  static constexpr int kEventWorldCleared = 1010;

  // Subscribes to the scene's creation and clearing.
  eEnumeratorGroups();
  ~eEnumeratorGroups() override;

  // Empties the collection, adds the unnamed group and reads
  // "/set/enumerator.set" (signature "enumerator_groups") into it; every
  // group starts full.
  static void Load();
  // Reads the groups of an "enumerator_groups" block's body.
  static void Read(eSDLReader& reader);
  // Deletes every group.
  static void Clear();

  // The group of that name without regard to case, or null.
  eEnumeratorGroup* FindGroup(const std::string& name);
  // A new group (range 1 to 999) of the name.
  DDA::eServer* CreateItem(const char* name) override;
  const char* GetServerName() const override { return "enumerator groups"; }
  // A scene created or cleared refills every group.
  void HandleEvent(eEvent& event) override;
};

// The program's collection.
eEnumeratorGroups& EnumeratorGroups();

class eEnumeratorExtender : public eExtender {
 public:
  static constexpr const char* kDigitRoot = "/texture/common/model/enumerator/";

  // Grouped; refresh, listed, written through its properties, saved and
  // told when the owner leaves the world.
  eEnumeratorExtender();

  void HandleEvent(const eExtenderEvent& event) override;
  void DDA_Handle() override;
  tRef<eResource> New() const override;
  // Shown, group name and digit folder; the copy holds no number.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // The group of the name; an unknown name warns "Enumerator : group
  // \"%1%\" not found for %2%" and falls back to the unnamed group.
  eEnumeratorGroup* ResolveGroup();
  // Keeps a number the group can give, else draws one (warning "Enumerator
  // : invalid number %1%, reallocating for %2%" for a number it cannot).
  void ValidateNumber();
  // Shows or hides the enumerator bones and paints the number's digits.
  void PaintDigits();
  // The texture of one digit in the folder.
  static std::string DigitTexture(const std::string& folder, char digit);

  bool IsShown() const { return shown_; }
  const std::string& GetGroupName() const { return groupName_; }
  int32_t GetNumber() const { return number_; }
  const std::string& GetDigitFolder() const { return digitFolder_; }

 private:
  // The number back to the current group, when it holds one.
  void ReleaseNumber();

  bool shown_ = true;
  std::string groupName_;
  int32_t number_ = -1;
  std::string digitFolder_;
};

}  // namespace Entity
