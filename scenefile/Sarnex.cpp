#include "scenefile/Sarnex.h"

// Interim: the interface is in place so that callers build; reading and
// writing follow.

Sarnex::Sarnex(bool decimalFloats) : m_decimalFloats(decimalFloats) {}
Sarnex::~Sarnex() = default;

std::string Sarnex::writeToString(b2World*) {
    return std::string();
}
void Sarnex::writeToFile(b2World*, const char*) {}
Json::Value Sarnex::b2j(b2World*) {
    return Json::Value();
}
Json::Value Sarnex::b2j(b2Body*) {
    return Json::Value();
}
Json::Value Sarnex::b2j(b2Fixture*) {
    return Json::Value();
}
Json::Value Sarnex::b2j(b2Joint*) {
    return Json::Value();
}
void Sarnex::floatToJson(const char*, float, Json::Value&) {}
void Sarnex::vecToJson(const char*, b2Vec2, Json::Value&, int) {}
std::string Sarnex::floatToHex(float) {
    return std::string();
}

b2World* Sarnex::readFromFile(const char*) {
    return nullptr;
}
b2World* Sarnex::readFromString(std::string) {
    return nullptr;
}
b2World* Sarnex::j2b2World(Json::Value) {
    return new b2World(b2Vec2(0.0f, 0.0f));
}
b2Body* Sarnex::j2b2Body(b2World*, Json::Value) {
    return nullptr;
}
b2Fixture* Sarnex::j2b2Fixture(b2Body*, Json::Value) {
    return nullptr;
}
b2Joint* Sarnex::j2b2Joint(b2World*, Json::Value) {
    return nullptr;
}
float Sarnex::jsonToFloat(const char*, Json::Value&, float defaultValue) {
    return defaultValue;
}
b2Vec2 Sarnex::jsonToVec(const char*, Json::Value&, int, b2Vec2 defaultValue) {
    return defaultValue;
}
float Sarnex::hexToFloat(std::string) {
    return 0.0f;
}

void Sarnex::setBodyName(b2Body* body, const char* name) {
    m_bodyNames[body] = name ? name : "";
}
void Sarnex::setFixtureName(b2Fixture* fixture, const char* name) {
    m_fixtureNames[fixture] = name ? name : "";
}
void Sarnex::setJointName(b2Joint* joint, const char* name) {
    m_jointNames[joint] = name ? name : "";
}
std::string Sarnex::getBodyName(b2Body*) {
    return std::string();
}
std::string Sarnex::getFixtureName(b2Fixture*) {
    return std::string();
}
std::string Sarnex::getJointName(b2Joint*) {
    return std::string();
}
b2Body* Sarnex::getBodyByName(std::string) {
    return nullptr;
}
b2Fixture* Sarnex::getFixtureByName(std::string) {
    return nullptr;
}
b2Joint* Sarnex::getJointByName(std::string) {
    return nullptr;
}
int Sarnex::getBodiesByName(std::string, std::vector<b2Body*>& bodies) {
    return int(bodies.size());
}
int Sarnex::getFixturesByName(std::string, std::vector<b2Fixture*>& fixtures) {
    return int(fixtures.size());
}
int Sarnex::getJointsByName(std::string, std::vector<b2Joint*>& joints) {
    return int(joints.size());
}
int Sarnex::lookupBodyIndex(b2Body*) {
    return 0;
}
int Sarnex::lookupJointIndex(b2Joint*) {
    return 0;
}
