// Pass-throughs of steps and writers that are not connected yet (see PendingSteps.h).
#include "assembly/PendingSteps.h"

