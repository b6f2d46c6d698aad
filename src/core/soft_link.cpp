/*
 * Threads each link into a singly linked chain headed by its target, so that a dying target can
 * clear every link to it. While target_ is set, the link sits in that target's chain.
 */
#include "core/soft_link.h"

void SoftLinkBase::Attach(SoftLinkable* target) {
  if (target_) target_->Unlink(*this);
  if (target) {
    target_ = target;
    next_ = target->head_;
    target->head_ = this;
  }
}

SoftLinkable::~SoftLinkable() {
  while (SoftLinkBase* link = head_) {
    // Advance the head before next_ is cleared below.
    head_ = link->next_;
    link->target_ = nullptr;
    link->next_ = nullptr;
  }
}

void SoftLinkable::Unlink(SoftLinkBase& link) {
  if (head_ == &link) {
    head_ = link.next_;
  } else {
    SoftLinkBase* previous = head_;
    while (previous && previous->next_ != &link) previous = previous->next_;
    if (!previous) return;  // not in this chain
    previous->next_ = link.next_;
  }
  link.target_ = nullptr;
  link.next_ = nullptr;
}
