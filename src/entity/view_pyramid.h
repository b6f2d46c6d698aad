// The view pyramid: the scene's spatial index of entity models, which the
// scene's drawing walks to find what lies in view. Not built yet as a
// pyramid: it keeps the skeletons inserted into it and the list of moving
// ones, and brings the moving ones up to date when asked (ProcessMoved),
// which is all that skeletons rely on. It answers the skeletons' view-pyramid
// calls (bone/services.h).
#pragma once

#include <cstdint>
#include <vector>

#include "math/box2.h"

class eSkeleton;

namespace SpatialPyramid {

class eViewPyramid {
 public:
  // The one pyramid of the program.
  static eViewPyramid& Get();

  // The scene's levels over its world rectangle, made when a scene starts;
  // kept for the cells to come. ReleaseLevels frees them at the scene's end.
  void Init(int32_t levels, const Box2& area);
  void ReleaseLevels();
  int32_t GetLevelCount() const { return levels_; }
  const Box2& GetArea() const { return area_; }

  void Insert(eSkeleton* skeleton);
  void Remove(eSkeleton* skeleton);
  void AddMoved(eSkeleton* skeleton);
  void RemoveMoved(eSkeleton* skeleton);
  // Each moving skeleton updates its boxes (UpdateVolumes with the flag);
  // one that reports nothing pending leaves the list and loses its moving
  // flag.
  void ProcessMoved(bool force);

  const std::vector<eSkeleton*>& GetInserted() const { return inserted_; }
  const std::vector<eSkeleton*>& GetMoved() const { return moved_; }

 private:
  std::vector<eSkeleton*> inserted_;
  std::vector<eSkeleton*> moved_;
  int32_t levels_ = 0;
  Box2 area_;
};

}  // namespace SpatialPyramid
