// Entry points of the recognition engine: start-up, stave finding, reading a page after its
// staves, and the certainty of a cost.
//
// The engine's modules, by stage. Nothing in the program calls the engine yet (the reading task
// will, through these entry points). Marks: [E] run by these entry points, or loaded for them;
// [-] no caller outside its own tests yet.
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
//   geometry       [E] plane geometry on integer points
//   bitstrea       [E] bit streams and bit-stream shapes
//   grange         [E] bucketed spatial index of keys by position
//   merger         [E] agglomerative clusterer; mergerec: its merge records
// The page
//   onebpp         [E] the 1-bit page image and other 1-bit images
//   vertsegs       [E] vertical black runs of the page
//   concmpts       [E] connected components of the page as bit-stream shapes
//   origccs        [E] connected components of the page as it is, stave lines included
//   pixerase       [E] erasing the pixels of found objects (pixeraseobj: their shapes)
// Staves
//   findstav       [E] stave-line elements (findstavel) and stave-line models (findstavmod)
//   findstavfin    [E] stave finishing: real staves, dominant spacing, systems and braces
//   stavequery     [E] stave queries and the stave-line eraser
//   findskew       [E] page scale and skew
// Line-and-head objects
//   lnheadpt       [E] point index of the ends of beams, ledger lines, heads, stems, ...
//   findstem       [E] stems
//   findbeam       [E] beams
//   findhead       [E] the notehead store; findheadsearch: the notehead finder
//   findbarl       [E] barlines
//   findledg       [E] ledger lines
//   findslur       [E] slurs and ties
//   findhpin       [E] hairpins
//   findtupb       [E] tuplet brackets
//   joints         [E] whether two objects fit together (head and stem, beam and stem, ...)
// Symbols
//   edgefeat       [E] edge-direction feature vectors and their distance
//   musfeat        [E] music-symbol feature vectors
//   muslref        [E] learned symbol and notehead patterns (loaded before stave finding)
//   mclassif       [E] music-symbol classifier (its brace test runs in stave finishing)
//   mocgcalc       [E] type calculus of the symbol codes and position queries over symbols
//   fxdszsym       [E] store of the page's fixed-size symbols
//   fssatoms       [E] atoms of fixed-size symbols; fssdecom: their decompositions into symbols
//   fssrecog       [E] fixed-size symbol recognition from atom clusters
// Hypotheses
//   mocgraph       [E] the hypothesis graph: vertices, edges, marks, save and restore
//   makemocg       [E] building the graph: line-and-head joints, symbol joints, key signatures
//   ambigres       [E] ambiguity resolution: probabilities, deletions, overlap rounds, two voices
// Text: the letter recogniser
//   findtext       [E] the page's text-line and word tables; findtextread: table text, costs,
//                      line style and the lyric, chord-line and stave-text tests of a read line;
//                      findtextfind: finding the page's text lines and reading them
//   readline       [E] the text line being read: its runs and per-column ink
//   findcuts       [E] letter cut candidates of a line; fragments: fragments, joins, gaps
//   lettersg       [E] letter shapes of a line; segpaths: k-best segmentations
//   wordseg        [E] word shapes of a line; posnscal: the line's position and scale model
//   candlist       [E] candidate lists of classified letter shapes, cached per fragment range
//   tclassif       [E] letter classifier: features and the three-level reference cascade
//   ocrtext        [E] the letter OCR's entry: start-up, reading one text line into words
//   textshort      [E] short text lines: text-like components, clustering, drawing and reading
//   segspell       [E] word spelling, bad-segmentation costs and re-segmentation of bad words
//   textlref       [E] learned text references; ocralloc: per-line arrays of the recogniser
//   spell          [E] language model: character classes, punctuation, costs, n-grams
//   userdict       [E] the user dictionary
// The manuscript model
//   mscript        [E] the model of the page (mscrptio: its records and shared operations)
//   barcalcs       [E] bars from barlines; barchords: the chords of a bar; tuplets: tuplets
//                      in a bar
//   slurtext       [E] slurs, lyrics, stave texts, dynamics, flow controls and floating symbols
// Output
//   sdkoutput      [E] the stand-alone output: preparing the model and writing each format
//   exptutil       [E] the writers' shared queries; attach, timevoic: attachments, times and voices
//   exptmxml       [E] the MusicXML 1.0 and 1.1 writers; exptmidi: the MIDI writer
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

// Sets the engine up: registers the engine folder below the application folder
// (getfpath_setappfolder), tidies away whatever an earlier page left, and loads the tables, the
// learned symbol and notehead patterns and the letter recogniser with its language data.
// 0 ready; 1 failed (no engine folder, a data file missing or unreadable, an exhausted heap).
int InitialiseVendrel();
// Frees everything (vendreltidyup); always 0.
int DeinitialiseVendrel();

// The engine finds the five-line staves of the page (and the six-line ones when asked).
int VendrelFindFiveLineStaves(bool alsoSixLine, vendrel_progressfunction progress, vendrel_cancelfunction cancel);
// The staves the application found, refined on the page and finished in their own systems;
// offsets: per stave 6 x 1024 line offsets below the top line. The cancellation callback is not
// polled. 0, or 9999 when the finishing gives an error tag or a stave cannot be taken.
int VendrelUseKanteloStaves(const vendrel_kantelostave* staves, const std::int16_t* offsets, int count,
                            vendrel_progressfunction progress, vendrel_cancelfunction cancel);
// The full search over every line count 5, 6, 4, 3, 2, 1.
int VendrelFindStaves(vendrel_progressfunction progress, vendrel_cancelfunction cancel);

// Reads the page after its staves were found: the line-and-head finders, the text, the
// hypothesis graph and its resolution, the fixed-size symbols and the manuscript model
// (mscript.h). Progress runs from progressScale x 30 to progressScale x 100 (the application
// passes 0.8: 24 to 80). 0 finished; 1 stopped by the cancellation callback, or failed (the engine
// is then tidied up and environ_lasterror() holds the tag). After a stop the partial state stays
// until the next tidy-up (DeinitialiseVendrel or InitialiseVendrel).
int VendrelReadAfterStaves(float progressScale, vendrel_progressfunction progress, vendrel_cancelfunction cancel);

// Writes the engine's model (thescore) in the formats of the configured format text
// (config_setoutputformat), each to its own file when several are named (mscript_output in
// sdkoutput.h); path is a POSIX path. Returns null or the first error tag: "Xbadvndrcfg" when
// the text names no format, a preparation or writer tag otherwise. A broken check or an
// exhausted heap ends the output with its tag, no temporary file left and the engine tidied up
// (vendreltidyup, the model included). Any tag is kept as the engine's last error.
errortag VendrelOutput(const char* path);

// The loading steps of InitialiseVendrel after the folder is registered: the first error tag.
errortag vendrelengineinit();
// Hands an error tag to the reports the configuration asks for (none in this program's fixed
// configuration: sending, warning and the error log are all off).
void vendrelerror(errortag tag);

// Certainties of a comparable cost (0 certain, 1024 even odds): a percentage falling with the
// cost, and the program's scale of 90 to 100 percent.
int vendrelcost_to_percentagecertainty(int cost);
int vendrelpercentage_to_kantelopercentagecertainty(int percent);
int vendrelcost_to_kantelopercentagecertainty(int cost);

// Frees everything every engine module holds (the page image, the runs, the staves and every
// finder's records); may run any number of times.
void vendreltidyup();
