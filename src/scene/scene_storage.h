// The program-wide objects that live exactly as long as a scene: the two
// spatial storages (kind 0 the entities' areas, overlapped every quant; kind
// 1 their obstacles), made once and spanned over the world at each Init; the
// three debug line meshes (32000 lines on the ground layer, 1 on layer 18,
// 10000 on layer 20), made at world set-up; the azimuth of the level; and
// the particle manager, which a level's file or Init makes and Destroy lets
// go. Main thread.
#pragma once

#include "platform/counted_ref.h"

class eLineMesh;
class eParticleManager;
class eSpatialStorage;

namespace Scene {

// Kind 0 or 1; any other kind is kind 1.
eSpatialStorage& GetSpatialStorage(int kind);

void CreateDebugLineMeshes();
void ReleaseDebugLineMeshes();
// The mesh of index 0, 1 or 2; null while none is made.
eLineMesh* GetDebugLineMesh(int index);

float GetAzimuth();
// In radians, as the mission's properties store it.
void SetAzimuth(float radians);

// Keeps the manager and makes it the current one (null: the current one is
// let go and there is none).
void SetParticleManager(tRef<eParticleManager> manager);

}  // namespace Scene
