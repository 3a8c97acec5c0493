#include "scenefile/JointTypes.h"

#include <cstring>

#include "b2compat/B2Compat.h"
#include "scenefile/ReaderFields.h"
#include "scenefile/Sarnex.h"
#include "scenefile/WorldLimits.h"
#include "scenefile/WriterSinks.h"

#include <cmath>
#include <vector>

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

// Box2D 2.4 springs have a stiffness and a damping; the format gives a
// frequency and a damping ratio, from which the reader computes them with
// the masses of the two bodies. Where no frequency and ratio give them back
// exactly (a spring made with its stiffness rather than a frequency), the
// two are written too, and the reader takes them as they stand. A 2.3
// spring of a negative frequency or ratio has a negative stiffness or
// damping, which the reader refuses in those keys: it is written as its
// frequency and ratio alone, as it was read.
bool exactSpringReadsBack(float stiffness, float damping) {
    return stiffness >= 0.0f && damping >= 0.0f;
}

void writeExactSpring(DocumentSink& sink, const SpringFrequency& spring, float stiffness, float damping,
                      const b2Body* a, const b2Body* b) {
    const SpringParams back = linearSpring(spring.frequencyHz, spring.dampingRatio, a, b);
    if ((back.stiffness != stiffness || back.damping != damping) &&
        exactSpringReadsBack(stiffness, damping)) {
        sink.number("stiffness", stiffness);
        sink.number("damping", damping);
    }
}

// Only the keys themselves are checked: a spring a 2.3 file gives (a
// negative ratio included) reads as it always did. Such a spring has a
// negative damping, which the writer then gives exactly, so the damping
// key takes any finite number; Box2D asserts on neither sign.
void readExactSpring(Fields& f, float* stiffness, float* damping) {
    if (f.at("stiffness")) {
        *stiffness = f.nonNegative("stiffness");
    }
    if (f.at("damping")) {
        *damping = f.number("damping");
    }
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

// The float `steps` representable floats above (or below, for a negative
// count) `v`.
float floatSteps(float v, int steps) {
    for (; steps > 0; --steps) {
        v = std::nextafter(v, INFINITY);
    }
    for (; steps < 0; ++steps) {
        v = std::nextafter(v, -INFINITY);
    }
    return v;
}

// The library normalises a prismatic joint's axis when it makes the
// joint, and normalising the unit axis it keeps (which the writer writes)
// may move it by a unit in the last place. The axis to make the joint with
// is then a vector a few float steps away that normalises to it exactly,
// where there is one.
b2Vec2 axisNormalisingTo(const b2Vec2& axis) {
    const auto normalised = [](b2Vec2 v) {
        v.Normalize();
        return v;
    };
    if (normalised(axis) == axis || !isFinite(axis)) {
        return axis;
    }
    const int kSteps = 4;
    for (int dx = -kSteps; dx <= kSteps; ++dx) {
        for (int dy = -kSteps; dy <= kSteps; ++dy) {
            const b2Vec2 candidate(floatSteps(axis.x, dx), floatSteps(axis.y, dy));
            if (normalised(candidate) == axis) {
                return candidate;
            }
        }
    }
    return axis;
}

void readPrismatic(JointReading& r) {
    Fields& f = r.fields;
    b2PrismaticJointDef& d = r.define<b2PrismaticJointDef>();
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    d.localAxisA = axisNormalisingTo(f.at("localAxisA") ? f.vector("localAxisA") : f.vector("localAxis1"));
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
    // What the 2.3 keys cannot say: limits beside a spring, a spring of
    // its own stiffness.
    d.minLength = f.number("minLength", d.minLength);
    d.maxLength = f.number("maxLength", d.maxLength);
    readExactSpring(f, &d.stiffness, &d.damping);
    if (f.ok() && !springUsable(r, d.stiffness, d.damping)) {
        f.problem(Code::kBadJoint, "spring is out of range");
    }
}

void writeDistance(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2DistanceJoint* j = static_cast<const b2DistanceJoint*>(joint);
    writeLocalAnchors(sink, j);
    // A joint held at one length is rigid whatever its stiffness and rest
    // length say.
    const bool rigid = j->GetMinLength() == j->GetMaxLength();
    SpringFrequency spring;
    if (!rigid) {
        spring =
            linearFrequencyExact(j->GetStiffness(), j->GetDamping(), joint->GetBodyA(), joint->GetBodyB());
    }
    sink.number("length", rigid ? j->GetMinLength() : j->GetLength());
    sink.number("frequency", spring.frequencyHz);
    sink.number("dampingRatio", spring.dampingRatio);
    if (rigid) {
        return;
    }
    // The limits the reader gives a joint of these keys (the library keeps
    // a minimum of at least b2_linearSlop), and where this one differs.
    b2DistanceJointDef back;
    back.bodyA = joint->GetBodyA();
    back.bodyB = joint->GetBodyB();
    setDistanceJoint23(back, j->GetLength(), spring.frequencyHz, spring.dampingRatio);
    if (j->GetMinLength() != b2Max(back.minLength, b2_linearSlop) || back.minLength == back.maxLength) {
        sink.number("minLength", j->GetMinLength());
    }
    if (j->GetMaxLength() != back.maxLength || back.minLength == back.maxLength) {
        sink.number("maxLength", j->GetMaxLength());
    }
    if ((back.stiffness != j->GetStiffness() || back.damping != j->GetDamping()) &&
        exactSpringReadsBack(j->GetStiffness(), j->GetDamping())) {
        sink.number("stiffness", j->GetStiffness());
        sink.number("damping", j->GetDamping());
    }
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
    d.minLength = f.number("minLength", d.minLength);
}

void writeRope(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2DistanceJoint* j = static_cast<const b2DistanceJoint*>(joint);
    writeLocalAnchors(sink, j);
    sink.number("maxLength", j->GetMaxLength());
    // A rope may shorten to nothing (the library keeps b2_linearSlop).
    if (j->GetMinLength() != b2_linearSlop) {
        sink.number("minLength", j->GetMinLength());
    }
}

void readPulley(JointReading& r) {
    Fields& f = r.fields;
    b2PulleyJointDef& d = r.define<b2PulleyJointDef>();
    d.groundAnchorA = f.vector("groundAnchorA");
    d.groundAnchorB = f.vector("groundAnchorB");
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    // The lengths the joint holds together, where they are not the current
    // ones.
    d.lengthA = f.number("restLengthA", f.number("lengthA"));
    d.lengthB = f.number("restLengthB", f.number("lengthB"));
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

// The pulley joint has no getters for its anchors in body coordinates;
// turning its world anchors back would round them.
struct PulleyAnchors : b2PulleyJoint {
    static b2Vec2 b2PulleyJoint::*anchorA() { return &PulleyAnchors::m_localAnchorA; }
    static b2Vec2 b2PulleyJoint::*anchorB() { return &PulleyAnchors::m_localAnchorB; }
};

void writePulley(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2PulleyJoint* j = static_cast<const b2PulleyJoint*>(joint);
    sink.vector("groundAnchorA", j->GetGroundAnchorA());
    sink.vector("groundAnchorB", j->GetGroundAnchorB());
    sink.vector("anchorA", j->*PulleyAnchors::anchorA());
    sink.vector("anchorB", j->*PulleyAnchors::anchorB());
    sink.number("lengthA", j->GetCurrentLengthA());
    sink.number("lengthB", j->GetCurrentLengthB());
    // What the joint holds together is the sum of the lengths it was made
    // with, which the current lengths give only where nothing moved (and
    // the world anchors rounded back to them).
    if (j->GetLengthA() != j->GetCurrentLengthA() || j->GetLengthB() != j->GetCurrentLengthB()) {
        sink.number("restLengthA", j->GetLengthA());
        sink.number("restLengthB", j->GetLengthB());
    }
    sink.number("ratio", j->GetRatio());
}

// The mouse joint has no getter or setter for its anchor in body B's
// coordinates.
struct MouseAnchor : b2MouseJoint {
    static b2Vec2 b2MouseJoint::*anchorB() { return &MouseAnchor::m_localAnchorB; }
};

void readMouse(JointReading& r) {
    Fields& f = r.fields;
    b2MouseJointDef& d = r.define<b2MouseJointDef>();
    r.target = f.vector("target");
    d.target = f.vector("anchorB");
    d.maxForce = f.number("maxForce");
    const float frequency = f.number("frequency");
    const float ratio = f.number("dampingRatio");
    setMouseJointSpring(d, frequency, ratio);
    readExactSpring(f, &d.stiffness, &d.damping);
    // The anchor in body B's coordinates, where the writer found that the
    // world point does not give it.
    if (f.at("localAnchorB")) {
        r.localAnchor = f.vector("localAnchorB");
        r.hasLocalAnchor = true;
        std::string outside;
        if (f.ok() && !anchorInRange("\"localAnchorB\"", r.localAnchor, &outside)) {
            f.problem(Code::kOutOfRange, outside, f.at("localAnchorB"));
        }
    }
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
// body B; now it pulls towards the file's target, from the file's anchor in
// body B's coordinates where it gives one.
void mouseCreated(b2Joint* joint, const JointReading& r) {
    b2MouseJoint* mouse = static_cast<b2MouseJoint*>(joint);
    mouse->SetTarget(r.target);
    if (r.hasLocalAnchor) {
        mouse->*MouseAnchor::anchorB() = r.localAnchor;
    }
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
    writeExactSpring(sink, spring, j->GetStiffness(), j->GetDamping(), joint->GetBodyA(), joint->GetBodyB());
    // The anchor as the joint keeps it, where turning the world point into
    // body B's coordinates again would round it.
    const b2Vec2 local = j->*MouseAnchor::anchorB();
    if (!(b2MulT(joint->GetBodyB()->GetTransform(), joint->GetAnchorB()) == local)) {
        sink.vector("localAnchorB", local);
    }
}

void readGear(JointReading& r) {
    Fields& f = r.fields;
    b2GearJointDef& d = r.define<b2GearJointDef>();
    const char* keys[2] = {"joint1", "joint2"};
    int64_t positions[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        f.wideInteger(keys[k], &positions[k]);
    }
    // Made right after that joint, so the joints it joins are older.
    int64_t after = 0;
    if (f.wideInteger("createdAfter", &after) && f.ok() &&
        (after < 0 || after > positions[0] || after > positions[1])) {
        f.problem(Code::kBadJoint,
                  "\"createdAfter\" (" + std::to_string(after) +
                      ") is not a joint at or before both joined joints",
                  f.at("createdAfter"));
    }
    b2Joint* joined[2] = {nullptr, nullptr};
    for (int k = 0; k < 2 && f.ok(); ++k) {
        const int64_t position = positions[k];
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
    // The library lists the newest joint first: the first other joint
    // after this one in its list was made just before it. Where that is not
    // the newest of them, joints were made after the gear joint, and the
    // order of each body's joints, which the solver follows, says so.
    for (b2Joint* older = joint->GetNext(); older; older = older->GetNext()) {
        if (older->GetType() != e_gearJoint) {
            const int after = sarnex.lookupJointIndex(older);
            if (after != 0) {
                sink.integer("createdAfter", after);
            }
            break;
        }
    }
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
    readExactSpring(f, &d.stiffness, &d.damping);
    d.enableLimit = f.flag("enableLimit", false);
    d.lowerTranslation = f.number("lowerLimit");
    d.upperTranslation = f.number("upperLimit");
    if (f.ok() && d.lowerTranslation > d.upperTranslation) {
        f.problem(Code::kBadJoint, "\"lowerLimit\" is above \"upperLimit\"", f.at("lowerLimit"));
    }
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
    writeExactSpring(sink, spring, j->GetStiffness(), j->GetDamping(), joint->GetBodyA(), joint->GetBodyB());
    // Box2D 2.4 gave the wheel joint a limit; the keys are prismatic's.
    if (j->IsLimitEnabled()) {
        sink.boolean("enableLimit", true);
    }
    if (j->GetLowerLimit() != 0.0f) {
        sink.number("lowerLimit", j->GetLowerLimit());
    }
    if (j->GetUpperLimit() != 0.0f) {
        sink.number("upperLimit", j->GetUpperLimit());
    }
}

// A weld joint's "refAngle" is written and read as 0, as the format has
// always read it, so that files written before read as they did. Its own
// key, "referenceAngle", written only when the angle is not 0, gives it
// back, and the 2.4 spring is written as the library keeps it.
void readWeld(JointReading& r) {
    Fields& f = r.fields;
    b2WeldJointDef& d = r.define<b2WeldJointDef>();
    d.localAnchorA = f.vector("anchorA");
    d.localAnchorB = f.vector("anchorB");
    d.referenceAngle = f.number("referenceAngle");
    d.stiffness = f.nonNegative("stiffness");
    d.damping = f.nonNegative("damping");
}

void writeWeld(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2WeldJoint* j = static_cast<const b2WeldJoint*>(joint);
    writeLocalAnchors(sink, j);
    sink.number("refAngle", j->GetReferenceAngle());
    if (j->GetReferenceAngle() != 0.0f) {
        sink.number("referenceAngle", j->GetReferenceAngle());
    }
    if (j->GetStiffness() != 0.0f) {
        sink.number("stiffness", j->GetStiffness());
    }
    if (j->GetDamping() != 0.0f) {
        sink.number("damping", j->GetDamping());
    }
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

// Absent keys keep the library's defaults (a force and a torque of 1, a
// correction factor of 0.3); its setters assert on negative forces and on
// a factor outside [0, 1].
void readMotor(JointReading& r) {
    Fields& f = r.fields;
    b2MotorJointDef& d = r.define<b2MotorJointDef>();
    d.linearOffset = f.vector("linearOffset", d.linearOffset);
    d.angularOffset = f.number("angularOffset", d.angularOffset);
    d.maxForce = f.nonNegative("maxForce", d.maxForce);
    d.maxTorque = f.nonNegative("maxTorque", d.maxTorque);
    d.correctionFactor = f.number("correctionFactor", d.correctionFactor);
    if (f.ok() && !(d.correctionFactor >= 0.0f && d.correctionFactor <= 1.0f)) {
        f.problem(Code::kBadJoint, "\"correctionFactor\" is not within 0 to 1", f.at("correctionFactor"));
    }
}

void writeMotor(DocumentSink& sink, b2Joint* joint, Sarnex&) {
    const b2MotorJoint* j = static_cast<const b2MotorJoint*>(joint);
    sink.vector("linearOffset", j->GetLinearOffset());
    sink.number("angularOffset", j->GetAngularOffset());
    sink.number("maxForce", j->GetMaxForce());
    sink.number("maxTorque", j->GetMaxTorque());
    sink.number("correctionFactor", j->GetCorrectionFactor());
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
    {"motor", e_motorJoint, nullptr, readMotor, nullptr, writeMotor},
};
const int kJointTypeCount = int(sizeof kJointTypes / sizeof kJointTypes[0]);

const JointType* jointTypeOfWord(const std::string& word) {
    return jointTypeOfWord(word.data(), word.size());
}

const JointType* jointTypeOfWord(const char* word, size_t length) {
    // The words' lengths and first eight bytes, worked out once.
    static const std::vector<std::pair<size_t, uint64_t>> words = [] {
        std::vector<std::pair<size_t, uint64_t>> w;
        for (const JointType& row : kJointTypes) {
            const size_t n = std::strlen(row.word);
            w.emplace_back(n, namePrefix(row.word, n));
        }
        return w;
    }();
    const uint64_t prefix = namePrefix(word, length);
    for (int i = 0; i < kJointTypeCount; ++i) {
        const auto& w = words[size_t(i)];
        if (w.first == length && w.second == prefix && sameTail(kJointTypes[i].word, word, length)) {
            return &kJointTypes[i];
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
