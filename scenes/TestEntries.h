// The program's scene table: the ten scenes in the panel's order, ended by a
// null row, and the scene that runs an opened scene file. main hands both to
// the shell; the framework itself knows no scene.
#pragma once

#include "framework/Shell.h"
#include "framework/Test.h"

extern TestRegistryEntry g_testEntries[];
extern const SceneFileHooks g_sceneFiles;
