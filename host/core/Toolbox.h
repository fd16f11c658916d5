// Small toolbox services with no better home: the feature query and the system beep.
#pragma once
#include "host/core/MacTypes.h"

constexpr OSErr gestaltUndefSelectorErr = -5551;

// Answers the feature selectors the program asks; gestaltUndefSelectorErr for any other.
OSErr Gestalt(OSType selector, long* response);

// The system alert sound: the terminal bell, when the program has a terminal.
void SysBeep(short duration);
// The alert sounds made since the program started (scripted runs wait for refusals by it).
int SysBeepCount();
