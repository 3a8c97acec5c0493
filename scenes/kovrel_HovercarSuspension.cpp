#include "scenes/kovrel_HovercarSuspension.h"
