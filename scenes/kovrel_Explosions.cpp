#include "scenes/kovrel_Explosions.h"
