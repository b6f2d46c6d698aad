/*
 * Holds the global list of waiting contacts and thins out what one simulator adds to it. Posting
 * appends, so the contacts a simulator posts between a reducer's Begin and End form the tail of
 * the list, and only that tail is reordered or cut.
 */
#include "geometry/body_contact.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "core/error.h"
#include "geometry/material_record.h"
#include "geometry/rigid_body.h"

eBodyContact::eBodyContact(eRigidBody* a, eRigidBody* b, const Vec3& point_, const Vec3& normal_, float depth_,
                           float friction_, float restitution_)
    : bodyA(a), bodyB(b), friction(friction_), restitution(restitution_), point(point_), depth(depth_),
      normal(normal_) {
  // This happens on construction, not on posting: a contact the reducer later drops has still
  // switched its bodies.
  if (a) a->SetUseSimpleStep();
  if (b) b->SetUseSimpleStep();
}

namespace Physics {

std::vector<eBodyContact>& GetContactList() {
  // Growth may move the records, so a pointer or reference to one does not survive the next post.
  static std::vector<eBodyContact> contacts;
  return contacts;
}

void PostContact(const eBodyContact& contact) {
  // The resolution pushes body A away from the contact; without it there is
  // nothing to push, and a record naming no body could never be purged.
  if (!contact.bodyA) ERROR_REPORT("Contact without body");
  GetContactList().push_back(contact);
}

void RemoveContacts(const eRigidBody* body) {
  // Body B is null for the static world, so a null argument would otherwise match every such
  // contact.
  if (!body) return;
  std::erase_if(GetContactList(), [body](const eBodyContact& c) { return c.bodyA == body || c.bodyB == body; });
}

void ClearContacts() { GetContactList().clear(); }

float CombineFriction(const Physics::eMaterialRecord& a, const Physics::eMaterialRecord& b) {
  return std::max(a.Friction(), b.Friction());
}

float CombineRestitution(const Physics::eMaterialRecord& a, const Physics::eMaterialRecord& b) {
  return std::min(a.Restitution(), b.Restitution());
}

}  // namespace Physics

void eContactReducer::Begin(int maximum) {
  maximum_ = maximum;
  // An index rather than an iterator, as posting may reallocate the list.
  start_ = Physics::GetContactList().size();
}

void eContactReducer::End() {
  std::vector<eBodyContact>& list = Physics::GetContactList();
  // Contacts removed meanwhile (a body went away) may have shortened the list.
  if (list.size() <= start_) return;
  const size_t added = list.size() - start_;
  if (maximum_ <= 0) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(start_), list.end());
    return;
  }
  const size_t keep = static_cast<size_t>(maximum_);
  if (added <= keep) return;

  // The deepest first (the first of equally deep ones).
  size_t deepest = start_;
  for (size_t k = start_ + 1; k < list.size(); ++k) {
    if (list[k].depth > list[deepest].depth) deepest = k;
  }
  std::swap(list[start_], list[deepest]);

  // Slots from start_ up to j hold the chosen ones. With one kept at x = 0, a candidate at x = 1
  // of depth 0.5 scores 1.5 and one at x = 3 of depth 0.1 scores 3.1, so the far one is next.
  for (size_t j = start_ + 1; j < start_ + keep; ++j) {
    size_t best = j;
    float bestScore = -1e38f;
    for (size_t k = j; k < list.size(); ++k) {
      float nearest = 1e38f;
      for (size_t c = start_; c < j; ++c) {
        nearest = std::min(nearest, std::sqrt(Vec3::DistanceSquared(list[k].point, list[c].point)));
      }
      const float score = nearest + list[k].depth;
      if (score > bestScore) {
        bestScore = score;
        best = k;
      }
    }
    // The displaced contact stays a candidate for later slots.
    std::swap(list[j], list[best]);
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(start_ + keep), list.end());
}
