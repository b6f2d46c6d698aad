// Selection sets: the objects an editing mode has picked in the scene view
// (the entities of the entity manager, the waypoints, the covers). The
// editing-mode base drives any mode's set every frame (drawing, dragging,
// turning) through one interface, eSelectionAbstract; GetCentre, Move and
// RotateAround are built on its slots alone and so work on every set.
//
// eSelectionTemplate is the generic list behind a set (for entities a list
// of soft links, which read null once their entity is destroyed), and
// eSelection joins it to the interface. The entity selection is in
// selection_entity.h.
//
// Main thread only.
#pragma once

#include <vector>

#include "math/vec3.h"

class eActor;
class eEntity;
class eGameEntity;

namespace DDA {
class eServer;
}
namespace Render {
class eContext;
}

namespace SceneEditor {

class eSelectionAbstract {
 public:
  eSelectionAbstract() = default;
  virtual ~eSelectionAbstract() = default;
  eSelectionAbstract(const eSelectionAbstract&) = delete;
  eSelectionAbstract& operator=(const eSelectionAbstract&) = delete;

  // The selection marks of the current frame.
  virtual void Draw(Render::eContext& context) { (void)context; }
  virtual void Clear() {}
  // Removes the selected objects from the scene.
  virtual void DeleteItems() {}
  virtual void SetPosition(int index, const Vec3& position) {
    (void)index;
    (void)position;
  }
  virtual Vec3 GetPosition(int index) {
    (void)index;
    return Vec3::Zero;
  }
  // Turns the item about the vertical axis (radians).
  virtual void Rotate(int index, float angle) {
    (void)index;
    (void)angle;
  }
  virtual int GetCount() { return 0; }
  // What a property editor shows for the item.
  virtual DDA::eServer* GetServer(int index) {
    (void)index;
    return nullptr;
  }
  // The mission object of the item (waypoints, covers).
  virtual DDA::eServer* GetHelper(int index) {
    (void)index;
    return nullptr;
  }
  virtual eEntity* GetEntity(int index) {
    (void)index;
    return nullptr;
  }
  virtual eGameEntity* GetGameEntity(int index) {
    (void)index;
    return nullptr;
  }
  virtual eActor* GetActor(int index) {
    (void)index;
    return nullptr;
  }
  // Adds (add) or removes the object.
  virtual void Select(void* object, bool add) {
    (void)object;
    (void)add;
  }
  // Brings the set up to date after changes and announces them.
  virtual void Update() {}

  // The mean position of the items; zero for an empty set.
  Vec3 GetCentre();
  // Mode 0 moves every item by v; mode 1 moves the items so that their
  // centre lands on v. Only x and y change.
  void Move(const Vec3& v, int mode);
  // Turns the whole set about the vertical axis through its centre; nothing
  // for |angle| < 0.00001.
  void RotateAround(float angle);
};

// The shared empty set of modes that keep none.
eSelectionAbstract& EmptySelection();

// The generic list: items in selection order, each held at most once.
template <class Item, class Stored>
class eSelectionTemplate : public std::vector<Stored> {
 public:
  eSelectionTemplate() = default;
  virtual ~eSelectionTemplate() = default;
  eSelectionTemplate(const eSelectionTemplate&) = delete;
  eSelectionTemplate& operator=(const eSelectionTemplate&) = delete;

  // An item was added or removed.
  virtual void OnChanged(bool keepCurrent) { (void)keepCurrent; }
};

template <class Item, class Stored>
class eSelection : public eSelectionTemplate<Item, Stored>, public eSelectionAbstract {};

}  // namespace SceneEditor
