/*
 * Finishes a read page held in the temporary stave channels, whose objects are byte records walked
 * one length at a time. With advanced correction on, the boxed objects are numbered, phaseA
 * measures the bars of each system and votes a length across the channels, and phaseB uses those
 * votes to bring back deleted time signatures. phaseC then corrects the rhythm bar by bar, which
 * can lengthen a channel. The phases share one PageTables and must run in that order, since phaseB
 * overwrites signatures in place while phaseC moves bytes and object numbers. Slur timing follows
 * on the final bytes, whether or not the correction ran.
 */
#include "assembly/PageFinish.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "assembly/ChannelWriter.h"
#include "assembly/EasyMusic.h"
#include "assembly/GroupObjects.h"
#include "assembly/RhythmCorrection.h"
#include "assembly/SlurTiming.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "host/memory/MacMemory.h"
#include "platform/Choices.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"

FinishPageReport g_finishPageReport;

// Different rows can share a length: 2 halves and 4 quarters are both 1024 ticks, 6 eighths and 3
// quarters both 768. phaseB chooses between them by value counts and lets the later row win a tie,
// so the order of the rows matters.
const SignatureCandidate kSignatureCandidates[15] = {
    {1, 6}, {2, 6}, {3, 6}, {4, 6},                          // halves
    {1, 4}, {2, 4}, {3, 4}, {4, 4}, {6, 4}, {9, 4}, {11, 4},  // eighths
    {1, 5}, {2, 5}, {3, 5}, {4, 5},                          // quarters
};

namespace {

// A quarter (code 5) is 32 << 3 = 256 ticks, so four of them give (4 << 5) << 3 = 1024.
int32_t signatureTicks(int numerator, int code) { return (int32_t(numerator) << code) << 3; }

bool isCandidateLength(int32_t length) {
  for (const auto& s : kSignatureCandidates)
    if (signatureTicks(s.numerator, s.code) == length) return true;
  return false;
}

// The length is bounded by `end`, and the walks treat zero or less as unreadable data and stop, as
// they could not advance otherwise.
int32_t lengthAt(const uint8_t* bytes, int32_t at, int32_t end) {
  return objectLengthWithin(bytes + at, end - at, CurrentScoreVersion);
}

// Objects with a box: all but the structure marks.
bool hasBox(uint8_t b0) { return !(objectClass(b0) == kClassBarline && b0 >= 0x80); }

// The two-byte minimum lets sigDeleted and sigPrinted read byte 1 once this test has passed.
bool isTimeSig(const uint8_t* o, int32_t len) { return objectClass(o[0]) == kClassTimeSig && len >= 2; }
bool sigDeleted(const uint8_t* o) { return (o[1] & 0x80) != 0; }
bool sigPrinted(const uint8_t* o) { return (o[1] & 0x08) == 0; }

// Where each system of a channel begins (after 0, 1, 2, ... system-end marks), while inside the
// channel's data.
std::vector<int32_t> systemStarts(int c) {
  std::vector<int32_t> starts;
  const uint8_t* bytes = manuscriptAreaT[c];
  const int32_t len = manuscriptPtrT[c];
  if (!bytes || len <= 0) return starts;
  starts.push_back(0);
  for (int32_t at = 0; at < len;) {
    const int32_t l = lengthAt(bytes, at, len);
    if (l <= 0) break;
    at += l;
    // A mark that is the last object of the data opens no further system.
    if (bytes[at - l] == kEndOfSystem && at < len) starts.push_back(at);
  }
  return starts;
}

// The two flags steer the page loops: `reached` false in all channels ends the system, `hasSystem`
// false in all channels ends the page.
struct BarPlace {
  bool hasSystem = false;
  bool reached = false;
  int32_t start = 0;
  int32_t end = 0;          // offset of the closing object, or the channel's length
  int closingByte = -1;     // byte 0 of the closing object, -1 when none
  int objectsBefore = 0;    // boxed objects from the system's start to the bar's start
};

// Walks channel c to bar `bar` of the system starting at `sysStart`. Time signatures that are
// neither deleted nor unprinted, on the way and inside the bar, replace (numerator, code).
BarPlace locateBar(int c, int32_t sysStart, int bar, int& numerator, int& code) {
  BarPlace p;
  const uint8_t* bytes = manuscriptAreaT[c];
  const int32_t len = manuscriptPtrT[c];
  if (sysStart < 0 || sysStart >= len) return p;
  p.hasSystem = true;
  int count = 0;
  int32_t at = sysStart;
  int objects = 0;
  auto takeSig = [&](const uint8_t* o, int32_t l) {
    if (isTimeSig(o, l) && !sigDeleted(o) && sigPrinted(o)) {
      numerator = timeSigNumerator(o);
      code = timeSigBeatCode(o);
    }
  };
  while (count < bar) {
    if (at >= len) return p;
    const int32_t l = lengthAt(bytes, at, len);
    if (l <= 0) return p;
    const uint8_t* o = bytes + at;
    takeSig(o, l);
    if (hasBox(o[0])) ++objects;
    at += l;
    // Structure marks from 0x88 up do not close a bar. An end-of-system mark does, but the search
    // stops there, so a bar number too large for the system comes back as not reached instead of
    // running into the next one.
    if (objectClass(o[0]) == kClassBarline && o[0] < 0x88) {
      ++count;
      if (o[0] == kEndOfSystem) return p;
    }
  }
  if (at >= len) return p;
  p.reached = true;
  p.start = at;
  p.objectsBefore = objects;
  p.end = len;
  while (at < len) {
    const int32_t l = lengthAt(bytes, at, len);
    if (l <= 0) break;
    const uint8_t* o = bytes + at;
    if (objectClass(o[0]) == kClassBarline && o[0] != kEndOfPage && o[0] != kEndOfData) {
      p.end = at;
      p.closingByte = o[0];
      return p;
    }
    takeSig(o, l);
    at += l;
  }
  // No closing object was found: the bar ends where reading stopped, and closingByte stays -1.
  p.end = std::min(at, len);
  return p;
}

// Adds the events of a measured bar to the value counts: a beam group counts once, at the
// smallest value that holds its total.
void countValues(const EasyRow* table, const int* counts, int rows, int valueCounts[kVoteValueCodes]) {
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < counts[r]; ++k) {
      const noterestid& c = table[r][k];
      // Dropped and arrhythmic cells carry no usable value, and a duration above 7 would index
      // past the codes counted here.
      if (c.voice == kDroppedVoice || c.voice < 0 || c.voice > 3 || cellHas(c, kCellArrhythmic) || c.duration > 7)
        continue;
      // Joined members were already added to the total of the note that opens their beam.
      if (cellHas(c, kCellIsNote) && cellHas(c, kCellBeamJoined)) continue;
      if (cellHas(c, kCellIsNote) && cellHas(c, kCellBeamed)) {
        int32_t total = c.ticks, pendingRest = 0;
        const bool down = cellHas(c, kCellStemDown);
        for (int rr = r + 1; rr < rows; ++rr) {
          bool added = false;
          for (int kk = 0; kk < counts[rr]; ++kk) {
            const noterestid& x = table[rr][kk];
            if (x.voice == kDroppedVoice || x.voice != c.voice) continue;
            if (!cellHas(x, kCellIsNote)) {
              // A rest is held back until a joined note follows it in the same voice, so a rest
              // after the beam's last note does not lengthen the group.
              if (x.duration <= 4) pendingRest += x.ticks;
            } else if (cellHas(x, kCellBeamJoined) && cellHas(x, kCellStemDown) == down && x.duration <= 4) {
              total += x.ticks + pendingRest;
              pendingRest = 0;
              added = true;
              break;
            }
          }
          // The group ends at the first row that brings no joined note while no rest is waiting.
          if (!added && pendingRest == 0) break;
        }
        // Two members of 128 ticks total 256 = 8 << 5 and count as code 5; three total 384 and are
        // rounded up to 512, code 6. Totals above 512 keep code 7.
        int code = 7;
        for (int l = 0; l <= 6; ++l)
          if ((int32_t(8) << l) >= total) {
            code = l;
            break;
          }
        ++valueCounts[code];
        continue;
      }
      ++valueCounts[c.duration];
    }
}

// The vote over per-channel lengths (channel indices 0 to 12): the winning length and its votes,
// or 0 and 0. A length votes when it is one of the candidate signatures' or the length of the
// signature its channel's bar was measured under (`measured`, 0 for none): a bar of 5/4 or 7/8
// that its staves read whole is otherwise outvoted by one stave that lost a note and measures
// a candidate length, and the repair then gives the whole system that stave's signature.
void voteOn(const int32_t lengths[kVoteSystems], const int32_t measured[kVoteSystems], int channels,
            int32_t& winner, int& votes) {
  winner = 0;
  votes = 0;
  for (int c = 1; c < channels; ++c) {
    const int32_t len = lengths[c];
    // The -1 of an unmeasured channel fails both tests. A whole 5/4 bar of 1280 ticks is no
    // candidate length and passes only when its own channel was measured under 5/4.
    if (!isCandidateLength(len) && !(len > 0 && len == measured[c])) continue;
    int n = 0;
    for (int d = 0; d < kVoteSystems; ++d)
      if (lengths[d] == len) ++n;
    // The strict comparison gives a tie to the lowest channel: 1024, 768, 768 elects 768 with two
    // votes, while 1024, 768 elects 1024 with one.
    if (n > votes) {
      winner = len;
      votes = n;
    }
  }
}

// Counts the systems completed in a channel; phaseB and phaseC use it as the system number at
// which to look up the signature that the page starts under.
int countMarks(const uint8_t* bytes, int32_t len) {
  int marks = 0;
  if (!bytes) return 0;
  for (int32_t at = 0; at < len;) {
    const int32_t l = lengthAt(bytes, at, len);
    if (l <= 0) break;
    if (bytes[at] == kEndOfSystem) ++marks;
    at += l;
  }
  return marks;
}

// Votes and counts are indexed by system, then bar. In barLength, -1 means never visited and 0
// means visited without a winner, or discarded by phaseB.
struct PageTables {
  int systemFirstObject[kFinishChannels][kFinishIndexedSystems];
  int barLength[kVoteSystems][kVoteBars];
  int barVotes[kVoteSystems][kVoteBars];
  int barEndKind[kVoteSystems][kVoteBars];
  int valueCounts[kVoteValueCodes][kVoteSystems][kVoteBars];

  // Entries outside the tables read as "never visited" / "no such system".
  int length(int m, int b) const {
    if (m < 0 || m >= kVoteSystems || b < 0 || b >= kVoteBars) return -1;
    return barLength[m][b];
  }
  int firstObject(int c, int s) const {
    if (c < 0 || c >= kFinishChannels || s < 0 || s >= kFinishIndexedSystems) return -1;
    return systemFirstObject[c][s];
  }
};

// Measures one bar of channel c in the measuring table; returns the channel's length or -1.
int32_t measureBar(int c, const BarPlace& p, int firstObject, int numerator, int code, EasyTable& t,
                   int valueCounts[kVoteValueCodes], bool countThem) {
  makeEasyMusic(manuscriptAreaT[c], p.start, p.end, firstObject, t.cells, t.counts, t.rows);
  int32_t timing[4];
  int busiest = 0;
  // Without a signature the voices are timed as read; with one, the rhythm is refitted to it
  // first, so the same bar can measure differently under another signature.
  if (numerator < 1) barTiming(t.cells, t.counts, t.rows, timing, busiest);
  else makenewRhythm(t.cells, t.counts, t.rows, numerator, code, timing, busiest, c, true);
  // phaseB measures bars again with counting off, which leaves the counts from phaseA undoubled.
  if (countThem) countValues(t.cells, t.counts, t.rows, valueCounts);
  return equalVoiceTiming(timing, -1);
}

// Numbers run through system 0 channel by channel, then system 1, and so on. If channels 1 and 2
// hold 5 and 7 boxed objects in system 0, they start at 0 and 5, and channel 1 starts system 1 at
// 12. phaseC counts by the same hasBox rule and has to stay in step with it.
void indexObjects(PageTables& T, int channels) {
  for (auto& row : T.systemFirstObject) std::fill(std::begin(row), std::end(row), -1);
  std::vector<int32_t> starts[kFinishChannels];
  for (int c = 1; c < channels; ++c) starts[c] = systemStarts(c);
  int running = 0;
  for (int i = 0; i < kFinishIndexedSystems; ++i) {
    bool any = false;
    for (int c = 1; c < channels; ++c) {
      if (size_t(i) >= starts[c].size()) continue;
      any = true;
      T.systemFirstObject[c][i] = running;
      const uint8_t* bytes = manuscriptAreaT[c];
      const int32_t len = manuscriptPtrT[c];
      for (int32_t at = starts[c][size_t(i)]; at < len;) {
        const int32_t l = lengthAt(bytes, at, len);
        if (l <= 0) break;
        if (hasBox(bytes[at])) ++running;
        if (bytes[at] == kEndOfSystem) break;
        at += l;
      }
    }
    if (!any) break;
  }
}

// Walks bar by bar through each system, measuring every channel that has the bar and storing the
// vote, the kind of closing barline and the note value counts.
void phaseA(PageTables& T, int channels, EasyTable& meas) {
  std::vector<int32_t> starts[kFinishChannels];
  for (int c = 1; c < channels; ++c) starts[c] = systemStarts(c);
  int k = 0, l = 0;
  while (true) {
    // These arrays are indexed by channel, although their size is the constant for systems.
    int32_t lengths[kVoteSystems], measured[kVoteSystems] = {};
    std::fill(lengths, lengths + kVoteSystems, -1);
    int vc[kVoteValueCodes] = {};
    bool anyReached = false, anySystem = false;
    for (int c = 1; c < channels; ++c) {
      int numerator = -1, code = -1;
      int32_t ticks = 0;
      calcStaveTimeSig(k, numerator, code, ticks, readScan, true);
      const int32_t sysStart = size_t(k) < starts[c].size() ? starts[c][size_t(k)] : -1;
      // locateBar starts from the system's signature and replaces it with printed ones met on the
      // way, so the bar is measured under what its own channel shows.
      const BarPlace p = locateBar(c, sysStart, l, numerator, code);
      anySystem = anySystem || p.hasSystem;
      if (!p.reached) continue;
      anyReached = true;
      // The first channel with an ordinary barline decides the kind; structure marks (0x80 and up)
      // leave -1, so a later channel can still fill it.
      if (T.barEndKind[k][l] < 0 && p.closingByte >= 0)
        T.barEndKind[k][l] = p.closingByte >= 0x80 ? -1 : p.closingByte >> 3;
      const int32_t j = measureBar(c, p, -1, numerator, code, meas, vc, true);
      if (j != -1) lengths[c] = j;
      if (numerator >= 1 && code >= 0) measured[c] = signatureTicks(numerator, code);
    }
    int32_t winner;
    int votes;
    voteOn(lengths, measured, channels, winner, votes);
    // The slot after a system's last bar is visited too and stores 0, since no channel reaches it.
    T.barLength[k][l] = winner;
    T.barVotes[k][l] = votes;
    for (int v = 0; v < kVoteValueCodes; ++v) T.valueCounts[v][k][l] = vc[v];
    if (anyReached && l <= kVoteBars - 2) {
      ++l;
    } else if (anySystem && k <= kVoteSystems - 2) {
      ++k;
      l = 0;
    } else {
      break;
    }
  }
}

// Carries the signature in force from bar to bar and rewrites a deleted signature when the voted
// length departs from it and the next bar agrees. mNum/mCode is the signature used for measuring,
// pNum/pCode the last one accepted as shown, inForce its length in ticks. While `hold` is nonzero
// no signature is revived.
void phaseB(PageTables& T, int channels, EasyTable& meas) {
  std::vector<int32_t> starts[kFinishChannels];
  // The offsets stay valid through the whole phase because a revival overwrites two bytes and
  // moves nothing.
  for (int c = 1; c < channels; ++c) starts[c] = systemStarts(c);
  int n0 = -1, c0 = -1;
  int32_t t0 = 0;
  calcStaveTimeSig(countMarks(manuscriptArea[1], manuscriptPtr[1]), n0, c0, t0, readScan, false);
  int mNum = n0, mCode = c0, pNum = n0, pCode = c0;
  int32_t inForce = t0;
  int hold = 0;
  int m = 0, b = 0;
  while (true) {
    // When the next slot of this system was never visited, the bar to compare with is the first
    // one of the next system.
    const int nm = T.length(m, b + 1) == -1 ? m + 1 : m;
    const int nb = T.length(m, b + 1) == -1 ? 0 : b + 1;
    const int32_t nextLen = T.length(nm, nb);
    // A reference: changing `here` changes the table, and so also the report copied from it.
    int& here = T.barLength[m][b];
    const int endKind = T.barEndKind[m][b];
    if ((here != 0 && nextLen != 0 && here != nextLen) || nextLen == -1) {
      // A length that the next bar contradicts is dropped when the closing barline is plain or
      // unknown; with `here` at 0 nothing can be revived in this bar. The page's first bar is
      // exempt and gets a hold instead. A hold of 2 lasts through this bar and the next, as each
      // bar takes one off.
      if ((endKind == 0 || endKind == -1) && hold == 0 && !(m == 0 && b == 0)) here = 0;
      else hold = 2;
    } else if (endKind != 0 && endKind != -1) {
      hold = 2;
    }
    int fNum = -1, fCode = -1;
    int32_t lengthToSet = -1;
    bool anyReached = false, anySystem = false;
    for (int c = 1; c < channels; ++c) {
      int sn = -1, sc = -1;
      const int32_t sysStart = size_t(m) < starts[c].size() ? starts[c][size_t(m)] : -1;
      const BarPlace p = locateBar(c, sysStart, b, sn, sc);
      anySystem = anySystem || p.hasSystem;
      if (!p.reached) continue;
      anyReached = true;
      // 1. Re-vote under the measuring signature.
      if (here > 0 && inForce > 0 && here != inForce) {
        int32_t lengths[kVoteSystems];
        std::fill(lengths, lengths + kVoteSystems, -1);
        int unused[kVoteValueCodes] = {};
        for (int d = 1; d < channels; ++d) {
          int a = -1, bc = -1;
          const int32_t ds = size_t(m) < starts[d].size() ? starts[d][size_t(m)] : -1;
          const BarPlace q = locateBar(d, ds, b, a, bc);
          if (!q.reached) continue;
          const int first = T.firstObject(d, m);
          // The system's first object number plus the boxed objects before the bar gives the
          // number of the bar's first object.
          const int32_t j = measureBar(d, q, first < 0 ? -1 : first + q.objectsBefore, mNum, mCode, meas, unused, false);
          if (j != -1) lengths[d] = j;
        }
        int32_t measured[kVoteSystems] = {};
        if (mNum >= 1 && mCode >= 0) std::fill(measured, measured + kVoteSystems, signatureTicks(mNum, mCode));
        int32_t winner;
        int votes;
        voteOn(lengths, measured, channels, winner, votes);
        if (winner == inForce && votes >= T.barVotes[m][b]) {
          here = inForce;
          T.barVotes[m][b] = votes;
        }
      }
      uint8_t* bytes = manuscriptAreaT[c];
      // 2. First scan: the bar's own signature.
      bool own = false, done = false;
      for (int32_t at = p.start; at < p.end;) {
        const int32_t l = lengthAt(bytes, at, p.end);
        if (l <= 0) break;
        const uint8_t* o = bytes + at;
        if (isTimeSig(o, l) && !sigDeleted(o)) {
          fNum = timeSigNumerator(o);
          fCode = timeSigBeatCode(o);
          lengthToSet = signatureTicks(fNum, fCode);
          if (sigPrinted(o)) pNum = fNum, pCode = fCode;
          // A live signature that agrees with the vote settles this channel. One that disagrees
          // sets `own`, which bars deleted signatures in the same bar from revival.
          if (lengthToSet == here) done = true;
          else own = true;
          break;
        }
        at += l;
      }
      if (done) continue;
      // 3. Second scan, with the revival of deleted signatures.
      for (int32_t at = p.start; at < p.end && !done;) {
        const int32_t l = lengthAt(bytes, at, p.end);
        if (l <= 0) break;
        uint8_t* o = bytes + at;
        at += l;
        if (!isTimeSig(o, l)) continue;
        if (!sigDeleted(o)) {
          fNum = timeSigNumerator(o);
          fCode = timeSigBeatCode(o);
          lengthToSet = signatureTicks(fNum, fCode);
          if (sigPrinted(o)) pNum = fNum, pCode = fCode;
          continue;
        }
        // In the page's first bar a deleted signature lifts the hold, unless the channel has a
        // live one there.
        if (!own && m == 0 && b == 0) hold = 0;
        if (!(here > 0 && endKind != -1 && here != inForce)) continue;
        int pick = -1;
        for (int s = 0; s < 15; ++s) {
          const auto& cand = kSignatureCandidates[s];
          if (signatureTicks(cand.numerator, cand.code) != here) continue;
          // For 1024 ticks the choice is 2 halves or 4 quarters: the bar's count of code 6 is set
          // against that of code 5, and equal counts give 4 quarters, the later row.
          if (pick < 0 || T.valueCounts[cand.code][m][b] >= T.valueCounts[kSignatureCandidates[pick].code][m][b])
            pick = s;
        }
        if (pick < 0) continue;
        const auto& cand = kSignatureCandidates[pick];
        // One odd bar is not enough: the next bar must have the same length.
        if (hold == 0 && nextLen != here) continue;
        if (hold != 0) {
          done = true;
          continue;
        }
        if (own) continue;
        // The signature already shown explains this length, so repeating it would add nothing. The
        // hold of 1 also stops the channels after this one and normally lapses at the end of the
        // bar.
        if ((pNum == cand.numerator && pCode == cand.code) ||
            (pNum > 0 && pCode >= 0 && signatureTicks(pNum, pCode) == here)) {
          hold = 1;
          done = true;
          continue;
        }
        const bool symbolForm = (cand.numerator == 2 || cand.numerator == 4) && cand.code == 5;
        // Four quarters become 4 * 8 + 3 = 35 and 5 + 0x40 + 0x20 = 0x65. The new byte 1 has
        // neither 0x80 nor 0x08 set, so the object now tests as undeleted and printed.
        o[0] = uint8_t(cand.numerator * 8 + 3);
        o[1] = uint8_t(cand.code + 0x40 + (symbolForm ? 0x20 : 0));
        fNum = cand.numerator;
        fCode = cand.code;
        lengthToSet = here;
        ++g_finishPageReport.revivedSignatures;
        done = true;
      }
    }
    // Taken over only after all channels: updating inForce or pNum earlier would make the new
    // signature look established and leave the other channels' deleted copies unrevived.
    if (fNum > 0 && fCode >= 0) {
      mNum = fNum, mCode = fCode;
      if (hold == 0) pNum = fNum, pCode = fCode;
    }
    if (lengthToSet >= 1) inForce = lengthToSet;
    if (hold > 0) --hold;
    if (anyReached && b <= kVoteBars - 2) {
      ++b;
    } else if (anySystem && m <= kVoteSystems - 2) {
      ++m;
      b = 0;
    } else {
      break;
    }
  }
}

// Spare bytes of a temporary channel's block.
int32_t spareT(int c) {
  if (!manuscriptAreaT_H[c] || !manuscriptAreaT[c]) return 0;
  return int32_t(GetHandleSize(manuscriptAreaT_H[c])) - manuscriptPtrT[c];
}

// Copies each bar into a buffer, lets correctRhythm rewrite it there, and splices the result back.
// The walk goes on at the same closing mark, wherever the splice has moved it.
void phaseC(PageTables& T, int channels) {
  int32_t bufferSize = 1024;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(bufferSize)]);
  if (!buffer) return;
  for (int n = 1; n < channels; ++n) {
    int numerator = -1, code = -1;
    int32_t ticks = 0;
    calcStaveTimeSig(countMarks(manuscriptArea[n], manuscriptPtr[n]), numerator, code, ticks, readScan, false);
    int index = T.firstObject(n, 0);
    // The channel has no numbered objects to match with their rectangles, so it is left as read.
    if (index < 0) continue;
    int32_t barStart = 0;
    int barFirst = index;
    int system = 0;
    for (int32_t at = 0; at < manuscriptPtrT[n];) {
      uint8_t* bytes = manuscriptAreaT[n];
      const int32_t l = lengthAt(bytes, at, manuscriptPtrT[n]);
      if (l <= 0) break;
      const uint8_t b0 = bytes[at];
      if (isTimeSig(bytes + at, l) && !sigDeleted(bytes + at)) {
        numerator = timeSigNumerator(bytes + at);
        code = timeSigBeatCode(bytes + at);
      }
      if (objectClass(b0) != kClassBarline) {
        ++index;
      } else if (b0 < 0x88) {
        // After the first bar of a system, the slice and its count begin with the opening barline,
        // so more than one means the barline and at least one other object. A system's first bar
        // needs two objects.
        if (index - barFirst > 1) {
          const int32_t length = at - barStart;
          if (bufferSize < 2 * length) {
            const int32_t want = 2 * length + 512;
            std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[size_t(want)]);
            // If the larger buffer cannot be had, the old one stays in use for shorter bars and
            // this bar fails the room test below.
            if (bigger) {
              buffer = std::move(bigger);
              bufferSize = want;
            }
          }
          const int32_t room = bufferSize - length;
          // The channel must be able to take the bar at its largest before the bar is changed.
          bool roomy = bufferSize >= 2 * length && (spareT(n) >= room || MoreManMemT(n, room));
          if (roomy) {
            // Fetched again because making room may have moved the channel's block.
            bytes = manuscriptAreaT[n];
            std::memcpy(buffer.get(), bytes + barStart, size_t(length));
            const int before = readScan.nObjectRects;
            const int32_t newLength = correctRhythm(buffer.get(), 0, length, room, barFirst, numerator, code, n);
            const int32_t delta = newLength - length;
            // The tail moves before the bar is copied back, or a longer bar would overwrite it.
            // Growth from 40 to 46 bytes shifts the closing mark by 6, and `at` follows it, so `l`
            // and `b0` still describe the object at `at`.
            if (delta != 0)
              std::memmove(bytes + barStart + newLength, bytes + at, size_t(manuscriptPtrT[n] - at));
            std::memcpy(bytes + barStart, buffer.get(), size_t(newLength));
            at += delta;
            manuscriptPtrT[n] += delta;
            ++g_finishPageReport.correctedBars;
            if (delta > 0) ++g_finishPageReport.grownBars;
            const int added = readScan.nObjectRects - before;
            if (added != 0) {
              for (auto& row : T.systemFirstObject)
                for (int& e : row)
                  if (e >= index) e += added;
              index += added;
            }
          } else {
            ++g_finishPageReport.barsLeftForRoom;
          }
        }
        // The next bar's slice starts at this barline, taken before `index` steps past it.
        if (b0 != kEndOfSystem) {
          barStart = at;
          barFirst = index;
        }
      }
      if (objectClass(b0) == kClassBarline && b0 < 0x80) ++index;
      if (b0 == kEndOfSystem) {
        ++system;
        // Numbers do not run on within a channel, since the other channels' objects lie between
        // its systems; the next start comes from the table, already shifted by earlier insertions.
        calcStaveTimeSig(system, numerator, code, ticks, readScan, true);
        barStart = at + l;
        index = barFirst = T.firstObject(n, system);
        if (index < 0) break;
      }
      at += l;
    }
  }
}

}  // namespace

// Too little memory for the tables skips the correction only; slurs and timing are still done and
// the result is true.
bool FinishPage() {
  dropCarriedSlurs();
  const int channels = std::clamp(pageChannelCount(), 0, kLastStaveChannel + 1);
  std::unique_ptr<PageTables> tables(new (std::nothrow) PageTables);
  g_finishPageReport = FinishPageReport{};
  if (readSession.AdvancedCorrection && tables) {
    PageTables& T = *tables;
    for (auto& row : T.barLength) std::fill(std::begin(row), std::end(row), -1);
    for (auto& row : T.barVotes) std::fill(std::begin(row), std::end(row), 0);
    for (auto& row : T.barEndKind) std::fill(std::begin(row), std::end(row), -1);
    std::memset(T.valueCounts, 0, sizeof T.valueCounts);
    indexObjects(T, channels);
    EasyTable meas;
    // If the measuring table cannot be allocated, the voting phases are skipped but phaseC still
    // runs, as it needs only the object numbers.
    if (meas.allocate()) {
      phaseA(T, channels, meas);
      phaseB(T, channels, meas);
      meas.release();
    }
    std::memcpy(g_finishPageReport.barLength, T.barLength, sizeof T.barLength);
    std::memcpy(g_finishPageReport.barVotes, T.barVotes, sizeof T.barVotes);
    std::memcpy(g_finishPageReport.barEndKind, T.barEndKind, sizeof T.barEndKind);
    phaseC(T, channels);
    // Copied after phaseC, which shifts these numbers when it adds objects.
    std::memcpy(g_finishPageReport.systemFirstObject, T.systemFirstObject, sizeof T.systemFirstObject);
  }
  for (int n = 1; n < channels; ++n) {
    uint8_t* bytes = manuscriptAreaT[n];
    if (!bytes) continue;
    int32_t end = manuscriptPtrT[n];
    setSTTiming(bytes, 0, end);
    setSlurs(bytes, 0, manuscriptPtrT[n], n);
    // A read page's slurs are guesses and are dropped; the slurs of a score laid out again are
    // the old score's own and stay.
    if (!g_FromTonquillFormat) invalidateSlurs(bytes, 0, manuscriptPtrT[n]);
  }
  return true;
}
