// The scene table: the panel's list, in this order; row 0 is shown at
// start-up. The null row ends it.
#include "scenes/TestEntries.h"

#include "scenes/kovrel_Buoyancy.h"
#include "scenes/kovrel_Buoyancy_boat.h"
#include "scenes/kovrel_Conveyors.h"
#include "scenes/kovrel_Explosions.h"
#include "scenes/kovrel_HovercarSuspension.h"
#include "scenes/kovrel_OneWayWalls.h"
#include "scenes/kovrel_OneWayWalls_demo.h"
#include "scenes/kovrel_SceneFile.h"
#include "scenes/kovrel_StickyProjectiles.h"
#include "scenes/kovrel_TopdownCarRaceTrack.h"
#include "scenes/kovrel_Trajectories.h"

// Each row pairs a text with a function that builds the scene when called, so the table itself
// creates none. The header declares the array without a size, so code elsewhere cannot count the
// rows and needs the null row; a new scene goes above it.
TestRegistryEntry g_testEntries[] = {
    {"Explosions", kovrel_Explosions::Create},
    {"Buoyancy", kovrel_Buoyancy::Create},
    {"Buoyancy - boat", kovrel_Buoyancy_boat::Create},
    {"One-way walls example", kovrel_OneWayWalls_demo::Create},
    {"One-way walls", kovrel_OneWayWalls::Create},
    {"Top-down car race", kovrel_TopdownCarRaceTrack::Create},
    {"Hovercar suspension", kovrel_HovercarSuspension::Create},
    {"Sticky projectiles", kovrel_StickyProjectiles::Create},
    {"Trajectories", kovrel_Trajectories::Create},
    {"Conveyor belts", kovrel_Conveyors::Create},
    {nullptr, nullptr},
};

// The functions are matched to the hooks by position. A const object is private to its source file
// by default; the extern declaration in the header makes this one visible elsewhere.
const SceneFileHooks g_sceneFiles = {kovrel_SceneFile::Open, kovrel_SceneFile::Describe,
                                     kovrel_SceneFile::Save};
