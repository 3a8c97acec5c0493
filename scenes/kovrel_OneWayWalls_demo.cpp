#include "scenes/kovrel_OneWayWalls_demo.h"
