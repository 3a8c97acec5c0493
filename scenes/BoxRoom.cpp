/*
 * One polygon shape serves all four boxes: CreateFixture clones the shape it is given, so `box`
 * can be reset between calls and `def`, a copy, may point at this local.
 */
#include "scenes/BoxRoom.h"

BoxRoom addBoxRoom(b2Body* ground, float halfSize, b2FixtureDef def) {
    b2PolygonShape box;
    def.shape = &box;
    BoxRoom room;
    box.SetAsBox(halfSize, 1.0f, b2Vec2(0.0f, 0.0f), 0.0f);
    room.floor = ground->CreateFixture(&def);
    box.SetAsBox(halfSize, 1.0f, b2Vec2(0.0f, 2.0f * halfSize), 0.0f);
    room.ceiling = ground->CreateFixture(&def);
    box.SetAsBox(1.0f, halfSize, b2Vec2(-halfSize, halfSize), 0.0f);
    room.leftWall = ground->CreateFixture(&def);
    box.SetAsBox(1.0f, halfSize, b2Vec2(halfSize, halfSize), 0.0f);
    room.rightWall = ground->CreateFixture(&def);
    return room;
}
