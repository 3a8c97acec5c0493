#include "scenes/kovrel_Trajectories.h"
