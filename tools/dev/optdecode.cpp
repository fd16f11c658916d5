// optdecode: decodes the staves of an own score file (".opt") into note tracks as rescoring and
// part extraction do, and prints the tracks.
//
//   optdecode SCORE.opt [ROWS]
//
// ROWS is a comma-separated list of stave numbers, each optionally followed by ":MASK" (1 the
// first voice, 2 the second, 3 both; 3 when left out); by default the first five staves with
// both voices. At most five rows are decoded. The score is read with the program's own file
// reader into the open score (nothing is copied into the music-pages folder). Printed: every
// event of every track with its values (rests first, then the note) and the objects each value
// carries, the bar-type array, and per voice the length of each bar in beat units (1/1024 of a
// whole note) against the bar length of the time signature in force ("!" where they differ).
// For developers; not part of the program. Exit status: 0 decoded, 1 the score could not be
// read or decoded, 2 usage.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/StaveChannel.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "relayout/Decode.h"
#include "relayout/RelayoutState.h"
#include "relayout/ValueTiming.h"

namespace {

bool parseRows(const char* text, std::vector<RescoreStaves>& rows) {
  std::string s = text;
  size_t at = 0;
  while (at <= s.size()) {
    const size_t comma = std::min(s.find(',', at), s.size());
    const std::string item = s.substr(at, comma - at);
    char* end = nullptr;
    const long stave = std::strtol(item.c_str(), &end, 10);
    long mask = 3;
    if (end == item.c_str() || stave < 1 || stave >= kScoreChannels) return false;
    if (*end == ':') {
      char* maskEnd = nullptr;
      mask = std::strtol(end + 1, &maskEnd, 10);
      if (maskEnd == end + 1 || *maskEnd || mask < 1 || mask > 3) return false;
    } else if (*end) {
      return false;
    }
    RescoreStaves row;
    row.staveNumber = int32_t(stave);
    row.voiceMask = uint8_t(mask);
    rows.push_back(row);
    at = comma + 1;
  }
  return !rows.empty();
}

std::string objectsText(const TQNotationNoteDuration& v) {
  std::string s;
  for (uint32_t at = 0; at < v.objectsLength;) {
    const int32_t n = objectLengthWithin(v.objects + at, int32_t(v.objectsLength - at), CurrentScoreVersion);
    if (n <= 0) {
      s += " ?";
      break;
    }
    static const char* const names[] = {"bar", "clef", "key", "time", "note", "rest", "group", "text"};
    char item[48];
    const uint8_t* o = v.objects + at;
    if (objectClass(o[0]) == kClassTimeSig) {
      std::snprintf(item, sizeof item, " time%d/%d", timeSigNumerator(o), timeSigDenominator(o));
    } else {
      std::snprintf(item, sizeof item, " %s%d", names[objectClass(o[0])], objectSubtype(o[0]));
    }
    s += item;
    at += uint32_t(n);
  }
  return s;
}

std::string valueText(const TQNotationNoteDuration& v, bool rest) {
  char line[96];
  std::snprintf(line, sizeof line, "%s code %d dots %d", rest ? "rest" : "note", v.beatCode, v.dots);
  std::string s = line;
  if (rest && v.barCount) s += " bars " + std::to_string(v.barCount);
  if (rest && v.hidden) s += " hidden";
  if (v.tupletNum != v.tupletDen) {
    std::snprintf(line, sizeof line, " tuplet %d/%d pos %d", v.tupletNum, v.tupletDen, v.tupletPosition);
    s += line;
  }
  const std::string objects = objectsText(v);
  if (!objects.empty()) s += " [" + objects.substr(1) + "]";
  return s;
}

// Per voice slot: the units of each bar, cut at the bar length of the time signature in force.
// Both slots are walked together in event order, since a time signature travels with whichever
// value comes first. A hidden whole rest that opens a bar is the padding of a whole bar.
void printBars(uint32_t track) {
  const NoteTrack& t = tonquillTracks.tracks[track];
  uint32_t barLength = 1024;
  uint32_t sum[2] = {};
  int bar[2] = {}, wrong[2] = {};
  std::string out[2];
  auto account = [&](int slot, const TQNotationNoteDuration& v, bool rest) {
    for (uint32_t at = 0; at < v.objectsLength;) {
      const uint8_t* o = v.objects + at;
      const int32_t n = objectLengthWithin(o, int32_t(v.objectsLength - at), CurrentScoreVersion);
      if (n <= 0) break;
      if (objectClass(o[0]) == kClassTimeSig) barLength = uint32_t(timeSigNumerator(o)) << timeSigBeatCode(o) << 3;
      at += uint32_t(n);
    }
    if (rest && v.barCount) {
      if (sum[slot] != 0) {
        out[slot] += " " + std::to_string(sum[slot]) + "!";
        ++wrong[slot];
        sum[slot] = 0;
      }
      out[slot] += " [" + std::to_string(v.barCount) + " bars]";
      bar[slot] += v.barCount;
      return;
    }
    if (rest && v.hidden && v.beatCode == 7 && v.dots == 0 && sum[slot] == 0) {
      sum[slot] = barLength;
    } else {
      sum[slot] += calcBeatUnitsFromDuration(&v, true);
    }
    if (sum[slot] >= barLength) {
      out[slot] += " " + std::to_string(sum[slot]) + (sum[slot] == barLength ? "" : "!");
      if (sum[slot] != barLength) ++wrong[slot];
      sum[slot] = 0;
      ++bar[slot];
    }
  };
  for (uint32_t i = 0; i < t.numNotes; ++i) {
    const NotesFound& e = t.notes[i];
    if (e.voice > 1 || e.numRestDurations == -1) continue;
    for (int32_t r = 0; r < e.numRestDurations; ++r) account(e.voice, e.restDurations[r], true);
    for (int32_t k = 0; k < e.numNoteDurations; ++k) {
      if (!e.arrhythmic) account(e.voice, e.noteDurations[k], false);
    }
  }
  for (int slot = 0; slot < 2; ++slot) {
    if (sum[slot]) {
      out[slot] += " " + std::to_string(sum[slot]) + "!";
      ++wrong[slot];
    }
    std::printf("  voice slot %d bars (%d, %d not adding up):%s\n", slot, bar[slot], wrong[slot], out[slot].c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s SCORE.opt [STAVE[:MASK],...]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "optdecode: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  g_Document.clear();
  ManscrptParse info;
  if (!parseManscrpt(bytes.data(), bytes.size(), false, false, g_Document, info)) {
    std::fprintf(stderr, "optdecode: %s is not a score file the program reads (message %d at offset %ld)\n", argv[1],
                 info.message, info.failOffset);
    return 1;
  }
  openScan.scoreStaves = std::max(info.channels, 0);
  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;

  std::vector<RescoreStaves> rows;
  if (argc == 3) {
    if (!parseRows(argv[2], rows)) {
      std::fprintf(stderr, "optdecode: bad rows \"%s\"\n", argv[2]);
      return 2;
    }
  } else {
    for (int s = 1; s < openScan.scoreStaves && s <= kMaxDecodedRows; ++s) {
      RescoreStaves row;
      row.staveNumber = s;
      row.voiceMask = 3;
      rows.push_back(row);
    }
  }
  std::vector<int32_t> barTypes(kMaxBarTypes, 0);
  AbsolutePageData pageData;
  if (!KTFormatDecode(rows.data(), int(rows.size()), barTypes.data(), &pageData)) {
    std::fprintf(stderr, "optdecode: the score could not be decoded\n");
    return 1;
  }
  std::printf("page %d x %d, margins %d %d %d %d, page texts %u bytes\n", pageData.pageWidth, pageData.pageHeight,
              pageData.margins[0], pageData.margins[1], pageData.margins[2], pageData.margins[3],
              pageData.textLength);
  std::string bars;
  int lastBar = kMaxBarTypes;
  while (lastBar > 0 && barTypes[size_t(lastBar - 1)] == 0) --lastBar;
  for (int i = 0; i < lastBar; ++i) bars += barTypes[size_t(i)] ? char(barTypes[size_t(i)]) : '.';
  std::printf("bar types (%d): %s\n", lastBar, bars.c_str());
  for (uint32_t t = 0; t < tonquillTracks.numTracks; ++t) {
    const NoteTrack& track = tonquillTracks.tracks[t];
    std::printf("track %u: %u events\n", t, track.numNotes);
    for (uint32_t i = 0; i < track.numNotes; ++i) {
      const NotesFound& e = track.notes[i];
      std::printf("  event %u slot %d chord %g%s\n", i, e.voice, double(e.chordLink), e.arrhythmic ? " arrhythmic" : "");
      for (int32_t r = 0; r < e.numRestDurations; ++r) std::printf("    %s\n", valueText(e.restDurations[r], true).c_str());
      for (int32_t k = 0; k < e.numNoteDurations; ++k) std::printf("    %s\n", valueText(e.noteDurations[k], false).c_str());
    }
    printBars(t);
  }
  TQRemoveAllTracks(true, true);
  std::free(pageData.textBytes);
  return 0;
}
