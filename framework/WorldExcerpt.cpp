/*
 * Turns chosen bodies and joints into scene JSON and builds them again from it, through the
 * inherited writer and reader. Describing first fills the inherited index and name maps, because
 * joints refer to bodies and joints by list position. Reading a single joint needs lists in that
 * same order to turn the positions back into pointers. Names come from and go back to the caller's
 * WorldNames.
 */
#include "framework/WorldExcerpt.h"

#include "framework/WorldNames.h"

Json::Value WorldExcerpt::Describe(const std::vector<b2Body*>& bodies, const std::vector<b2Joint*>& joints,
                                   WorldNames& names) {
    // Emptied first, so that a second call on the same object carries over no index or name from
    // the one before.
    m_bodyIndices.clear();
    m_jointIndices.clear();
    m_bodyNames.clear();
    m_fixtureNames.clear();
    m_jointNames.clear();
    for (size_t i = 0; i < bodies.size(); ++i) {
        b2Body* b = bodies[i];
        m_bodyIndices[b] = int(i);
        setBodyName(b, names.getBodyName(b).c_str());
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            setFixtureName(f, names.getFixtureName(f).c_str());
        }
    }
    // All joints are numbered before the first is written, so a gear finds the numbers of its
    // joints wherever they stand in the list.
    for (size_t k = 0; k < joints.size(); ++k) {
        m_jointIndices[joints[k]] = int(k);
        setJointName(joints[k], names.getJointName(joints[k]).c_str());
    }
    Json::Value document(Json::objectValue);
    Json::Value& bodyList = document["body"] = Json::Value(Json::arrayValue);
    for (b2Body* b : bodies) {
        bodyList.append(b2j(b));
    }
    Json::Value& jointList = document["joint"] = Json::Value(Json::arrayValue);
    for (b2Joint* j : joints) {
        // A gear's place among all the world's joints means nothing among
        // a few of them; an excerpt's gears are made after its other joints.
        Json::Value joint = b2j(j);
        joint.removeMember("createdAfter");
        jointList.append(joint);
    }
    return document;
}

sarnex::ReadResult WorldExcerpt::Read(const Json::Value& document) {
    // The reader takes text, so the tree is written out compactly and parsed again.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    return readString(Json::writeString(builder, document));
}

b2Body* WorldExcerpt::ReadBody(b2World* world, const Json::Value& body, WorldNames& names) {
    m_bodyNames.clear();
    m_fixtureNames.clear();
    b2Body* made = j2b2Body(world, body);
    if (made) {
        names.Name(made, getBodyName(made));
        for (b2Fixture* f = made->GetFixtureList(); f; f = f->GetNext()) {
            names.Name(f, getFixtureName(f));
        }
    }
    return made;
}

b2Joint* WorldExcerpt::ReadJoint(b2World* world, const Json::Value& joint, const std::vector<b2Body*>& bodies,
                                 const std::vector<b2Joint*>& joints, WorldNames& names) {
    m_readBodies = bodies;
    m_readJoints = joints;
    m_jointNames.clear();
    b2Joint* made = j2b2Joint(world, joint);
    if (made) {
        names.Name(made, getJointName(made));
    }
    // Emptied even when no joint was made, so that no pointers into the world stay behind here.
    m_readBodies.clear();
    m_readJoints.clear();
    return made;
}

Json::Value WorldExcerpt::Number(float f) {
    // floatToJson stores under a key, so a throwaway object takes the value and gives it up.
    Json::Value holder;
    floatToJson("v", f, holder);
    return holder["v"];
}

Json::Value WorldExcerpt::Vector(const b2Vec2& v) {
    Json::Value holder;
    vecToJson("v", v, holder);
    return holder["v"];
}
