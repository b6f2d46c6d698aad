// Interned names. Each distinct name exists once, lower-cased, in one
// program-wide registry; an eTag is a handle to its record. Two handles are
// equal exactly when they refer to the same record, so comparing names costs
// one pointer comparison and copying a handle one counter increment.
//
// A record counts the live handles that refer to it. A record nobody counts
// stays in the registry, and is found again by the next interning of its name,
// until eTags::PurgeRegistry removes it (once per scene load). The empty
// name's record is made during static initialisation and is never removed.
//
// The registry is locked and the counts are atomic, so a handle may be made,
// copied or dropped on any thread; the game itself keeps tags on the main
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class eTags;

// One registry record: the interned name (always lower case) and the number
// of live handles that refer to it.
struct eTagRecord {
  explicit eTagRecord(std::string_view text) : name(text) {}

  std::string name;
  mutable std::atomic<int32_t> uses{0};
};

class eTag {
 public:
  // The empty name.
  eTag() noexcept;
  // Interns the text (see InitFromCString / InitFromString).
  explicit eTag(const char* text);
  explicit eTag(const std::string& text);
  eTag(const eTag& other) noexcept : record_(other.record_) { AddUse(); }
  eTag& operator=(const eTag& other) noexcept {
    if (record_ != other.record_) {
      other.AddUse();
      DropUse();
      record_ = other.record_;
    }
    return *this;
  }
  ~eTag() { DropUse(); }

  // Lower-cases and interns the text and points the handle at its record;
  // null gives the empty name.
  eTag& InitFromCString(const char* text);
  // The same for a string; an empty one gives the empty name without a search.
  eTag& InitFromString(const std::string& text);

  // The interned name, in lower case.
  const std::string& GetText() const { return record_->name; }
  bool IsEmpty() const { return record_->name.empty(); }
  // The number of live handles to this tag's record.
  int32_t UseCount() const { return record_->uses.load(std::memory_order_relaxed); }

  friend bool operator==(const eTag& a, const eTag& b) { return a.record_ == b.record_; }

  // The program-wide constant empty tag.
  static const eTag& Empty();
  // The tag of a name that is already in the registry, without adding it;
  // the name is compared without regard to case.
  static std::optional<eTag> Find(std::string_view text);

 private:
  friend class eTags;

  explicit eTag(const eTagRecord* record) noexcept : record_(record) { AddUse(); }
  void AddUse() const noexcept { record_->uses.fetch_add(1, std::memory_order_relaxed); }
  void DropUse() const noexcept { record_->uses.fetch_sub(1, std::memory_order_acq_rel); }
  void Point(const eTagRecord* record) noexcept;

  // Removes every record whose count is 0 or less.
  static void PurgeUnused();

  const eTagRecord* record_;  // never null
};
