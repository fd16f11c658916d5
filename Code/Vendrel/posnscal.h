// Position and scale model of a text line. After the first letter segmentation every letter has
// a short list of candidate characters; each candidate predicts, through its class statistics in
// the learned text file, where the line's baseline, x-line and cap line lie and how big the text
// is. The predictions are pooled in histograms weighted by the candidates' probabilities; the
// most likely values with their reliabilities score every candidate (pdist) and the candidates
// that fit badly are removed.
#pragma once

#include "candlist.h"
#include "segpaths.h"

// The levels of one letter: rows and reliabilities (0..1000), its centre column and width.
struct psrl {
  int abot, abotrel;
  int atop, atoprel;
  int Btop, Btoprel;
  int xcentre;
  int width;
};

struct posnscal_value {
  int value;
  int reliability;
};

// Histogram sizes.
inline constexpr int posnscal_aBhtbins = 60;
inline constexpr int posnscal_enwdbins = 45;
inline constexpr int posnscal_levelbins = 60;

// Builds the model of the line from the candidate lists of letterpath's letters and weeds them;
// afterwards the model is ready.
void posnscal_weedout(const resegpath* letterpath, int textscale);
// True once the model of the line is ready.
bool posnscal_setupforline();
// The line's cap height, en width, and the baseline at column x (of the first letter whose centre
// is at or right of x, else the last letter). Without a ready model these break an engine check.
int posnscal_getaBht();
int posnscal_enwidth();
int posnscal_getabot(int x);
// Scores a list classified after the model was built, and weeds it.
void posnscal_addpdists(candlist* list);
// The end of a line: the per-letter levels are freed and the model is no longer ready.
void posnscal_linedone();
void posnscal_tidyup();

// Internals offered for checks.
posnscal_value posnscal_aBhtforline();
posnscal_value posnscal_enwdforline();
const psrl* posnscal_letterlevels();  // one per letter of the line, null when not built

// The unit Gaussian table (1024 bytes, every 1/256 standard deviation); builds it once.
void ocrmisc_init();
int ocrmisc_normaltab(int i);
// Adds a Gaussian bump of about weight * 1024 in total around bin centre (0 <= weight < 1024,
// sd > 0), and weight spread evenly over all n bins.
void addbump(int* histo, int centre, int sd, int weight, int n);
void adduniform(int* histo, int weight, int n);
// First bin holding the greatest value of bins 0..n-1; reliability (0..1000) of bin m over
// bins lo..hi-1 of a relative-likelihood histogram.
int findargmax(const int* histo, int n);
int findreliability(const int* histo, int m, int lo, int hi);
// Probabilities (of 1024) of each candidate of the list into probs; returns the reject mass.
int getletterprobs(const candlist* list, int* probs);
// Final weeding of one list: sort by dist + pdist and remove candidates scoring too badly.
void weedoutclist(candlist* list);

// Angle features in 1/1024 radian.
int textfeat_atnbot_abot(int bottom, int abot, int h);
int textfeat_atntop_atop(int top, int atop, int h);
int textfeat_atntop_Btop(int top, int Btop, int h);
int textfeat_atnaBhtDIVht(int h, int aBht);
int textfeat_atnenwdDIVwd(int w, int enwd);
// Ratio forms: (y - level) * 1024 / h, aBht * 1024 / h, enwd * 1024 / w, rounded.
int textfeat_bot_abot(int y, int level, int h);
int textfeat_top_atop(int y, int level, int h);
int textfeat_top_Btop(int y, int level, int h);
int textfeat_aBhtDIVht(int h, int aBht);
int textfeat_enwdDIVwd(int w, int enwd);
