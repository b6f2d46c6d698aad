// Contacts waiting for the per-quant contact resolution. Body simulators post
// one for each point where their body touches the ground, and the entities'
// own collision code posts those between simulated bodies and other entities;
// once per quant the scene resolves them all (contact_resolution.h) and the
// list is empty again.
//
// A contact points at its bodies. It never outlives them: a body that goes
// away, or whose simulation stops, takes its waiting contacts with it
// (RemoveContacts), so the resolution never reaches a body that is gone.
//
// The list is one global array, filled and emptied on the quant step only.
#pragma once

#include <cstddef>
#include <vector>

#include "math/mat3.h"
#include "math/vec3.h"

class eRigidBody;
namespace Physics {
class eMaterialRecord;
}

// One contact: a plain record copied by value.
struct eBodyContact {
  // Fills the record; every body it names takes its next step with the
  // simple integrator.
  eBodyContact(eRigidBody* a, eRigidBody* b, const Vec3& point, const Vec3& normal, float depth, float friction,
               float restitution);

  // Set when posted.
  eRigidBody* bodyA;         // the body whose simulator posted it; never null in the list
  eRigidBody* bodyB;         // the other body, or null for the static world
  float friction;            // Coulomb coefficient; 0 switches friction off
  float restitution;
  Vec3 point;                // world
  float depth;               // penetration, >= 0
  Vec3 normal;               // unit, from B (or the ground) towards A

  // Filled while resolving.
  float normalVelocity = 0.0f;        // relative velocity along the normal, less the depth term
  float tangentVelocity[2] = {0.0f, 0.0f};
  Vec3 tangent1;
  Vec3 tangent2;
  Vec3 armA;                          // point - A's centre of mass
  Vec3 armB;                          // point - B's centre of mass
  Mat3 inverseInertiaA = Mat3::Identity;
  Mat3 inverseInertiaB = Mat3::Identity;
  // The collision matrix K in the frame (normal, tangent1, tangent2) and its
  // LDL^T factors, made on the contact's first impulse of a resolution.
  float collision[3][3] = {};
  float lower[3] = {0.0f, 0.0f, 0.0f};  // l10, l20, l21
  float diagonal[3] = {0.0f, 0.0f, 0.0f};
  bool matrixReady = false;
};

namespace Physics {

// Appends a copy to the contact list. A contact without body A is the fatal
// error "Contact without body".
void PostContact(const eBodyContact& contact);
// Removes every waiting contact that names the body as A or B.
void RemoveContacts(const eRigidBody* body);
// Empties the list (the scene does when it is destroyed).
void ClearContacts();
// The waiting contacts, in the order they were posted.
std::vector<eBodyContact>& GetContactList();

// The larger Friction of the two materials.
float CombineFriction(const Physics::eMaterialRecord& a, const Physics::eMaterialRecord& b);
// The smaller Restitution of the two materials.
float CombineRestitution(const Physics::eMaterialRecord& a, const Physics::eMaterialRecord& b);

}  // namespace Physics

// Keeps at most a few of the contacts one simulator posts in one call: the
// deepest, then each time the one farthest (distance plus depth) from those
// already kept, so that the survivors are deep and spread out.
//
//   eContactReducer reducer;
//   reducer.Begin(4);
//   ... Physics::PostContact(...) ...
//   reducer.End();
class eContactReducer {
 public:
  // Remembers the maximum and where the list ends now.
  void Begin(int maximum);
  // Reduces the contacts posted since Begin to the maximum.
  void End();

 private:
  int maximum_ = 0;
  size_t start_ = 0;
};
