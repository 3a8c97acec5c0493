#include "scenes/kovrel_OneWayWalls.h"
