// The samples page reading's classifiers are built from and measured on: fret characters of
// tablature staves for the character recogniser, and filled heads with cut-outs of other symbols
// for the n-tuple notehead check, all found through a page's ground truth.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace classifiersamples {

// A fret number of one digit (or, on the tab training pieces, the dead note x before each rest):
// the box of its ink, x1 and y1 exclusive. The tab line gives the string (standard tuning), the
// note's pitch the fret.
struct CharSample {
  char ch;
  int x0, y0, x1, y1;
  double lineY = -1;      // the centre of its string's line at the box's centre (-1: none found)
  int lineThickness = 0;  // that stave's line thickness, whole pixels (at least 1)
};
std::vector<CharSample> FretCharacters(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                                       const objectpipeline::EnginePage& page);
// The sample with its string's line drawn back across its box, as a page whose engraving runs the
// tab line through the numbers shows it: rows of the line's thickness centred on its y, from the
// box's left to its right. Nothing is drawn without a line.
void DrawStringLine(objectpipeline::EnginePage& page, const CharSample& s);

// An 8 x 8 grey grid: a filled head (quarter or shorter, not a grace note) cut at its box from the
// page with its lines, context 1 on a line and 0 in a space; or a head-sized box at the centre of
// an accidental, rest, clef or flag (head false), which must not pass for a head.
struct ShapeCut {
  bool head;
  int context;
  std::vector<uint8_t> grey;
};
std::vector<ShapeCut> HeadCuts(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                               const objectpipeline::EnginePage& page);

// A window of the big-symbol template search at a symbol of the ground truth, cut from the page
// with its stave lines removed: two gaps tall (truncated) with its top at the stave position
// `band` (half gaps, 4 the top line), G2r = two gaps rounded wide, its left edge at the symbol's
// leftmost ink in the band. `code` is the symbol code the search should answer: treble and bass
// clefs 2 and 8 (one window per component, `component` 0 the highest), small treble and bass clefs
// 81 and 87, time digits 32 to 41 (upper number at band 4, lower at band 8; single digits only),
// cut time 43, rests 64 to 72, the four-bar rest block 73 (a longa rest) and multirests 74 (the
// bar; a multirest of one, two or four bars printed as a whole, breve or longa rest is that rest).
// `room` is the width from the left edge to the symbol's right.
struct BigWindow {
  int code, component, band;
  int w, h, room;
  std::vector<uint8_t> grid;    // 2 + 64 bytes: the 8 x 16 grid the search compares
  std::vector<uint8_t> pixels;  // the window alone, rows of whole 32-bit words
  int spot = 0;                 // for windows where no searched symbol stands: the place they share
};
// The bands of the components of a clef cut in parts (treble 2, bass 8); empty for other codes.
const std::vector<int>& ClefBands(int code);
std::vector<BigWindow> BigSymbolWindows(const groundtruth::PageTruth& truth, const objectpipeline::EnginePage& removed);
// Windows the search would try where no clef, time signature or rest stands (code -1), for a
// template that must not fire there: at every band of each five-line stave, from the left edge of
// each other symbol of the stave (heads, stems, beams, flags, accidentals, texts, ...) and from
// `randomPerStave` places along it chosen at random (seeded by the page), each as the search finds
// it (from the first ink) at the band's height and a slight shift above and below; the windows of
// one place and band share `spot` (numbered from 0 on the page). Windows reaching into the box of
// a searched symbol are left out. Of the places and bands, in order, only every `stride`-th from
// `offset` on is cut.
std::vector<BigWindow> BigNegativeWindows(const groundtruth::PageTruth& truth,
                                          const objectpipeline::EnginePage& removed, int randomPerStave,
                                          int stride = 1, int offset = 0);
// Whether a template whose band field is p is tried at band m (p 14: the bands 4 and 8 of a time
// signature's numbers; 15: every band).
bool TemplateAppliesAt(int p, int m);
// The big-symbol search's first choice for a window: among the first records of the loaded 8 x 16
// blocks from block 1 on that the search tries at the window's band, the one most similar (its
// similarity measure and parameters); its code and component, and the similarity (0 when none).
struct BigChoice {
  int code = 0, component = 0, score = 0;
};
BigChoice ChooseBigTemplate(const BigWindow& w);

// The character recogniser's reading of a sample, and the best certainty of the loaded n-tuple
// blocks of kind 1 for a cut (for a head those of its context; for anything else all of them).
int ReadCharacter(const objectpipeline::EnginePage& page, const CharSample& s, char16_t* out);
// Whether the character read is the sample's: a plain stroke read as I is the fret number 1, as
// the tablature reader takes it where it does not run on beyond the number.
bool ReadAsFretCharacter(char16_t read, char ch);
int HeadCertainty(const ShapeCut& cut);

// Loads the committed "TextChrs", "XxXData" and "Notation" of the source tree's Resources unless
// all three are loaded.
bool LoadCommittedClassifierData(std::string& error);

}  // namespace classifiersamples
