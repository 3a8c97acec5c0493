// Sarnex itself and its name registry; the reader and the writer are in
// SarnexReader.cpp and SarnexWriter.cpp, the shapes and joint types they
// share in ShapeTypes.cpp and JointTypes.cpp.
#include "scenefile/Sarnex.h"

#include "scenefile/JsonScan.h"

Sarnex::Sarnex(bool decimalFloats) : m_decimalFloats(decimalFloats), m_chunkBytes(scenefile::kChunkBytes) {}

Sarnex::~Sarnex() = default;

// ---- name registry --------------------------------------------------------

void Sarnex::setBodyName(b2Body* body, const char* name) {
    // A null name is stored as an empty string, since building a std::string from a null pointer
    // is undefined. The body's address is the key and is not dereferenced here; naming the same
    // body again replaces its earlier name.
    m_bodyNames[body] = name ? name : "";
}

void Sarnex::setFixtureName(b2Fixture* fixture, const char* name) {
    m_fixtureNames[fixture] = name ? name : "";
}

void Sarnex::setJointName(b2Joint* joint, const char* name) {
    m_jointNames[joint] = name ? name : "";
}

namespace {

// Looks up with find, so asking for a name adds no entry. An unregistered object and one
// registered with an empty name both give an empty string.
template <typename T>
std::string nameOf(const std::map<T*, std::string>& names, T* object) {
    auto it = names.find(object);
    return it == names.end() ? std::string() : it->second;
}

// Scans the values, as the map is keyed by object, so the cost grows with the number of names.
// Names need not be unique: among duplicates the first in pointer order wins, which need not be
// the first one named. Null when none matches.
template <typename T>
T* firstNamed(const std::map<T*, std::string>& names, const std::string& name) {
    for (const auto& entry : names) {
        if (entry.second == name) {
            return entry.first;
        }
    }
    return nullptr;
}

// Appends the matches in pointer order without clearing out first. The result is the vector's
// whole size: with 2 elements already there and 3 matches, it returns 5.
template <typename T>
int allNamed(const std::map<T*, std::string>& names, const std::string& name, std::vector<T*>& out) {
    for (const auto& entry : names) {
        if (entry.second == name) {
            out.push_back(entry.first);
        }
    }
    return int(out.size());
}

}  // namespace

std::string Sarnex::getBodyName(b2Body* body) {
    return nameOf(m_bodyNames, body);
}

std::string Sarnex::getFixtureName(b2Fixture* fixture) {
    return nameOf(m_fixtureNames, fixture);
}

std::string Sarnex::getJointName(b2Joint* joint) {
    return nameOf(m_jointNames, joint);
}

b2Body* Sarnex::getBodyByName(std::string name) {
    return firstNamed(m_bodyNames, name);
}

b2Fixture* Sarnex::getFixtureByName(std::string name) {
    return firstNamed(m_fixtureNames, name);
}

b2Joint* Sarnex::getJointByName(std::string name) {
    return firstNamed(m_jointNames, name);
}

int Sarnex::getBodiesByName(std::string name, std::vector<b2Body*>& bodies) {
    return allNamed(m_bodyNames, name, bodies);
}

int Sarnex::getFixturesByName(std::string name, std::vector<b2Fixture*>& fixtures) {
    return allNamed(m_fixtureNames, name, fixtures);
}

int Sarnex::getJointsByName(std::string name, std::vector<b2Joint*>& joints) {
    return allNamed(m_jointNames, name, joints);
}

// Callers built against the std::map layout have member offsets and the object's size compiled in.
// A PointerIndex of another size or alignment could shift the members after it, so the build stops
// here instead.
static_assert(sizeof(scenefile::PointerIndex<b2Body>) == sizeof(std::map<b2Body*, int>) &&
                  alignof(scenefile::PointerIndex<b2Body>) == alignof(std::map<b2Body*, int>),
              "Sarnex keeps the layout of libsarnex.so.1, where the indices were std::maps");

int Sarnex::lookupBodyIndex(b2Body* body) {
    return m_bodyIndices.at(body, 0);
}

int Sarnex::lookupJointIndex(b2Joint* joint) {
    return m_jointIndices.at(joint, 0);
}
