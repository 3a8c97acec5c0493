// The inspector's rows: what the editor shows of the selected body or joint,
// read from its scene file description, and what typed text becomes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "framework/Description.h"
#include "framework/Editor.h"
#include "framework/WorldExcerpt.h"
#include "scenefile/JointTypes.h"
#include "scenefile/ReaderFields.h"

using description::floatText;
using description::numberOf;
using description::valueAt;

namespace {

// Strips spaces and tabs from both ends: in "  1.5\t" first is 2 and last is 4, so three
// characters from index 2 remain. Other blanks, such as a newline, stay.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        // Text of blanks only ends here; substr would throw if it were given npos as its start.
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// How a key of a description is shown.
enum class Form { Number, Vector, Vertices, Flag, Integer, Bits, Text, BodyType, Fixed };

// The strings are borrowed, so they must outlive the call that reads them. The fallback serves
// numbers, flags, integers, bits and the body type; an absent vector shows zeros, an absent text
// an empty string, and absent vertices give no vertex rows.
struct KeyRow {
    const char* key;
    const char* label;
    Form form;
    double fallback;  // the reader's value for an absent key
};

// The body's keys in the order the inspector shows them.
const KeyRow kBodyRows[] = {
    {"name", "name", Form::Text, 0},
    {"type", "type", Form::BodyType, 0},
    {"position", "position", Form::Vector, 0},
    {"angle", "angle", Form::Number, 0},
    {"linearVelocity", "linear velocity", Form::Vector, 0},
    {"angularVelocity", "angular velocity", Form::Number, 0},
    {"massData-mass", "mass", Form::Number, 0},
    {"massData-center", "centre of mass", Form::Vector, 0},
    {"massData-I", "inertia", Form::Number, 0},
    {"linearDamping", "linear damping", Form::Number, 0},
    {"angularDamping", "angular damping", Form::Number, 0},
    {"gravityScale", "gravity scale", Form::Number, 1},
    {"bullet", "bullet", Form::Flag, 0},
    {"fixedRotation", "fixed rotation", Form::Flag, 0},
    {"awake", "awake", Form::Flag, 0},
    {"active", "enabled", Form::Flag, 1},
    {"allowSleep", "may sleep", Form::Flag, 1},
};

// A fixture's keys besides its shape.
const KeyRow kFixtureRows[] = {
    {"name", "name", Form::Text, 0},
    {"density", "density", Form::Number, 0},
    {"friction", "friction", Form::Number, 0},
    {"restitution", "restitution", Form::Number, 0},
    {"restitutionThreshold", "bounce above", Form::Number, 1},
    {"sensor", "sensor", Form::Flag, 0},
    {"filter-categoryBits", "category bits", Form::Bits, 0x0001},
    {"filter-maskBits", "mask bits", Form::Bits, 0xFFFF},
    {"filter-groupIndex", "group index", Form::Integer, 0},
};

// The keys of each shape's object, as the writer writes them.
struct ShapeRows {
    const char* key;
    std::vector<KeyRow> rows;
};
const ShapeRows kShapeRows[] = {
    {"circle", {{"center", "centre", Form::Vector, 0}, {"radius", "radius", Form::Number, 0}}},
    {"polygon", {{"vertices", "vertices", Form::Vertices, 0}}},
    {"edge",
     {{"vertex1", "first end", Form::Vector, 0},
      {"vertex2", "second end", Form::Vector, 0},
      {"hasVertex0", "ghost before", Form::Flag, 0},
      {"vertex0", "vertex before", Form::Vector, 0},
      {"hasVertex3", "ghost after", Form::Flag, 0},
      {"vertex3", "vertex after", Form::Vector, 0}}},
    {"chain",
     {{"vertices", "vertices", Form::Vertices, 0},
      {"hasPrevVertex", "ghost before", Form::Flag, 0},
      {"prevVertex", "vertex before", Form::Vector, 0},
      {"hasNextVertex", "ghost after", Form::Flag, 0},
      {"nextVertex", "vertex after", Form::Vector, 0}}},
};

// A joint's keys that hold vectors; the rest of the type's keys are
// numbers and flags.
const char* const kJointVectorKeys[] = {"anchorA",       "anchorB",    "groundAnchorA",
                                        "groundAnchorB", "localAxisA", "target"};
// Keys shown only: the writer writes the revolute joint's speed, which
// Box2D works out itself, and the weld joint's "refAngle", and the reader
// reads neither (the weld's reference angle is "referenceAngle"); a gear's
// "createdAfter" is its place among the joints, not a value of it.
bool notRead(const std::string& type, const std::string& key) {
    // Inspect turns such a key into a Fixed row, which the panel draws as plain text and ValueOf
    // refuses.
    return key == "jointSpeed" || (type == "weld" && key == "refAngle") || key == "createdAfter";
}

// Appends keys to a copy of the base, so the fixture number carries over and the base can serve
// for the next row. From keys circle and center, adding x gives circle, center, x.
ValuePath under(const ValuePath& base, std::vector<std::string> more) {
    ValuePath p = base;
    p.keys.insert(p.keys.end(), more.begin(), more.end());
    return p;
}

InspectorRow row(InspectorRow::Kind kind, int depth, const std::string& label, const ValuePath& path) {
    InspectorRow r;
    r.kind = kind;
    r.depth = depth;
    r.label = label;
    r.path = path;
    return r;
}

// The rows of one key.
void addKeyRows(std::vector<InspectorRow>* rows, const Json::Value& object, const KeyRow& k,
                const ValuePath& at, int depth) {
    // A missing key leaves v null, so each case has to allow for that before reading it. The
    // isObject test comes first because jsoncpp's find is not meant for arrays or plain values.
    const Json::Value* v = object.isObject() ? object.find(k.key, k.key + std::strlen(k.key)) : nullptr;
    const ValuePath path = under(at, {k.key});
    switch (k.form) {
        case Form::Number: {
            InspectorRow r = row(InspectorRow::Number, depth, k.label, path);
            r.text = floatText(numberOf(v, float(k.fallback)));
            rows->push_back(r);
            break;
        }
        case Form::Fixed: {
            InspectorRow r = row(InspectorRow::Fixed, depth, k.label, path);
            r.text = floatText(numberOf(v, float(k.fallback)));
            rows->push_back(r);
            break;
        }
        case Form::Vector: {
            // One row holds both components, but each has its own path, so that x can change
            // without y. A missing component shows as 0, whatever the row's fallback.
            InspectorRow r = row(InspectorRow::Number, depth, k.label, under(path, {"x"}));
            r.vector = true;
            r.path2 = under(path, {"y"});
            r.text = floatText(numberOf(v ? valueAt(*v, {"x"}) : nullptr, 0.0f));
            r.text2 = floatText(numberOf(v ? valueAt(*v, {"y"}) : nullptr, 0.0f));
            rows->push_back(r);
            break;
        }
        case Form::Vertices: {
            const Json::Value* xs = v ? valueAt(*v, {"x"}) : nullptr;
            const Json::Value* ys = v ? valueAt(*v, {"y"}) : nullptr;
            // The x array alone sets the number of rows. With three x values and two y values
            // there are three rows, the last with y 0; surplus y values are not shown.
            const Json::ArrayIndex n = xs && xs->isArray() ? xs->size() : 0;
            InspectorRow heading = row(InspectorRow::Heading, depth,
                                       std::string(k.label) + " (" + std::to_string(n) + ")", path);
            heading.fold = true;
            heading.open = n <= 8;
            rows->push_back(heading);
            for (Json::ArrayIndex i = 0; i < n; ++i) {
                const std::string index = std::to_string(i);
                // One level deeper than the heading, because the panel hides the rows after a
                // closed heading for as long as their depth is greater than its own.
                InspectorRow r =
                    row(InspectorRow::Number, depth + 1, "vertex " + index, under(path, {"x", index}));
                r.vector = true;
                r.path2 = under(path, {"y", index});
                r.text = floatText(numberOf(&(*xs)[i], 0.0f));
                r.text2 =
                    floatText(numberOf(ys && ys->isArray() && i < ys->size() ? &(*ys)[i] : nullptr, 0.0f));
                rows->push_back(r);
            }
            break;
        }
        case Form::Flag: {
            InspectorRow r = row(InspectorRow::Flag, depth, k.label, path);
            // Absent or null takes the fallback, so a body without "active" shows as enabled. A
            // bool is taken as it is, a number is on unless zero, and any other type is off.
            r.on = v && !v->isNull() ? (v->isBool() ? v->asBool() : v->isNumeric() && v->asDouble() != 0.0)
                                     : k.fallback != 0.0;
            rows->push_back(r);
            break;
        }
        case Form::Integer:
        case Form::Bits:
        case Form::BodyType: {
            // A number without a fraction is used, even one stored as a real; 2.5 or a string
            // gives the fallback.
            const long long value = v && v->isIntegral() ? v->asInt64() : static_cast<long long>(k.fallback);
            InspectorRow r = row(k.form == Form::Integer ? InspectorRow::Integer
                                 : k.form == Form::Bits  ? InspectorRow::Bits
                                                         : InspectorRow::BodyType,
                                 depth, k.label, path);
            char text[32];
            if (k.form == Form::Bits) {
                // Masked to the 16 bits that Box2D keeps for a filter's category and mask: -1
                // comes out as 0xFFFF and 1 as 0x0001.
                std::snprintf(text, sizeof text, "0x%04llX",
                              static_cast<unsigned long long>(value) & 0xFFFFu);
            } else {
                std::snprintf(text, sizeof text, "%lld", value);
            }
            r.text = text;
            r.choice = int(value);
            rows->push_back(r);
            break;
        }
        case Form::Text: {
            InspectorRow r = row(InspectorRow::Text, depth, k.label, path);
            r.text = v && v->isString() ? v->asString() : std::string();
            rows->push_back(r);
            break;
        }
    }
}

const char* shapeName(b2Shape::Type type) {
    switch (type) {
        case b2Shape::e_circle:
            return "circle";
        case b2Shape::e_edge:
            return "edge";
        case b2Shape::e_polygon:
            return "polygon";
        case b2Shape::e_chain:
            return "chain";
        default:
            return "shape";
    }
}

}  // namespace

// Builds the rows afresh from the live scene at each call. A selected body is taken before a
// joint; with neither, the list is empty. Row order matters: a folding heading governs the deeper
// rows that follow it.
std::vector<InspectorRow> EditorState::Inspect(Test& scene) {
    std::vector<InspectorRow> rows;
    if (b2Body* body = SelectedBody()) {
        // Has to outlive the loops below, since fixtures and object point into it.
        const Json::Value self = description(scene, body);
        InspectorRow title = row(InspectorRow::Heading, 0, NameOf(scene, body), ValuePath());
        rows.push_back(title);
        for (const KeyRow& k : kBodyRows) {
            addKeyRows(&rows, self, k, ValuePath(), 0);
        }
        const Json::Value* fixtures = valueAt(self, {"fixture"});
        const int count = fixtures && fixtures->isArray() ? int(fixtures->size()) : 0;
        b2Fixture* f = body->GetFixtureList();
        // Steps through the description and Box2D's fixture list side by side, which relies on
        // both having the same order; the live fixture gives only the shape's name. The loop ends
        // with the shorter of the two.
        for (int i = 0; i < count && f; ++i, f = f->GetNext()) {
            const Json::Value& fixture = (*fixtures)[Json::ArrayIndex(i)];
            ValuePath at;
            // Numbered from the far end of the list: of three fixtures, the first row gets 2 and
            // the last 0. Box2D puts a new fixture at the head of the list, so adding one leaves
            // the numbers of the others as they were.
            at.fixture = count - 1 - i;
            InspectorRow heading = row(InspectorRow::Heading, 0,
                                       "fixture " + std::to_string(i) + ": " + shapeName(f->GetType()), at);
            heading.fold = true;
            heading.open = count <= 2;
            rows.push_back(heading);
            for (const ShapeRows& shape : kShapeRows) {
                if (const Json::Value* object = valueAt(fixture, {shape.key})) {
                    const ValuePath shapeAt = under(at, {shape.key});
                    for (const KeyRow& k : shape.rows) {
                        // Ghost vertices are shown where the shape has them.
                        const std::string key = k.key;
                        // addKeyRows would show an absent ghost vertex as 0, 0, which reads like a
                        // real point. The flags that tell whether there is one are shown in either
                        // case.
                        if ((key == "vertex0" || key == "vertex3" || key == "prevVertex" ||
                             key == "nextVertex") &&
                            !valueAt(*object, {key})) {
                            continue;
                        }
                        addKeyRows(&rows, *object, k, shapeAt, 1);
                    }
                }
            }
            // At depth 1 like the shape's rows: closing the fixture's heading at depth 0 hides
            // both, while closing a vertices heading at depth 1 hides only the vertices at depth
            // 2.
            for (const KeyRow& k : kFixtureRows) {
                addKeyRows(&rows, fixture, k, at, 1);
            }
        }
        bool any = false;
        for (b2JointEdge* je = body->GetJointList(); je; je = je->next) {
            if (!Listed(scene, je->joint)) {
                continue;
            }
            if (!any) {
                rows.push_back(row(InspectorRow::Heading, 0, "joints", ValuePath()));
                any = true;
            }
            const scenefile::JointType* type = scenefile::jointTypeOf(je->joint);
            InspectorRow link = row(InspectorRow::Link, 1, type ? type->word : "joint", ValuePath());
            link.text = NameOf(scene, je->joint) + " to " + NameOf(scene, je->other);
            link.link = RefOf(je->joint);
            rows.push_back(link);
        }
        return rows;
    }
    b2Joint* joint = SelectedJoint();
    if (!joint) {
        return rows;
    }
    rows.push_back(row(InspectorRow::Heading, 0, NameOf(scene, joint), ValuePath()));
    const scenefile::JointType* type = scenefile::jointTypeOf(joint);
    if (!type) {
        InspectorRow r = row(InspectorRow::Fixed, 0, "type", ValuePath());
        r.text = "one the scene file has no key for";
        rows.push_back(r);
        return rows;
    }
    const Json::Value self = description(scene, joint);
    InspectorRow typeRow = row(InspectorRow::Fixed, 0, "type", ValuePath());
    typeRow.text = type->word;
    rows.push_back(typeRow);
    // Added by hand, since the loop over the members further down lists only the keys that are
    // present; a joint without a name still gets its row.
    addKeyRows(&rows, self, KeyRow{"name", "name", Form::Text, 0}, ValuePath(), 0);
    for (const char* end : {"bodyA", "bodyB"}) {
        b2Body* b = std::string(end) == "bodyA" ? joint->GetBodyA() : joint->GetBodyB();
        InspectorRow link =
            row(InspectorRow::Link, 0, end == std::string("bodyA") ? "body A" : "body B", ValuePath());
        link.text = NameOf(scene, b);
        link.link = Listed(scene, b) ? RefOf(b) : EditorRef();
        rows.push_back(link);
    }
    addKeyRows(&rows, self, KeyRow{"collideConnected", "bodies collide", Form::Flag, 0}, ValuePath(), 0);
    // jsoncpp returns member names sorted, so these rows come in the order of their keys, which
    // also serve as labels. The keys shown above are passed over to avoid a second row.
    for (const std::string& key : self.getMemberNames()) {
        if (key == "type" || key == "name" || key == "bodyA" || key == "bodyB" || key == "collideConnected") {
            continue;
        }
        if (key == "joint1" || key == "joint2") {
            // The cast relies on these two keys occurring in a gear joint's description only.
            b2GearJoint* gear = static_cast<b2GearJoint*>(joint);
            b2Joint* joined = key == "joint1" ? gear->GetJoint1() : gear->GetJoint2();
            InspectorRow link =
                row(InspectorRow::Link, 0, key == "joint1" ? "joint 1" : "joint 2", ValuePath());
            link.text = NameOf(scene, joined);
            link.link = RefOf(joined);
            rows.push_back(link);
            continue;
        }
        const Json::Value& v = self[key];
        // The value decides on a flag, the key's name on a vector, and the rest are numbers:
        // localAxisA becomes a vector, referenceAngle a number.
        Form form = Form::Number;
        if (v.isBool()) {
            form = Form::Flag;
        } else if (std::find_if(std::begin(kJointVectorKeys), std::end(kJointVectorKeys),
                                [&](const char* k) { return key == k; }) != std::end(kJointVectorKeys)) {
            form = Form::Vector;
        }
        if (notRead(type->word, key)) {
            form = Form::Fixed;
        }
        addKeyRows(&rows, self, KeyRow{key.c_str(), key.c_str(), form, 0}, ValuePath(), 0);
    }
    return rows;
}

// Turns typed text into the JSON value for a row of this kind, without touching the scene. On
// success only value is set, on failure only why.
bool EditorState::ValueOf(InspectorRow::Kind kind, const std::string& typed, Json::Value* value,
                          std::string* why) {
    const std::string text = trimmed(typed);
    switch (kind) {
        case InspectorRow::Number: {
            // As the reader takes a real number: to the nearest float, and
            // beyond the float range to an infinity, which it refuses.
            char* end = nullptr;
            errno = 0;
            const double d = std::strtod(text.c_str(), &end);
            // strtod stops at the first character it cannot use, so "1.5m" is refused for the "m"
            // left over. Empty text needs its own test, as there the end pointer also stands at
            // the terminating zero. ERANGE is not tested here, unlike for whole numbers.
            if (text.empty() || *end != '\0') {
                *why = "\"" + text + "\" is not a number";
                return false;
            }
            WorldExcerpt encoding;
            *value = encoding.Number(scenefile::narrow(d));
            return true;
        }
        case InspectorRow::Integer:
        case InspectorRow::Bits:
        case InspectorRow::BodyType: {
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it, so an old ERANGE would refuse
            // a good number.
            errno = 0;
            // Base 0 lets bits be typed as they are shown: "0x00FF" is 255, and so is "255", but
            // "010" is octal 8. For the other kinds base 10 reads "010" as 10.
            const long long n = std::strtoll(text.c_str(), &end, kind == InspectorRow::Bits ? 0 : 10);
            if (text.empty() || *end != '\0' || errno == ERANGE) {
                *why = "\"" + text + "\" is not a whole number";
                return false;
            }
            *value = Json::Value(Json::Int64(n));
            return true;
        }
        // Never fails: text other than these three words means off. The panel sends "1" or "0".
        case InspectorRow::Flag:
            *value = text == "1" || text == "true" || text == "on";
            return true;
        case InspectorRow::Text:
            *value = typed;
            return true;
        default:
            *why = "this value cannot be changed here";
            return false;
    }
}
