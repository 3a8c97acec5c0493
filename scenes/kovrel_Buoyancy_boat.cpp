#include "scenes/kovrel_Buoyancy_boat.h"
