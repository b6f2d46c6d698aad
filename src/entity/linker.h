// The entity linker: a game entity's link to a parent entity and bone, with
// its link kind, and its linked children. Not built yet: this shell keeps
// an owner and a parent and answers the calls the game entity makes with
// what an entity without links and children does (nothing). Every game
// entity points at the one shared empty linker until it needs its own.
#pragma once

#include <cstdint>

class eGameEntity;

namespace Entity {

class eLinker {
 public:
  // Link kinds (1 an item an actor holds, 2 carried, 5 an attached place, 6
  // a structure bone).
  static constexpr int32_t LinkNone = 0;
  static constexpr int32_t LinkHeld = 1;
  static constexpr int32_t LinkCarried = 2;
  static constexpr int32_t LinkPlace = 5;
  static constexpr int32_t LinkStructure = 6;

  explicit eLinker(eGameEntity* owner) : owner_(owner) {}
  eLinker(const eLinker&) = delete;
  eLinker& operator=(const eLinker&) = delete;

  // The one linker of the entities that have none of their own.
  static eLinker& Empty();
  bool IsSharedEmpty() const { return this == &Empty(); }

  eGameEntity* GetOwner() const { return owner_; }
  eGameEntity* GetParent() const { return parent_; }
  int32_t GetLinkKind() const { return kind_; }
  // The link as it stands (the linking itself, with its events, comes with
  // the linker).
  void SetLink(eGameEntity* parent, int32_t kind) {
    parent_ = parent;
    kind_ = kind;
  }

  // What the game entity asks of it; children and links come with the
  // linker itself.
  void SetChildrenHidden(bool hidden) { (void)hidden; }
  void SetChildrenVisible(bool visible) { (void)visible; }
  void UpdateChildren() {}
  void DetachAll() {}
  void RemoveLinked() {}
  void RebindBones() {}
  void OnSimulationStarted(bool started) { (void)started; }

 private:
  eGameEntity* owner_;
  eGameEntity* parent_ = nullptr;
  int32_t kind_ = LinkNone;
};

// Never destroyed: an entity released late still finds it.
inline eLinker& eLinker::Empty() {
  static auto* empty = new eLinker(nullptr);
  return *empty;
}

}  // namespace Entity
