/*
 * Checks the chain that ties soft links to their target: a link reads null once the target dies,
 * and leaves the chain when it is unlinked, retargeted or destroyed. The tests walk the chain from
 * the target's first link and compare addresses, which proves both membership and order. New links
 * go in at the front, so the expected lists run from newest to oldest.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/soft_link.h"

namespace {

class eTarget : public SoftLinkable {};

// The links of a target's chain, front first.
std::vector<const SoftLinkBase*> Chain(const SoftLinkable& target) {
  std::vector<const SoftLinkBase*> links;
  for (const SoftLinkBase* link = target.FirstLink(); link; link = SoftLinkable::NextLink(*link)) links.push_back(link);
  return links;
}

TEST(SoftLink, LinksReadNullOnceTheirTargetDies) {
  auto* target = new eTarget;
  SoftLink<eTarget> a(target), b(target), c(target);
  EXPECT_EQ(Chain(*target), (std::vector<const SoftLinkBase*>{&c, &b, &a}));
  EXPECT_EQ(a.Get(), target);
  delete target;
  for (const SoftLink<eTarget>* link : {&a, &b, &c}) {
    EXPECT_EQ(link->Get(), nullptr);
    EXPECT_FALSE(*link);
    EXPECT_EQ(SoftLinkable::NextLink(*link), nullptr);
  }
}

TEST(SoftLink, UnlinkingTheMiddleLinkKeepsTheOthersInOrder) {
  eTarget target;
  SoftLink<eTarget> a(&target), b(&target), c(&target);
  // The link sits between c and a, so c has to be joined directly to a.
  target.Unlink(b);
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_EQ(Chain(target), (std::vector<const SoftLinkBase*>{&c, &a}));
  target.Unlink(c);  // the head
  EXPECT_EQ(Chain(target), (std::vector<const SoftLinkBase*>{&a}));
}

TEST(SoftLink, LinkMovesBetweenTargetsAndLeavesWhenDestroyed) {
  eTarget first, second;
  SoftLink<eTarget> link(&first);
  {
    // Copying registers a second link ahead of the original; leaving the scope must take it out
    // again, or the chain would hold a dead address.
    SoftLink<eTarget> copy(link);
    EXPECT_EQ(copy.Get(), &first);
    EXPECT_EQ(Chain(first), (std::vector<const SoftLinkBase*>{&copy, &link}));
  }
  EXPECT_EQ(Chain(first), (std::vector<const SoftLinkBase*>{&link}));
  link.Set(&second);
  EXPECT_TRUE(Chain(first).empty());
  EXPECT_EQ(Chain(second), (std::vector<const SoftLinkBase*>{&link}));
  link.Set(nullptr);
  EXPECT_TRUE(Chain(second).empty());
  EXPECT_EQ(link.Get(), nullptr);
}

TEST(SoftLink, UnlinkOfAForeignLinkChangesNothing) {
  auto* other = new eTarget;
  eTarget target;
  SoftLink<eTarget> mine(&target), foreign(other);
  target.Unlink(foreign);
  EXPECT_EQ(foreign.Get(), other);
  EXPECT_EQ(Chain(target), (std::vector<const SoftLinkBase*>{&mine}));
  delete other;  // still in its own chain, so it is cleared here
  EXPECT_EQ(foreign.Get(), nullptr);
}

TEST(SoftLink, UnlinkRangeClearsEveryLink) {
  eTarget first, second;
  // Growing may reallocate the vector and give the links new addresses, which the chains have to
  // follow.
  std::vector<SoftLink<eTarget>> links;
  links.emplace_back(&first);
  links.emplace_back(&second);
  links.emplace_back(&first);
  // Shares its target with two links of the range, so it shows that only the range is cleared.
  SoftLink<eTarget> outside(&first);
  SoftLink<eTarget>::UnlinkRange(links.data(), links.data() + links.size());
  for (const SoftLink<eTarget>& link : links) EXPECT_EQ(link.Get(), nullptr);
  EXPECT_EQ(Chain(first), (std::vector<const SoftLinkBase*>{&outside}));
  EXPECT_TRUE(Chain(second).empty());
}

}  // namespace
