// The preparation of the engine's manuscript model for its own writers.
#pragma once

#include "mscrptio.h"

// Makes the score regular, gives it times and voices (triplets looked for as configured),
// attaches slurs, lyrics and dynamics and fills in pitches and bar start times. Returns null,
// the rationalisation's tag, or "Xmstoomanystv" when the first system has more staves than the
// writers' part map holds (nothing is changed then).
errortag preparescoreforsdkoutput(MScriptScore* score);
