// The big mesh's editing front end. The map editor's polygon tool collects
// an edit between two commits as three lists: triangles to insert,
// triangles to cut out and faces to delete by number. A commit applies
// them to the faces around the edit (the cells the edited area touches,
// plus one cell of margin):
//
// - deleted faces go, then the region faces that a cut triangle matches
//   (centroids within one unit in x and y, every face corner within one
//   unit of a triangle corner);
// - an inserted triangle that matches a region face, or that covers region
//   faces smaller than a basis triangle, adds nothing; the others become
//   faces. Their corners weld to one another and to the region's vertices
//   within one unit horizontally (the lowest-numbered vertex wins); new
//   vertices take their height and colour from the old face under them
//   (or the nearest one), their texture coordinates from the mesh's basis,
//   and their sub-mesh from the old face under the new face's centroid;
// - the cell boxes of the area are derived again and the counts of faces
//   removed and added go to the mesh's change record, which the big poly
//   view reads.
//
// The old faces (position, colour and sub-mesh of every region face before
// the edit) are read per commit, or once for all commits in keep-all mode.
//
// Every search of a commit for a corner, a matching face or the face under a
// point goes by place (big_mesh_search_cells.h) and answers what a walk in
// order would, so a commit costs about what it changes, not its triangles
// times the region's faces.
//
// With `dbg_bigmesh` set, every commit ends with a check for vertices
// closer than one unit (fatal) and a count of oddly shaped faces (warning).
//
// Everything runs on the main thread; nothing is locked.
#pragma once

#include <cstdint>
#include <vector>

#include "math/box3.h"
#include "math/vec3.h"
#include "view/big_mesh/big_mesh.h"
#include "view/big_mesh/big_mesh_search_cells.h"

class eBigMeshModifier {
 public:
  struct eTriangle {
    Vec3 p0;
    Vec3 p1;
    Vec3 p2;
    Vec3 Centroid() const;
  };

  // A face as it was before the edit.
  struct eOldFace {
    uint32_t subMesh = 0;
    Vec3 corner[3];
    uint32_t colour[3] = {0, 0, 0};  // ARGB
  };

  // The new vertices' colour where no old face tells one.
  static constexpr uint32_t DefaultColour = 0xFF7F7F7F;
  // Heights taken from an old face's plane stay within this.
  static constexpr float MaxHeight = 32000.0f;

  eBigMeshModifier() = default;

  // The mesh to edit (null: none); checks it for duplicates with
  // `dbg_bigmesh` set.
  void SetMesh(eBigMesh* target);
  eBigMesh* GetMesh() const { return mesh_; }

  void AddTriangle(const eTriangle& triangle);
  // With dropInserts, pending inserts with the same centroid go first.
  void CutTriangle(const eTriangle& triangle, bool dropInserts);
  // The dirty box is not touched: a commit needs triangles or a box.
  void DeleteFace(int32_t face);
  // Applies the collected edit and resets; nothing happens before a
  // triangle or a box has made the dirty box valid.
  void Commit();
  // The box joins the dirty box, then Commit.
  void CommitBox(const Box3& box);
  // Empties the mesh's geometry and grid, then Reset.
  void ClearMesh();
  // On: the old faces become every live face of the mesh now, kept for
  // all later commits. Off: they are read again per commit.
  void SetKeepAllFaces(bool on);
  // Forgets the collected edit (and the old faces unless keep-all is on).
  void Reset();

  // The mesh's basis when it has both edges, else one made from its
  // largest face.
  static eBigMesh::eBasis GetBasis(const eBigMesh& mesh);
  // Fatal "Duplicate vertex..." when two live faces' vertices are one
  // corner; warns of faces with one side much longer than the third.
  void CheckDuplicates() const;

  // The first old face whose horizontal area holds the point, else the one
  // with the nearest centroid; null without old faces.
  const eOldFace* FindOldFace(const Vec3& point) const;
  // The point lifted onto the face's plane (clamped to +-MaxHeight) when
  // the face holds it horizontally, else at the face's mean height.
  static Vec3 HeightAt(const eOldFace& face, const Vec3& point);
  // The corners' colours weighted by nearness to the point.
  static uint32_t InterpolateColour(const eOldFace& face, const Vec3& point);

  int32_t GetRemovedCount() const { return removedCount_; }
  int32_t GetAddedCount() const { return addedCount_; }
  const std::vector<eTriangle>& GetInserts() const {
    SettleInserts();
    return inserts_;
  }
  const std::vector<eTriangle>& GetCuts() const { return cuts_; }
  const std::vector<eOldFace>& GetOldFaces() const { return oldFaces_; }

 private:
  struct ePlan {
    int32_t matched = 0;
    int32_t covered = 0;
    int32_t added = 0;
  };

  void ExtendDirtyBox(const Vec3& p);
  // The old faces of the region faces, in face order.
  void ReadOldFaces();
  void ReadAllOldFaces();
  // Removes the listed faces (entries below 0 skipped).
  void RemoveFaces(const std::vector<int32_t>& faces);
  // Per triangle: the region face it matches, -2 when it covers small
  // faces, else -1.
  ePlan PlanTriangles(const std::vector<eTriangle>& triangles, std::vector<int32_t>& states) const;
  void InsertTriangles();
  // The region faces' old-face record of one face.
  void ReadOldFace(uint32_t face, const eVideoMesh::eLock& lock, eOldFace& out) const;
  // Takes the inserts a cut dropped out of the list, keeping the order.
  void SettleInserts() const;
  // The old faces by place, made when first searched after they changed.
  const eBigMeshTriangleCells& OldFaceCells() const;

  eBigMesh* mesh_ = nullptr;
  // The pending inserts; a cut that drops some only marks them (dropped_),
  // and their centroids by place find them, so that a cut costs the
  // inserts around it, not all of them. SettleInserts takes the marked ones
  // out before the list is read.
  mutable std::vector<eTriangle> inserts_;
  mutable std::vector<uint8_t> dropped_;
  mutable size_t droppedCount_ = 0;
  mutable eBigMeshPointCells insertCentroids_;
  std::vector<eTriangle> cuts_;
  std::vector<int32_t> deletes_;
  Box3 dirty_;
  bool dirtyValid_ = false;
  eBigMesh::eFaceMask regionFaces_;
  std::vector<eOldFace> oldFaces_;
  mutable eBigMeshTriangleCells oldFaceCells_;
  mutable bool oldFaceCellsMade_ = false;
  bool keepAll_ = false;
  eBigMesh::eBasis basis_;  // the commit's, when it has triangles
  int32_t removedCount_ = 0;
  int32_t addedCount_ = 0;
};
