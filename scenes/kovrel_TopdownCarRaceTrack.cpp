#include "scenes/kovrel_TopdownCarRaceTrack.h"
