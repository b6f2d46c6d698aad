// Geometry, collision and physics: bounding objects (areas and volumes),
// their pair tests and their written form in data files, the spatial storage
// (the broad phase) and the spatial pyramids, planar and frustum tests,
// distance queries between points, segments, polygons and swept spheres,
// convex queries (GJK, penetration depth) and trace volumes (polyhedra read
// from volume files), and the physics of thrown and falling bodies (rigid
// bodies, contacts and their resolution, body simulators), built on the
// vector and matrix types of math/. It calls the core, the math types and io
// (the repository and the text data reader), and reaches the scene, the
// entities, the interaction rules, the renderer and the bones above it only
// through service groups (physics_calls.h) and the small records they will
// take over; entities, views, AI and the editors call it.
#pragma once

#include "geometry/area_outline.h"
#include "geometry/area_pyramid.h"
#include "geometry/body_contact.h"
#include "geometry/body_simulator.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_object.h"
#include "geometry/bounding_object_loading.h"
#include "geometry/bounding_volume.h"
#include "geometry/c_rigid_body.h"
#include "geometry/closest_point.h"
#include "geometry/contact_resolution.h"
#include "geometry/convex_shape.h"
#include "geometry/csg_plane3.h"
#include "geometry/distance_result.h"
#include "geometry/gjk.h"
#include "geometry/grenade_simulator.h"
#include "geometry/interaction_info.h"
#include "geometry/launch_directions.h"
#include "geometry/line_box_clip.h"
#include "geometry/line_trace_request.h"
#include "geometry/material_record.h"
#include "geometry/penetration_depth.h"
#include "geometry/physics_calls.h"
#include "geometry/pillar_simulator.h"
#include "geometry/planar_tests.h"
#include "geometry/point_cloud.h"
#include "geometry/point_contact.h"
#include "geometry/point_pyramid.h"
#include "geometry/polygon2.h"
#include "geometry/rect3.h"
#include "geometry/rigid_body.h"
#include "geometry/segment3.h"
#include "geometry/simulated_entity.h"
#include "geometry/spatial_pyramid.h"
#include "geometry/spatial_storage.h"
#include "geometry/sphere_mesh.h"
#include "geometry/trace_volume.h"
#include "geometry/trace_volume_box.h"
#include "geometry/trace_volume_cylinder.h"
#include "geometry/trace_volume_polyhedron.h"
#include "geometry/trace_volume_queries.h"
#include "geometry/trace_volume_sphere.h"
#include "geometry/triangle_interpolator.h"
#include "geometry/volume_record.h"
#include "math/math.h"
