// The programs that write or time the exports of the committed pieces: a piece's channels become
// the open score, as a score read from its file would stand.
#pragma once

#include <cstdint>
#include <cstring>

#include "document/ScoreMemory.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "support/GroundTruthChannels.h"

// Empties the open score and installs the piece's channels in it, with its channel count; false
// when a channel's memory could not be had.
inline bool InstallPieceAsOpenScore(const gtchannels::Piece& piece) {
  g_Document.clear();
  bool installed = true;
  gtchannels::InstallPiece(piece, g_Document, [&](int c, const chanfix::Bytes& bytes) {
    if (bytes.empty()) return;
    if (!MoreManMem(c, int32_t(bytes.size()))) {
      installed = false;
      return;
    }
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  openScan.scoreStaves = piece.score->channelCount();
  return installed;
}
