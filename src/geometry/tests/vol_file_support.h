// Volume files for the tests: a writer of their blocks, the cube that most
// tests load, and a repository entry that serves bytes from memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/storage.h"
#include "math/vec3.h"
#include "testsupport/io/memory_storage.h"

namespace GeometryTest {

// A volume file: the 4-byte header, then each block as it is added.
class eVolWriter {
 public:
  eVolWriter() : bytes_("VOL", 4) {}

  // A block whose count need not match its payload.
  eVolWriter& Block(const char (&id)[5], uint32_t count, const std::string& payload) {
    bytes_.append(id, 4);
    PutU32(count);
    bytes_ += payload;
    return *this;
  }
  eVolWriter& Vertices(const std::vector<Vec3>& points) {
    std::string payload;
    for (const Vec3& p : points) {
      for (float f : {p.x, p.y, p.z}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int k = 0; k < 4; ++k) payload += static_cast<char>(bits >> (8 * k));
      }
    }
    return Block("VERT", static_cast<uint32_t>(points.size()), payload);
  }
  eVolWriter& Indices(const std::vector<uint16_t>& indices) {
    std::string payload;
    for (uint16_t i : indices) {
      payload += static_cast<char>(i & 0xff);
      payload += static_cast<char>(i >> 8);
    }
    return Block("INDX", static_cast<uint32_t>(indices.size()), payload);
  }
  eVolWriter& Sides(const std::vector<uint8_t>& sides) {
    return Block("SIDE", static_cast<uint32_t>(sides.size()), std::string(sides.begin(), sides.end()));
  }

  const std::string& Bytes() const { return bytes_; }

 private:
  void PutU32(uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes_ += static_cast<char>(v >> (8 * k));
  }

  std::string bytes_;
};

// A cube of side 2 around a centre, as twelve triangles wound so that the
// plane through each triangle's corners in order faces inward. Its faces
// come in the order +x, +z, +y, -y, -x, -z (the sides front, top, left,
// right, rear, bottom), two triangles each.
struct eVolCube {
  std::vector<Vec3> vertices;
  std::vector<uint16_t> indices;

  explicit eVolCube(const Vec3& centre) {
    for (int i = 0; i < 8; ++i) {
      vertices.emplace_back(centre.x + ((i & 4) ? 1.0f : -1.0f), centre.y + ((i & 2) ? 1.0f : -1.0f),
                            centre.z + ((i & 1) ? 1.0f : -1.0f));
    }
    // Corner index of signs (x, y, z).
    const auto at = [](int x, int y, int z) { return static_cast<uint16_t>((x > 0) * 4 + (y > 0) * 2 + (z > 0)); };
    const int faces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}}, {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
    };
    for (const auto& quad : faces) {
      uint16_t c[4];
      for (int k = 0; k < 4; ++k) c[k] = at(quad[k][0], quad[k][1], quad[k][2]);
      for (const auto& t : {std::array<uint16_t, 3>{c[0], c[1], c[2]}, std::array<uint16_t, 3>{c[0], c[2], c[3]}}) {
        Wind(t, centre);
      }
    }
  }

 private:
  void Wind(const std::array<uint16_t, 3>& t, const Vec3& centre) {
    Vec3 e1, e2, n, in;
    vertices[t[1]].Minus(e1, vertices[t[0]]);
    vertices[t[2]].Minus(e2, vertices[t[0]]);
    n.SetCross(e1, e2);
    centre.Minus(in, vertices[t[0]]);
    const bool inward = DotProduct(n, in) > 0.0f;
    indices.push_back(t[0]);
    indices.push_back(inward ? t[1] : t[2]);
    indices.push_back(inward ? t[2] : t[1]);
  }
};

// A convex hull given by its vertices and its faces (each face the indices
// of its corners in order round it, either way): each face fanned into
// triangles wound so that the plane through each triangle's corners in order
// faces the mean of the vertices, with the side byte face % 6 + 1.
struct eVolHull {
  std::vector<Vec3> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint8_t> sides;

  eVolHull(std::vector<Vec3> points, const std::vector<std::vector<uint16_t>>& faces) : vertices(std::move(points)) {
    double mean[3] = {0, 0, 0};
    for (const Vec3& v : vertices) {
      mean[0] += v.x / vertices.size();
      mean[1] += v.y / vertices.size();
      mean[2] += v.z / vertices.size();
    }
    for (size_t f = 0; f < faces.size(); ++f) {
      const std::vector<uint16_t>& face = faces[f];
      for (size_t k = 1; k + 1 < face.size(); ++k) {
        const Vec3& a = vertices[face[0]];
        const Vec3& b = vertices[face[k]];
        const Vec3& c = vertices[face[k + 1]];
        const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const bool inward = n[0] * (mean[0] - a.x) + n[1] * (mean[1] - a.y) + n[2] * (mean[2] - a.z) > 0;
        indices.push_back(face[0]);
        indices.push_back(inward ? face[k] : face[k + 1]);
        indices.push_back(inward ? face[k + 1] : face[k]);
        sides.push_back(static_cast<uint8_t>(f % 6 + 1));
      }
    }
  }

  std::string Bytes() const { return eVolWriter().Vertices(vertices).Indices(indices).Sides(sides).Bytes(); }

  // A box: a corner and three edges from it (the eight corners are the
  // corner plus any sum of the edges).
  static eVolHull Box(const Vec3& corner, const Vec3& e0, const Vec3& e1, const Vec3& e2) {
    std::vector<Vec3> points;
    for (int i = 0; i < 8; ++i) {
      Vec3 p = corner;
      if (i & 1) p.Add(e0);
      if (i & 2) p.Add(e1);
      if (i & 4) p.Add(e2);
      points.push_back(p);
    }
    return eVolHull(points, {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}});
  }
};

}  // namespace GeometryTest
