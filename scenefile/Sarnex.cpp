#include "scenefile/Sarnex.h"
