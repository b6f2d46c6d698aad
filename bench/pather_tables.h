// The pather profiles and the obstacle kinds of a benchmark, read from texts
// as the scene's world set-up reads "/set/pather.set" and the key tree's
// "obstacles" node.
#pragma once

#include "io/key_tree.h"
#include "pather/obstacle_kinds.h"
#include "pather/profiles.h"
#include "testsupport/io/text_data.h"

namespace PatherBench {

inline void LoadPatherTables(const char* profiles, const char* obstacles) {
  IoTests::eTextReader reader(profiles);
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  Pather::ReadProfiles(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
  IoTests::eTextReader kinds(obstacles);
  kinds->ExpectBlockStart();
  (void)kinds->GetIdent();
  eRegistry::eNode root;
  root.Load(*kinds);
  kinds->ExpectBlockEnd();
  kinds->Close();
  Pather::ReadObstacleKinds(root.FindChild("obstacles"));
}

}  // namespace PatherBench
