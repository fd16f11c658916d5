#include "render/PlaybackBand.h"

#include <algorithm>
#include <vector>

#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "records/PageRecord.h"
#include "records/PageScale.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"

namespace {

std::vector<DrawnRow>& KeptRows() {
  static std::vector<DrawnRow> rows;
  return rows;
}

// The x of a stave row's left or right end in document units: from the page's stave record,
// scaled from page-image pixels at the page image's own resolution (a factor of its own: the
// reading task sets the shared one for the page it reads); on a page without stave records or
// without a resolution, where the row was drawn.
int32_t StaveEndX(int row, bool right) {
  if (row < 0 || row >= kPageMaxStaves) return 0;
  if (row < pagenstaves && pagestaves[row].right > 0 && openScan.scannedDpi > 0) {
    const double x = right ? pagestaves[row].right : pagestaves[row].left;
    const double pixelsToMm02 = 127.0 / openScan.scannedDpi;
    return int32_t(x * pixelsToMm02 * mm0_1topix());
  }
  if (row >= kDrawnStaves) return 0;
  return right ? dstavexen[row] : dstavexst[row];
}

bool IsBarlineRow(const DrawnRow& row) {
  if (row.channel < 1 || row.channel >= kChannelSlots || !manuscriptArea[row.channel]) return false;
  if (row.offset < 0 || row.offset >= manuscriptPtr[row.channel]) return false;
  return objectClass(manuscriptArea[row.channel][row.offset]) == kClassBarline;
}

// The barline at the row's offset is followed directly by a system's end.
bool EndsSystem(const DrawnRow& row) {
  const uint8_t* data = manuscriptArea[row.channel];
  const int32_t length = getnumbytes(data + row.offset, CurrentScoreVersion);
  const int32_t next = row.offset + length;
  return length > 0 && next < manuscriptPtr[row.channel] && data[next] == kEndOfSystem;
}

}  // namespace

void KeepPlaybackBandRows() {
  const int count = std::clamp<int>(drawndata.count, 0, kDrawnRows);
  KeptRows().assign(drawndata.rows, drawndata.rows + count);
}

bool PlaybackBandOfChannel(int channel, PlaybackBandPiece* piece) {
  int32_t startX = 65536, endX = 0;
  int current = -1, found = -1;
  if (playbackStave == 0 && playbackBar == 0) {
    startX = endX = StaveEndX(0, false);
    current = 0;
  }
  int systemsEnded = 0;
  for (const DrawnRow& row : KeptRows()) {
    if (row.channel != channel || !IsBarlineRow(row)) continue;
    int bar = 0, system = 0;
    // Counted through the barline itself: the barline that closes bar k (0 = a system's first
    // bar) is number k + 1, so bar k runs from barline k to barline k + 1.
    if (getStaveAndBar(CurrentPage - 1, channel, row.offset + 1, &bar, &system) && system == playbackStave) {
      if (bar == playbackBar) {
        startX = row.x0;
        found = current = row.stave;
        endX = StaveEndX(row.stave, true);
      } else if (bar == playbackBar + 1) {
        found = row.stave;
        endX = row.x1;
        if (current < row.stave) startX = StaveEndX(row.stave, false);
        break;
      }
    }
    if (EndsSystem(row)) {
      ++systemsEnded;
      if (systemsEnded == playbackStave && playbackBar == 0) {
        startX = row.x0;
        current = row.stave;
      }
    }
  }
  if (found < 0 || found >= kDrawnStaves) return false;
  piece->row = found;
  piece->x0 = startX;
  piece->x1 = endX;
  return true;
}

void DrawPlaybackBand() {
  if (!PlayingMIDI(true)) return;
  const int channels = std::min<int>(openScan.scoreStaves, 16);
  for (int c = 1; c < channels; ++c) {
    if (!playStave[c]) continue;
    PlaybackBandPiece piece;
    if (!PlaybackBandOfChannel(c, &piece)) continue;
    CScoreRenderer::SetColour(g_PerformanceMode ? 1 : 2);
    CScoreRenderer::RectangleFill(piece.x0, -dstavey1[piece.row], piece.x1 - piece.x0,
                                  -(dstavey2[piece.row] - dstavey1[piece.row]));
  }
}
