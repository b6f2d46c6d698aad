// Contact resolution by sequential impulses. Once per quant the scene hands
// over every contact posted since its previous call (body_contact.h). They
// are grouped into islands of bodies that touch one another, and inside an
// island the worst approaching contact receives a collision impulse with
// restitution and Coulomb friction, the velocities of the other contacts of
// the same bodies are brought up to date, and so on, at most four impulses
// per contact. Bodies are never moved here: the depth of a contact becomes an
// extra approach velocity that the impulse removes over a relaxation time,
// and the bodies' next steps integrate the new velocities.
#pragma once

#include <cstddef>
#include <vector>

#include "math/vec3.h"

struct eBodyContact;

namespace Physics {

// The relaxation time of the depth term (ms) and the approach speed below
// which a contact counts as separating (0.0025 m/s, in units per ms).
inline constexpr float kContactRelaxationTime = 120.0f;
inline constexpr float kContactVelocityThreshold = 5e-5f;

// Resolves and empties the contact list; h is the quant length in ms. The
// list is empty afterwards even when an island ran out of impulses.
void ResolveContacts(float h);

// Moves the first contact of the list into the (emptied) island, and with it
// every contact that shares a body with one already in the island, so that
// the island ends up closed: the ground (no body B) joins nothing. The rest
// of the list keeps its order.
void TakeIsland(std::vector<eBodyContact>& list, std::vector<eBodyContact>& island);

// Solves one island of contacts in place: changes the velocities of their
// bodies and the contacts' solver fields.
void SolveContactIsland(eBodyContact* contacts, size_t count, float relaxationTime, float h,
                        float velocityThreshold);

// Two unit tangents t1, t2 that make (n, t1, t2) a right-handed frame for a
// unit normal n.
void TangentBasis(const Vec3& n, Vec3& t1, Vec3& t2);

}  // namespace Physics
