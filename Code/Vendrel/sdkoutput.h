// The preparation of the engine's manuscript model for its own writers, and the forwarders to
// them.
#pragma once

#include "mscrptio.h"

struct filelocation;  // getfpath.h

// Makes the score regular, gives it times and voices (triplets looked for as configured),
// attaches slurs, lyrics and dynamics and fills in pitches and bar start times. Returns null,
// the rationalisation's tag, or "Xmstoomanystv" when a system has more staves than the
// writers' part map holds (nothing is changed then).
errortag preparescoreforsdkoutput(MScriptScore* score);

// The MIDI writer in its ordinary mode from the first bar.
errortag savesdkmidi(MScriptScore* score, const filelocation* path);
