#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "area_reference.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "geometry/spatial_storage.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Handle = eSpatialStorage::eHandle;

constexpr uint32_t kEvents = Handle::kWantsBegin | Handle::kWantsContinue | Handle::kWantsEnd;

// A storage over (0, 0)-(1000, 1000) and shapes with handles in it.
struct Storage {
  eSpatialStorage storage;
  std::vector<std::unique_ptr<eBoundingObject>> shapes;
  std::vector<std::unique_ptr<Handle>> handles;

  Storage() { storage.Init(Box3(Vec3(0, 0, 0), Vec3(1000, 1000, 0))); }
  ~Storage() {
    handles.clear();  // unregistering, while the shapes still exist
  }
  Handle& Add(std::unique_ptr<eBoundingObject> shape, uint32_t category = 1, uint32_t mask = 1, uint32_t flags = 0,
              bool registered = true) {
    shapes.push_back(std::move(shape));
    handles.push_back(std::make_unique<Handle>());
    Handle& h = *handles.back();
    h.Init(&storage, shapes.back().get(), category, mask);
    h.SetEventFlags(flags);
    if (registered) h.Register(-1);
    return h;
  }
  Handle& Circle(float x, float y, float r, uint32_t category = 1, uint32_t mask = 1, uint32_t flags = 0) {
    return Add(std::make_unique<eBoundingCircle2>(Vec2(x, y), r), category, mask, flags);
  }
  Handle& Box(float x0, float y0, float x1, float y1) {
    return Add(std::make_unique<eBoundingBox2>(Vec2(x0, y0), Vec2(x1, y1)));
  }
  static void MoveTo(Handle& h, float x, float y) {
    h.GetObject()->SetCenter(Vec3(x, y, 0));
    h.Update();
  }
};

// Writes every event as one line.
class eEventLog : public eSpatialStorage::eListener {
 public:
  void OnEvent(Handle& handle, Handle& partner, eSpatialStorage::eEvent event, int32_t side) override {
    static const char* const kNames[] = {"begin", "continue", "end"};
    text << "  " << handle.GetId() << " " << kNames[event] << " " << partner.GetId() << " side " << side << "\n";
  }
  std::ostringstream text;
};

std::string ContactsOf(const Handle& h) {
  std::string out;
  for (const auto& c : h.Contacts()) out += std::to_string(c.partner->GetId()) + ":" + std::to_string(c.side) + " ";
  return out;
}

TEST(SpatialStorage, AnchorsHoldTheFirstIdsAndIdsAreReusedLowestFirst) {
  Storage s;
  for (int32_t i = 0; i < 25; ++i) {
    EXPECT_EQ(s.storage.HandleAt(i), &s.storage.Anchor(i));
    EXPECT_EQ(s.storage.Anchor(i).GetId(), i);
  }
  const auto& anchor7 = static_cast<const eBoundingSphere3&>(*s.storage.Anchor(7).GetObject());
  EXPECT_EQ(anchor7.centre.x, 500.0f);  // row 1, column 2
  EXPECT_EQ(anchor7.centre.y, 300.0f);
  EXPECT_EQ(anchor7.radius, 5.0f);
  // Anchors have no category and no mask: nothing finds them.
  std::vector<Handle*> found;
  Handle probe;
  eBoundingCircle2 everywhere(Vec2(500, 500), 2000);
  probe.Init(&s.storage, &everywhere, 0, ~0u);
  probe.Query(found);
  EXPECT_TRUE(found.empty());

  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.Circle(10.0f * i, 900, 1).GetId(), 25 + i);
  s.handles[5]->Unregister();  // id 30
  s.handles[2]->Unregister();  // id 27
  EXPECT_EQ(s.handles[5]->GetId(), -1);
  EXPECT_EQ(s.Circle(1, 1, 1).GetId(), 27);
  EXPECT_EQ(s.Circle(2, 2, 1).GetId(), 30);
  EXPECT_EQ(s.Circle(3, 3, 1).GetId(), 35);
}

TEST(SpatialStorage, RefusesHandlesItDoesNotHold) {
  Storage s;
  Storage other;
  Handle& mine = s.Circle(10, 10, 1);
  Handle& theirs = other.Circle(10, 10, 1);
  EXPECT_EQ(CoreTests::FatalMessage([&] { s.storage.Remove(theirs); }), "Invalid ID");
  EXPECT_EQ(CoreTests::FatalMessage([&] { s.storage.Move(theirs); }), "Invalid ID");
  Handle loose;
  eBoundingCircle2 circle;
  loose.Init(&s.storage, &circle, 1, 1);
  EXPECT_EQ(CoreTests::FatalMessage([&] { loose.Unregister(); }), "Invalid ID");
  // A registered handle keeps its target and its id.
  EXPECT_EQ(CoreTests::FatalMessage([&] { mine.Set(&s.storage, &circle, 1, 1); }), "Invalid ID");
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)mine.Register(-1); }), "Invalid ID");
  EXPECT_EQ(CoreTests::FatalMessage([&] { mine = loose; }), "Invalid ID");
  EXPECT_TRUE(mine.IsRegistered());

  // A copy of a registered handle is not in the table; destroying it leaves
  // the original registered.
  {
    const Handle copy(mine);
    EXPECT_FALSE(copy.IsRegistered());
  }
  EXPECT_EQ(s.storage.HandleAt(mine.GetId()), &mine);
}

TEST(SpatialStorage, AHandleDestroyedWhileRegisteredLeavesFirst) {
  Storage s;
  eBoundingCircle2 circle(Vec2(100, 100), 5);
  int32_t id;
  {
    Handle h;
    h.Init(&s.storage, &circle, 1, 1);
    id = h.Register(-1);
    EXPECT_EQ(s.storage.HandleAt(id), &h);
  }
  EXPECT_EQ(s.storage.HandleAt(id), nullptr);
  std::vector<Handle*> found;
  Handle probe;
  probe.Init(&s.storage, &circle, 0, 1);
  probe.Query(found);
  EXPECT_TRUE(found.empty());
}

TEST(SpatialStorage, AnInsertNeedingId32768IsRefused) {
  Storage s;
  // Points along a line, each hinted at the one before, so no insert walks
  // far and no two pair.
  std::vector<eBoundingCircle2> points(eSpatialStorage::kMaxHandles);
  std::vector<Handle> handles(eSpatialStorage::kMaxHandles);
  int32_t last = -1;
  for (int32_t i = 25; i < eSpatialStorage::kMaxHandles; ++i) {
    points[i] = eBoundingCircle2(Vec2(0.01f * i, 500), 0);
    handles[i].Init(&s.storage, &points[i], 1, 1);
    last = handles[i].Register(last);
  }
  EXPECT_EQ(last, 32767);
  eBoundingCircle2 one(Vec2(10, 10), 1);
  Handle more;
  more.Init(&s.storage, &one, 1, 1);
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)more.Register(-1); }), "Spatial storage full");
  EXPECT_FALSE(more.IsRegistered());
  for (int32_t i = eSpatialStorage::kMaxHandles - 1; i >= 25; --i) handles[i].Unregister();
}

TEST(SpatialStorage, TouchingIntervalsDoNotPair) {
  Storage s;
  Handle& left = s.Box(100, 100, 200, 200);
  Handle& right = s.Box(300, 150, 400, 250);
  EXPECT_FALSE(s.storage.HasPair(left.GetId(), right.GetId()));
  // The right box's minimum moves left onto exactly the left box's maximum.
  static_cast<eBoundingBox2&>(*right.GetObject()).min.x = 200;
  right.Update();
  EXPECT_FALSE(s.storage.HasPair(left.GetId(), right.GetId()));
  static_cast<eBoundingBox2&>(*right.GetObject()).min.x = 199.9f;
  right.Update();
  EXPECT_TRUE(s.storage.HasPair(left.GetId(), right.GetId()));
  // Back onto the maximum: the pair ends, as the strict test says.
  static_cast<eBoundingBox2&>(*right.GetObject()).min.x = 200;
  right.Update();
  EXPECT_FALSE(s.storage.HasPair(left.GetId(), right.GetId()));
  // Touching on y while overlapping on x, then overlapping on y: the pair
  // starts when the y intervals overlap.
  static_cast<eBoundingBox2&>(*right.GetObject()).min = Vec2(150, 200);
  right.Update();
  EXPECT_FALSE(s.storage.HasPair(left.GetId(), right.GetId()));
  static_cast<eBoundingBox2&>(*right.GetObject()).min.y = 199;
  right.Update();
  EXPECT_TRUE(s.storage.HasPair(left.GetId(), right.GetId()));
}

// Handles registered without a hint take their pairs from the pyramid and
// walk into the lists from their neighbours' endpoints: on a coarse grid
// where ends coincide, boxes touch and points sit on edges, the pairs must
// be exactly the strict overlaps, and the lists ordered well enough that
// later moves keep them so.
TEST(SpatialStorage, CrowdedTiesPairExactlyAsTheStrictTestSays) {
  Storage s;
  std::mt19937 random(77);
  const auto coordinate = [&]() { return static_cast<float>(std::uniform_int_distribution<int>(0, 40)(random)) * 5; };
  const auto place = [&](Handle& h) {
    auto& box = static_cast<eBoundingBox2&>(*h.GetObject());
    const float x = coordinate(), y = coordinate();
    const float w = static_cast<float>(std::uniform_int_distribution<int>(0, 3)(random)) * 5;
    const float d = static_cast<float>(std::uniform_int_distribution<int>(0, 3)(random)) * 5;
    box.min = Vec2(x, y);
    box.max = Vec2(x + w, y + d);
  };
  const auto check = [&](const char* when) {
    size_t pairs = 0;
    for (size_t i = 0; i < s.handles.size(); ++i) {
      const auto& a = static_cast<const eBoundingBox2&>(*s.handles[i]->GetObject());
      for (size_t j = i + 1; j < s.handles.size(); ++j) {
        const auto& b = static_cast<const eBoundingBox2&>(*s.handles[j]->GetObject());
        const bool overlap = a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
        pairs += overlap;
        ASSERT_EQ(s.storage.HasPair(s.handles[i]->GetId(), s.handles[j]->GetId()), overlap)
            << when << ": " << i << " and " << j;
      }
    }
    EXPECT_GT(pairs, 50u) << when;
  };
  for (int i = 0; i < 300; ++i) {
    Handle& h = s.Box(0, 0, 0, 0);
    h.Unregister();
    place(h);
    h.Register(-1);
  }
  check("registered");
  for (int round = 0; round < 3; ++round) {
    for (auto& h : s.handles) {
      place(*h);
      h->Update();
    }
    check("moved");
  }
  // Half leave and come back without a hint among the others.
  for (size_t i = 0; i < s.handles.size(); i += 2) s.handles[i]->Unregister();
  for (size_t i = 0; i < s.handles.size(); i += 2) {
    place(*s.handles[i]);
    s.handles[i]->Register(-1);
  }
  check("registered again");
}

TEST(SpatialStorage, RemovingAnOverlappingHandleTellsItsPartnersOnly) {
  Storage s;
  eEventLog log;
  s.storage.SetListener(&log);
  constexpr uint32_t kFlags = kEvents | Handle::kKeepsContacts;
  Handle& a = s.Circle(100, 100, 10, 1, 1, kFlags);
  Handle& b = s.Circle(105, 100, 10, 1, 1, kFlags);
  Handle& c = s.Circle(110, 100, 10, 1, 1, kFlags);
  Handle& far = s.Circle(500, 500, 10, 1, 1, kFlags);
  s.storage.Update();
  EXPECT_EQ(ContactsOf(b), "25:1 27:0 ");
  log.text.str("");
  b.Unregister();
  // The removed handle's id is already gone when its partners hear of it.
  EXPECT_EQ(log.text.str(), "  25 end -1 side 1\n  27 end -1 side 1\n");
  EXPECT_EQ(ContactsOf(a), "27:0 ");
  EXPECT_EQ(ContactsOf(c), "25:1 ");
  EXPECT_EQ(ContactsOf(b), "");
  EXPECT_EQ(ContactsOf(far), "");
  s.storage.SetListener(nullptr);
}

TEST(SpatialStorage, QueriesFromRegisteredAndLooseHandles) {
  Storage s;
  Handle& a = s.Circle(100, 100, 10, 1, 3);
  Handle& b = s.Circle(112, 100, 5, 2, 0);
  Handle& c = s.Circle(111, 111, 5, 1, 0);  // boxes overlap a's, circles do not
  Handle& d = s.Circle(95, 95, 3, 4, 0);    // a's mask misses its category
  std::vector<Handle*> found;
  a.Query(found);
  EXPECT_EQ(found, std::vector<Handle*>{&b});
  b.SetEnabled(false);
  found.clear();
  a.Query(found);
  EXPECT_TRUE(found.empty());
  b.SetEnabled(true);

  Handle probe;
  eBoundingBox2 area(Vec2(90, 90), Vec2(120, 120));
  probe.Init(&s.storage, &area, 0, 1 | 2 | 4);
  found.clear();
  probe.Query(found);
  std::sort(found.begin(), found.end());
  std::vector<Handle*> want{&a, &b, &c, &d};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(found, want);
  d.SetEnabled(false);
  found.clear();
  probe.Query(found);
  EXPECT_EQ(std::count(found.begin(), found.end(), &d), 0);
}

TEST(SpatialStorage, AClearedOrNeverInitialisedStorageAnswersQueriesAsEmpty) {
  Storage s;
  Handle& held = s.Circle(100, 100, 10);
  Handle probe;
  eBoundingCircle2 everywhere(Vec2(500, 500), 2000);
  probe.Init(&s.storage, &everywhere, 0, ~0u);
  std::vector<Handle*> found;
  probe.Query(found);
  ASSERT_EQ(found, std::vector<Handle*>{&held});

  s.storage.Clear();
  EXPECT_FALSE(held.IsRegistered());
  found.clear();
  probe.Query(found);
  held.Query(found);
  EXPECT_TRUE(found.empty());
  s.storage.Update();

  eSpatialStorage never;
  probe.Set(&never, &everywhere, 0, ~0u);
  probe.Query(found);
  EXPECT_TRUE(found.empty());

  // Initialised again, the storage holds what is registered from then on.
  s.storage.Init(Box3(Vec3(0, 0, 0), Vec3(1000, 1000, 0)));
  Handle& again = s.Circle(200, 200, 10);
  probe.Set(&s.storage, &everywhere, 0, ~0u);
  probe.Query(found);
  EXPECT_EQ(found, std::vector<Handle*>{&again});
}

TEST(SpatialStorage, ALongMoveLeavesNoTraceAndADisabledHandleKeepsItsStateUntilAMove) {
  Storage s;
  eEventLog log;
  s.storage.SetListener(&log);
  // A row of circles, clear of each other and of the anchors.
  Handle& mover = s.Circle(20, 600, 10, 1, 1, kEvents);
  for (int i = 0; i < 20; ++i) s.Circle(200 + 30.0f * i, 600, 10, 1, 1, kEvents);
  s.storage.Update();
  const size_t pairs = s.storage.PairCount();
  Storage::MoveTo(mover, 980, 600);
  s.storage.Update();
  EXPECT_EQ(log.text.str(), "");
  EXPECT_EQ(s.storage.PairCount(), pairs);

  constexpr uint32_t kFlags = Handle::kWantsBegin | Handle::kWantsEnd | Handle::kKeepsContacts;
  Handle& a = s.Circle(850, 150, 10, 1, 1, kFlags);
  Handle& b = s.Circle(855, 150, 10, 1, 1, kFlags);
  s.storage.Update();
  EXPECT_EQ(ContactsOf(a), std::to_string(b.GetId()) + ":0 ");
  log.text.str("");
  b.SetEnabled(false);
  s.storage.Update();
  EXPECT_EQ(ContactsOf(a), std::to_string(b.GetId()) + ":0 ");
  Storage::MoveTo(a, 851, 150);
  s.storage.Update();
  EXPECT_EQ(ContactsOf(a), "");
  EXPECT_EQ(log.text.str(), "  " + std::to_string(a.GetId()) + " end " + std::to_string(b.GetId()) + " side 0\n  " +
                                std::to_string(b.GetId()) + " end " + std::to_string(a.GetId()) + " side 1\n");
  s.storage.SetListener(nullptr);
}

// Three handles with different wishes and masks over five quants.
std::string ScriptedLog(uint32_t onlyContinueFlags) {
  Storage s;
  eEventLog log;
  s.storage.SetListener(&log);
  // 25: wants everything and keeps contacts, sees category 1 and 2.
  Handle& a = s.Circle(100, 100, 10, 1, 1 | 2, kEvents | Handle::kKeepsContacts);
  // 26: wants begin and end, keeps contacts, sees only category 1.
  Handle& b = s.Circle(130, 100, 10, 2, 1, Handle::kWantsBegin | Handle::kWantsEnd | Handle::kKeepsContacts);
  // 27: wants only continue events (or what the caller says), keeps contacts.
  Handle& c = s.Circle(100, 130, 10, 4, 1 | 2, onlyContinueFlags);
  const auto quant = [&](int n) {
    log.text << "quant " << n << "\n";
    s.storage.Update();
    log.text << "  contacts 25: " << ContactsOf(a) << "| 26: " << ContactsOf(b) << "| 27: " << ContactsOf(c) << "\n";
  };
  quant(1);  // apart
  Storage::MoveTo(b, 115, 100);
  Storage::MoveTo(c, 100, 115);
  quant(2);  // a meets b and c; b and c do not meet (their boxes do)
  quant(3);  // nothing moves
  Storage::MoveTo(c, 108, 108);
  quant(4);  // c meets b too
  Storage::MoveTo(b, 140, 100);
  quant(5);  // b leaves both
  s.storage.SetListener(nullptr);
  return log.text.str();
}

TEST(SpatialStorage, AScriptedSceneGivesAnExactRepeatableLog) {
  const std::string log = ScriptedLog(Handle::kWantsContinue | Handle::kKeepsContacts);
  // 25 does not see category 4, so 27 hears of 25 with side 0 and 25 of 27
  // not at all; 26 wants no continue events; 27 sees every begin as a
  // continue and so never records a contact. b's move in quant 5 parts the
  // boxes, so the end comes from the sweep, before the pass.
  EXPECT_EQ(log,
            "quant 1\n"
            "  contacts 25: | 26: | 27: \n"
            "quant 2\n"
            "  25 begin 26 side 0\n"
            "  26 begin 25 side 1\n"
            "  27 continue 25 side 0\n"
            "  contacts 25: 26:0 | 26: 25:1 | 27: \n"
            "quant 3\n"
            "  25 continue 26 side 0\n"
            "  27 continue 25 side 0\n"
            "  contacts 25: 26:0 | 26: 25:1 | 27: \n"
            "quant 4\n"
            "  25 continue 26 side 0\n"
            "  27 continue 25 side 0\n"
            "  27 continue 26 side 0\n"
            "  contacts 25: 26:0 | 26: 25:1 | 27: \n"
            "  25 end 26 side 0\n"
            "  26 end 25 side 1\n"
            "quant 5\n"
            "  27 continue 25 side 0\n"
            "  contacts 25: | 26: | 27: \n");
  EXPECT_EQ(ScriptedLog(Handle::kWantsContinue | Handle::kKeepsContacts), log);

  // Wanting begin events instead, 27 records its partners.
  const std::string begins = ScriptedLog(Handle::kWantsBegin | Handle::kKeepsContacts);
  EXPECT_NE(begins.find("  27 begin 25 side 0\n"), std::string::npos);
  EXPECT_NE(begins.find("| 27: 25:0 26:0 \n"), std::string::npos);
}

// The candidate pairs are exactly the strictly overlapping boxes, and the
// contact lists exactly the pairs whose circles meet, quant after quant,
// with positions and radii on whole units so that endpoints tie often.
TEST(SpatialStorage, ContactsFollowABruteForceReferenceThroughRandomMoves) {
  Storage s;
  std::mt19937 random(99);
  std::uniform_int_distribution<int> at(0, 200);
  std::uniform_int_distribution<int> radius(1, 8);
  std::uniform_int_distribution<int> step(-3, 3);
  constexpr int kCount = 120;
  std::vector<Handle*> handles;
  for (int i = 0; i < kCount; ++i) {
    handles.push_back(&s.Circle(static_cast<float>(at(random)), static_cast<float>(at(random)),
                                static_cast<float>(radius(random)), 1, 1,
                                Handle::kWantsBegin | Handle::kWantsEnd | Handle::kKeepsContacts));
  }
  const auto circle = [&](int i) -> eBoundingCircle2& {
    return static_cast<eBoundingCircle2&>(*handles[i]->GetObject());
  };
  for (int quant = 0; quant < 60; ++quant) {
    for (int i = 0; i < kCount; ++i) {
      if ((i + quant) % 3 == 0) continue;  // some stand still
      eBoundingCircle2& c = circle(i);
      c.centre = Vec2(std::clamp(c.centre.x + step(random), -20.0f, 220.0f),
                      std::clamp(c.centre.y + step(random), -20.0f, 220.0f));
      handles[i]->Update();
    }
    s.storage.Update();
    for (int i = 0; i < kCount; ++i) {
      std::set<const Handle*> contacts;
      for (const auto& contact : handles[i]->Contacts()) contacts.insert(contact.partner);
      for (int j = 0; j < kCount; ++j) {
        if (i == j) continue;
        const eBoundingCircle2& p = circle(i);
        const eBoundingCircle2& q = circle(j);
        const bool boxes =
            p.centre.x - p.radius < q.centre.x + q.radius && q.centre.x - q.radius < p.centre.x + p.radius &&
            p.centre.y - p.radius < q.centre.y + q.radius && q.centre.y - q.radius < p.centre.y + p.radius;
        ASSERT_EQ(s.storage.HasPair(handles[i]->GetId(), handles[j]->GetId()), boxes)
            << "quant " << quant << ", " << i << " and " << j;
        const float dx = p.centre.x - q.centre.x;
        const float dy = p.centre.y - q.centre.y;
        const bool meet = boxes && dx * dx + dy * dy <= (p.radius + q.radius) * (p.radius + q.radius);
        ASSERT_EQ(contacts.count(handles[j]) == 1, meet) << "quant " << quant << ", " << i << " and " << j;
      }
    }
  }
}

// Mixed shapes (areas of every kind, point-like ones among them, and volumes
// standing upright) come and go, move and are disabled while the storage
// runs: after each pass the candidate pairs are exactly the overlapping
// boxes, and the contacts follow the exact shapes (the double-precision
// reference) as the pass decides them: a pair is judged again only when one
// of its handles was inserted or moved, so a disabled handle keeps its
// contacts until then. A loose probe finds what the reference says.
TEST(SpatialStorage, MixedShapesComingGoingMovingAndDisabledFollowTheExactReference) {
  namespace Ref = GeometryTest::Reference;
  constexpr double kMargin = 1e-4;
  // Volumes do not look at volumes, nor compounds at compounds (a pair the
  // area tests refuse).
  constexpr uint32_t kArea = 1;
  constexpr uint32_t kVolume = 2;
  constexpr uint32_t kCompound = 4;
  Storage s;
  std::mt19937 random(2930);
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

  // A random shape with its middle near the origin; placed by SetCenter.
  const auto shape = [&]() -> std::unique_ptr<eBoundingObject> {
    const float r = pick(4) == 0 ? 0.0f : uniform(0.2f, 3.0f);
    switch (pick(11)) {
      case 0:
        return std::make_unique<eBoundingCircle2>(Vec2(0, 0), r);
      case 1:
        return std::make_unique<eBoundingBox2>(Vec2(-uniform(0, 3), -uniform(0, 3)),
                                               Vec2(uniform(0, 3), uniform(0, 3)));
      case 2:
        return std::make_unique<eBoundingBox2>(Vec2(0, 0), Vec2(0, 0));  // a point box
      case 3:
        return std::make_unique<eBoundingCapsule2>(Vec2(0, 0), Vec2(0, 0), r);  // zero length
      case 4:
        return std::make_unique<eBoundingCapsule2>(Vec2(-uniform(0, 3), 0), Vec2(uniform(0, 3), uniform(-3, 3)), r);
      case 5: {
        const float a = uniform(0, 6.2831853f);
        return std::make_unique<eBoundingObb2>(Vec2(0, 0), Vec2(std::cos(a), std::sin(a)), uniform(0, 3),
                                               pick(3) == 0 ? 0.0f : uniform(0, 3));
      }
      case 6: {
        auto polygon = std::make_unique<eBoundingPolygon2>();
        // A corner doubled, or cut off 0.0028 long.
        const float d = pick(2) == 0 ? 0.0f : 0.0028f;
        const Vec2 points[5] = {{-2, -1}, {2, -1}, {2, 1.5f - d}, {2 - d, 1.5f + d / 6}, {-1, 2}};
        polygon->outline.Init(points, Vec2(0, 0));
        polygon->radius = r * 0.5f;
        return polygon;
      }
      case 7: {
        auto compound = std::make_unique<eCompoundArea>();
        compound->AddMember(std::make_unique<eBoundingCircle2>(Vec2(-1, 0), r));
        compound->AddMember(std::make_unique<eBoundingBox2>(Vec2(0, 0), Vec2(0, 0)));
        return compound;
      }
      case 8:  // a standing entity
        return std::make_unique<eBoundingCapsule3>(std::max(r, 0.3f), Vec3(0, 0, 0.5f), Vec3(0, 0, 1.7f));
      case 9:
        return std::make_unique<eBoundingSphere3>(r, Vec3(0, 0, 1));
      default: {  // an upright wall
        auto wall = std::make_unique<eBoundingLozenge3>();
        const float psi = uniform(0, 6.2831853f);
        const float theta = 1.5707964f;
        wall->core.length = uniform(0, 2);
        wall->core.width = uniform(0, 4);
        wall->core.frame.R0 = Vec3(std::cos(psi) * std::cos(theta), std::sin(psi), -std::cos(psi) * std::sin(theta));
        wall->core.frame.R1 = Vec3(-std::sin(psi) * std::cos(theta), std::cos(psi), std::sin(psi) * std::sin(theta));
        wall->core.frame.R2 = Vec3(std::sin(theta), 0, std::cos(theta));
        wall->radius = r * 0.3f;
        return wall;
      }
    }
  };

  struct Entry {
    Handle* handle = nullptr;
    bool live = false;
    bool enabled = true;
    bool volume = false;
    bool moved = false;
    uint32_t category = 0;
    uint32_t mask = 0;
  };
  std::vector<Entry> entries;
  std::map<std::pair<size_t, size_t>, bool> state;  // the pass's verdict per pair (i < j)
  constexpr uint32_t kFlags = Handle::kWantsBegin | Handle::kWantsEnd | Handle::kKeepsContacts;
  const auto place = [&](eBoundingObject& object) { object.SetCenter(Vec3(uniform(5, 45), uniform(5, 45), 1)); };
  const auto insert = [&] {
    std::unique_ptr<eBoundingObject> object = shape();
    place(*object);
    Entry e;
    e.volume = (object->GetType() >> 4) == 2;
    if (e.volume) {
      e.category = kVolume;
      e.mask = kArea | kCompound;
    } else if (object->GetType() == eBoundingObject::kCompoundArea) {
      e.category = kCompound;
      e.mask = kArea | kVolume;
    } else {
      e.category = kArea;
      e.mask = kArea | kVolume | kCompound;
    }
    e.handle = &s.Add(std::move(object), e.category, e.mask, kFlags);
    e.live = true;
    e.moved = true;
    entries.push_back(e);
  };
  const auto box = [](const Entry& e) {
    eBoundingBox3 b;
    e.handle->GetObject()->GetBoundingBox(b);
    return b;
  };
  const auto hasContact = [](const Handle& h, const Handle& partner) {
    for (const auto& c : h.Contacts()) {
      if (c.partner == &partner) return true;
    }
    return false;
  };

  for (int i = 0; i < 80; ++i) insert();
  int judged = 0;
  int touching = 0;
  for (int quant = 0; quant < 100; ++quant) {
    for (Entry& e : entries) {
      if (!e.live) continue;
      const int roll = pick(20);
      if (roll < 8) {
        // A step, sometimes a jump.
        eBoundingObject& object = *e.handle->GetObject();
        eBoundingBox3 b;
        object.GetBoundingBox(b);
        const float cx =
            std::clamp((b.min.x + b.max.x) * 0.5f + (roll == 0 ? uniform(-25, 25) : uniform(-2, 2)), 2.0f, 48.0f);
        const float cy =
            std::clamp((b.min.y + b.max.y) * 0.5f + (roll == 0 ? uniform(-25, 25) : uniform(-2, 2)), 2.0f, 48.0f);
        object.SetCenter(Vec3(cx, cy, 1));
        e.handle->Update();
        e.moved = true;
      } else if (roll == 8) {
        e.enabled = !e.enabled;
        e.handle->SetEnabled(e.enabled);
      } else if (roll == 9 && pick(3) == 0) {
        e.handle->Unregister();
        e.live = false;
      }
    }
    for (int k = pick(4); k > 0; --k) insert();
    s.storage.Update();

    for (size_t i = 0; i < entries.size(); ++i) {
      for (size_t j = i + 1; j < entries.size(); ++j) {
        const Entry& a = entries[i];
        const Entry& b = entries[j];
        if (!a.live || !b.live) {
          state.erase({i, j});
          continue;
        }
        const eBoundingBox3 ba = box(a);
        const eBoundingBox3 bb = box(b);
        const bool boxes = ba.max.x > bb.min.x && bb.max.x > ba.min.x && ba.max.y > bb.min.y && bb.max.y > ba.min.y;
        ASSERT_EQ(s.storage.HasPair(a.handle->GetId(), b.handle->GetId()), boxes)
            << "quant " << quant << ", " << i << " and " << j;
        bool& now = state[{i, j}];
        const bool actual = hasContact(*a.handle, *b.handle);
        if (!boxes) {
          now = false;
        } else if (a.moved || b.moved) {
          now = false;
          if (a.enabled && b.enabled && ((a.category & b.mask) != 0 || (b.category & a.mask) != 0)) {
            const double gap = Ref::GapBetween(*a.handle->GetObject(), *b.handle->GetObject());
            ++judged;
            if (gap <= -kMargin) {
              now = true;
              ++touching;
            } else if (gap < kMargin) {
              now = actual;  // touching within rounding: either verdict
            }
          }
        }
        ASSERT_EQ(actual, now) << "quant " << quant << ", " << i << " (type " << a.handle->GetObject()->GetType()
                               << ") and " << j << " (type " << b.handle->GetObject()->GetType() << "), gap "
                               << Ref::GapBetween(*a.handle->GetObject(), *b.handle->GetObject()) << " moved "
                               << a.moved << b.moved << " enabled " << a.enabled << b.enabled << " meet "
                               << eBoundingObject::Intersect(a.handle->GetObject()->GetType(), *a.handle->GetObject(),
                                                             b.handle->GetObject()->GetType(), *b.handle->GetObject())
                               << " ids " << a.handle->GetId() << " " << b.handle->GetId();
        ASSERT_EQ(hasContact(*b.handle, *a.handle), now) << "quant " << quant << ", " << j << " and " << i;
      }
    }
    for (Entry& e : entries) e.moved = false;

    // A loose probe, a standing entity, finds the enabled shapes it meets.
    eBoundingCapsule3 probeShape(uniform(0, 4), Vec3(0, 0, 0), Vec3(0, 0, 1.8f));
    probeShape.SetCenter(Vec3(uniform(5, 45), uniform(5, 45), 1));
    Handle probe;
    probe.Init(&s.storage, &probeShape, 0, kArea | kVolume | kCompound);
    std::vector<Handle*> found;
    probe.Query(found);
    std::set<const Handle*> got(found.begin(), found.end());
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      if (!e.live) continue;
      const bool hit = got.count(e.handle) == 1;
      if (!e.enabled) {
        ASSERT_FALSE(hit) << "quant " << quant << ", probe found disabled " << i;
        continue;
      }
      if (e.volume) continue;  // a volume against a volume is a test in space
      const double gap = Ref::GapBetween(probeShape, *e.handle->GetObject());
      if (gap <= -kMargin) {
        ASSERT_TRUE(hit) << "quant " << quant << ", probe missed " << i << ", gap " << gap;
      }
      if (gap >= kMargin) {
        ASSERT_FALSE(hit) << "quant " << quant << ", probe found " << i << ", gap " << gap;
      }
    }
  }
  EXPECT_GT(judged, 800);
  EXPECT_GT(touching, 500);
}

}  // namespace
