#include "geometry/contact_resolution.h"

#include <cmath>
#include <cstddef>

#include "geometry/body_contact.h"
#include "geometry/rigid_body.h"
#include "math/mat3.h"

namespace Physics {

namespace {

float InverseMass(const eRigidBody& body) { return body.GetMass() > 0.0f ? 1.0f / body.GetMass() : 0.0f; }

// The velocity of the body's material point at the arm from its centre.
Vec3 MaterialVelocity(const eRigidBody& body, const Vec3& arm) {
  Vec3 u = CrossProduct(body.GetAngularVelocity(), arm);
  return u.Add(body.GetVelocity());
}

void Prepare(eBodyContact& c, float relaxationTime, float h) {
  Vec3 uA, uB, gA, gB;
  c.point.Minus(c.armA, c.bodyA->GetPosition());
  c.inverseInertiaA = c.bodyA->GetInverseWorldInertia();
  uA = MaterialVelocity(*c.bodyA, c.armA);
  if (h > 0.0f) gA.SetScaled(c.bodyA->GetGravity(), 0.5f * h);
  if (c.bodyB) {
    c.point.Minus(c.armB, c.bodyB->GetPosition());
    c.inverseInertiaB = c.bodyB->GetInverseWorldInertia();
    uB = MaterialVelocity(*c.bodyB, c.armB);
    if (h > 0.0f) gB.SetScaled(c.bodyB->GetGravity(), 0.5f * h);
  }
  Vec3 relative;
  uA.Minus(relative, uB);
  c.normalVelocity = DotProduct(relative, c.normal);
  if (c.friction != 0.0f) {
    // Half a step of gravity: what the tangent velocity will be by the middle
    // of the next step, so that a body resting on a slope is held.
    TangentBasis(c.normal, c.tangent1, c.tangent2);
    relative.Add(gA);
    relative.Minus(relative, gB);
    c.tangentVelocity[0] = DotProduct(relative, c.tangent1);
    c.tangentVelocity[1] = DotProduct(relative, c.tangent2);
  }
  c.normalVelocity -= c.depth / relaxationTime;
  c.matrixReady = false;
}

// K in the frame (normal, tangent1, tangent2) and its LDL^T factors. K is
// symmetric and, with positive masses, positive definite.
void BuildCollisionMatrix(eBodyContact& c) {
  const Vec3 axes[3] = {c.normal, c.tangent1, c.tangent2};
  const int size = c.friction != 0.0f ? 3 : 1;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) c.collision[i][j] = 0.0f;
  }
  const auto add = [&](const eRigidBody& body, const Vec3& arm, const Mat3& inverseInertia) {
    const float inverseMass = InverseMass(body);
    Vec3 turn[3];
    for (int i = 0; i < size; ++i) turn[i] = CrossProduct(arm, axes[i]);
    for (int i = 0; i < size; ++i) {
      const Vec3 response = Transformed(inverseInertia, turn[i]);
      for (int j = 0; j < size; ++j) {
        c.collision[i][j] += (i == j ? inverseMass : 0.0f) + DotProduct(turn[j], response);
      }
    }
  };
  add(*c.bodyA, c.armA, c.inverseInertiaA);
  if (c.bodyB) add(*c.bodyB, c.armB, c.inverseInertiaB);

  const float(&k)[3][3] = c.collision;
  c.diagonal[0] = k[0][0];
  if (size == 3) {
    const float l10 = k[1][0] / c.diagonal[0];
    const float l20 = k[2][0] / c.diagonal[0];
    c.diagonal[1] = k[1][1] - l10 * l10 * c.diagonal[0];
    const float l21 = (k[2][1] - l20 * l10 * c.diagonal[0]) / c.diagonal[1];
    c.diagonal[2] = k[2][2] - l20 * l20 * c.diagonal[0] - l21 * l21 * c.diagonal[1];
    c.lower[0] = l10;
    c.lower[1] = l20;
    c.lower[2] = l21;
  }
  c.matrixReady = true;
}

// K p = b through the factors; false when they do not give a usable answer.
bool SolveCollision(const eBodyContact& c, const float (&b)[3], float (&p)[3]) {
  const float l10 = c.lower[0], l20 = c.lower[1], l21 = c.lower[2];
  const float y0 = b[0];
  const float y1 = b[1] - l10 * y0;
  const float y2 = b[2] - l20 * y0 - l21 * y1;
  p[2] = y2 / c.diagonal[2];
  p[1] = y1 / c.diagonal[1] - l21 * p[2];
  p[0] = y0 / c.diagonal[0] - l10 * p[1] - l20 * p[2];
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The impulse in the contact frame that changes the contact's normal
// velocity by x.
void ComputeImpulse(const eBodyContact& c, float x, float (&p)[3]) {
  const float(&k)[3][3] = c.collision;
  const float frictionless = x / k[0][0];
  p[0] = frictionless;
  p[1] = p[2] = 0.0f;
  const float mu = c.friction;
  if (mu == 0.0f) return;
  // Sticking: stop the tangent motion too.
  const float b[3] = {x, -c.tangentVelocity[0], -c.tangentVelocity[1]};
  float stick[3];
  if (!SolveCollision(c, b, stick)) return;
  const float tangent = std::sqrt(stick[1] * stick[1] + stick[2] * stick[2]);
  if (mu * stick[0] >= tangent) {
    p[0] = stick[0];
    p[1] = stick[1];
    p[2] = stick[2];
    return;
  }
  // Outside the friction cone: slide along the sticking impulse's tangent
  // direction with the largest friction the cone allows.
  if (!(tangent > 0.0f)) return;
  const float u1 = stick[1] / tangent;
  const float u2 = stick[2] / tangent;
  const float normal = x / (k[0][0] + mu * (k[0][1] * u1 + k[0][2] * u2));
  if (normal >= 0.0f) {
    p[0] = normal;
    p[1] = mu * normal * u1;
    p[2] = mu * normal * u2;
  } else {
    p[0] = -(1.0f + c.restitution) * c.normalVelocity / k[0][0];
  }
}

// What a change of one body's velocities does to a contact's velocities.
void PassOn(eBodyContact& d, const eRigidBody* body, const Vec3& dv, const Vec3& dw) {
  for (int end = 0; end < 2; ++end) {
    const eRigidBody* mine = end == 0 ? d.bodyA : d.bodyB;
    if (!mine || mine != body) continue;
    const float sign = end == 0 ? 1.0f : -1.0f;
    Vec3 du = CrossProduct(dw, end == 0 ? d.armA : d.armB);
    du.Add(dv);
    d.normalVelocity += sign * DotProduct(du, d.normal);
    if (d.friction != 0.0f) {
      d.tangentVelocity[0] += sign * DotProduct(du, d.tangent1);
      d.tangentVelocity[1] += sign * DotProduct(du, d.tangent2);
    }
  }
}

}  // namespace

void TangentBasis(const Vec3& n, Vec3& t1, Vec3& t2) {
  if (std::fabs(n.y) >= std::fabs(n.x)) {
    const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
    t1 = Vec3(0.0f, -n.z * k, n.y * k);
  } else {
    const float k = 1.0f / std::sqrt(n.x * n.x + n.z * n.z);
    t1 = Vec3(n.z * k, 0.0f, -n.x * k);
  }
  t2.SetCross(n, t1);
}

void SolveContactIsland(eBodyContact* contacts, size_t count, float relaxationTime, float h, float velocityThreshold) {
  for (size_t i = 0; i < count; ++i) Prepare(contacts[i], relaxationTime, h);

  for (size_t round = 0; round < 4 * count; ++round) {
    // The worst approaching contact (the first of equals).
    eBodyContact* worst = nullptr;
    float worstApproach = -velocityThreshold;
    for (size_t i = 0; i < count; ++i) {
      const float approach = (1.0f + contacts[i].restitution) * contacts[i].normalVelocity;
      if (approach < worstApproach) {
        worstApproach = approach;
        worst = &contacts[i];
      }
    }
    if (!worst) break;
    eBodyContact& c = *worst;
    if (!c.matrixReady) BuildCollisionMatrix(c);

    // Afterwards the contact separates at e times its approach speed plus
    // the threshold.
    const float x = velocityThreshold - worstApproach;
    float p[3];
    ComputeImpulse(c, x, p);
    Vec3 impulse;
    impulse.SetScaled(c.normal, p[0]);
    if (c.friction != 0.0f) {
      impulse.SetAddScaled(impulse, c.tangent1, p[1]);
      impulse.SetAddScaled(impulse, c.tangent2, p[2]);
    }

    eRigidBody* a = c.bodyA;
    eRigidBody* b = c.bodyB;
    Vec3 dvA, dwA, dvB, dwB;
    dvA.SetScaled(impulse, InverseMass(*a));
    dwA = Transformed(c.inverseInertiaA, CrossProduct(c.armA, impulse));
    Vec3 v;
    a->SetVelocity(a->GetVelocity().Plus(v, dvA));
    a->SetAngularVelocity(a->GetAngularVelocity().Plus(v, dwA));
    if (b) {
      dvB.SetScaled(impulse, -InverseMass(*b));
      dwB = Transformed(c.inverseInertiaB, CrossProduct(c.armB, impulse)).Scale(-1.0f);
      b->SetVelocity(b->GetVelocity().Plus(v, dvB));
      b->SetAngularVelocity(b->GetAngularVelocity().Plus(v, dwB));
    }
    for (size_t i = 0; i < count; ++i) {
      PassOn(contacts[i], a, dvA, dwA);
      if (b && b != a) PassOn(contacts[i], b, dvB, dwB);
    }
  }
}

void TakeIsland(std::vector<eBodyContact>& list, std::vector<eBodyContact>& island) {
  island.clear();
  if (list.empty()) return;
  island.push_back(list.front());
  list.erase(list.begin());
  // The island grows while it is walked; each of its contacts pulls in the
  // waiting ones that share a body with it, scanned from the back.
  for (size_t i = 0; i < island.size(); ++i) {
    const eRigidBody* a = island[i].bodyA;
    const eRigidBody* b = island[i].bodyB;
    for (size_t k = list.size(); k-- > 0;) {
      const eBodyContact& other = list[k];
      const bool shares =
          (a && (other.bodyA == a || other.bodyB == a)) || (b && (other.bodyA == b || other.bodyB == b));
      if (!shares) continue;
      island.push_back(other);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
}

void ResolveContacts(float h) {
  std::vector<eBodyContact>& list = GetContactList();
  // Kept from quant to quant, so that islands allocate only while they grow.
  static std::vector<eBodyContact> island;
  while (!list.empty()) {
    TakeIsland(list, island);
    SolveContactIsland(island.data(), island.size(), kContactRelaxationTime, h, kContactVelocityThreshold);
  }
  island.clear();
}

}  // namespace Physics
