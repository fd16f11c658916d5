// The preference globals are defined inline in Choices.h; their values are set at start-up.
#include "platform/Choices.h"
