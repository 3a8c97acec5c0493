// See ReadBack.h.
#include "scenefile/ReadBack.h"

#include "scenefile/Guards.h"

#include <string>

// Takes the mass data Box2D reports and zeroes only a nonzero inertia that massDataUsable rejects;
// mass and centre pass through unchanged.
b2MassData massDataToWrite(const b2Body* body) {
    b2MassData massData;
    body->GetMassData(&massData);
    std::string why;
    if (massData.I != 0.0f && !massDataUsable(body, massData, &why)) {
        massData.I = 0.0f;
    }
    return massData;
}
