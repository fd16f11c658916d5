#include "userdict.h"

#include <cstdio>
#include <cstring>

#include "environ.h"
#include "getfpath.h"
#include "sheapmem.h"
#include "sort.h"
#include "spell.h"

namespace {

inline constexpr int wordsroomstep = 12000;
inline constexpr int offsetsroomstep = 6000;
inline constexpr int offsetstrimmargin = 1500;
inline constexpr int maxwordchars = 31;

// The words, NUL-terminated, packed in one block, and their offsets in list order.
char* userdictwordsFM = nullptr;
int userdictwordsroom = 0;
int firstfreeoff = 0;
int* userdictoffsetsFM = nullptr;
int nofdictoffsetstheresroomfor = 0;
int nofuserdictwords = 0;
// The first nofsortedwords offsets are in sorted order; words added during a merge follow them
// unsorted until the merge ends, and searches look only at the sorted ones.
int nofsortedwords = 0;

const char* wordat(int i) { return userdictwordsFM + userdictoffsetsFM[i]; }

// Compares without regard to case (the language's case table), in byte order of the results.
int lowercmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = spell_tolower(static_cast<unsigned char>(*a));
    int cb = spell_tolower(static_cast<unsigned char>(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

// Length of the prefix two words share without regard to case.
int sharedprefix(const char* a, const char* b) {
  int n = 0;
  while (a[n] != 0 &&
         spell_tolower(static_cast<unsigned char>(a[n])) == spell_tolower(static_cast<unsigned char>(b[n])))
    ++n;
  return n;
}

// Sorted by the lower-cased words; words equal without regard to case are ordered by their
// bytes, so that exact repeats lie side by side.
int compareoffsets(const void* a, const void* b) {
  const char* wa = userdictwordsFM + *static_cast<const int*>(a);
  const char* wb = userdictwordsFM + *static_cast<const int*>(b);
  int c = lowercmp(wa, wb);
  return c != 0 ? c : std::strcmp(wa, wb);
}

void sortoffsets() {
  qksort(userdictoffsetsFM, nofuserdictwords, sizeof(int), compareoffsets);
  nofsortedwords = nofuserdictwords;
}

// Binary search of the sorted words without regard to case. A miss gives -1, or with nearest the
// neighbour of the last probe sharing the longest prefix with the word.
int searchforword(const char* word, bool nearest) {
  int lo = 0;
  int hi = nofsortedwords - 1;
  int probed = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    probed = mid;
    int c = lowercmp(word, wordat(mid));
    if (c == 0) return mid;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  if (!nearest || probed < 0) return -1;
  int best = probed;
  int bestlen = sharedprefix(word, wordat(probed));
  if (probed - 1 >= 0 && sharedprefix(word, wordat(probed - 1)) > bestlen) {
    best = probed - 1;
    bestlen = sharedprefix(word, wordat(best));
  }
  if (probed + 1 < nofsortedwords && sharedprefix(word, wordat(probed + 1)) > bestlen) best = probed + 1;
  return best;
}

bool keepsidechar(unsigned char c) { return spell_charmustbeword(c) || spell_charmustbenumber(c); }

// Appends the word with its surrounding punctuation stripped, unless it is known already.
errortag tackonword(const char* word) {
  int len = static_cast<int>(std::strlen(word));
  int first = 0;
  while (first < len && !keepsidechar(static_cast<unsigned char>(word[first]))) ++first;
  if (first == len) return nullptr;  // no word or number character at all: nothing to add
  int end = len;
  while (!keepsidechar(static_cast<unsigned char>(word[end - 1]))) --end;
  char stripped[maxwordchars + 1];
  int n = end - first < maxwordchars ? end - first : maxwordchars;
  std::memcpy(stripped, word + first, n);
  stripped[n] = 0;
  if (searchforword(stripped, false) >= 0) return nullptr;

  if (userdictwordsroom - firstfreeoff < maxwordchars + 2) {
    if (!sheapmem_extend(&userdictwordsFM, static_cast<std::size_t>(userdictwordsroom + wordsroomstep)))
      return "Xmemudic";
    userdictwordsroom += wordsroomstep;
  }
  if (nofdictoffsetstheresroomfor - nofuserdictwords <= 1) {
    if (!sheapmem_extend(
            &userdictoffsetsFM,
            static_cast<std::size_t>(nofdictoffsetstheresroomfor + offsetsroomstep) * sizeof(int)))
      return "Xmemudic";
    nofdictoffsetstheresroomfor += offsetsroomstep;
  }
  std::memcpy(userdictwordsFM + firstfreeoff, stripped, n + 1);
  userdictoffsetsFM[nofuserdictwords++] = firstfreeoff;
  firstfreeoff += n + 1;
  return nullptr;
}

int imin(int a, int b) { return a < b ? a : b; }

// Rebuilds the sorted list without exact repeats, compacting the text, and trims both blocks.
errortag removerepeats() {
  char* oldwords = nullptr;
  int* oldoffs = nullptr;
  if (!sheapmem_alloc(&oldwords, static_cast<std::size_t>(firstfreeoff), "oldudictwords")) return "Xudicfile";
  if (!sheapmem_alloc(&oldoffs, static_cast<std::size_t>(nofuserdictwords) * sizeof(int), "oldudictoffs")) {
    sheapmem_free(&oldwords);
    return "Xudicfile";
  }
  std::memcpy(oldwords, userdictwordsFM, static_cast<std::size_t>(firstfreeoff));
  std::memcpy(oldoffs, userdictoffsetsFM, static_cast<std::size_t>(nofuserdictwords) * sizeof(int));

  int oldcount = nofuserdictwords;
  nofuserdictwords = 0;
  firstfreeoff = 0;
  for (int i = 0; i < oldcount; ++i) {
    const char* w = oldwords + oldoffs[i];
    if (i > 0 && std::strcmp(w, oldwords + oldoffs[i - 1]) == 0) continue;
    int n = static_cast<int>(std::strlen(w));
    std::memcpy(userdictwordsFM + firstfreeoff, w, n + 1);
    userdictoffsetsFM[nofuserdictwords++] = firstfreeoff;
    firstfreeoff += n + 1;
  }
  nofsortedwords = nofuserdictwords;
  sheapmem_free(&oldwords);
  sheapmem_free(&oldoffs);

  int wordsroom = imin(userdictwordsroom, firstfreeoff + wordsroomstep);
  if (sheapmem_extend(&userdictwordsFM, static_cast<std::size_t>(wordsroom))) userdictwordsroom = wordsroom;
  int offsroom = imin(nofdictoffsetstheresroomfor, nofuserdictwords + offsetstrimmargin);
  if (sheapmem_extend(&userdictoffsetsFM, static_cast<std::size_t>(offsroom) * sizeof(int)))
    nofdictoffsetstheresroomfor = offsroom;
  return nullptr;
}

// Adds every word of the stream, then sorts the list and removes repeats.
errortag mergefile(std::FILE* f) {
  char word[maxwordchars + 1];
  errortag tag = nullptr;
  while (tag == nullptr && std::fscanf(f, " %31s", word) == 1) tag = tackonword(word);
  sortoffsets();
  if (tag != nullptr) return tag;
  if (std::ferror(f)) return "Xudicfile";
  return removerepeats();
}

}  // namespace

errortag userdict_init() {
  userdict_tidyup();
  if (!sheapmem_alloc(&userdictwordsFM, wordsroomstep, "userdictwords")) return "Xudicinit";
  if (!sheapmem_alloc(&userdictoffsetsFM, offsetsroomstep * sizeof(int), "userdictoffsets")) {
    sheapmem_free(&userdictwordsFM);
    return "Xudicinit";
  }
  userdictwordsroom = wordsroomstep;
  nofdictoffsetstheresroomfor = offsetsroomstep;
  std::FILE* f = getfpath_fopen(getfpath_userdict(), "r");
  if (f == nullptr) return "Xudicinit";
  errortag tag = mergefile(f);
  std::fclose(f);
  return tag;
}

bool userdict_match(const char* word, int type) {
  KT_INSIST(type >= spell_typelower && type <= spell_typeweird);
  KT_INSIST(word != nullptr);
  int i = searchforword(word, false);
  if (i < 0) return false;
  const char* entry = wordat(i);
  switch (type) {
    case spell_typecapitalised:
      return word[0] != 0 && std::strcmp(word + 1, entry + 1) == 0;
    case spell_typecapitals:
      return true;
    default:
      return std::strcmp(word, entry) == 0;
  }
}

errortag userdict_addword(const char* word, bool* added) {
  KT_INSIST(word != nullptr);
  if (userdictwordsFM == nullptr) {
    if (added != nullptr) *added = false;
    return "Xmemudic";
  }
  int before = nofuserdictwords;
  errortag tag = tackonword(word);
  sortoffsets();
  if (added != nullptr) *added = nofuserdictwords != before;
  return tag;
}

void userdict_delword(const char* word) {
  KT_INSIST(word != nullptr);
  int i = searchforword(word, false);
  if (i < 0) return;
  std::memmove(userdictoffsetsFM + i, userdictoffsetsFM + i + 1,
               static_cast<std::size_t>(nofuserdictwords - i - 1) * sizeof(int));
  --nofuserdictwords;
  --nofsortedwords;
}

errortag userdict_addfile(const filelocation* file) {
  if (userdictwordsFM == nullptr) return "Xudicfile";
  std::FILE* f = getfpath_fopen(file, "r");
  if (f == nullptr) return "Xudicfile";
  errortag tag = mergefile(f);
  std::fclose(f);
  return tag;
}

errortag userdict_save() {
  std::FILE* f = getfpath_fopen(getfpath_userdict(), "w");
  if (f == nullptr) return "Xsavudict";
  bool ok = true;
  for (int i = 0; i < nofuserdictwords && ok; ++i) ok = std::fprintf(f, "%s\n", wordat(i)) >= 0;
  if (std::fclose(f) != 0) ok = false;
  return ok ? nullptr : "Xsavudict";
}

int userdict_nearest(const char* word) {
  KT_INSIST(word != nullptr);
  return searchforword(word, true);
}

void userdict_getword(char* buffer, int size, int index) {
  if (buffer == nullptr || size <= 0) return;
  buffer[0] = 0;
  if (index < 0 || index >= nofuserdictwords) return;
  std::strncat(buffer, wordat(index), static_cast<std::size_t>(size - 1));
}

int userdict_nofwords() { return nofuserdictwords; }

void userdict_tidyup() {
  sheapmem_free(&userdictwordsFM);
  sheapmem_free(&userdictoffsetsFM);
  userdictwordsroom = 0;
  firstfreeoff = 0;
  nofdictoffsetstheresroomfor = 0;
  nofuserdictwords = 0;
  nofsortedwords = 0;
}
