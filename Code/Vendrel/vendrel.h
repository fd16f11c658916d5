// Entry points of the recognition engine: stave finding.
//
// The engine's modules, by stage. Nothing in the program calls the engine yet (the reading task
// will, through these entry points). Marks: [E] run by these entry points, or loaded for them;
// [P] run only by the test-page suites' object pipeline and the developer tools, no entry point
// reaches it yet; [-] no caller outside its own tests yet.
//
// Services
//   environ        [E] internal checks, error tags, the last error, multitasking hooks
//   heapmem        [E] the engine heap (blocks in module-owned slots, growing arrays)
//   sheapmem       [E] the plain heap; heapblocks: the block keeping both heaps share
//   config         [E] fixed configuration values read through accessors
//   progress       [E] progress hooks, empty here (progress comes through the callbacks)
//   getfpath       [E] locations of the engine's data files (the learned files, the language)
//   ioutils        [E] text reading of the engine's data files
//   intmath        [E] integer maths: rounding, fixed point, square roots, interpolation
//   sort, smooth   [E] sorting; integer Gaussian smoothing of profiles and feature images
//   geometry       [P] plane geometry on integer points
//   bitstrea       [E] bit streams and bit-stream shapes
//   grange         [E] bucketed spatial index of keys by position
//   merger         [E] agglomerative clusterer; mergerec: its merge records
// The page
//   onebpp         [E] the 1-bit page image and other 1-bit images
//   vertsegs       [E] vertical black runs of the page
//   concmpts       [P] connected components of the page as bit-stream shapes
//   origccs        [P] connected components of the page as it is, stave lines included
//   pixerase       [P] erasing the pixels of found objects (pixeraseobj: their shapes)
// Staves
//   findstav       [E] stave-line elements (findstavel) and stave-line models (findstavmod)
//   findstavfin    [E] stave finishing: real staves, dominant spacing, systems and braces
//   stavequery     [E] stave queries and the stave-line eraser
//   findskew       [E] page scale and skew
// Line-and-head objects
//   lnheadpt       [P] point index of the ends of beams, ledger lines, heads, stems, ...
//   findstem       [P] stems
//   findbeam       [P] beams
//   findhead       [P] the notehead store; findheadsearch: the notehead finder
//   findbarl       [P] barlines
//   findledg       [P] ledger lines
//   findslur       [P] slurs and ties
//   findhpin       [P] hairpins
//   findtupb       [P] tuplet brackets
//   joints         [P] whether two objects fit together (head and stem, beam and stem, ...)
// Symbols
//   edgefeat       [E] edge-direction feature vectors and their distance
//   musfeat        [E] music-symbol feature vectors
//   muslref        [E] learned symbol and notehead patterns (loaded before stave finding)
//   mclassif       [E] music-symbol classifier (its brace test runs in stave finishing)
//   mocgcalc       [P] type calculus of the symbol codes and position queries over symbols
//   fxdszsym       [P] store of the page's fixed-size symbols
//   fssatoms       [P] atoms of fixed-size symbols; fssdecom: their decompositions into symbols
//   fssrecog       [P] fixed-size symbol recognition from atom clusters
// Hypotheses
//   mocgraph       [P] the hypothesis graph: vertices, edges, marks, save and restore
//   makemocg       [P] building the graph: line-and-head joints, symbol joints, key signatures
//   ambigres       [P] ambiguity resolution: probabilities, deletions, overlap rounds, two voices
// Text: the letter recogniser
//   findtext       [-] the page's text-line and word tables; findtextread: table text, costs,
//                      line style and the lyric, chord-line and stave-text tests of a read line
//   readline       [-] the text line being read: its runs and per-column ink
//   findcuts       [-] letter cut candidates of a line; fragments: fragments, joins, gaps
//   lettersg       [-] letter shapes of a line; segpaths: k-best segmentations
//   wordseg        [-] word shapes of a line; posnscal: the line's position and scale model
//   candlist       [-] candidate lists of classified letter shapes, cached per fragment range
//   tclassif       [-] letter classifier: features and the three-level reference cascade
//   ocrtext        [-] the letter OCR's entry: start-up, reading one text line into words
//   textshort      [-] short text lines: text-like components, clustering, drawing and reading
//   segspell       [-] word spelling, bad-segmentation costs and re-segmentation of bad words
//   textlref       [-] learned text references; ocralloc: per-line arrays of the recogniser
//   spell          [-] language model: character classes, punctuation, costs, n-grams
//   userdict       [-] the user dictionary
// Output
//   exptniff       [-] the NIFF writer (only its tidy-up is part of this program)
//
// Results: 0 finished; 1 stopped by the cancellation callback or failed early; 9999 the stave
// finisher produced an error tag (no staves, or staves too big). Progress is reported as a
// percentage; the cancellation callback is called with 1 and a result of 0 stops the work.
// Either callback may be null.
//
// Every entry point registers the heaps' failure functions (heapoutofmemory, sheapoutofmemory)
// when it starts and keeps the tag (and for a broken check or an array that could not grow, the
// source file and line) of what ended it as the engine's last error, environ_lasterror(): none
// when it finished or its cancellation callback stopped it, so a result of 1 from a stop and
// from a failure are told apart.
#pragma once

#include <cstdint>

#include "environ.h"
#include "findstavfin.h"

typedef void (*vendrel_progressfunction)(int percent);
typedef int (*vendrel_cancelfunction)(int flag);

// The engine finds the five-line staves of the page (and the six-line ones when asked).
int VendrelFindFiveLineStaves(bool alsoSixLine, vendrel_progressfunction progress, vendrel_cancelfunction cancel);
// The staves the application found, refined on the page and finished in their own systems;
// offsets: per stave 6 x 1024 line offsets below the top line. The cancellation callback is not
// polled. 0, or 9999 when the finishing gives an error tag or a stave cannot be taken.
int VendrelUseKanteloStaves(const vendrel_kantelostave* staves, const std::int16_t* offsets, int count,
                            vendrel_progressfunction progress, vendrel_cancelfunction cancel);
// The full search over every line count 5, 6, 4, 3, 2, 1.
int VendrelFindStaves(vendrel_progressfunction progress, vendrel_cancelfunction cancel);

// Frees everything every engine module holds (the page image, the runs, the staves and every
// finder's records); may run any number of times.
void vendreltidyup();
