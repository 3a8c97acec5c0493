// The shapes of the scene file format, one row each: the key of the shape's
// object in a fixture, the library's shape type, how its object is read and
// how it is written. The reader looks for the keys in the order of the rows.
#pragma once

#include <box2d/box2d.h>

#include <vector>

namespace scenefile {

class DocumentSink;
class Fields;

// Room for the shape of a fixture while it is read; the library copies the
// shape when it creates the fixture.
struct ShapeRoom {
    b2CircleShape circle;
    b2EdgeShape edge;
    b2ChainShape chain;
    b2PolygonShape polygon;
    std::vector<b2Vec2>& vertices;
};

struct ShapeType {
    const char* key;
    b2Shape::Type type;
    // Builds the shape from the members of its object. A problem goes into
    // `fields`, and the shape is then not used.
    const b2Shape* (*read)(Fields& fields, ShapeRoom& room);
    // Writes the members of the shape's object, in the layout's order
    // (ascending keys), which spares the text sink moving large vertex lists
    // again; null for a key that is only read.
    void (*write)(DocumentSink& sink, const b2Shape* shape);
};

extern const ShapeType kShapeTypes[];
extern const int kShapeTypeCount;

// The row that writes a shape of this type; null when the format has none.
const ShapeType* shapeTypeOf(const b2Shape* shape);

}  // namespace scenefile
