// The letter OCR's entry: reading one line of text from a 1-bit line image into words with box,
// baseline, style costs, cost and spelling. The line is turned into vertical runs, cut into
// fragments, segmented into letters, each letter classified, the candidates weeded by the line's
// position and scale model, the letters grouped into words, every word spelled and badly read
// words re-segmented.
#pragma once

#include <cstdint>

#include "onebpp.h"
#include "segpaths.h"
#include "vendrel_types.h"

// Kinds of text a line is read as (they choose the spelling model).
inline constexpr int ocrtext_kindlyric = 0;
inline constexpr int ocrtext_kindstavetext = 1;
inline constexpr int ocrtext_kindchord = 2;
inline constexpr int ocrtext_kindplain = 3;

struct readword {
  int left, top, right, bottom;  // box over the word's fragments (values cut to 16 bits)
  int baseline;                  // the line's baseline at the word's centre column
  std::int16_t stylecosts[12];
  int cost;      // (recognition + spelling cost) / (letters * 10)
  char text[32];  // at most 31 characters
};

struct readline {
  int rowoffset, coloffset;  // where the caller cut the line image from (left 0 here)
  int aBht;                  // cap height from the position model, line pixels
  int nofwords;
  readword* words;  // owned by the OCR until the next read or the tidy-up
};

// Starts the OCR for the language: the Gaussian table, the learned letter file's header, the
// language data and user dictionary, then the learned references and the path sets. Returns the
// first error tag met ("Xreaddat", "Xspllinit", "Xudicinit", "Xudicfile", "Xnewldocr",
// "Xrdocrdat", "Xsheapmem").
errortag ocrtext_init(const char* language);
// Reads the line image as text of the given kind. The previous result's words are freed.
readline ocrtext_readimage(const onebppimage* image, int kind);
// Frees everything, the learned references included; the OCR then needs ocrtext_init again.
void ocrtext_tidyup();
// True between ocrtext_init and ocrtext_tidyup.
bool ocrtext_ready();

// The steps, for checks.
// Builds lineim from the image: its runs sorted by column, then top.
void onebpptolineim(const onebppimage* image);
// Reads lineim into the current result.
void readline_readline(int kind);
// The letter cost functions and the tuned multipliers of the current line.
int letterwidthcost(int w);
int slightwidthcost(int w);
int lettergapcost(int g);
int lettercutcost(int v);
int bwwidthcost(int w);
int bwcutcost(int v);
int bwgapcost(int g);
void ocrtext_settextscale(int textscale);  // for the cost functions outside a line
void findinitialgapcutcosts();
void setwidthgapcutcosts();
int ocrtext_lettergapcostmul();
int ocrtext_lettercutcostmul();
int ocrtext_bwlettergapcostmul();
int ocrtext_bwlettercutcostmul();
// The harmonic mean of the best candidates' raw distances over the line's letters, with one
// prior letter at distance 300; reldists are the (raw - reference minimum) distances of the best
// candidates of the letters that have one. A distance of 0 or less counts as an exact match (1).
int ocrtext_averawdist(const int* reldists, int n);
int ocrtext_averawdistforline();
// The path sets.
resegpathset* ocrtext_lettersegs();
resegpathset* ocrtext_experimentsegs();
