/*
 * Keeps ScanList in step with the current score and in its display order. Most queries match an
 * entry's uniqueId against pageids, and those concerned with pages already read start at
 * ViewPagesFirstReadIndex, so they depend on the order SortViewPages sets up: input entries first,
 * output entries behind. A negative pageNumber marks a removed page, whose magnitude still gives
 * its place. Sorting and deleting move entries, so indices and pointers into ScanList must not be
 * kept across them.
 */
#include "pages/ViewPages.h"

#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "document/ManuscriptFile.h"
#include "document/PageListViewHooks.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "records/ReadingFlags.h"
#include "records/ScoreDocument.h"

namespace viewpages {
namespace {

size_t Length(const char16_t* s) { return std::char_traits<char16_t>::length(s); }

// Orders by raw unit value, so capitals come before small letters; only the sign of the result
// matters.
int CompareUnits(const char16_t* a, const char16_t* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return int(*a) - int(*b);
}


// Widened to int before negating, so that -32768 has a magnitude too.
int Magnitude(int16_t v) { return v < 0 ? -int(v) : int(v); }

}  // namespace

// units must be at least 1, since the closing 0 is written in any case.
void CopyUnits(char16_t* to, const char16_t* from, size_t units) {
  size_t n = 0;
  while (n + 1 < units && from[n] != 0) {
    to[n] = from[n];
    ++n;
  }
  to[n] = 0;
}

bool ScanInCurrentScore(int entry) {
  if (entry < 0 || entry >= nScans) return false;
  for (int p = 0; p < NumPages && p < kMaxPages; ++p)
    if (ScanList[entry].uniqueId == pageids[p]) return true;
  return false;
}

// A removed page therefore stays listed while its score is the current one.
bool ScanListed(int entry) {
  if (entry < 0 || entry >= nScans) return false;
  return ScanList[entry].pageNumber >= 0 || ScanInCurrentScore(entry);
}

bool IsOutputEntry(const ScanListEntry& e) { return e.state >= kScanAssociatedAgain; }

int ViewPagesFirstReadIndex() {
  for (int i = 0; i < nScans; ++i)
    if (IsOutputEntry(ScanList[i])) return i;
  return nScans;
}

ScanListEntry* GetCurrentScanList() {
  if (NumPages < 1) return nullptr;
  for (int i = ViewPagesFirstReadIndex(); i < nScans; ++i)
    if (ScanListed(i) && ScanList[i].uniqueId == pageids[0]) return &ScanList[i];
  return nullptr;
}

// Pages are tried in score order, so the first page with a usable entry decides. Entries without a
// path or with page number 0 are passed over.
bool GetCurrentFilenameFromScans(char16_t* out) {
  out[0] = 0;
  for (int p = 0; p < NumPages && p < kMaxPages; ++p)
    for (int i = ViewPagesFirstReadIndex(); i < nScans; ++i) {
      const ScanListEntry& e = ScanList[i];
      if (ScanListed(i) && e.uniqueId == pageids[p] && e.scorePath[0] != 0 && e.pageNumber != 0) {
        CopyUnits(out, e.scorePath, kScanScorePathUnits);
        return true;
      }
    }
  return false;
}

// For the current score, an unchecked manuscript file with the automatic-score flag is enough;
// otherwise the path must begin with the working folder, ignoring case. An empty folder name is
// refused, as it would match every path.
bool IsTempManscrpt(const char16_t* path) {
  if (path == nullptr) {
    if (NumPages == 0 || currScan < 0 || currScan >= nScans) return false;
    if (ManFileChecked[0] == 0 && (ScanList[currScan].flags & kScanBeganAutoScore)) return true;
    path = ScanList[currScan].scorePath;
  }
  char16_t folder[kProgramPathBuffer];
  MakeDadodOdavaFileName(folder, kWorkingDocuments);
  const size_t n = Length(folder);
  return n > 0 && Length(path) >= n && _Uni_strnicmp(path, folder, n) == 0;
}

void UpdateViewPagesCurrentFilename(const char16_t* path, bool expand) {
  for (int p = 1; p <= NumPages && p <= kMaxPages; ++p)
    for (int i = ViewPagesFirstReadIndex(); i < nScans; ++i) {
      ScanListEntry& e = ScanList[i];
      if (!ScanListed(i) || e.uniqueId != pageids[p - 1]) continue;
      CopyUnits(e.scorePath, path, kScanScorePathUnits);
      // Always positive, so a removed page of the score loses its removed mark here, unlike in
      // Viewpages_UpdatePageNumbering.
      e.pageNumber = int16_t(p);
      if (expand) e.flags &= ~kScanCollapsed;
    }
}

void Viewpages_UpdatePageNumbering() {
  for (int p = 1; p <= NumPages && p <= kMaxPages; ++p)
    for (int i = ViewPagesFirstReadIndex(); i < nScans; ++i) {
      ScanListEntry& e = ScanList[i];
      if (!ScanListed(i) || e.uniqueId != pageids[p - 1]) continue;
      e.pageNumber = int16_t(e.pageNumber < 0 ? -p : p);
    }
}

int SortViewPages(bool collapseOthers, int keep) {
  // Tidy: output entries without a score file go back to the input section.
  for (int i = 0; i < nScans; ++i) {
    ScanListEntry& e = ScanList[i];
    if (!IsOutputEntry(e)) continue;
    const bool inScore = ScanInCurrentScore(i);
    // The disk is asked only about entries outside the current score; a page of the current score
    // stays an output entry even if its file does not exist yet.
    if (e.scorePath[0] == 0 || (!inScore && !File_Exists(e.scorePath))) {
      e.flags &= ~0xF38u;
      e.state = kScanNotRead;
      e.pageNumber = 0;
    } else if (inScore) {
      e.flags &= ~kScanCollapsed;
    } else if (collapseOthers) {
      e.flags |= kScanCollapsed;
    }
  }
  // Exchange sort: input entries keep their order; output entries by path and page number.
  const bool reading = ReadingThread != 0;
  // Keeps an index on its entry when slots j and j + 1 change places: with j = 4, index 4 becomes
  // 5 and 5 becomes 4. A negative index never matches.
  auto follow = [](int& index, int j) {
    if (index == j)
      index = j + 1;
    else if (index == j + 1)
      index = j;
  };
  // Passes repeat until one makes no exchange. Equal entries are not swapped, which keeps their
  // order and lets the loop end.
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (int j = 0; j < nScans - 1; ++j) {
      const ScanListEntry& a = ScanList[j];
      const ScanListEntry& b = ScanList[j + 1];
      if (!IsOutputEntry(a)) continue;
      bool swap;
      if (!IsOutputEntry(b)) {
        swap = true;
      } else {
        const int c = CompareUnits(a.scorePath, b.scorePath);
        swap = c > 0 || (c == 0 && Magnitude(a.pageNumber) > Magnitude(b.pageNumber));
      }
      if (!swap) continue;
      std::swap(ScanList[j], ScanList[j + 1]);
      exchanged = true;
      follow(keep, j);
      follow(currScan, j);
      // The reading thread's page is an index into ScanList as well and must move with its entry.
      if (reading) {
        int r = ReadingPage;
        follow(r, j);
        ReadingPage = r;
      }
    }
  }
  SetViewPagesExtent();
  if (keep >= 0)
    Viewpages_ScrollToScan(keep);
  else
    ViewPagesPaneRedraw();
  return keep;
}

// Fills each run of digits up to four with leading zeros, so that "page2" (page0002) sorts before
// "page10" (page0010). Longer runs are copied unchanged. A single digit grows to four units, hence
// the size the destination needs.
void PadOutDigits(const char16_t* src, char16_t* dst) {
  size_t i = 0, o = 0;
  while (src[i] != 0) {
    if (IsDigit(src[i])) {
      size_t run = 0;
      while (src[i + run] != 0 && IsDigit(src[i + run])) ++run;
      for (size_t k = run; k < 4; ++k) dst[o++] = u'0';
      for (size_t k = 0; k < run; ++k) dst[o++] = src[i++];
    } else {
      dst[o++] = src[i++];
    }
  }
  dst[o] = 0;
}

int ViewPages_CompareNames(const char16_t* a, const char16_t* b) {
  std::u16string pa(Length(a) * 4 + 1, u'\0'), pb(Length(b) * 4 + 1, u'\0');
  PadOutDigits(a, pa.data());
  PadOutDigits(b, pb.data());
  return CompareUnits(pa.c_str(), pb.c_str());
}

// Takes out the last run of digits, wherever it stands: "a1b22c" becomes "a1bc". Text without
// digits is copied whole.
void RemoveEndDigits(const char16_t* src, char16_t* dst) {
  const size_t n = Length(src);
  size_t end = n;
  while (end > 0 && !IsDigit(src[end - 1])) --end;
  size_t start = end;
  while (start > 0 && IsDigit(src[start - 1])) --start;
  size_t o = 0;
  for (size_t i = 0; i < n; ++i)
    if (i < start || i >= end) dst[o++] = src[i];
  dst[o] = 0;
}

int ViewPages_CompareDigitlessNames(const char16_t* a, const char16_t* b) {
  std::u16string ra(Length(a) + 1, u'\0'), rb(Length(b) + 1, u'\0');
  RemoveEndDigits(a, ra.data());
  RemoveEndDigits(b, rb.data());
  return CompareUnits(ra.c_str(), rb.c_str());
}

void DeleteOldRemovedScansAt(int64_t nowSeconds) {
  // Whole days are compared: a page removed on day 100 goes from day 108 on, when today exceeds
  // 107.
  const int64_t today = nowSeconds / 86400;
  for (int i = 0; i < nScans;) {
    const ScanListEntry& e = ScanList[i];
    // After a deletion the index stays, because the next entry has moved into this slot; a refused
    // one is stepped over, so the loop ends. nScans is read afresh each time, so deletions forced
    // by a long list stop once it falls below the limit.
    if (e.pageNumber < 0 &&
        (today > e.removalTime / 86400 + kRemovedScanDays || nScans >= kRemovedScansListLimit) &&
        removeScanned(i, false) == 1)
      continue;
    ++i;
  }
}

void Viewpages_DeleteOldRemovedScans() { DeleteOldRemovedScansAt(int64_t(std::time(nullptr))); }

}  // namespace viewpages
