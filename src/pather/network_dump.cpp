// The network dumps a designer reads to see why units route as they do: the
// graph as text and the profile's terrain cost grid as a greyscale image,
// and the console commands that write them and check the cross references.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/log_message.h"
#include "io/active_template.h"
#include "io/file_stream.h"
#include "io/resource_name.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/profiles.h"
#include "render/image/image.h"

namespace Pather::Network {

namespace {

// Writes a network out as text and as an image, and registers two console commands. WriteDumpLog
// gives every node and portal slot its own line, released slots included, so the printed numbers
// are the vector indices by which portals name their nodes. WriteCostMap does not touch the graph:
// it runs the terrain grid through the profile's cost tables. Dump runs both for one network,
// while the check command goes through the whole network list and only logs.
std::string DumpFloat(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace

void eNetwork::WriteDumpLog(const std::string& name) const {
  std::string text;
  for (size_t k = 0; k < nodes_.size(); ++k) {
    const eNode& node = nodes_[k];
    text += "node #" + std::to_string(k);
    // Bit 29 is set only in the all-ones region of a released node.
    if (node.region & (1u << 29)) {
      text += " invalid";
    } else {
      text += " cost " + DumpFloat(node.cost) + " center " + DumpFloat(node.centre.x) + " " + DumpFloat(node.centre.y);
    }
    text += "\r\n";
  }
  for (size_t k = 0; k < portals_.size(); ++k) {
    const ePortal& portal = portals_[k];
    text += "portal #" + std::to_string(k);
    if (portal.a < 0) {
      text += " invalid";
    } else {
      text += " n0 " + std::to_string(portal.a) + " n1 " + std::to_string(portal.b) + " cost " + DumpFloat(portal.cost);
    }
    text += "\r\n";
  }
  // The text is complete before the file is opened; when it cannot be opened, the function just
  // returns.
  IO::eFileStream file(name, IO::eStream::ModeWrite | IO::eStream::ModeCreate | IO::eStream::NoBackup);
  if (!file.IsOpen()) return;
  file.Write(text.data(), static_cast<int32_t>(text.size()));
  (void)file.Close();
}

void eNetwork::WriteCostMap(const std::string& name) const {
  if (!terrain_ || !profile_ || terrain_->Width() <= 0 || terrain_->Height() <= 0) return;
  const int32_t width = terrain_->Width(), height = terrain_->Height();
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t kind = terrain_->Kind(x, y);
      const float t = profile_->terrainCost[kind & 0xFu];
      // The slope field has four bits and may exceed the table, so higher classes share the last
      // entry. A kind of 0x2803 reads terrain type 3 and slope class 5 before that limit.
      const float h = profile_->slopeCost[std::min<uint32_t>((kind >> 11) & 0xFu, eProfile::kSlopeClasses - 1)];
      float v;
      // A negative entry in either table draws the tile black. It is tested before the sum, where
      // a positive cost from the other table could hide it.
      if (t < 0.0f || h < 0.0f) {
        v = 0.0f;
      } else if (t + h == 0.0f) {
        // A total of zero would divide by zero below, so it is drawn white directly.
        v = 1.0f;
      } else {
        // Clamped to 1, so a cost below 1 stays white rather than wrapping
        // round to a darker byte.
        v = std::min(1.0f / (t + h), 1.0f);
      }
      // Costs 1.5 and 2.5 sum to 4, giving 0.25 and, after truncation, the byte 63.
      pixels[static_cast<size_t>(x + y * width)] = static_cast<uint8_t>(static_cast<int32_t>(255.0f * v) & 0xFF);
    }
  }
  eResourceName resource(name);
  resource.Normalize();
  (void)Bitmap::WriteRawTGA(resource, width, height, 1, pixels.data());
}

void eNetwork::Dump() const {
  WriteCostMap("cost-map.tga");
  WriteDumpLog("network-dump.log");
}

namespace {

void DumpCommand(ActiveTemplate::eParser& parser) {
  parser.NextToken();
  if (parser.GetType() == ActiveTemplate::eParser::End) {
    parser.SetError("dbg_pnetDump <<pather_id>");
    return;
  }
  const int id = parser.GetInt();
  // An error left by reading the id ends the command before any file is written.
  if (!parser.GetError().empty()) return;
  parser.NextToken();
  if (!parser.CheckEnd()) return;
  if (const eNetwork* network = GetNetwork(id)) network->Dump();
  Core::eLogMessage(Core::eLogMessage::Debug) << "dump done\n";
}

void CheckCommand(ActiveTemplate::eParser&) {
  const auto& list = Networks();
  for (size_t k = 0; k < list.size(); ++k) {
    if (!list[k]) continue;
    const std::string broken = list[k]->CheckInvariants();
    Core::eLogMessage(Core::eLogMessage::Debug)
        << (broken.empty() ? "network " + std::to_string(k) + " ok" : "network " + std::to_string(k) + ": " + broken);
  }
}

const Core::eCommandRegistrar g_dumpCommand("dbg_pnetDump", &DumpCommand, "dbg_pnetDump <<pather_id>");
const Core::eCommandRegistrar g_checkCommand("dbg_pnetCheck", &CheckCommand, "dbg_pnetCheck");

}  // namespace

}  // namespace Pather::Network
