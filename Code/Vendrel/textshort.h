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
