// The bar being heard during playback, shaded on the score window's background behind the stave
// rows of the staves that play. The band walks the drawn-object table as the previous drawing of
// the page left it: playback keeps a copy of it (KeepPlaybackBandRows) each time it moves the
// display, since a new drawing empties the table before it paints the background.
#pragma once
#include <cstdint>

#include "records/DrawnRecords.h"

// Copies the drawn-object table as it stands, for the next drawings of the band.
void KeepPlaybackBandRows();

// One shaded rectangle of the band: a stave row and its x extent (document units).
struct PlaybackBandPiece {
  int row = -1;
  int32_t x0 = 0, x1 = 0;
};
// The band of stave channel `channel` for the bar `playbackBar` of system `playbackStave` of the
// page shown; false when none of its rows shows that bar.
bool PlaybackBandOfChannel(int channel, PlaybackBandPiece* piece);

// Shades the band of every channel that plays (colour 2; 1 in performance mode) while a score is
// playing or paused.
void DrawPlaybackBand();
