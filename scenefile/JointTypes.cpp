#include "scenefile/JointTypes.h"

#include "b2compat/B2Compat.h"
#include "scenefile/ReaderFields.h"
#include "scenefile/Sarnex.h"
#include "scenefile/WriterSinks.h"

namespace scenefile {

namespace {

// A spring must also give a finite frequency again when written.
bool springUsable(const JointReading& r, float stiffness, float damping) {
    if (!isFinite(stiffness) || !isFinite(damping)) {
        return false;
    }
    const SpringFrequency back = linearFrequency(stiffness, damping, r.bodyA, r.bodyB);
    return isFinite(back.frequencyHz) && isFinite(back.dampingRatio);
}

// The joints that keep their anchors in body coordinates give them bit for
// bit.
template <typename Joint>
void writeLocalAnchors(DocumentSink& sink, const Joint* j) {
    sink.vector("anchorA", j->GetLocalAnchorA());
    sink.vector("anchorB", j->GetLocalAnchorB());
}

void readRevolute(JointReading& r) {
    Fields& f = r.fields;
    b2RevoluteJointDef& d = r.define<b2RevoluteJointDef>();
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    d.referenceAngle = f.number("refAngle");
    d.enableLimit = f.flag("enableLimit", false);
    d.lowerAngle = f.number("lowerLimit");
    d.upperAngle = f.number("upperLimit");
    d.enableMotor = f.flag("enableMotor", false);
    d.motorSpeed = f.number("motorSpeed");
    d.maxMotorTorque = f.number("maxMotorTorque");
}

void writeRevolute(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2RevoluteJoint* j = static_cast<const b2RevoluteJoint*>(joint);
    writeLocalAnchors(sink, j);
    sink.number("refAngle", j->GetReferenceAngle());
    sink.number("jointSpeed", j->GetJointSpeed());
    sink.boolean("enableLimit", j->IsLimitEnabled());
    sink.number("lowerLimit", j->GetLowerLimit());
    sink.number("upperLimit", j->GetUpperLimit());
    sink.boolean("enableMotor", j->IsMotorEnabled());
    sink.number("motorSpeed", j->GetMotorSpeed());
    sink.number("maxMotorTorque", j->GetMaxMotorTorque());
}

void readPrismatic(JointReading& r) {
    Fields& f = r.fields;
    b2PrismaticJointDef& d = r.define<b2PrismaticJointDef>();
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    d.localAxisA = f.at("localAxisA") ? f.vector("localAxisA") : f.vector("localAxis1");
    d.referenceAngle = f.number("refAngle");
    d.enableLimit = f.flag("enableLimit", false);
    d.lowerTranslation = f.number("lowerLimit");
    d.upperTranslation = f.number("upperLimit");
    d.enableMotor = f.flag("enableMotor", false);
    d.maxMotorForce = f.number("maxMotorForce");
    d.motorSpeed = f.number("motorSpeed");
    if (f.ok() && d.lowerTranslation > d.upperTranslation) {
        f.problem(Code::kBadJoint, "\"lowerLimit\" is above \"upperLimit\"", f.at("lowerLimit"));
    }
}

void writePrismatic(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2PrismaticJoint* j = static_cast<const b2PrismaticJoint*>(joint);
    writeLocalAnchors(sink, j);
    sink.vector("localAxisA", j->GetLocalAxisA());
    sink.number("refAngle", j->GetReferenceAngle());
    sink.boolean("enableLimit", j->IsLimitEnabled());
    sink.number("lowerLimit", j->GetLowerLimit());
    sink.number("upperLimit", j->GetUpperLimit());
    sink.boolean("enableMotor", j->IsMotorEnabled());
    sink.number("maxMotorForce", j->GetMaxMotorForce());
    sink.number("motorSpeed", j->GetMotorSpeed());
}

bool isDistance(const b2Joint* joint) {
    return !isRopeJoint(static_cast<const b2DistanceJoint*>(joint));
}

void readDistance(JointReading& r) {
    Fields& f = r.fields;
    b2DistanceJointDef& d = r.define<b2DistanceJointDef>();
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    const float length = f.number("length");
    const float frequency = f.number("frequency");
    const float ratio = f.number("dampingRatio");
    setDistanceJoint23(d, length, frequency, ratio);
    if (f.ok() && !springUsable(r, d.stiffness, d.damping)) {
        f.problem(Code::kBadJoint, "spring is out of range");
    }
}

void writeDistance(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2DistanceJoint* j = static_cast<const b2DistanceJoint*>(joint);
    writeLocalAnchors(sink, j);
    // A joint held at one length is rigid whatever its stiffness.
    SpringFrequency spring;
    if (j->GetMinLength() < j->GetMaxLength()) {
        spring =
            linearFrequencyExact(j->GetStiffness(), j->GetDamping(), joint->GetBodyA(), joint->GetBodyB());
    }
    // A rigid joint is held at its limits, whatever its rest length says.
    sink.number("length", j->GetMinLength() == j->GetMaxLength() ? j->GetMinLength() : j->GetLength());
    sink.number("frequency", spring.frequencyHz);
    sink.number("dampingRatio", spring.dampingRatio);
}

bool isRope(const b2Joint* joint) {
    return isRopeJoint(static_cast<const b2DistanceJoint*>(joint));
}

void readRope(JointReading& r) {
    Fields& f = r.fields;
    b2DistanceJointDef& d = r.define<b2DistanceJointDef>();
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    setRopeJoint(d, f.number("maxLength"));
}

void writeRope(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2DistanceJoint* j = static_cast<const b2DistanceJoint*>(joint);
    writeLocalAnchors(sink, j);
    sink.number("maxLength", j->GetMaxLength());
}

void readPulley(JointReading& r) {
    Fields& f = r.fields;
    b2PulleyJointDef& d = r.define<b2PulleyJointDef>();
    d.groundAnchorA = f.vector("groundAnchorA");
    d.groundAnchorB = f.vector("groundAnchorB");
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    d.lengthA = f.number("lengthA");
    d.lengthB = f.number("lengthB");
    d.ratio = f.number("ratio");
    if (f.ok() && d.ratio == 0.0f) {
        f.problem(Code::kBadJoint, "\"ratio\" is 0", f.at("ratio"));
    }
    // The solver sums the two lengths, and the writer stores the current
    // lengths and the anchors in body coordinates again.
    if (f.ok()) {
        const b2Vec2 worldA = r.bodyA->GetWorldPoint(d.localAnchorA);
        const b2Vec2 worldB = r.bodyB->GetWorldPoint(d.localAnchorB);
        const float currentA = (worldA - d.groundAnchorA).Length();
        const float currentB = (worldB - d.groundAnchorB).Length();
        if (!isFinite(d.lengthA + d.ratio * d.lengthB) || !isFinite(currentA + d.ratio * currentB) ||
            !isFinite(r.bodyA->GetLocalPoint(worldA)) || !isFinite(r.bodyB->GetLocalPoint(worldB))) {
            f.problem(Code::kOutOfRange, "lengths are out of range");
        }
    }
}

void writePulley(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2PulleyJoint* j = static_cast<const b2PulleyJoint*>(joint);
    sink.vector("groundAnchorA", j->GetGroundAnchorA());
    sink.vector("groundAnchorB", j->GetGroundAnchorB());
    sink.vector("anchorA", joint->GetBodyA()->GetLocalPoint(joint->GetAnchorA()));
    sink.vector("anchorB", joint->GetBodyB()->GetLocalPoint(joint->GetAnchorB()));
    sink.number("lengthA", j->GetCurrentLengthA());
    sink.number("lengthB", j->GetCurrentLengthB());
    sink.number("ratio", j->GetRatio());
}

void readMouse(JointReading& r) {
    Fields& f = r.fields;
    b2MouseJointDef& d = r.define<b2MouseJointDef>();
    r.target = f.vector("target");
    d.target = f.vector("anchorB");
    d.maxForce = f.number("maxForce");
    const float frequency = f.number("frequency");
    const float ratio = f.number("dampingRatio");
    setMouseJointSpring(d, frequency, ratio);
    // The joint keeps the anchor in body B's coordinates; the writer turns
    // it back into a world point.
    const b2Vec2 local = b2MulT(r.bodyB->GetTransform(), d.target);
    if (f.ok() && (!isFinite(local) || !isFinite(b2Mul(r.bodyB->GetTransform(), local)))) {
        f.problem(Code::kOutOfRange, "\"anchorB\" is out of range", f.at("anchorB"));
    }
    if (f.ok() && !springUsable(r, d.stiffness, d.damping)) {
        f.problem(Code::kBadJoint, "spring is out of range");
    }
}

// Creating the joint with the anchor as its target fixed the anchor on
// body B; now it pulls towards the file's target.
void mouseCreated(b2Joint* joint, const JointReading& r) {
    static_cast<b2MouseJoint*>(joint)->SetTarget(r.target);
}

void writeMouse(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2MouseJoint* j = static_cast<const b2MouseJoint*>(joint);
    const SpringFrequency spring =
        linearFrequencyExact(j->GetStiffness(), j->GetDamping(), joint->GetBodyA(), joint->GetBodyB());
    sink.vector("target", j->GetTarget());
    sink.vector("anchorB", joint->GetAnchorB());  // a world point
    sink.number("maxForce", j->GetMaxForce());
    sink.number("frequency", spring.frequencyHz);
    sink.number("dampingRatio", spring.dampingRatio);
}

void readGear(JointReading& r) {
    Fields& f = r.fields;
    b2GearJointDef& d = r.define<b2GearJointDef>();
    b2Joint* joined[2] = {nullptr, nullptr};
    const char* keys[2] = {"joint1", "joint2"};
    for (int k = 0; k < 2; ++k) {
        int64_t position = 0;
        f.wideInteger(keys[k], &position);
        if (!f.ok()) {
            break;
        }
        b2Joint* j =
            position >= 0 && position < int64_t(r.joints.size()) ? r.joints[size_t(position)] : nullptr;
        if (!j || (j->GetType() != e_revoluteJoint && j->GetType() != e_prismaticJoint)) {
            f.problem(Code::kBadJoint,
                      std::string("\"") + keys[k] + "\" (" + std::to_string(position) +
                          ") names no created revolute or prismatic joint",
                      f.at(keys[k]));
            break;
        }
        if (j->GetBodyB()->GetType() != b2_dynamicBody) {
            f.problem(Code::kBadJoint, std::string("\"") + keys[k] + "\" joins a body B that is not dynamic",
                      f.at(keys[k]));
            break;
        }
        joined[k] = j;
    }
    // The library moves body B of each joined joint; those are the gear's
    // own two bodies and must differ.
    if (f.ok() && joined[0]->GetBodyB() == joined[1]->GetBodyB()) {
        f.problem(Code::kBadJoint, "\"joint1\" and \"joint2\" move the same body");
    }
    d.joint1 = joined[0];
    d.joint2 = joined[1];
    // Written as a real number in both writer modes.
    d.ratio = f.number("ratio", 0.0f, false);
}

void writeGear(DocumentSink& sink, b2Joint* joint, Sarnex& sarnex) {
    b2GearJoint* j = static_cast<b2GearJoint*>(joint);
    sink.integer("joint1", sarnex.lookupJointIndex(j->GetJoint1()));
    sink.integer("joint2", sarnex.lookupJointIndex(j->GetJoint2()));
    // A real number in both modes; JSON has none for infinities.
    if (isFinite(j->GetRatio())) {
        sink.real("ratio", double(j->GetRatio()));
    } else {
        sink.number("ratio", j->GetRatio());
    }
}

void readWheel(JointReading& r) {
    Fields& f = r.fields;
    b2WheelJointDef& d = r.define<b2WheelJointDef>();
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    d.localAxisA = f.vector("localAxisA");
    d.enableMotor = f.flag("enableMotor", false);
    d.motorSpeed = f.number("motorSpeed");
    d.maxMotorTorque = f.number("maxMotorTorque");
    const float frequency = f.number("springFrequency");
    const float ratio = f.number("springDampingRatio");
    setWheelJointSpring(d, frequency, ratio);
    if (f.ok() && !springUsable(r, d.stiffness, d.damping)) {
        f.problem(Code::kBadJoint, "spring is out of range");
    }
}

void writeWheel(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2WheelJoint* j = static_cast<const b2WheelJoint*>(joint);
    const SpringFrequency spring =
        linearFrequencyExact(j->GetStiffness(), j->GetDamping(), joint->GetBodyA(), joint->GetBodyB());
    writeLocalAnchors(sink, j);
    sink.vector("localAxisA", j->GetLocalAxisA());
    sink.boolean("enableMotor", j->IsMotorEnabled());
    sink.number("motorSpeed", j->GetMotorSpeed());
    sink.number("maxMotorTorque", j->GetMaxMotorTorque());
    sink.number("springFrequency", spring.frequencyHz);
    sink.number("springDampingRatio", spring.dampingRatio);
}

// The format keeps no reference angle for weld joints: it is written, and
// read as 0.
void readWeld(JointReading& r) {
    Fields& f = r.fields;
    b2WeldJointDef& d = r.define<b2WeldJointDef>();
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    d.referenceAngle = 0.0f;
}

void writeWeld(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2WeldJoint* j = static_cast<const b2WeldJoint*>(joint);
    writeLocalAnchors(sink, j);
    sink.number("refAngle", j->GetReferenceAngle());
}

void readFriction(JointReading& r) {
    Fields& f = r.fields;
    b2FrictionJointDef& d = r.define<b2FrictionJointDef>();
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    d.maxForce = f.number("maxForce");
    d.maxTorque = f.number("maxTorque");
}

void writeFriction(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2FrictionJoint* j = static_cast<const b2FrictionJoint*>(joint);
    writeLocalAnchors(sink, j);
    sink.number("maxForce", j->GetMaxForce());
    sink.number("maxTorque", j->GetMaxTorque());
}

}  // namespace

// Box2D 2.4 has no rope joint: a rope is a distance joint of its own shape.
const JointType kJointTypes[] = {
    {"revolute", e_revoluteJoint, nullptr, readRevolute, nullptr, writeRevolute},
    {"prismatic", e_prismaticJoint, nullptr, readPrismatic, nullptr, writePrismatic},
    {"distance", e_distanceJoint, isDistance, readDistance, nullptr, writeDistance},
    {"pulley", e_pulleyJoint, nullptr, readPulley, nullptr, writePulley},
    {"mouse", e_mouseJoint, nullptr, readMouse, mouseCreated, writeMouse},
    {"gear", e_gearJoint, nullptr, readGear, nullptr, writeGear},
    {"wheel", e_wheelJoint, nullptr, readWheel, nullptr, writeWheel},
    {"weld", e_weldJoint, nullptr, readWeld, nullptr, writeWeld},
    {"friction", e_frictionJoint, nullptr, readFriction, nullptr, writeFriction},
    {"rope", e_distanceJoint, isRope, readRope, nullptr, writeRope},
};
const int kJointTypeCount = int(sizeof kJointTypes / sizeof kJointTypes[0]);

const JointType* jointTypeOfWord(const std::string& word) {
    for (const JointType& row : kJointTypes) {
        if (word == row.word) {
            return &row;
        }
    }
    return nullptr;
}

const JointType* jointTypeOf(const b2Joint* joint) {
    for (const JointType& row : kJointTypes) {
        if (row.type == joint->GetType() && (!row.isThis || row.isThis(joint))) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace scenefile
