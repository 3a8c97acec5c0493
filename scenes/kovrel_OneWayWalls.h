#pragma once

#include "framework/Test.h"

// Placeholder until the scene is built.
class kovrel_OneWayWalls : public Test {
public:
    static Test* Create() { return new kovrel_OneWayWalls; }
};
