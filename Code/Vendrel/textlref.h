// Learned text references: the letter classes and the three levels of reference feature vectors
// of the letter recogniser, read from the engine's "Learned/Text" file.
//
// The file is little-endian: an 80-byte header, then nofclasses class records of 112 bytes,
// nofmain main references of 244 bytes, noffast fast references of 104 bytes and nofvfast very
// fast references of 48 bytes. The records below hold the fields in file order and have the
// file's sizes; they are read field by field. A file whose size is not exactly what its counts
// need, or that names a class, main or fast reference outside its tables, is refused.
//
// A fast reference stands for the main references first..end-1, a very fast reference for the
// fast references first..end-1. The in-use flags stored in the file are replaced at load: a
// reference is in use when the configuration accepts the character of one of the main
// references it stands for.
#pragma once

#include <cstdint>

#include "vendrel_types.h"

// Feature vector sizes: main (90 edge values and 6 aspect values), fast, very fast.
inline constexpr int textlref_nofmainfeats = 96;
inline constexpr int textlref_noffastfeats = 40;
inline constexpr int textlref_nofvfastfeats = 12;

// Record sizes in the file.
inline constexpr int textlref_hdrbytes = 80;
inline constexpr int textlref_classbytes = 112;
inline constexpr int textlref_mainbytes = 244;
inline constexpr int textlref_fastbytes = 104;
inline constexpr int textlref_vfastbytes = 48;

// Fonts a main reference can belong to: one bit each in 5 words.
inline constexpr int textlref_noffontwords = 5;

struct lrndinfofhdr {
  std::int32_t unused0;  // read and kept
  std::int32_t nofclasses;
  std::int32_t unused8;  // read and kept
  std::int32_t nofmain;
  std::int32_t noffast;
  std::int32_t nofvfast;
  char desc[56];  // NUL-terminated description
};

// One group of a class's position statistics: {prediction ratio (1/1024), prediction spread,
// feature mean, feature spread}. The first pair predicts a line level or scale from one letter;
// the second scores a letter's measured angle feature against the class.
typedef std::int32_t textlref_posngroup[4];

struct classrefdata {
  std::uint8_t ascii;  // character code of the class
  std::uint8_t pad[3];
  textlref_posngroup bot_abot;   // bottom relative to the a-bottom line (baseline)
  textlref_posngroup top_atop;   // top relative to the a-top line (x-line)
  textlref_posngroup top_Btop;   // top relative to the B-top line (cap line)
  textlref_posngroup aBhtDIVht;  // cap height relative to the letter's height
  textlref_posngroup enwdDIVwd;  // en width relative to the letter's width
  std::int32_t boldmean1;        // boldness, first style set
  std::int32_t boldspread1;
  std::int32_t boldmean2;  // boldness, second style set
  std::int32_t boldspread2;
  std::int32_t unused[3];  // read and kept
};

struct mainrefpatt {
  std::int32_t classindex;
  std::int32_t unused4;
  std::uint8_t ascii;
  std::uint8_t pad[3];
  std::int32_t unused12[2];
  std::int32_t mindist;  // the distance a good match of this reference typically reaches
  std::int32_t stylebits;
  std::int32_t fontbits[textlref_noffontwords];   // bit f of word f / 32
  std::int32_t feats[textlref_nofmainfeats / 2];  // two reference values per word
  std::uint8_t used;
  std::uint8_t pad2[3];
};

struct fastrefpatt {
  std::int32_t firstmain;
  std::int32_t endmain;  // exclusive
  std::int32_t meandist;
  std::int32_t distspread;
  std::int32_t unused;
  std::int32_t feats[textlref_noffastfeats / 2];
  std::uint8_t used;
  std::uint8_t pad[3];
};

struct vfastrefpatt {
  std::int32_t firstfast;
  std::int32_t endfast;  // exclusive
  std::int32_t meandist;
  std::int32_t distspread;
  std::int32_t unused;
  std::int32_t feats[textlref_nofvfastfeats / 2];
  std::uint8_t used;
  std::uint8_t pad[3];
};

static_assert(sizeof(lrndinfofhdr) == textlref_hdrbytes);
static_assert(sizeof(classrefdata) == textlref_classbytes);
static_assert(sizeof(mainrefpatt) == textlref_mainbytes);
static_assert(sizeof(fastrefpatt) == textlref_fastbytes);
static_assert(sizeof(vfastrefpatt) == textlref_vfastbytes);

// Reads the header of the learned file; "Xreaddat" when it cannot be opened. While references
// are loaded, their own header stays in force.
errortag textlref_init();
// Loads the whole file: "Xnewldocr" when references are still loaded, "Xreaddat" when the header
// cannot be read, "Xrdocrdat" when the file cannot be opened again or is damaged (its size is not
// exactly what its counts need, an index leaves its table, or a class has a feature or boldness
// spread of 0 or less), "Xsheapmem" without memory for the tables; nothing stays loaded after a
// failure.
errortag textlref_setup();
// Frees the references. Afterwards the counts are 0 and every per-reference or per-class
// question breaks an engine check until textlref_setup loads them again.
void textlref_tidyup();
// True while references are loaded.
bool textlref_loaded();

int textlref_nofmain();
int textlref_noffast();
int textlref_nofvfast();

// Per reference (an index outside the loaded table breaks an engine check).
int textlref_asciiofmref(int r);
int textlref_classofmref(int r);
bool textlref_mainrefused(int r);
bool textlref_fastrefused(int f);
bool textlref_vfastrefused(int v);
int textlref_mainrefmindist(int r);
int textlref_stylebitsofref(int r);
bool textlref_refhasfont(int r, int font);  // font 0..159
void textlref_mainoffast(int f, int* first, int* end);
void textlref_fastofvfast(int v, int* first, int* end);

// Distances of a feature vector (96, 40 or 12 bytes) from one reference.
int textlref_mainrefdist(const std::uint8_t* features, int r);
int textlref_fastrefdist(const std::uint8_t* features, int f);
int textlref_vfastrefdist(const std::uint8_t* features, int v);
// d minus the reference's minimum distance.
int textlref_adjustmaindist(int d, int r);
// (mean * 1024 + spread * 14000) / 1024.
int textlref_fastrefcutoff(int f);
int textlref_vfastrefcutoff(int v);

// Class data.
int ascii_to_class(int ch);  // the class of a character code (taken mod 256)
int class_to_ascii(int k);   // 0 for k >= nofclasses; a negative k breaks an engine check
void read_bot_abot_ref(int k, textlref_posngroup* group);
void read_top_atop_ref(int k, textlref_posngroup* group);
void read_top_Btop_ref(int k, textlref_posngroup* group);
void read_aBhtDIVht_ref(int k, textlref_posngroup* group);
void read_enwdDIVwd_ref(int k, textlref_posngroup* group);

// The position and scale vector of one letter: {value, weight} for the baseline, x-line, cap
// line, scale and width features, in this order.
struct textlref_posnpair {
  int value;
  int weight;
};
inline constexpr int textlref_nofposnpairs = 5;
// How badly the letter's position features fit class k.
int textlref_posndist(int k, const textlref_posnpair* vector);
// Boldness distances from the class's first and second style sets.
void textlref_weightdists(int bold, int k, int* dA, int* dB);

// The loaded description.
const char* textlref_getdesc();
// Reads the description from the file's first 104 bytes into buffer (56 bytes); "Xreaddat" when
// the file cannot be opened.
errortag textlref_descfromfile(char* buffer);
