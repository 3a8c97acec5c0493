#include "scenes/kovrel_StickyProjectiles.h"
