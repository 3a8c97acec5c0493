// The limits that keep a world read from a scene file inside what Box2D's
// float arithmetic and buffers handle. Every value lives here and nowhere
// else; scenefile/FORMAT.md and the README quote them.
#pragma once

#include <cstddef>

namespace scenelimits {

// Body positions, the boxes of all fixtures in world coordinates, pulley
// ground anchors and mouse targets stay within +-100 km on both axes. Box2D's
// contact and time-of-impact code assert on float round-off from about
// 1e9 m on; up to 1e5 m a float still resolves a few millimetres, about
// Box2D's linear slop, so ordinary worlds (a sea 900 units wide, a track
// a few kilometres across) are far inside.
constexpr float kCoordinateLimit = 1.0e5f;

// Joint anchors in body coordinates may reach twice as far (a joint on a
// body at one edge of the range, anchored at the other). Being in body
// coordinates, they stay what they were however the bodies move, so a world
// that ran reads back.
constexpr float kAnchorLimit = 2.0f * kCoordinateLimit;

// Ghost vertices of edges and chains, in body coordinates, only shape
// contact normals; they may lie farther out, which leaves room for the
// straight extension that a chain end without a ghost vertex gets.
constexpr float kGhostVertexLimit = 10.0f * kCoordinateLimit;

// Pairs of overlapping fixture boxes (Box2D's broad phase pairs) a world
// may hold. The broad phase counts its pair buffer in 32-bit ints and
// 30,000 fixtures at one spot make 450 million pairs; a normally laid out
// world of 100,000 bodies has a few hundred thousand.
constexpr long kMaxOverlappingPairs = 1000000;

// Bodies, joints and fixture boxes (one a fixture, one for each edge of a
// chain) a world read from a file may hold, together. Box2D takes about
// 200 bytes a body and 100 to 300 for each of the others, so a world at the
// limit takes about a gigabyte, whatever its text: without it, 256 MiB of
// empty bodies ({"body":[{},{},...]}) would build 18 GB. The every-kind
// world of 100,000 bodies holds well under a million.
constexpr long kMaxObjects = 4000000;

// A scene file is read whole into memory; anything larger is refused
// before it is read (and a pipe or device stops being read there).
constexpr std::size_t kMaxFileBytes = std::size_t(256) << 20;

}  // namespace scenelimits
