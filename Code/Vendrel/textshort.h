// Short text lines: small groups of text-like connected components anywhere on the page (tempo
// and expression words, titles), clustered into lines. This part holds the shape tests and the
// clustering; distances are percentages of the page's dominant stave spacing (findskew.h).
#pragma once

#include <vector>

#include "geometry.h"

// Whether a component's box could be text: 2 <= w, 15% <= w < 600%, 2 <= h, 15% <= h < 400%,
// and w <= 3h + 50%.
bool bboxlooksliketext(const geombox& box);
// Whether a component is a lyric extender: at least 2 spacings wide and at least
// 20 x (height - 25%).
bool componentisextender(const geombox& box);
// The score of cluster box a with neighbour box b (lower is better; 1025 never merges): b must
// start at or right of a, the union be at most 4 spacings high and the boxes overlap vertically;
// then 1024 x (ha + hb - 2 overlap) / (ha + hb) + 1024 x gap / (2 spacings).
int shortlineclusterscore(const geombox& a, const geombox& b);
// Clusters the boxes (in order) into short lines: each line lists its members' indices, the
// first member first and the neighbours' members appended in merge order. Boxes that do not
// look like text, or whose used flag is set (used may be empty), are left out.
std::vector<std::vector<int>> textshort_clusterboxes(const std::vector<geombox>& boxes,
                                                     const std::vector<unsigned char>& used);

// One flag per page component: taken by a long line, so no short line may use it.
extern std::vector<unsigned char> concmptshapeused;
// The short lines of the page's components: per line its component indices.
extern std::vector<std::vector<int>> shortlinecclists;
// Clusters the page's n components (n must be their count) that are text-like and not taken
// by a long line into shortlinecclists.
void mergeshapesintoshortlines(int n);
void freeshortlinecclists();

struct readline;

// A component's box sheared onto the deskewed page: its top-left point deskewed, its bottom row
// moved with it, its columns unchanged.
geombox textshort_deskewedbox(const geombox& box);
// Draws the components (indices into the page's connected components, concmpts.h) that are not
// lyric extenders into a line image of their deskewed union box and reads it with the letter
// OCR as text of the given kind, when at least one was drawn and at least half of them were
// (twice the drawn at least the members).
// The result carries the union box's top row and left column as its offsets; unread, it has no
// words.
readline makeandreadshapelist(const int* components, int n, int kind);

#include "ocrtext.h"

// One short line read: the line image's offsets on the deskewed page, its letter height and a
// copy of its words.
struct shortreadline {
  int rowoffset, coloffset;
  int aBht;
  std::vector<readword> words;
};

// Reads every short line (component lists, indices into concmpts) whose deskewed box looks like
// a text line (height 70% to 400%, width at least 70% and half the height) as text of the given
// kind, keeping those with words and a letter height of 100% to 300%. A line with a word whose
// baseline lies less than its letter height below the image top takes over the members of the
// short lines lying just above it within its columns (dots and accents) and is read again as
// plain text; the lines it took are emptied.
std::vector<shortreadline> readshortlines(std::vector<std::vector<int>>* lines, int kind);
// Adds each read short line's baseline evidence to scores (one per deskewed page row).
void makeverttextabotscores(const std::vector<shortreadline>& lines, int* scores, int length);
