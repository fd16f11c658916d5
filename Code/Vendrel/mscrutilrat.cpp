// Rationalisation of a manuscript score before output (mscrutil.h).
#include <cmath>
#include <cstring>
#include <vector>

#include "attach.h"
#include "environ.h"
#include "heapmem.h"
#include "intmath.h"
#include "mscrutil.h"

namespace {

// An added stave lies this far below the one above it; a system reaches one stave's height
// below its last stave's top.
constexpr int addedstavegap = 192;
// In the same units as top and height: it is added once, below the last stave's top, when a
// system's height is worked out again.
constexpr int staveheight = 64;
// Stave offsets of notes that splitting honours: 0 .. this.
constexpr int maxstaveoffset = 5;
// A syllable's text keeps at most this many characters.
constexpr int maxsyllable = mscrptio_lyrictextsize - 1;

// Thrown by a step that cannot allocate, with the step's tag.
struct stepfailure {
  // Ends up as the errortag that runstep returns, so it is one of the literal tags handed to must.
  errortag tag;
};

// Runs one step, turning an exhausted heap into the step's tag.
template <class F>
errortag runstep(errortag tag, F&& step) {
  // A step can fail in two ways. must throws a stepfailure whose tag is returned as it stands,
  // while a heap call may itself unwind with "Xheapmem", which becomes the tag given to runstep.
  // An unwind with another tag is not about memory and travels on to the caller. A null return
  // means the step ran to its end.
  try {
    step();
  } catch (const stepfailure& f) {
    return f.tag;
  } catch (const environ_unwind& e) {
    if (std::strcmp(e.tag(), "Xheapmem") != 0) throw;
    return tag;
  }
  return nullptr;
}

// Turns a false result into a stepfailure, so it belongs inside a function run by runstep, which
// is where that exception is caught.
void must(bool ok, errortag tag) {
  if (!ok) throw stepfailure{tag};
}

// Calls f(page, system, reference) in reading order, first page first. The order matters to
// mscrutil_copyjoinsplitinfofromstart, where what is written into one system is read again on the
// next call. The reference is to the score's own system, so f edits in place.
template <class F>
void forsystems(MScriptScore* score, F&& f) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) f(p, y, score->pages[p].systems[y]);
}

// ---- Rectangular score ----

void makescorerectangular(MScriptScore* score, bool* added) {
  // n is the largest stave count in the score, and shorter systems are padded at the bottom up to
  // it. Systems of 2, 4 and 3 staves gain 2, 0 and 1.
  int n = 0;
  forsystems(score, [&](int, int, MScriptSystem& y) { n = imax(n, y.nofstaves); });
  forsystems(score, [&](int, int, MScriptSystem& y) {
    // A system that is already full keeps its own height too, because the recalculation at the end
    // is skipped along with the rest.
    if (y.nofstaves >= n) return;
    int had = y.nofstaves;
    // Bars are counted on the top stave, but barlines are copied from the last original stave,
    // which may have fewer; hence the range test on model.nofbars further down.
    int nofbars = had > 0 ? y.staves[0].nofbars : 0;
    must(y.staves == nullptr ? heapmem_zalloc(&y.staves, sizeof(MScriptStave) * static_cast<std::size_t>(n))
                             : heapmem_extendarray(&y.staves, sizeof(MScriptStave), had, n),
         "Xmsmakesq");
    for (int k = had; k < n; ++k) {
      MScriptStave& s = y.staves[k];
      mscrptio_filldefaultstave(&s);
      s.invented = 1;
      s.left = y.left;
      s.width = y.width;
      // Tops build on the stave just above, added or not: below a last stave at 1000 the new ones
      // lie at 1192 and 1384. In a system that had no staves the first one starts at the system's
      // own top.
      s.top = (k > 0 ? y.staves[k - 1].top : y.top) + (k > 0 ? addedstavegap : 0);
      // The count grows stave by stave, before the bars are allocated, so a failure in a later
      // allocation leaves it covering just the staves already filled in.
      y.nofstaves = k + 1;
      *added = true;
      // This also protects the model lookup below: with had == 0 there are no bars either, so
      // staves[had - 1] is not reached.
      if (nofbars == 0) continue;
      must(heapmem_zalloc(&s.bars, sizeof(MScriptBar) * static_cast<std::size_t>(nofbars)), "Xmsmakesq");
      s.nofbars = s.nofbarstheresroomfor = nofbars;
      const MScriptStave& model = y.staves[had - 1];
      for (int b = 0; b < nofbars; ++b) {
        MScriptBar& bar = s.bars[b];
        mscrptio_filldefaultbar(&bar);
        // An added bar holds one symbol, its barline, which keeps its bars in step with those of
        // the stave it copies.
        must(heapmem_zalloc(&bar.symbols, sizeof(MScriptSymbol)), "Xmsmakesq");
        bar.nofsymbols = bar.nofsymbolstheresroomfor = 1;
        bar.symbols[0].tag = msym_barline;
        const MScriptBar* from = b < model.nofbars ? &model.bars[b] : nullptr;
        // Just the final symbol of the model's bar is looked at; a barline placed earlier in the
        // bar does not count.
        if (from != nullptr && from->nofsymbols > 0 && from->symbols[from->nofsymbols - 1].tag == msym_barline) {
          bar.symbols[0].barline = from->symbols[from->nofsymbols - 1].barline;
        } else {
          // The stave the added one copies has no such bar: a plain barline the page never had.
          bar.symbols[0].barline = MScriptBarline{};
          bar.symbols[0].barline.type = mbarline_Single;
          bar.symbols[0].barline.invented = 1;
        }
      }
    }
    // Measured from the system's top to the last stave's top, plus one stave: with tops at 100 and
    // 484 the height is 384 + 64 = 448.
    y.height = y.staves[n - 1].top - y.top + staveheight;
  });
}

// ---- Multi-stave chords ----

// Splits the beam group of the chord at index i of the bar into one unbeamed chord per stave.
void splitgroup(MScriptSystem& y, int stave, int barnumber, int i) {
  // The whole beam group goes at once, since a beam cannot survive when some of its chords move to
  // another stave. The chords are copied out, deleted from this bar, then put back in parts. A
  // chord with note offsets 0, 0 and 1 on stave 2 becomes a two-note chord on stave 2 and a
  // one-note chord on stave 3. Notes with an offset outside 0..maxstaveoffset are not put back.
  MScriptBar& bar = y.staves[stave].bars[barnumber];
  int id = bar.symbols[i].chord.beam.id;
  std::vector<int> members;
  for (int k = 0; k < bar.nofsymbols; ++k)
    if (bar.symbols[k].tag == msym_chord && bar.symbols[k].chord.beam.id == id) members.push_back(k);
  std::vector<MScriptChord> chords;
  // Copies are taken before anything is deleted, because the indices in members stop being valid
  // once the bar changes.
  for (int k : members) chords.push_back(bar.symbols[k].chord);
  // Deleting from the back keeps the smaller indices still waiting in members correct.
  for (auto k = members.rbegin(); k != members.rend(); ++k) mscrutil_deletesymbol(&bar, *k);
  for (const MScriptChord& c : chords) {
    for (int offset = 0; offset <= maxstaveoffset; ++offset) {
      int target = stave + offset;
      // Notes meant for a stave or bar the system does not have are left out of the result.
      if (target >= y.nofstaves || barnumber >= y.staves[target].nofbars) continue;
      MScriptChord part = c;
      part.nofnotes = 0;
      for (int n = 0; n < c.nofnotes; ++n)
        if (c.notes[n].staveoffset == offset) {
          part.notes[part.nofnotes] = c.notes[n];
          // The note now sits on its own stave, so its offset is zero. This is also what ends the
          // loop in splitmultistaveobjects: a part put back is not found again by crossstavechord.
          part.notes[part.nofnotes++].staveoffset = 0;
        }
      if (part.nofnotes == 0) continue;
      // Clears the slots that still hold the other staves' notes from the copy of c.
      for (int n = part.nofnotes; n < mscrptio_maxnotesinchord; ++n) part.notes[n] = MScriptNote{};
      // An unbeamed chord keeps its flags; a beamed one takes its beams as flags.
      part.nflags = imax(part.nflags, imax(part.beam.nofleft, part.beam.nofright));
      // One node and no beams on either side make the chord unbeamed. The flags had to be taken
      // from nofleft and nofright first: a chord with 2 beams on its left, 1 on its right and no
      // flags gets 2 flags.
      part.beam.nofnodes = 1;
      part.beam.nofleft = part.beam.nofright = 0;
      // Head end and stem were worked out for the full chord, so both are redone for the notes
      // that remain.
      part.headend = mscrptio_headendofchord(&part);
      mscrutil_makestemofchordok(&part);
      must(mscrutil_insertchord(&y.staves[target].bars[barnumber], &part), "Xmsmultstv");
    }
  }
}

// The index of a chord of the bar with a note on a stave below, or -1.
int crossstavechord(const MScriptBar& bar) {
  // Returns the first match only; the caller asks again after each split, because splitting
  // deletes and inserts symbols and so shifts the indices.
  for (int i = 0; i < bar.nofsymbols; ++i) {
    if (bar.symbols[i].tag != msym_chord) continue;
    const MScriptChord& c = bar.symbols[i].chord;
    for (int n = 0; n < c.nofnotes; ++n)
      if (c.notes[n].staveoffset > 0) return i;
  }
  return -1;
}

// Staves are taken from the top down. Parts land on the same stave or on lower ones with zero
// offsets, so they add no new work to staves still to come.
void splitmultistaveobjects(MScriptScore* score) {
  forsystems(score, [&](int, int, MScriptSystem& y) {
    for (int s = 0; s < y.nofstaves; ++s)
      for (int b = 0; b < y.staves[s].nofbars; ++b)
        for (int i = crossstavechord(y.staves[s].bars[b]); i >= 0; i = crossstavechord(y.staves[s].bars[b]))
          splitgroup(y, s, b, i);
  });
}

// ---- Time signatures ----

void maketsigsconsistent(MScriptScore* score) {
  // Works bar by bar down the system: gathers the time signatures of all staves, votes for one,
  // then gives it to every stave that has the bar. Bars are counted on the top stave, so bars that
  // just a lower stave has are not visited.
  forsystems(score, [&](int, int, MScriptSystem& y) {
    if (y.nofstaves == 0) return;
    for (int b = 0; b < y.staves[0].nofbars; ++b) {
      std::vector<MScriptTimeSig> found;
      for (int s = 0; s < y.nofstaves; ++s) {
        if (b >= y.staves[s].nofbars) continue;
        const MScriptBar& bar = y.staves[s].bars[b];
        for (int i = 0; i < bar.nofsymbols; ++i)
          if (bar.symbols[i].tag == msym_timesig) found.push_back(bar.symbols[i].timesig);
      }
      // With no time signature on any stave there is nothing to spread, and the division by
      // found.size() further down would have a zero divisor.
      if (found.empty()) continue;
      // The vote: the first opens group A, the first different one group B; A wins ties.
      const MScriptTimeSig& a = found[0];
      // Only two candidates are counted; a third distinct signature adds to neither. 4/4, 3/4, 3/4
      // gives na = 1 and nb = 2, so 3/4 wins, while 4/4, 3/4, 2/4 is a tie of one each and 4/4
      // stays.
      int na = 0, nb = 0, bindex = -1;
      auto same = [](const MScriptTimeSig& x, const MScriptTimeSig& z) { return x.top == z.top && x.bottom == z.bottom; };
      long long columns = 0;
      for (std::size_t k = 0; k < found.size(); ++k) {
        columns += found[k].centre.c;
        if (same(found[k], a)) ++na;
        else if (bindex < 0) {
          bindex = static_cast<int>(k);
          nb = 1;
        } else if (same(found[k], found[static_cast<std::size_t>(bindex)])) ++nb;
      }
      const MScriptTimeSig& winner = nb > na ? found[static_cast<std::size_t>(bindex)] : a;
      // The vote compares top and bottom alone. The remaining fields come from the last signature
      // that matches the winner, that is, the one found lowest in the system.
      MScriptTimeSig chosen = winner;
      for (const MScriptTimeSig& t : found)
        if (same(t, winner)) chosen = t;
      // The column is the mean over all signatures found, losers included: columns 100, 104 and
      // 108 give 104. All staves then share one column.
      chosen.centre.c = static_cast<int>(columns / static_cast<long long>(found.size()));
      for (int s = 0; s < y.nofstaves; ++s) {
        if (b >= y.staves[s].nofbars) continue;
        MScriptBar& bar = y.staves[s].bars[b];
        int last = -1;
        for (int i = 0; i < bar.nofsymbols; ++i)
          if (bar.symbols[i].tag == msym_timesig) last = i;
        // The stave's last time signature in the bar is overwritten. Its column may have changed
        // with that, so its place among the bar's symbols is put right afterwards.
        if (last >= 0) {
          bar.symbols[last].timesig = chosen;
          mscrutil_bartracksort(&bar, last);
        } else {
          // Staves without a signature, including those added by makescorerectangular, receive the
          // chosen one as a new symbol.
          MScriptSymbol t{};
          t.tag = msym_timesig;
          t.timesig = chosen;
          must(mscrutil_insertsymbol(&bar, &t), "Xmsfixtsig");
        }
      }
    }
  });
}

// ---- Lyric hyphens ----

void movehyphens(MScriptLyricLine& line) {
  // Moves a hyphen that opens an element to the end of the element before it: "Hel", "-lo" becomes
  // "Hel-", "lo". One hyphen is moved per element, and the first element has no neighbour to give
  // its hyphen to.
  for (int e = 1; e < line.nofelements; ++e) {
    MScriptLyricElement& prev = line.elements[e - 1];
    MScriptLyricElement& el = line.elements[e];
    std::size_t n = std::strlen(prev.text);
    // The previous text needs room for one more character and its terminator: with n at most
    // maxsyllable - 1, the terminator lands at index maxsyllable at the latest, the last one in
    // the buffer.
    if (el.text[0] != '-' || n > static_cast<std::size_t>(maxsyllable - 1)) continue;
    prev.text[n] = '-';
    prev.text[n + 1] = '\0';
    // Moving strlen bytes from the second character on takes the terminator along.
    std::memmove(el.text, el.text + 1, std::strlen(el.text));
    // lyricstringwidth gives a hyphen 16 units. The left text grows by that on its right and the
    // right text loses it on its left, so both centres move right by half, 8.
    prev.midc += 8;
    el.midc += 8;
    prev.c0 = prev.c1 = prev.midc;
    el.c0 = el.c1 = el.midc;
  }
}

// Compares with the attachments of all elements but the one being split, whose own chord may be
// reused by one of its halves.
bool attachedelsewhere(const MScriptLyricLine& line, int except, int bar, int symbol) {
  for (int e = 0; e < line.nofelements; ++e)
    if (e != except && line.elements[e].attachbar == bar && line.elements[e].attachsymbol == symbol) return true;
  return false;
}

// Splits one syllable at its first inner hyphen when its halves find two different free chords.
bool splitsyllable(const MScriptStave& stave, MScriptLyricLine& line, int e) {
  // Nothing in the line changes until all tests have passed, so a false return leaves it as it
  // was. Both halves need at least two characters, with the left one's hyphen counted: "Hel-lo"
  // can split, "a-b" cannot.
  const MScriptLyricElement& el = line.elements[e];
  const char* hyphen = std::strchr(el.text, '-');
  if (hyphen == nullptr) return false;
  std::size_t leftlength = static_cast<std::size_t>(hyphen - el.text) + 1;
  std::size_t rightlength = std::strlen(el.text) - leftlength;
  if (leftlength < 2 || rightlength < 2) return false;
  MScriptLyricElement left = el, right = el;
  std::memcpy(left.text, el.text, leftlength);
  left.text[leftlength] = '\0';
  std::memmove(right.text, el.text + leftlength, rightlength + 1);
  // Each half is centred on its own part of the old text. "Hel-" is 72 wide and "lo" 32, so a
  // syllable centred at 500 gives centres 500 - 16 = 484 and 500 + 36 = 536.
  int lw = lyricstringwidth(left.text), rw = lyricstringwidth(right.text);
  left.midc = el.midc - rw / 2;
  left.c1 = left.midc;
  right.midc = right.c0 = right.c1 = el.midc + lw / 2;
  int lb, ls, rb, rs;
  if (!attach_findnearestchordtoxposn(&stave, left.midc, &lb, &ls, attach_kindhyphen) ||
      !attach_findnearestchordtoxposn(&stave, right.midc, &rb, &rs, attach_kindhyphen))
    return false;
  // Both halves on one chord would mean that the text belongs to a single note, so it stays whole.
  if (lb == rb && ls == rs) return false;
  if (attachedelsewhere(line, e, lb, ls) || attachedelsewhere(line, e, rb, rs)) return false;
  left.attachbar = lb;
  left.attachsymbol = ls;
  right.attachbar = rb;
  right.attachsymbol = rs;
  // From here on the code uses the copies left and right and goes through line.elements again, not
  // through el, which refers into the array being extended.
  must(mscrutil_extendlyriclineforinsert(&line), "Xheapmem");
  line.elements[e] = left;
  // The right half goes into the new last slot, out of order, so the line has to be sorted before
  // anyone reads it from left to right.
  line.elements[line.nofelements - 1] = right;
  mscrptio_sortlyriclineleftright(&line);
  return true;
}

// Runs just for scores marked preedit. Leading hyphens are moved first, so that splitsyllable
// meets them at the end of a syllable. After a split the scan restarts at 0, since sorting may
// have moved the elements and a half may split again.
void fixhyphensinsyllables(MScriptScore* score) {
  if (!score->preedit) return;
  forsystems(score, [&](int, int, MScriptSystem& y) {
    for (int s = 0; s < y.nofstaves; ++s) {
      MScriptStave& st = y.staves[s];
      for (int l = 0; l < st.noflyriclines; ++l) {
        MScriptLyricLine& line = st.lyriclines[l];
        movehyphens(line);
        // Each split leaves fewer inner hyphens in the line, so this ends.
        for (int e = 0; e < line.nofelements;) e = splitsyllable(st, line, e) ? 0 : e + 1;
      }
    }
  });
}

// ---- Stave links, output order, joins ----

void fillinstavelinks(MScriptScore* score) {
  // A stave's link is the index of the stave that continues it in the next system. A link that is
  // missing or out of range becomes the stave's own position, and in the last system all links do.
  forsystems(score, [&](int p, int yi, MScriptSystem& y) {
    MScriptSystemIndex next = mscrutil_nextsystem(score, {p, yi});
    int n = next.page >= 0 ? score->pages[next.page].systems[next.system].nofstaves : 0;
    for (int k = 0; k < y.nofstaves; ++k) {
      int& link = y.staves[k].stavelink;
      // A link to no stave of the next system (possible in a file) counts as none.
      if (next.page < 0 || link < 0 || link >= n) link = k;
    }
  });
}

}  // namespace

// Estimated width in page units: 24 for a capital A to Z and 16 for any other byte, so "Ab" is 40.
// The sum is rounded once, at the end.
int lyricstringwidth(const char* text) {
  double w = 0;
  for (const char* c = text; *c != '\0'; ++c) w += *c >= 'A' && *c <= 'Z' ? 0.6 : 0.4;
  return nearestint(w * 40);
}

// Sets outindex so that staves[k].outindex is the stave of that system to put at output position
// k. It starts from a system without added staves and follows the stave links forwards and
// backwards from there, so the links must already be filled in.
void mscrutil_fillinoutindices(MScriptScore* score) {
  std::vector<MScriptSystemIndex> systems;
  forsystems(score, [&](int p, int y, MScriptSystem&) { systems.push_back({p, y}); });
  if (systems.empty()) return;
  auto at = [&](std::size_t i) -> MScriptSystem& { return score->pages[systems[i].page].systems[systems[i].system]; };
  // Stays 0 when all systems contain an added stave.
  std::size_t start = 0;
  for (std::size_t i = 0; i < systems.size(); ++i) {
    bool invented = false;
    for (int k = 0; k < at(i).nofstaves; ++k) invented = invented || at(i).staves[k].invented;
    if (!invented) {
      start = i;
      break;
    }
  }
  for (int k = 0; k < at(start).nofstaves; ++k) at(start).staves[k].outindex = k;
  for (std::size_t i = start + 1; i < systems.size(); ++i) {
    MScriptSystem& prev = at(i - 1);
    MScriptSystem& y = at(i);
    for (int k = 0; k < y.nofstaves; ++k) {
      // Position k of the previous system shows stave slot, and that stave's link names its
      // continuation here. With previous order 0, 1, 2 and links 0, 2, 1 this system's order is 0,
      // 2, 1. Where the chain breaks, the position falls back to k.
      int slot = k < prev.nofstaves ? prev.staves[k].outindex : -1;
      int link = slot >= 0 && slot < prev.nofstaves ? prev.staves[slot].stavelink : -1;
      y.staves[k].outindex = link >= 0 && link < y.nofstaves ? link : k;
    }
  }
  // Links point forwards, so going back means searching for the stave whose link leads to the
  // wanted one; if several do, the last is taken. The loop form counts an unsigned index down and
  // does nothing when start is 0.
  for (std::size_t i = start; i-- > 0;) {
    MScriptSystem& y = at(i);
    MScriptSystem& following = at(i + 1);
    for (int k = 0; k < y.nofstaves; ++k) {
      int want = k < following.nofstaves ? following.staves[k].outindex : -1;
      int found = -1;
      for (int j = 0; j < y.nofstaves; ++j)
        if (y.staves[j].stavelink == want) found = j;
      y.staves[k].outindex = found >= 0 ? found : k;
    }
  }
}

// Carries joins and voice splits from the first system to the end along the stave links, one
// system at a time, so linked staves take over the first system's settings.
errortag mscrutil_copyjoinsplitinfofromstart(MScriptScore* score) {
  bool bad = false;
  forsystems(score, [&](int p, int yi, MScriptSystem& y) {
    for (int k = 0; k < y.nofstaves; ++k) {
      const MScriptStave& s = y.staves[k];
      // A join holds only if the stave below exists and continues directly below this stave's
      // continuation. The test sees the values already copied in from the previous system.
      if (s.joinedtobelow && (k == y.nofstaves - 1 || y.staves[k + 1].stavelink != s.stavelink + 1)) bad = true;
    }
    MScriptSystemIndex next = mscrutil_nextsystem(score, {p, yi});
    if (next.page < 0) return;
    MScriptSystem& n = score->pages[next.page].systems[next.system];
    for (int k = 0; k < y.nofstaves; ++k) {
      int link = y.staves[k].stavelink;
      if (link < 0 || link >= n.nofstaves) continue;
      n.staves[link].joinedtobelow = y.staves[k].joinedtobelow;
      n.staves[link].voicessplit = y.staves[k].voicessplit;
    }
  });
  // One bad join clears the joins of the whole score; the voice splits stay. The tag is returned
  // after all systems have been handled.
  if (!bad) return nullptr;
  forsystems(score, [&](int, int, MScriptSystem& y) {
    for (int k = 0; k < y.nofstaves; ++k) y.staves[k].joinedtobelow = 0;
  });
  return "Xbadstvjoin";
}

// The order matters. Staves are added first, so that time signatures reach them too, and the links
// are filled in before the output order and the joins, which both follow them. The first failing
// step ends the work, leaving the changes of the steps before it in the score.
errortag mscrutil_rationalisescore(MScriptScore* score, bool* added) {
  bool invented = false;
  errortag tag = runstep("Xmsmakesq", [&] { makescorerectangular(score, &invented); });
  // Reported before any tag is returned, so the caller learns of added staves even when a step
  // fails.
  if (added != nullptr) *added = invented;
  if (tag == nullptr) tag = runstep("Xmsmultstv", [&] { splitmultistaveobjects(score); });
  if (tag == nullptr) tag = runstep("Xmsfixtsig", [&] { maketsigsconsistent(score); });
  if (tag == nullptr) tag = runstep("Xheapmem", [&] { fixhyphensinsyllables(score); });
  if (tag != nullptr) return tag;
  fillinstavelinks(score);
  mscrutil_fillinoutindices(score);
  return mscrutil_copyjoinsplitinfofromstart(score);
}
