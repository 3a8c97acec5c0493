// The program's scene table: the ten scenes in the panel's order, ended by a
// null row. main hands it to the shell; the framework itself knows no scene.
#pragma once

#include "framework/Test.h"

extern TestRegistryEntry g_testEntries[];
