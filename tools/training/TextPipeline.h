// Text-line finding on a page, for the test-page suite and the baseline: the page loaded as the
// program prepares it, its staves found, the engine's steps up to the components of the page run
// in the engine's order, the letter OCR started with the committed learned text file and language
// data, and the text lines found and read; then the words are matched against the ground truth's
// text objects (lyric syllables, chord names, and the marks printed as words).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "training/GroundTruth.h"
#include "training/ObjectPipeline.h"

namespace textpipeline {

// One word of the text tables, in page pixels (x1, y1 exclusive).
struct FoundWord {
  groundtruth::Box box;
  std::string text;
};
struct FoundLine {
  int type = 0;  // 0 stave text, 1 chord symbol, 2 lyrics
  std::vector<FoundWord> words;
};

struct TextRun {
  objectpipeline::RunResult run;
  std::vector<FoundLine> lyrics;     // lyric lines
  std::vector<FoundLine> stavetext;  // stave-text lines (chord symbols split one to a line)
};

// Finds the staves, runs the steps before text finding, starts the OCR and finds the text.
TextRun FindText(const objectpipeline::EnginePage& page);

// Counts of one kind: found words (or characters), those right, expected ones and those matched.
struct Count {
  int found = 0, right = 0, expected = 0, matched = 0;
};

struct TextScore {
  Count lyricWords;   // lyric-table words against the LyricText syllables, read exactly
  Count lyricLines;   // lyric lines against the lyric lines of the ground truth (in place)
  Count chordWords;   // chord-symbol words against ChordName, read exactly
  Count otherWords;   // ordinary stave-text words at a MetronomeMark or TextMark, against its words
  Count characters;   // the characters of all of these (longest common subsequence)
};

// Scores what was found against the page's ground truth. Chord names are compared without the
// accidental after the root, which the ground truth leaves out (it is a music glyph there).
TextScore ScoreText(const groundtruth::PageTruth& truth, const TextRun& found);

}  // namespace textpipeline
