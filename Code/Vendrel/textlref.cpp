/*
 * Loads the learned text references from one file into four tables and answers questions about
 * them: distances, cut-offs, ranges, classes and style bits. textlref_setup reads the header,
 * checks the file size against its counts, allocates, reads the records and checks their indices
 * before it sets loaded. Very fast references point to ranges of fast ones and these to ranges of
 * main ones, and each main one names its class. The header, the tables and the character lookup
 * are shared state that unload clears together. Apart from the counts, the description and
 * textlref_loaded, queries need a finished load.
 */
#include "textlref.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "config.h"
#include "edgefeat.h"
#include "environ.h"
#include "getfpath.h"
#include "ioutils.h"
#include "sheapmem.h"

namespace {

lrndinfofhdr hdr;  // the header as read (by textlref_init or textlref_setup)
classrefdata* classrefdataFM = nullptr;
mainrefpatt* mainrefpattsFM = nullptr;
fastrefpatt* fastrefpattsFM = nullptr;
vfastrefpatt* vfastrefpattsFM = nullptr;
// Indexed by character code 0 to 255; gives the class.
int classesfromascii[256];
// Set once the four arrays hold a whole, checked file; every question about a class or a
// reference requires it, so nothing reads the arrays after textlref_tidyup.
bool loaded = false;

std::int32_t getword(std::FILE* f) { return getfpath_fgetw(f); }

std::uint8_t getbyte(std::FILE* f) {
  int c = std::getc(f);
  // The end of the file reads as 0 and raises nothing here; textlref_setup compares the file size
  // with the counts before it reads records.
  return static_cast<std::uint8_t>(c == EOF ? 0 : c);
}

void skipbytes(std::FILE* f, int n) {
  for (int i = 0; i < n; ++i) getbyte(f);
}

void readheader(std::FILE* f, lrndinfofhdr* h) {
  h->unused0 = getword(f);
  h->nofclasses = getword(f);
  h->unused8 = getword(f);
  h->nofmain = getword(f);
  h->noffast = getword(f);
  h->nofvfast = getword(f);
  for (char& c : h->desc) c = static_cast<char>(getbyte(f));
  h->desc[sizeof h->desc - 1] = 0;  // a description without its NUL is cut, not overrun
}

void readclass(std::FILE* f, classrefdata* c) {
  std::memset(c, 0, sizeof *c);
  c->ascii = getbyte(f);
  skipbytes(f, 3);
  // In each group of four, textlref_posndist uses element 2 as the mean and element 3 as the
  // spread.
  getfpath_fgetwords(f, c->bot_abot, 4);
  getfpath_fgetwords(f, c->top_atop, 4);
  getfpath_fgetwords(f, c->top_Btop, 4);
  getfpath_fgetwords(f, c->aBhtDIVht, 4);
  getfpath_fgetwords(f, c->enwdDIVwd, 4);
  c->boldmean1 = getword(f);
  c->boldspread1 = getword(f);
  c->boldmean2 = getword(f);
  c->boldspread2 = getword(f);
  getfpath_fgetwords(f, c->unused, 3);
}

void readmain(std::FILE* f, mainrefpatt* m) {
  std::memset(m, 0, sizeof *m);
  m->classindex = getword(f);
  m->unused4 = getword(f);
  m->ascii = getbyte(f);
  skipbytes(f, 3);
  getfpath_fgetwords(f, m->unused12, 2);
  m->mindist = getword(f);
  m->stylebits = getword(f);
  getfpath_fgetwords(f, m->fontbits, textlref_noffontwords);
  // Two features share one 32-bit word, so the 96 main features take 48 words.
  getfpath_fgetwords(f, m->feats, textlref_nofmainfeats / 2);
  m->used = getbyte(f);
  skipbytes(f, 3);
}

// A fast or very fast reference: the range of references it stands for, its distance
// statistics and its feature values.
template <class R>
void readrange(std::FILE* f, R* p, std::int32_t R::*first, std::int32_t R::*end) {
  std::memset(p, 0, sizeof *p);
  // The member pointers let one reader serve both levels: firstmain and endmain for fast
  // references, firstfast and endfast for very fast ones.
  p->*first = getword(f);
  p->*end = getword(f);
  p->meandist = getword(f);
  p->distspread = getword(f);
  p->unused = getword(f);
  getfpath_fgetwords(f, p->feats, static_cast<int>(std::size(p->feats)));
  p->used = getbyte(f);
  skipbytes(f, 3);
}

// The size a file with the header's counts must have; -1 for a negative count.
long long expectedsize(const lrndinfofhdr& h) {
  // A negative count could otherwise be balanced by a positive one and still give a plausible
  // total.
  if (h.nofclasses < 0 || h.nofmain < 0 || h.noffast < 0 || h.nofvfast < 0) return -1;
  return textlref_hdrbytes + static_cast<long long>(h.nofclasses) * textlref_classbytes +
         static_cast<long long>(h.nofmain) * textlref_mainbytes +
         static_cast<long long>(h.noffast) * textlref_fastbytes +
         static_cast<long long>(h.nofvfast) * textlref_vfastbytes;
}

// Ranges are half open, so an empty one (first == end) is accepted, even at the very end of the
// table.
bool inrange(int first, int end, int count) { return 0 <= first && first <= end && end <= count; }

// Every index of the loaded tables stays inside its table, and every spread that divides is
// positive.
bool tablesareconsistent() {
  for (int k = 0; k < hdr.nofclasses; ++k) {
    const classrefdata& c = classrefdataFM[k];
    // Element 3 of each group and both boldness spreads are divisors in textlref_posndist and
    // textlref_weightdists, so a zero must be refused here.
    const textlref_posngroup* groups[] = {&c.bot_abot, &c.top_atop, &c.top_Btop, &c.aBhtDIVht, &c.enwdDIVwd};
    for (const textlref_posngroup* g : groups)
      if ((*g)[3] <= 0) return false;
    if (c.boldspread1 <= 0 || c.boldspread2 <= 0) return false;
  }
  for (int r = 0; r < hdr.nofmain; ++r) {
    int k = mainrefpattsFM[r].classindex;
    if (k < 0 || k >= hdr.nofclasses) return false;
  }
  for (int f = 0; f < hdr.noffast; ++f)
    if (!inrange(fastrefpattsFM[f].firstmain, fastrefpattsFM[f].endmain, hdr.nofmain)) return false;
  for (int v = 0; v < hdr.nofvfast; ++v)
    if (!inrange(vfastrefpattsFM[v].firstfast, vfastrefpattsFM[v].endfast, hdr.noffast)) return false;
  return true;
}

void fillclassesfromascii() {
  for (int& k : classesfromascii) k = 0;
  // Where classes share a character, the higher index wins. A nonzero character without a class
  // keeps 0, the same answer as for class 0. class_to_ascii demands loaded, so that flag has to be
  // set before this runs.
  for (int k = 0; k < 256; ++k) classesfromascii[class_to_ascii(k)] = k;
}

// A reference is in use when the configuration accepts the character of a main reference it
// stands for; the flags stored in the file are ignored.
void fillinrefpattusedflags() {
  for (int r = 0; r < hdr.nofmain; ++r) mainrefpattsFM[r].used = 0;
  for (int f = 0; f < hdr.noffast; ++f) fastrefpattsFM[f].used = 0;
  for (int v = 0; v < hdr.nofvfast; ++v) vfastrefpattsFM[v].used = 0;
  for (int v = 0; v < hdr.nofvfast; ++v) {
    vfastrefpatt& vf = vfastrefpattsFM[v];
    for (int f = vf.firstfast; f < vf.endfast; ++f) {
      fastrefpatt& fp = fastrefpattsFM[f];
      for (int r = fp.firstmain; r < fp.endmain; ++r) {
        // The configuration is asked only during the load, so a later change of accepted
        // characters shows after textlref_tidyup and a new textlref_setup. A main reference that
        // no used path reaches stays unused, since the walk starts from the very fast ranges.
        if (config_includechar(mainrefpattsFM[r].ascii)) {
          mainrefpattsFM[r].used = 1;
          fp.used = 1;
          vf.used = 1;
        }
      }
    }
  }
}

void freearrays() {
  // textlref_setup takes a non-null pointer as a load already in place, so all four have to be
  // null after this.
  sheapmem_free(&classrefdataFM);
  sheapmem_free(&mainrefpattsFM);
  sheapmem_free(&fastrefpattsFM);
  sheapmem_free(&vfastrefpattsFM);
}

// Forgets everything loaded: arrays, header and lookup table.
void unload() {
  loaded = false;
  freearrays();
  // This empties the description too, so textlref_getdesc gives an empty string afterwards.
  std::memset(&hdr, 0, sizeof hdr);
  for (int& k : classesfromascii) k = 0;
}

void checkmain(int r) { KT_INSIST(loaded && r >= 0 && r < hdr.nofmain); }
void checkfast(int f) { KT_INSIST(loaded && f >= 0 && f < hdr.noffast); }
void checkvfast(int v) { KT_INSIST(loaded && v >= 0 && v < hdr.nofvfast); }
const classrefdata& classdata(int k) {
  KT_INSIST(loaded && k >= 0 && k < hdr.nofclasses);
  return classrefdataFM[k];
}

int distanceto(const std::uint8_t* features, const std::int32_t* words, int count) {
  KT_INSIST(features != nullptr);
  // The count is in features, not in words: main references pass 96 for their 48 words.
  return edgefeat_refdist(features, words, count);
}

int clampint(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int cutoff(int mean, int spread) {
  // The cut-off is the mean plus about 13.7 spreads: mean 100 and spread 20 give (102400 + 280000)
  // / 1024 = 373. The sum is formed in 64 bits and limited to int afterwards.
  return clampint((static_cast<long long>(mean) * 1024 + static_cast<long long>(spread) * 14000) / 1024);
}

// (|x - mean| * 1024 / spread)^2 / 1024, the squared normalised distance of x from the mean.
long long squareddist(long long z) {
  if (z > (1LL << 30)) z = 1LL << 30;  // far beyond any int result; keeps the square in range
  // The caller passes z already normalised, in 1/1024 of a spread: two spreads are 2048 and give
  // 2048 * 2048 / 1024 = 4096.
  return z * z / 1024;
}

void copygroup(const textlref_posngroup& from, textlref_posngroup* to) {
  KT_INSIST(to != nullptr);
  for (int i = 0; i < 4; ++i) (*to)[i] = from[i];
}

}  // namespace

// Reads the header alone, which is enough for textlref_getdesc; the counts still answer 0 until
// textlref_setup has succeeded.
errortag textlref_init() {
  std::FILE* f = getfpath_fopen(getfpath_textlearned(), "rb");
  if (f == nullptr) return "Xreaddat";
  // While references are loaded their header stays: the tables were checked against it.
  lrndinfofhdr h;
  readheader(f, &h);
  std::fclose(f);
  if (!loaded) hdr = h;
  return nullptr;
}

errortag textlref_setup() {
  if (classrefdataFM != nullptr || mainrefpattsFM != nullptr || fastrefpattsFM != nullptr ||
      vfastrefpattsFM != nullptr)
    return "Xnewldocr";

  std::FILE* f = getfpath_fopen(getfpath_textlearned(), "rb");
  // A file that can't be opened leaves the header as it was; a file of the wrong size clears it
  // through unload.
  if (f == nullptr) return "Xreaddat";
  long long size = ioutils_filesize(f);
  readheader(f, &hdr);
  std::fclose(f);
  // The counts must account for the whole file, byte for byte, before anything is allocated.
  long long expected = expectedsize(hdr);
  if (expected < 0 || size != expected) {
    // The guard does not exist yet at this point, so the header has to be cleared by hand.
    unload();
    return "Xrdocrdat";
  }

  // Whatever ends the load early, a refusal or an unwind out of the plain heap's failure
  // function, leaves nothing allocated, so the next load is not refused as a second one.
  struct unloadunlesskept {
    bool keep = false;
    ~unloadunlesskept() {
      if (!keep) unload();
    }
  } guard;

  // Without memory the plain heap's failure function ends the step; should it return, nothing
  // is read into a missing table.
  bool allocated =
      sheapmem_alloc(&classrefdataFM, static_cast<std::size_t>(hdr.nofclasses) * sizeof(classrefdata),
                     "classrefdata") &&
      sheapmem_alloc(&mainrefpattsFM, static_cast<std::size_t>(hdr.nofmain) * sizeof(mainrefpatt),
                     "mainrefpatts") &&
      sheapmem_alloc(&fastrefpattsFM, static_cast<std::size_t>(hdr.noffast) * sizeof(fastrefpatt),
                     "fastrefpatts") &&
      sheapmem_alloc(&vfastrefpattsFM, static_cast<std::size_t>(hdr.nofvfast) * sizeof(vfastrefpatt),
                     "vfastrefpatts");
  if (!allocated) return "Xsheapmem";

  f = getfpath_fopen(getfpath_textlearned(), "rb");
  if (f == nullptr) return "Xrdocrdat";
  lrndinfofhdr again;
  readheader(f, &again);
  // The tables were sized from the first reading, so the file opened now must carry the same
  // header; otherwise the loops below read nothing.
  bool same = std::memcmp(&again, &hdr, sizeof hdr) == 0;
  for (int k = 0; same && k < hdr.nofclasses; ++k) readclass(f, &classrefdataFM[k]);
  for (int r = 0; same && r < hdr.nofmain; ++r) readmain(f, &mainrefpattsFM[r]);
  for (int i = 0; same && i < hdr.noffast; ++i)
    readrange(f, &fastrefpattsFM[i], &fastrefpatt::firstmain, &fastrefpatt::endmain);
  for (int v = 0; same && v < hdr.nofvfast; ++v)
    readrange(f, &vfastrefpattsFM[v], &vfastrefpatt::firstfast, &vfastrefpatt::endfast);
  // After the last record nothing may follow.
  bool complete = same && !std::ferror(f) && std::getc(f) == EOF;
  std::fclose(f);
  // The guard frees the tables on this return, so a refused file can be followed by another
  // attempt.
  if (!complete || !tablesareconsistent()) return "Xrdocrdat";

  guard.keep = true;
  // Has to come before the two fill steps, because the first of them reads the classes through
  // class_to_ascii.
  loaded = true;
  fillclassesfromascii();
  fillinrefpattusedflags();
  return nullptr;
}

void textlref_tidyup() { unload(); }

bool textlref_loaded() { return loaded; }

// The counts are 0 without loaded tables, even when textlref_init has read a header with other
// numbers, so loops over references simply do nothing.
int textlref_nofmain() { return loaded ? hdr.nofmain : 0; }
int textlref_noffast() { return loaded ? hdr.noffast : 0; }
int textlref_nofvfast() { return loaded ? hdr.nofvfast : 0; }

int textlref_asciiofmref(int r) {
  checkmain(r);
  return mainrefpattsFM[r].ascii;
}

int textlref_classofmref(int r) {
  checkmain(r);
  return mainrefpattsFM[r].classindex;
}

bool textlref_mainrefused(int r) {
  checkmain(r);
  return mainrefpattsFM[r].used != 0;
}

bool textlref_fastrefused(int f) {
  checkfast(f);
  return fastrefpattsFM[f].used != 0;
}

bool textlref_vfastrefused(int v) {
  checkvfast(v);
  return vfastrefpattsFM[v].used != 0;
}

int textlref_mainrefmindist(int r) {
  checkmain(r);
  return mainrefpattsFM[r].mindist;
}

int textlref_stylebitsofref(int r) {
  checkmain(r);
  return mainrefpattsFM[r].stylebits;
}

bool textlref_refhasfont(int r, int font) {
  checkmain(r);
  KT_INSIST(font >= 0 && font < textlref_noffontwords * 32);
  // The font bits lie 32 to a word, lowest bit first: font 37 is bit 5 of word 1. The unsigned
  // cast keeps the sign bit from being copied down by the shift.
  auto word = static_cast<std::uint32_t>(mainrefpattsFM[r].fontbits[font / 32]);
  return ((word >> (font % 32)) & 1u) != 0;
}

void textlref_mainoffast(int f, int* first, int* end) {
  checkfast(f);
  *first = fastrefpattsFM[f].firstmain;
  *end = fastrefpattsFM[f].endmain;
}

void textlref_fastofvfast(int v, int* first, int* end) {
  checkvfast(v);
  *first = vfastrefpattsFM[v].firstfast;
  *end = vfastrefpattsFM[v].endfast;
}

int textlref_mainrefdist(const std::uint8_t* features, int r) {
  checkmain(r);
  return distanceto(features, mainrefpattsFM[r].feats, textlref_nofmainfeats);
}

int textlref_fastrefdist(const std::uint8_t* features, int f) {
  checkfast(f);
  return distanceto(features, fastrefpattsFM[f].feats, textlref_noffastfeats);
}

int textlref_vfastrefdist(const std::uint8_t* features, int v) {
  checkvfast(v);
  return distanceto(features, vfastrefpattsFM[v].feats, textlref_nofvfastfeats);
}

int textlref_adjustmaindist(int d, int r) {
  checkmain(r);
  // The result is negative when d lies below the reference's minimum distance.
  return d - mainrefpattsFM[r].mindist;
}

int textlref_fastrefcutoff(int f) {
  checkfast(f);
  return cutoff(fastrefpattsFM[f].meandist, fastrefpattsFM[f].distspread);
}

int textlref_vfastrefcutoff(int v) {
  checkvfast(v);
  return cutoff(vfastrefpattsFM[v].meandist, vfastrefpattsFM[v].distspread);
}

int ascii_to_class(int ch) {
  KT_INSIST(loaded);
  // Brings a negative value from a signed char into the table: -23 % 256 is -23, plus 256 gives
  // 233. The last % 256 takes 256 itself back to 0.
  return classesfromascii[((ch % 256) + 256) % 256];
}

int class_to_ascii(int k) {
  KT_INSIST(loaded && k >= 0);
  // An index past the last class gives 0 instead of breaking the check, which fillclassesfromascii
  // needs as it always runs to 255.
  return k < hdr.nofclasses ? classrefdataFM[k].ascii : 0;
}

void read_bot_abot_ref(int k, textlref_posngroup* group) { copygroup(classdata(k).bot_abot, group); }
void read_top_atop_ref(int k, textlref_posngroup* group) { copygroup(classdata(k).top_atop, group); }
void read_top_Btop_ref(int k, textlref_posngroup* group) { copygroup(classdata(k).top_Btop, group); }
void read_aBhtDIVht_ref(int k, textlref_posngroup* group) { copygroup(classdata(k).aBhtDIVht, group); }
void read_enwdDIVwd_ref(int k, textlref_posngroup* group) { copygroup(classdata(k).enwdDIVwd, group); }

int textlref_posndist(int k, const textlref_posnpair* vector) {
  const classrefdata& c = classdata(k);
  KT_INSIST(vector != nullptr);
  const textlref_posngroup* groups[textlref_nofposnpairs] = {&c.bot_abot, &c.top_atop, &c.top_Btop,
                                                             &c.aBhtDIVht, &c.enwdDIVwd};
  long long sum = 0;
  for (int i = 0; i < textlref_nofposnpairs; ++i) {
    long long mean = (*groups[i])[2];
    long long spread = (*groups[i])[3];
    long long z = std::llabs(vector[i].value - mean) * 1024 / spread;
    // The cap, just under six spreads, keeps one badly placed measure from swamping the rest: a
    // pair adds at most 6000 * 6000 / 1024 = 35156 times its weight.
    if (z > 6000) z = 6000;
    sum += vector[i].weight * squareddist(z);
  }
  // One pair of weight 1024 lying two spreads off adds 4096 * 1024, which gives 4096 * 40 / 1024 =
  // 160.
  return clampint((sum / 1024) * 40 / 1024);
}

void textlref_weightdists(int bold, int k, int* dA, int* dB) {
  // Boldness 300 against mean 256 and spread 22 gives 44 * 1024 / 22 = 2048 and so a distance of
  // 4096. *dA is measured from the first mean and spread, *dB from the second.
  const classrefdata& c = classdata(k);
  KT_INSIST(dA != nullptr && dB != nullptr);
  *dA = clampint(squareddist(std::llabs(static_cast<long long>(bold) - c.boldmean1) * 1024 / c.boldspread1));
  *dB = clampint(squareddist(std::llabs(static_cast<long long>(bold) - c.boldmean2) * 1024 / c.boldspread2));
}

// Points into the shared header, so the text changes with the next load or tidy-up; copy it to
// keep it.
const char* textlref_getdesc() { return hdr.desc; }

errortag textlref_descfromfile(char* buffer) {
  // The buffer needs room for the whole description field. It is left untouched when the file
  // can't be opened, and the loaded header is not involved.
  KT_INSIST(buffer != nullptr);
  std::FILE* f = getfpath_fopen(getfpath_textlearned(), "rb");
  if (f == nullptr) return "Xreaddat";
  unsigned char head[104] = {};
  std::size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  (void)got;  // a short file leaves the rest of the description empty
  // The description follows the six header words of four bytes each.
  const int descoffset = 24;
  std::memcpy(buffer, head + descoffset, sizeof hdr.desc);
  buffer[sizeof hdr.desc - 1] = 0;
  return nullptr;
}
