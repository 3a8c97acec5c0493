/*
 * Translates each fixture shape between its scene file object and the Box2D shape, through a table
 * that pairs a key with a read and a write function. Readers fill the shape kept in ShapeRoom and
 * record problems in Fields; the shape they return may be used only if Fields is still ok
 * afterwards. Vertices are checked before they reach the library's shape builders. Writers emit
 * their keys in ascending order, as the ordered object opened by the fixture writer requires. A
 * polygon's own centroid and normals are written only when the reader would accept them.
 */
#include "scenefile/ShapeTypes.h"

#include "b2compat/B2Compat.h"
#include "scenefile/Guards.h"
#include "scenefile/ReaderFields.h"
#include "scenefile/WriterSinks.h"

#include <string>

namespace scenefile {

namespace {

const b2Shape* readCircle(Fields& s, ShapeRoom& room) {
    room.circle.m_radius = s.nonNegative("radius");
    // Both members are read whatever the first one held; a problem with either shows in `s`, not
    // in the returned pointer.
    room.circle.m_p = s.vector("center");
    return &room.circle;
}

void writeCircle(DocumentSink& sink, const b2Shape* shape) {
    const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
    sink.vector("center", circle->m_p);
    sink.number("radius", circle->m_radius);
}

const b2Shape* readEdge(Fields& s, ShapeRoom& room) {
    const b2Vec2 v1 = s.vector("vertex1");
    const b2Vec2 v2 = s.vector("vertex2");
    const bool has0 = s.flag("hasVertex0", false);
    const bool has3 = s.flag("hasVertex3", false);
    // A ghost vertex is read only when its flag is set; otherwise a zero vector fills the
    // argument, and the flag passed along with it tells the two apart.
    const b2Vec2 v0 = has0 ? s.vector("vertex0") : b2Vec2(0.0f, 0.0f);
    const b2Vec2 v3 = has3 ? s.vector("vertex3") : b2Vec2(0.0f, 0.0f);
    setEdge23(room.edge, v1, v2, has0, v0, has3, v3);
    return &room.edge;
}

// A one-sided edge is what the older interface called an edge with both
// ghost vertices.
void writeEdge(DocumentSink& sink, const b2Shape* shape) {
    const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
    if (edge->m_oneSided) {
        sink.boolean("hasVertex0", true);
        sink.boolean("hasVertex3", true);
        sink.vector("vertex0", edge->m_vertex0);
    }
    sink.vector("vertex1", edge->m_vertex1);
    sink.vector("vertex2", edge->m_vertex2);
    // The same test a second time, because "vertex3" has to follow "vertex2" in key order.
    if (edge->m_oneSided) {
        sink.vector("vertex3", edge->m_vertex3);
    }
}

const b2Shape* readLoop(Fields& s, ShapeRoom& room) {
    std::string why;
    s.vertices("vertices", &room.vertices);
    if (s.ok() && !chainVerticesUsable(room.vertices.data(), int(room.vertices.size()), true, &why)) {
        s.problem(Code::kBadChain, why, s.at("vertices"));
    }
    if (s.ok()) {
        // Reached only with usable vertices, since CreateLoop() asserts on bad ones. It also
        // asserts that the chain is still empty, so `room` has to be fresh for each loop.
        room.chain.CreateLoop(room.vertices.data(), int(room.vertices.size()));
    }
    return &room.chain;
}

const b2Shape* readChain(Fields& s, ShapeRoom& room) {
    std::string why;
    s.vertices("vertices", &room.vertices);
    const bool hasPrev = s.flag("hasPrevVertex", false);
    const bool hasNext = s.flag("hasNextVertex", false);
    const b2Vec2 prev = hasPrev ? s.vector("prevVertex") : b2Vec2(0.0f, 0.0f);
    const b2Vec2 next = hasNext ? s.vector("nextVertex") : b2Vec2(0.0f, 0.0f);
    // `false` asks for the rules of an open chain, where readLoop() passes `true`. The ghost
    // vertices are read before this, so a problem in them also keeps the chain from being built.
    if (s.ok() && !chainVerticesUsable(room.vertices.data(), int(room.vertices.size()), false, &why)) {
        s.problem(Code::kBadChain, why, s.at("vertices"));
    }
    if (s.ok()) {
        // A missing ghost vertex continues the end segment straight on.
        createChain23(room.chain, room.vertices.data(), int(room.vertices.size()), hasPrev ? &prev : nullptr,
                      hasNext ? &next : nullptr);
    }
    return &room.chain;
}

// Every chain of this library has both ghost vertices; a closed loop is
// stored with its repeated closing vertex.
void writeChain(DocumentSink& sink, const b2Shape* shape) {
    const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
    sink.boolean("hasNextVertex", true);
    sink.boolean("hasPrevVertex", true);
    // For a loop made from a, b, c, d the library stores a, b, c, d, a with d as the previous and
    // b as the next vertex, so the "chain" form describes the closed loop in full.
    sink.vector("nextVertex", chain->m_nextVertex);
    sink.vector("prevVertex", chain->m_prevVertex);
    sink.vertices("vertices", chain->m_vertices, chain->m_count);
}

const b2Shape* readPolygon(Fields& s, ShapeRoom& room) {
    std::string why;
    s.vertices("vertices", &room.vertices);
    // Kept apart because room.vertices is used again for the normals below.
    const int count = int(room.vertices.size());
    if (s.ok() && !polygonVerticesUsable(room.vertices.data(), count, &why)) {
        s.problem(Code::kBadPolygon, why, s.at("vertices"));
    }
    if (!s.ok()) {
        return &room.polygon;
    }
    b2PolygonShape& polygon = room.polygon;
    // Normals are matched to vertices by position, so they make sense only if the shape kept the
    // order of the file; `kept` tells whether it did.
    const bool kept = setPolygonKeepingOrder(polygon, room.vertices.data(), count);
    const Json::Value* centroidValue = s.at("centroid");
    const Json::Value* normalsValue = s.at("normals");
    if ((centroidValue || normalsValue) && !kept) {
        s.problem(Code::kBadPolygon,
                  "\"centroid\" and \"normals\" need vertices that already form a convex "
                  "counter-clockwise polygon",
                  centroidValue ? centroidValue : normalsValue);
    }
    if (s.ok() && centroidValue) {
        const b2Vec2 centroid = s.vector("centroid");
        // The file's centroid replaces the computed one only if it lies near it, which preserves
        // small differences in rounding without letting in a wrong value.
        if (s.ok() && !centroidNearComputed(centroid, polygon.m_centroid)) {
            s.problem(Code::kBadPolygon, "\"centroid\" is not the centroid of the vertices", centroidValue);
        }
        polygon.m_centroid = s.ok() ? centroid : polygon.m_centroid;
    }
    if (s.ok() && normalsValue) {
        s.vertices("normals", &room.vertices);
        if (s.ok() && int(room.vertices.size()) != count) {
            s.problem(Code::kBadPolygon, "\"normals\" do not match the vertices one for one", normalsValue);
        }
        for (int i = 0; i < count && s.ok(); ++i) {
            if (!normalNearComputed(room.vertices[size_t(i)], polygon.m_normals[i])) {
                s.problem(Code::kBadPolygon,
                          "normal " + std::to_string(i) + " is not the unit normal of edge " + std::to_string(i),
                          normalsValue);
            }
        }
        // A separate loop, so that all normals have passed before the first computed one is
        // replaced.
        for (int i = 0; i < count && s.ok(); ++i) {
            polygon.m_normals[i] = room.vertices[size_t(i)];
        }
    }
    return &polygon;
}

// The vertices as the shape stores them; the centroid and the normals only
// where the shape's own differ from those the reader computes from the
// vertices (a box of SetAsBox), and only for vertices it keeps in order.
void writePolygon(DocumentSink& sink, const b2Shape* shape) {
    const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
    const int count = polygon->m_count;
    b2Vec2 normals[b2_maxPolygonVertices];
    b2Vec2 centroid;
    // Recomputes what the reader would get from the vertices alone, to compare with what the shape
    // holds.
    polygonNormalsAndCentroid(polygon->m_vertices, count, normals, &centroid);
    // Only what reads back: a centroid or normals of the shape's own that
    // stand far from those of the vertices are left to the reader.
    bool normalsDiffer = false;
    bool normalsNear = true;
    for (int i = 0; i < count; ++i) {
        normalsDiffer = normalsDiffer || !(normals[i] == polygon->m_normals[i]);
        normalsNear = normalsNear && normalNearComputed(polygon->m_normals[i], normals[i]);
    }
    // All normals or none: one that differs slightly has the whole list written, while a single
    // one far off has it left out.
    normalsDiffer = normalsDiffer && normalsNear;
    const bool centroidDiffers =
        !(centroid == polygon->m_centroid) && centroidNearComputed(polygon->m_centroid, centroid);
    // Only a trial target: the vertices go through the same checks as in readPolygon(), which
    // refuses a centroid or normals when the order was not kept.
    b2PolygonShape back;
    if ((normalsDiffer || centroidDiffers) && polygonVerticesUsable(polygon->m_vertices, count, nullptr) &&
        setPolygonKeepingOrder(back, polygon->m_vertices, count)) {
        if (centroidDiffers) {
            sink.vector("centroid", polygon->m_centroid);
        }
        if (normalsDiffer) {
            sink.vertices("normals", polygon->m_normals, count);
        }
    }
    sink.vertices("vertices", polygon->m_vertices, count);
}

}  // namespace

// "loop" is an older key for a closed chain: read, never written.
const ShapeType kShapeTypes[] = {
    {"circle", b2Shape::e_circle, readCircle, writeCircle},
    {"edge", b2Shape::e_edge, readEdge, writeEdge},
    {"loop", b2Shape::e_chain, readLoop, nullptr},
    {"chain", b2Shape::e_chain, readChain, writeChain},
    {"polygon", b2Shape::e_polygon, readPolygon, writePolygon},
};
const int kShapeTypeCount = int(sizeof kShapeTypes / sizeof kShapeTypes[0]);

const ShapeType* shapeTypeOf(const b2Shape* shape) {
    for (const ShapeType& row : kShapeTypes) {
        // Two rows have the type e_chain; asking for a writer passes over "loop" and finds
        // "chain". A shape type without a row gives null, which describeFixture() reports.
        if (row.type == shape->GetType() && row.write) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace scenefile
