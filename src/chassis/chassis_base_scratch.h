// The chassis library's scratch: the working list of the candidate choice,
// one vector reused by every call so that choosing allocates nothing once
// the list has grown. The quant thread is the only user; a nested choice
// would overwrite the list of the one that runs, so a second use while one
// is held is caught in the builds that keep assertions.
#pragma once

#include <cassert>
#include <vector>

namespace Locomotion {
class ePath;
}

namespace Actor::ChassisDetail {

struct eCandidate {
  float cost = 0.0f;
  Locomotion::ePath* path = nullptr;
};

class eCandidateScratch {
 public:
  // Holds the list, emptied, for one choice.
  class eUse {
   public:
    eUse() : scratch_(Get()) {
      assert(!scratch_.held_ && "the candidate choice is not reentrant");
      scratch_.held_ = true;
      scratch_.list_.clear();
    }
    ~eUse() {
      scratch_.list_.clear();
      scratch_.held_ = false;
    }
    eUse(const eUse&) = delete;
    eUse& operator=(const eUse&) = delete;

    std::vector<eCandidate>& List() { return scratch_.list_; }

   private:
    eCandidateScratch& scratch_;
  };

  // Whether a choice holds the list now.
  static bool IsHeld() { return Get().held_; }

 private:
  static eCandidateScratch& Get() {
    static eCandidateScratch scratch;
    return scratch;
  }

  std::vector<eCandidate> list_;
  bool held_ = false;
};

}  // namespace Actor::ChassisDetail
