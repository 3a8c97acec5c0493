#include "scenes/kovrel_Buoyancy.h"
