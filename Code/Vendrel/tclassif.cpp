/*
 * Turns a letter image into a ranked candidate list by comparing its features with learned
 * references at three levels, and costs the styles of a word from such lists. The matches kept at
 * one level open ranges of references at the next, so the long feature vectors are compared for
 * few references. One running least distance is handed down through the levels and starts afresh
 * with the first match of each. The boldness and style bits that tclassif_shape puts into a list
 * are the fields tclassif_wordstylecosts reads.
 */
#include "tclassif.h"

#include <cstring>
#include <vector>

#include "edgefeat.h"
#include "environ.h"
#include "intmath.h"
#include "sort.h"
#include "spell.h"
#include "textlref.h"

namespace {

// A match entry for sortrefpattsbestfirst: signed 16-bit cost low, reference index high.
unsigned int matchentry(int d, int ref) {
  int c = d;
  makeinrange(-32768, &c, 32767);
  // The mask keeps a negative cost out of the reference half: cost -2 for reference 5 gives
  // 0x0005FFFE, and matchcost gets -2 back through its 16-bit cast. The reference has 16 bits as
  // well, so indices must stay below 65536.
  return (static_cast<unsigned int>(ref) << 16) | (static_cast<unsigned int>(c) & 0xFFFFu);
}
int matchcost(unsigned int e) { return static_cast<std::int16_t>(e & 0xFFFFu); }
int matchref(unsigned int e) { return static_cast<int>(e >> 16); }

// Keeps entry 0 and the following ones while d(i) - d(0) + step * i < limit.
int keepbyrank(const std::vector<unsigned int>& m, int step, int limit) {
  if (m.empty()) return 0;
  // Entry 0 stays whatever the limit. The step makes rank itself count: with equal costs, step 4
  // and limit 501 keep at most 126 entries (4 * 125 = 500), step 20 and limit 801 at most 41.
  int n = 1;
  while (n < static_cast<int>(m.size()) && matchcost(m[n]) - matchcost(m[0]) + step * n < limit) ++n;
  return n;
}

// Compares references first .. end - 1 in use and adds to matches those within their cut-off and
// less than margin above the least distance of the level so far (*least).
template <class Dist>
void matchlevel(std::vector<unsigned int>* matches, int* least, int first, int end, int margin, bool (*used)(int),
                int (*cutoff)(int), Dist dist) {
  for (int r = first; r < end; ++r) {
    if (!used(r)) continue;
    int d = dist(r);
    if (d > cutoff(r)) continue;
    // *least can still fall after a match was taken, so an early match may lie further above it
    // than margin; the final cut is left to keepbyrank after the sort.
    if (!matches->empty() && d - *least >= margin) continue;
    if (matches->empty() || d < *least) *least = d;
    matches->push_back(matchentry(d, r));
  }
}

void sortmatches(std::vector<unsigned int>* matches) {
  if (!matches->empty()) sortrefpattsbestfirst(matches->data(), static_cast<int>(matches->size()));
}

}  // namespace

int textfeat_aspect(int width, int height) {
  // A square image has an angle of about 804, which gives 126; the angle stays below pi/2, about
  // 1608, so the result ends near 251 and fits a byte.
  return idiv(intatan2(width, height) * 160, 1024);
}

void textfeat_features(std::uint8_t* main, std::uint8_t* fast, std::uint8_t* veryfast, const std::uint8_t* image,
                       int width, int height) {
  edgefeat_features(main, fast, veryfast, image, width, height);
  int a = textfeat_aspect(width, height);
  makeinrange(0, &a, 255);
  // Repeating the aspect makes it weigh as much as several edge values in the main distance.
  for (int k = edgefeat_mainlength; k < textlref_nofmainfeats; ++k) main[k] = static_cast<std::uint8_t>(a);
}

int textfeat_boldf(const std::uint8_t* image, int width, int height) {
  KT_INSIST(height > 0);
  long long ink = 0;
  for (int k = 0; k < width * height; ++k) ink += image[k] != 0;
  // For example 80 ink pixels at height 20 give 80 * 16384 / 20 = 65536 and so 256; twice the
  // boldness needs four times the ink per row.
  return intsqrt(ink * 16384 / height);
}

void tclassif_shape(candlist* list, const std::uint8_t* image, int width, int height) {
  KT_INSIST(list != nullptr);
  list->ncands = 0;
  list->bold = 0;
  // The list is already emptied here, so a refused image leaves no candidates and boldness 0.
  if (image == nullptr || height > letterim_maxheight || width > letterim_maxwidth || width <= 0 || height <= 0)
    return;
  std::uint8_t mainf[textlref_nofmainfeats];
  std::uint8_t fastf[textlref_noffastfeats];
  std::uint8_t vfastf[textlref_nofvfastfeats];
  textfeat_features(mainf, fastf, vfastf, image, width, height);
  const int mul = candlist_rawtorelmul();

  // Very fast level, then the fast references under the very fast ones kept.
  int least = 0;
  std::vector<unsigned int> vmatch;
  // Without loaded references textlref_nofvfast is 0, so the later levels stay empty too and only
  // the boldness is set.
  matchlevel(&vmatch, &least, 0, textlref_nofvfast(), 301, textlref_vfastrefused, textlref_vfastrefcutoff,
             [&](int v) { return textlref_vfastrefdist(vfastf, v); });
  sortmatches(&vmatch);
  int nv = keepbyrank(vmatch, 4, 501);
  std::vector<unsigned int> fmatch;
  for (int k = 0; k < nv; ++k) {
    int first = 0, end = 0;
    textlref_fastofvfast(matchref(vmatch[k]), &first, &end);
    matchlevel(&fmatch, &least, first, end, 601, textlref_fastrefused, textlref_fastrefcutoff,
               [&](int f) { return textlref_fastrefdist(fastf, f); });
  }
  sortmatches(&fmatch);
  int nf = keepbyrank(fmatch, 20, 801);

  // Main level.
  struct mainmatch {
    int d;
    int ref;
  };
  std::vector<mainmatch> mmatch;
  for (int k = 0; k < nf; ++k) {
    int first = 0, end = 0;
    textlref_mainoffast(matchref(fmatch[k]), &first, &end);
    for (int r = first; r < end; ++r) {
      if (!textlref_mainrefused(r)) continue;
      int d = textlref_mainrefdist(mainf, r);
      int ch = textlref_asciiofmref(r);
      // The handicap for quote marks goes in before the cuts, so it also counts in the sort and in
      // the distance stored in the list.
      if (ch == '\'' || ch == '"') d += 400;
      if (static_cast<long long>(d - textlref_mainrefmindist(r)) * mul >= 20001) continue;
      if (!mmatch.empty() && static_cast<long long>(d - least) * mul >= 9432) continue;
      if (mmatch.empty() || d < least) least = d;
      mmatch.push_back({d, r});
    }
  }
  // Stable by distance: equal distances keep the order of discovery.
  for (std::size_t a = 1; a < mmatch.size(); ++a) {
    mainmatch m = mmatch[a];
    std::size_t b = a;
    while (b > 0 && mmatch[b - 1].d > m.d) {
      mmatch[b] = mmatch[b - 1];
      --b;
    }
    mmatch[b] = m;
  }

  // Candidates.
  for (std::size_t i = 0; i < mmatch.size(); ++i) {
    // Repeats the cut against the final least distance, since references taken early were measured
    // against a larger one. The matches are sorted, so the first one too far ends the loop.
    if (static_cast<long long>(mmatch[i].d - mmatch[0].d) * mul >= 9432) break;
    int r = mmatch[i].ref;
    char c = static_cast<char>(textlref_asciiofmref(r));
    int j = 0;
    while (j < list->ncands && list->ch[j] != c) ++j;
    if (j < list->ncands) {
      // A further reference for a listed character adds only its style bits; the distances stay
      // those of the nearest one.
      list->style[j] |= textlref_stylebitsofref(r);
      continue;
    }
    // A full list takes no new character, but the loop goes on because later references can still
    // add style bits to listed ones.
    if (list->ncands >= candlist_maxcands) continue;
    list->dist[j] = mmatch[i].d;
    list->pdist[j] = 0;
    list->mindist[j] = textlref_mainrefmindist(r);
    list->ch[j] = c;
    list->style[j] = textlref_stylebitsofref(r);
    ++list->ncands;
  }
  list->bold = textfeat_boldf(image, width, height);
}

void tclassif_removecand(candlist* list, int i) {
  KT_INSIST(list != nullptr && i >= 0 && i < list->ncands);
  for (int j = i; j + 1 < list->ncands; ++j) {
    list->dist[j] = list->dist[j + 1];
    list->pdist[j] = list->pdist[j + 1];
    list->mindist[j] = list->mindist[j + 1];
    list->ch[j] = list->ch[j + 1];
    list->style[j] = list->style[j + 1];
  }
  --list->ncands;
}

void tclassif_wordstylecosts(const spelledword* word, std::int16_t* stylecosts) {
  KT_INSIST(word != nullptr && stylecosts != nullptr);
  long long acc[tclassif_nofstyles] = {};
  int n = word->nletters;
  makeinrange(0, &n, spelledword_maxletters);
  for (int k = 0; k < n && word->text[k] != '\0'; ++k) {
    const candlist* list = candlist_fragsearch(word->bounds[k], word->bounds[k + 1]);
    if (list == nullptr) continue;
    int c = word->text[k] & 0xFF;
    int j = 0;
    while (j < list->ncands && (list->ch[j] & 0xFF) != c) ++j;
    // Letters missing from their own candidate list, or telling nothing about style, add to no
    // style.
    if (j == list->ncands || !spell_charisstyleindicator(c)) continue;
    int dA = 0, dB = 0;
    textlref_weightdists(list->bold, ascii_to_class(c), &dA, &dB);
    int rel = candlist_getrel(list, j);
    for (int s = 0; s < tclassif_nofstyles; ++s) {
      // A style not among the candidate's style bits costs a flat 16000 / 32 = 500 instead of the
      // relative distance / 32.
      acc[s] += ((list->style[j] >> s) & 1 ? rel : 16000) / 32;
      // Boldness adds at most 16000 / 96 = 166 per letter, so it weighs less than a missing style
      // bit.
      acc[s] += imin(16000, s % 2 == 0 ? dB : dA) / 96;
    }
  }
  for (int s = 0; s < tclassif_nofstyles; ++s) stylecosts[s] = static_cast<std::int16_t>(acc[s] > 32767 ? 32767 : acc[s]);
}
