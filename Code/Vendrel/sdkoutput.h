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

// The NIFF writer with the chords whose time is not known.
errortag savesdkniff(MScriptScore* score, const filelocation* path);
// The MIDI writer in its ordinary mode from the first bar.
errortag savesdkmidi(MScriptScore* score, const filelocation* path);
// The MusicXML 1.0 and 1.1 writers.
errortag savesdkmxml(MScriptScore* score, const filelocation* path);
errortag savesdkmxml11(MScriptScore* score, const filelocation* path);

// The formats of the stand-alone output in the order they are written: the word that selects
// each in the configured format text and the extension its file takes when several are written.
inline constexpr int sdkoutput_nofformats = 5;
const char* sdkoutput_formatword(int format);
const char* sdkoutput_formatextension(int format);
// Whether the format text selects the format: its word occurs anywhere in it, case-sensitive
// ("MXML11" therefore selects the MusicXML 1.0 writer too).
bool sdkoutput_selects(const char* text, int format);

// The file a format is written to: with one format selected the path as given; with several the
// path with the format's extension, which replaces an extension of one of the formats that
// ends the path's last component and is appended otherwise. False when it does not fit.
bool sdkoutput_formatpath(filelocation* out, const filelocation* path, int format, int nofselected);

// Writes thescore in the formats the configured text names (config_outputformat): "Xbadvndrcfg"
// and nothing written when it names none. Unless the text names "QVX" and raw output is on, the
// score is prepared first (preparescoreforsdkoutput; its tag ends the output before any file).
// Then each selected format in order, QVX, NIFF, MXML, MXML11, MIDI, to its own file
// (sdkoutput_formatpath): the writer writes a temporary file beside the target, which replaces
// the target only when the writer returns no tag and is removed otherwise, so a failing writer
// leaves the earlier file at its target. The first tag ends the sequence.
errortag mscript_output(const filelocation* path);
