/*
 * Builds the manuscript model of one page in thescore and reads it back. Building starts with
 * mscript_makeemptyscore, then mscript_addpage lays out systems and staves from the stave finder;
 * bars are appended next, and symbols go to whichever bar is last on their stave until
 * mscript_barcomplete settles it. Image positions pass through mscript_staveposition and
 * mscript_stavecolumn, so model rows and columns are in units scaled by stave or page spacing.
 * Readers share a chain of range-checked look-ups from page down to bar. The functions on engine
 * objects leave the model alone and query the symbol finders directly.
 */
#include "mscript.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "config.h"
#include "environ.h"
#include "findbeam.h"
#include "findhead.h"
#include "findskew.h"
#include "findslur.h"
#include "findstav.h"
#include "findstem.h"
#include "fxdszsym.h"
#include "heapmem.h"
#include "intmath.h"
#include "mocgcalc.h"
#include "onebpp.h"
#include "stavequery.h"

// The builders and readers below all work on this one object, so only one manuscript can exist at
// a time. Its page array must be null again before mscript_makeemptyscore can start another.
MScriptScore thescore;

namespace {

// Stave positions voted on when the brace flags are made uniform.
constexpr int maxvotedstaves = 65;

// ---- The page being built ----

MScriptPage& lastpage() {
  // The page slot is allocated while nofpages is still 0, so this check also stops a builder that
  // runs before mscript_addpage.
  KT_INSIST(thescore.pages != nullptr && thescore.nofpages >= 1);
  return thescore.pages[thescore.nofpages - 1];
}

int pagespacing() { return lastpage().spacing; }

MScriptSystem& buildsystem(int system) {
  MScriptPage& page = lastpage();
  KT_INSIST(system >= 0 && system < page.nofsystems);
  return page.systems[system];
}

MScriptStave& buildstave(int system, int stave) {
  MScriptSystem& s = buildsystem(system);
  KT_INSIST(stave >= 0 && stave < s.nofstaves);
  return s.staves[stave];
}

// The model's stave of a page-wide stave number.
MScriptStave& buildpagestave(int stave) {
  return buildstave(findstav_systemnum(stave), findstav_staveinsystemnum(stave));
}

// The bar that symbols are currently added to. mscript_addemptybar must have run for this stave
// first, and the reference must not be kept across another call of it, since growing the bar array
// can move the bars.
MScriptBar& lastbar(int system, int stave) {
  MScriptStave& s = buildstave(system, stave);
  KT_INSIST(s.nofbars >= 1);
  return s.bars[s.nofbars - 1];
}

// Room for one more symbol at the end of the bar (two slots more at a time); the new symbol is
// zeroed and counted.
MScriptSymbol& newsymbol(MScriptBar& bar, mscrptio_symboltag tag) {
  // Growing can move the array, so a reference to an earlier symbol of this bar must not be used
  // after this call.
  heapmem_grow(&bar.symbols, bar.nofsymbols, &bar.nofsymbolstheresroomfor, 2);
  MScriptSymbol& s = bar.symbols[bar.nofsymbols++];
  // The slot is cleared before the tag is set, so payload fields that a builder does not fill,
  // such as those mscript_addbarlineset leaves out, read as zero.
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  s.tag = tag;
  return s;
}

// One more record at the end of an array that grows one record at a time.
template <class T>
T& appendone(T** array, int* count) {
  // The new record is returned for the caller to fill with defaults or values at once. The next
  // append to the same array can move it, so the reference is only good until then.
  heapmem_growarray(array, *count, *count + 1);
  return (*array)[(*count)++];
}

// A stave text read from the page keeps at most 100 characters (its record holds 103).
constexpr int stavetextbuilt = 100;

// Copies at most size - 1 characters of text (null counts as empty) and terminates.
void copytext(char* dst, int size, const char* text) {
  // n stops at size - 1 at the latest, which leaves room for the terminator; size must therefore
  // be at least 1. With size 4 and "abcde", the result is "abc".
  int n = 0;
  if (text != nullptr)
    while (n < size - 1 && text[n] != '\0') {
      dst[n] = text[n];
      ++n;
    }
  dst[n] = '\0';
}

// A deskewed image point, negative coordinates clamped to 0: (row, column).
geompoint deskewed(geompoint p) {
  geompoint d = findskew_deskew(p.p1, p.p2);
  makeatleast(0, &d.p1);
  makeatleast(0, &d.p2);
  return d;
}

// The stave positions of a box centre, halves toward zero.
MScriptPoint boxcentre(int stave, int left, int top, int right, int bottom) {
  return mscript_staveposition(stave, (top + bottom) / 2, (left + right) / 2);
}

// ---- Reading ----

const MScriptPage& readpage(int page) {
  KT_INSIST(thescore.pages != nullptr && page >= 0 && page < thescore.nofpages);
  return thescore.pages[page];
}

// Each look-up checks its own index after the level above has checked its own, so a bad page index
// is caught before any system is touched. The mscript_get functions strip the const, which is
// sound because thescore itself is not const.
const MScriptSystem& readsystem(int page, int system) {
  const MScriptPage& p = readpage(page);
  KT_INSIST(system >= 0 && system < p.nofsystems);
  return p.systems[system];
}

const MScriptStave& readstave(int page, int system, int stave) {
  const MScriptSystem& s = readsystem(page, system);
  KT_INSIST(stave >= 0 && stave < s.nofstaves);
  return s.staves[stave];
}

const MScriptBar& readbar(int page, int system, int stave, int bar) {
  const MScriptStave& s = readstave(page, system, stave);
  KT_INSIST(bar >= 0 && bar < s.nofbars);
  return s.bars[bar];
}

template <class T>
const T& readitem(const T* array, int count, int n) {
  // An empty array has count 0, so any n fails here before the pointer is used.
  KT_INSIST(n >= 0 && n < count);
  return array[n];
}

// Copies the payloads of the bar's symbols of one tag, in bar order, into out (at most max).
template <class T>
int collect(const MScriptBar& bar, mscrptio_symboltag tag, T MScriptSymbol::*payload, T* out, int max) {
  // The payload argument picks the member that belongs to the tag; the two must match, since only
  // the tag says which member was filled. Symbols beyond max are left out without notice, and n is
  // the number actually copied.
  int n = 0;
  for (int i = 0; i < bar.nofsymbols && n < max; ++i)
    if (bar.symbols[i].tag == tag) out[n++] = bar.symbols[i].*payload;
  return n;
}

// ---- Engine objects ----

constexpr geombox nobox = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};

// The fixed-size symbol kinds whose cost and box the application asks for.
bool iscomparablesymboltype(int type) {
  // The fixed-size test comes first and rules out stems, noteheads, beams and slurs, which the
  // callers handle by their own type numbers.
  return fxdszsym_typeisfss(type) &&
         (mocgcalc_typeiskeysig(type) || mocgcalc_typeisaccidental(type) || mocgcalc_typeisflag(type) ||
          mocgcalc_typeistimesig(type) || mocgcalc_typeisclef(type) ||
          mocgcalc_typeisexpression(type) || mocgcalc_typeisarest(type));
}

geombox symbolbox(int index) {
  int b[4];
  fxdszsym_getboxofsymbol(index, b);
  return {b[0], b[1], b[2], b[3]};
}

// The number of accidentals a multiple-object look-up covers: 0 when the first object is none,
// else count, which must be 1 or 2.
int accidentalcount(const MusicObjectIndex* objects, int count) {
  // The first object decides whether this is an accidental look-up. The type of a second one is
  // not examined, yet its index is used as that of a fixed-size symbol, so callers must pass one.
  // The upper limit is checked only once the first is known to be an accidental; any larger count
  // for another type simply gives 0.
  KT_INSIST(count >= 1);
  int type = objects[0].type;
  if (!fxdszsym_typeisfss(type) || !mocgcalc_typeisaccidental(type)) return 0;
  KT_INSIST(count <= 2);
  return count;
}

}  // namespace

// ---- Positions ----

int mscript_stavecolumn(int stave, int col) {
  int d = col - findstav_leftposn(stave);
  // Anything left of the stave's start collapses to column 0, so two such points can no longer be
  // told apart by column.
  makeatleast(0, &d);
  return mscrptio_pixelstounits(d, pagespacing());
}

// Rows are measured from the nearer outer line, so an error in the spacing does not build up
// across the stave. With five lines, top line at 100, bottom line at 180 and spacing 20480 (20
// pixels), row 90 gives -10 * 16384 / 20480 = -8, and row 190 gives 8 + 4 * 16 = 72. The line
// positions are taken at the given column, so a sloping stave is followed.
MScriptPoint mscript_staveposition(int stave, int row, int col) {
  int top = findstav_toplineposn(stave, col);
  int bottom = findstav_botlineposn(stave, col);
  int spacing = findstav_spacingforstave(stave);
  // The spacing is the divisor below, so a stave without one must stop here.
  KT_INSIST(spacing > 0);
  constexpr long long unitsperpixel = 16LL * 1024;  // 16 units a spacing, spacing in 1/1024 pixel
  // Sixty-four bits are needed because a difference of 131072 pixels times 16384 already exceeds a
  // 32-bit int.
  long long r;
  if (2LL * row < static_cast<long long>(top) + bottom)
    r = idiv64((static_cast<long long>(row) - top) * unitsperpixel, spacing);
  else
    r = idiv64((static_cast<long long>(row) - bottom) * unitsperpixel, spacing) +
        (findstav_noflines(stave) - 1) * mscrptio_unitsperstavespacing;
  return {static_cast<int>(r), mscript_stavecolumn(stave, col)};
}

// ---- Building ----

bool mscript_makeemptyscore(const char* title) {
  KT_INSIST(thescore.pages == nullptr);
  // The defaults go in first, because filling them later would overwrite the title and the page
  // array.
  mscrptio_filldefaultscore(&thescore);
  copytext(thescore.title, mscrptio_titlesize, title);
  heapmem_growarray(&thescore.pages, 0, 1);
  // The slot exists but is not counted yet, so readers see no page until mscript_addpage sets the
  // count to 1.
  thescore.nofpages = 0;
  thescore.preedit = 1;
  return thescore.pages != nullptr;
}

void mscript_addpage(const char* imagepath) {
  // One slot was allocated and it must still be free: this model takes a single page, and a second
  // call stops here.
  KT_INSIST(thescore.pages != nullptr && thescore.nofpages == 0);
  MScriptPage& page = thescore.pages[0];
  KT_INSIST(page.systems == nullptr && page.imagefpath == nullptr);
  // Fields not set below start out as zero. The check above makes sure that no array owned by the
  // slot is dropped by this.
  page = MScriptPage{};
  page.origwidth = onebpp_getwidth();
  page.origheight = onebpp_getheight();
  page.skewangle = findskew_getskew();
  page.rowoffset = findskew_rowoffset();
  page.coloffset = findskew_coloffset();
  page.spacing = findscal_getspacing();
  const int s = page.spacing;
  // Points hold the row first, so this is the bottom right corner of the image. Once deskewed, its
  // column gives the page width and its row the height.
  geompoint corner = deskewed({page.origheight, page.origwidth});
  page.width = mscrptio_pixelstounits(corner.p2, s);
  page.height = mscrptio_pixelstounits(corner.p1, s);
  // The whole path, however long.
  int pathlength = imagepath != nullptr ? static_cast<int>(std::strlen(imagepath)) : 0;
  // Only the characters of the path are copied, so the extra element relies on the new array being
  // zeroed to end the string.
  heapmem_growarray(&page.imagefpath, 0, pathlength + 1);
  if (pathlength > 0) std::memcpy(page.imagefpath, imagepath, static_cast<std::size_t>(pathlength));
  page.nofsystems = findstav_nofsystems();
  heapmem_growarray(&page.systems, 0, page.nofsystems);
  thescore.nofpages = 1;

  for (int y = 0; y < page.nofsystems; ++y) {
    MScriptSystem& system = page.systems[y];
    mscrptio_filldefaultsystem(&system);
    system.nofstaves = findstav_systemsize(y);
    heapmem_growarray(&system.staves, 0, system.nofstaves);
    findstav_corners corners = findstav_systemposition(y);
    geompoint topleft = deskewed(corners.topleft);
    system.top = mscrptio_pixelstounits(topleft.p1, s);
    system.left = mscrptio_pixelstounits(topleft.p2, s);
    // Width and height are differences of positions already converted to units, so left + width
    // lands exactly on the converted right edge, which converting the pixel width separately would
    // not guarantee.
    system.width = mscrptio_pixelstounits(deskewed(corners.topright).p2, s) - system.left;
    system.height = mscrptio_pixelstounits(deskewed(corners.bottomleft).p1, s) - system.top;
    for (int k = 0; k < system.nofstaves; ++k) {
      MScriptStave& stave = system.staves[k];
      mscrptio_filldefaultstave(&stave);
      int pagestave = findstav_stavefromsys(y, k);
      // Measured from the top of the page, like system.top, not from the system. mscript_addslur
      // depends on both having the same origin when it subtracts them.
      stave.top = mscrptio_pixelstounits(deskewed(findstav_staveposition(y, k).topleft).p1, s);
      stave.left = system.left;
      stave.width = system.width;
      // Four of the stave's own spacings: 2 * round(4 * spacing / 1024 * 8192 / s).
      stave.size = 2 * static_cast<int>(idiv64(32LL * findstav_spacingforstave(pagestave), s));
      stave.joinedtobelow = findstav_bracetonext(pagestave) ? 1 : 0;
    }
    // Only the last stave of a run of staves joined to the one below keeps its flag, and the
    // system's last stave has nothing below it.
    for (int k = 0; k + 1 < system.nofstaves; ++k)
      if (system.staves[k].joinedtobelow && system.staves[k + 1].joinedtobelow)
        system.staves[k].joinedtobelow = 0;
    // This also makes the flags of single-stave systems 0. The loop above has to run upwards
    // first, since it must see the flag of stave k + 1 before that one is cleared: flags 1, 1, 1,
    // 0 become 0, 0, 1, 0, whereas going downwards would leave 1, 0, 1, 0.
    if (system.nofstaves > 0) system.staves[system.nofstaves - 1].joinedtobelow = 0;
  }

  // Raw output keeps the flags as found for each system. The test for no systems protects the read
  // of systems[0] below.
  if (config_qvxrawoutput() || page.nofsystems == 0) return;
  // The brace flags of the regular systems (the leading run as large as the first) follow the
  // majority of them, position by position.
  const int size = page.systems[0].nofstaves;
  // The run ends at the first system of another size, so later systems keep their own flags even
  // if they match the first again. It is at least 1, because the first system matches itself.
  int regular = 0;
  while (regular < page.nofsystems && page.systems[regular].nofstaves == size) ++regular;
  for (int k = 0; k < size && k < maxvotedstaves; ++k) {
    int count = 0;
    for (int y = 0; y < regular; ++y) count += page.systems[y].staves[k].joinedtobelow ? 1 : 0;
    // A tie counts as no brace: with four regular systems, two flags give 4 > 4, which is false,
    // and three give 6 > 4, which is true. Staves beyond maxvotedstaves are not voted on and keep
    // their flags.
    unsigned char keep = count * 2 > regular ? 1 : 0;
    for (int y = 0; y < regular; ++y) page.systems[y].staves[k].joinedtobelow = keep;
  }
}

void mscript_addemptybar(int system, int stave) {
  MScriptStave& s = buildstave(system, stave);
  heapmem_grow(&s.bars, s.nofbars, &s.nofbarstheresroomfor, 100);
  mscrptio_filldefaultbar(&s.bars[s.nofbars++]);
}

void mscript_addclef(int system, int stave, const MScriptClef* clef) {
  MScriptSymbol& s = newsymbol(lastbar(system, stave), msym_clef);
  s.clef = *clef;
  // The caller's record was copied whole, so these two assignments replace whatever it held there.
  // The centre comes from the image position, which stays in the record; the key and time
  // signature builders work the same way.
  s.clef.centre = mscript_staveposition(findstav_stavefromsys(system, stave), clef->imagerow, clef->imagecol);
  s.clef.timeslice = impossibleniffrat();
}

void mscript_addkeysig(int system, int stave, const MScriptKeySig* keysig) {
  MScriptSymbol& s = newsymbol(lastbar(system, stave), msym_keysig);
  s.keysig = *keysig;
  s.keysig.centre =
      mscript_staveposition(findstav_stavefromsys(system, stave), keysig->imagerow, keysig->imagecol);
  s.keysig.timeslice = impossibleniffrat();
}

void mscript_addtimesig(int system, int stave, const MScriptTimeSig* timesig) {
  MScriptSymbol& s = newsymbol(lastbar(system, stave), msym_timesig);
  s.timesig = *timesig;
  s.timesig.centre =
      mscript_staveposition(findstav_stavefromsys(system, stave), timesig->imagerow, timesig->imagecol);
  s.timesig.timeslice = impossibleniffrat();
}

void mscript_addbarlineset(int system, int stave, const MScriptBarline* barline, int leftimagecol,
                           int rightimagecol) {
  MScriptSymbol& s = newsymbol(lastbar(system, stave), msym_barline);
  MScriptBarline& b = s.barline;
  const int spacing = pagespacing();
  b.type = barline->type;
  b.invented = barline->invented;
  b.origcentre.c = barline->origcentre.c;
  // Only the column comes from the caller. The row is looked up at that column, so it follows the
  // slope of the stave.
  b.origcentre.r = findstav_middleposn(findstav_stavefromsys(system, stave), barline->origcentre.c);
  b.leftimagecol = leftimagecol;
  b.rightimagecol = rightimagecol;
  // These distances are already relative to the stave's left end, so they are only scaled;
  // mscript_stavecolumn would subtract the left end a second time.
  b.leftlinex = mscrptio_pixelstounits(barline->leftlinex, spacing);
  b.rightlinex = mscrptio_pixelstounits(barline->rightlinex, spacing);
  b.timeslice = impossibleniffrat();
}

void mscript_addbarchords(int system, int stave, const MScriptChord* chords, int count) {
  const int pagestave = findstav_stavefromsys(system, stave);
  const int spacing = pagespacing();
  MScriptBar& bar = lastbar(system, stave);
  environ_mtask();
  for (int i = 0; i < count; ++i) {
    environ_mtask();
    // A fresh reference is taken for each chord because the symbol array can move as it grows. The
    // bar itself stays put, as no bar is added here.
    MScriptSymbol& s = newsymbol(bar, msym_chord);
    MScriptChord& c = s.chord;
    c = chords[i];
    if (mscrptio_chordisarest(&c)) {
      // A rest has no stem end to use, so its position is the middle of the box of its stem
      // points. It skips the note steps below, leaving the notes as the caller gave them.
      c.flagposn = mscript_staveposition(pagestave, (c.stemtop.r + c.stembottom.r) / 2,
                                         (c.stemtop.c + c.stembottom.c) / 2);
      continue;
    }
    mscrptio_sortnheadsinchord(&c);
    const int stemcol = (c.stemtop.c + c.stembottom.c) / 2;
    // The flag sits at the free end of the stem: the top when it points up, the bottom when it
    // points down.
    const int endrow = c.stemup ? c.stemtop.r : c.stembottom.r;
    c.flagposn = {mscript_staveposition(pagestave, endrow, stemcol).r, mscript_stavecolumn(pagestave, stemcol)};
    c.headend = mscrptio_headendofchord(&c);
    // The distances arrive in pixels and are scaled in the model's copy only, so the caller's
    // chords stay in pixels. Scaling must happen exactly once for each note.
    for (int n = 0; n < c.nofnotes; ++n) c.notes[n].accid_dc = mscrptio_pixelstounits(c.notes[n].accid_dc, spacing);
  }
}

// Call this once the bar's symbols have all been added, and after the previous bar of the stave
// has been completed. The order matters inside: key signatures are dropped first, then the sort
// restores left-to-right order, and only then do the first and last chord of a beam group mean its
// left and right ends.
int mscript_barcomplete(int system, int stave) {
  MScriptStave& st = buildstave(system, stave);
  KT_INSIST(st.nofbars >= 1);
  MScriptBar& bar = st.bars[st.nofbars - 1];
  // After a plain single barline, a key signature in a bar of notes without a clef is a
  // misreading: a key change mid-line comes with a double barline or a clef.
  bool afterother = true;
  if (st.nofbars >= 2) {
    const MScriptBar& before = st.bars[st.nofbars - 2];
    // Every bar but the stave's last must close with a barline; the sort done when that bar was
    // completed is what puts it at the end.
    KT_INSIST(before.nofsymbols >= 1 && before.symbols[before.nofsymbols - 1].tag == msym_barline);
    afterother = before.symbols[before.nofsymbols - 1].barline.type != mbarline_Single;
  }
  if (!afterother) {
    bool chords = false;
    bool clefs = false;
    for (int i = 0; i < bar.nofsymbols; ++i) {
      chords = chords || bar.symbols[i].tag == msym_chord;
      clefs = clefs || bar.symbols[i].tag == msym_clef;
    }
    if (chords && !clefs) {
      for (int i = 0; i < bar.nofsymbols;) {
        if (bar.symbols[i].tag != msym_keysig) {
          ++i;
          continue;
        }
        // Removal swaps the key signature with the last symbol and shortens the bar, which
        // disturbs the order until the sort below. The scan restarts because the symbol swapped in
        // may be a key signature too: key, chord, chord, key first becomes key, chord, chord and
        // then chord, chord.
        std::swap(bar.symbols[i], bar.symbols[bar.nofsymbols - 1]);
        --bar.nofsymbols;
        i = 0;
      }
    }
  }
  mscrptio_sortbarleftright(&bar);
  // Must follow the sort. The loop expects the beam ids to run from 0 to groups - 1, each with at
  // least one chord; chords with an id outside that range are left alone.
  const int groups = mscrptio_sortoutbeamidsinbar(&bar);
  for (int g = 0; g < groups; ++g) {
    MScriptChord* first = nullptr;
    MScriptChord* last = nullptr;
    for (int i = 0; i < bar.nofsymbols; ++i) {
      if (bar.symbols[i].tag != msym_chord || bar.symbols[i].chord.beam.id != g) continue;
      MScriptChord& c = bar.symbols[i].chord;
      // Inside a group each chord needs at least one beam on both sides; the outer sides are
      // cleared after the loop. Left and right counts of (0,2), (0,1), (1,0) become (1,2), (1,1),
      // (1,1) here and end as (0,2), (1,1), (1,0). A group of one chord ends with 0 on both sides.
      makeatleast(1, &c.beam.nofleft);
      makeatleast(1, &c.beam.nofright);
      if (first == nullptr) first = &c;
      last = &c;
    }
    KT_INSIST(first != nullptr);
    first->beam.nofleft = 0;
    last->beam.nofright = 0;
  }
  return groups;
}

void mscript_addslur(int stave, int row0, int col0, int row1, int col1, int radius) {
  MScriptSystem& system = buildsystem(findstav_systemnum(stave));
  const MScriptStave& st = buildpagestave(stave);
  // Slurs are stored relative to the system, while stave positions count from the stave's own top
  // line. For a stave 96 units below the system's top, stave row 10 becomes system row 106.
  const int offset = st.top - system.top;
  MScriptPoint left = mscript_staveposition(stave, row0, col0);
  MScriptPoint right = mscript_staveposition(stave, row1, col1);
  left.r += offset;
  right.r += offset;
  // Tested before the array grows, so a rejected slur leaves no record. Ends given in the wrong
  // order fail here as well, because the difference is then negative.
  if (right.c - left.c <= mscrptio_unitsperstavespacing / 2) return;
  heapmem_grow(&system.slurs, system.nofslurs, &system.nofslurstheresroomfor, 20);
  MScriptSlurEtc& slur = system.slurs[system.nofslurs++];
  mscrptio_filldefaultsluretc(&slur);
  slur.leftpt = left;
  slur.rightpt = right;
  slur.leftimagept = {row0, col0};
  slur.rightimagept = {row1, col1};
  slur.imageradius = radius;
  slur.radius = mscrptio_pixelstounits(radius, pagespacing());
  // The arc must reach from end to end: at least half the city-block distance, rounded up.
  const int distance = std::abs(right.r - left.r) + std::abs(right.c - left.c);
  // No circle through both ends can have a radius below half their straight distance, and the
  // city-block distance is never shorter than that. Ends 4 rows and 41 columns apart give (45 + 1)
  // / 2 = 23, so a radius of -12 becomes -23. The sign is kept, and a radius of 0 takes the
  // negative one.
  const int least = (distance + 1) / 2;
  const int magnitude = imax(std::abs(slur.radius), least);
  slur.radius = slur.radius > 0 ? magnitude : -magnitude;
  // Here -1 means not attached; 0 would name the first bar, symbol or note.
  slur.leftattach.bar = slur.leftattach.symbol = slur.leftattach.note = -1;
  slur.rightattach.bar = slur.rightattach.symbol = slur.rightattach.note = -1;
  slur.istie = 0;
}

int mscript_addemptylyricline(int stave, int row0, int col0, int row1, int col1, int height, int style) {
  MScriptStave& st = buildpagestave(stave);
  MScriptLyricLine& line = appendone(&st.lyriclines, &st.noflyriclines);
  mscrptio_filldefaultlyricline(&line);
  geompoint mid = geometry_midpoint(row0, col0, row1, col1);
  // The line has one baseline row, so a sloping baseline is represented by the row at its
  // midpoint; the two image points keep the slope.
  line.abot = mscript_staveposition(stave, mid.p1, mid.p2).r;
  line.height = mscrptio_fxdpttounits(height, pagespacing());
  line.style = style;
  line.leftimagept = {row0, col0};
  line.rightimagept = {row1, col1};
  // The new line is the last one, so its index for mscript_addlyricelement is this count minus 1.
  return st.noflyriclines;
}

void mscript_addlyricelement(int stave, int line, bool extender, int col0, int col1, const char* text,
                             bool hyphen, int midcol, const geombox* box) {
  MScriptStave& st = buildpagestave(stave);
  KT_INSIST(line >= 0 && line < st.noflyriclines);
  MScriptLyricLine& l = st.lyriclines[line];
  MScriptLyricElement& e = appendone(&l.elements, &l.nofelements);
  // The box stays all zero when the caller passes none.
  e = MScriptLyricElement{};
  e.attachbar = e.attachsymbol = -1;
  e.extender = extender ? 1 : 0;
  e.c0 = mscript_stavecolumn(stave, col0);
  e.c1 = mscript_stavecolumn(stave, col1);
  e.midc = mscript_stavecolumn(stave, midcol);
  if (box != nullptr) e.box = *box;
  copytext(e.text, mscrptio_lyrictextsize, text);
  const std::size_t length = std::strlen(e.text);
  // The hyphen and the terminator both have to fit. With the 32-byte buffer, a text of 30
  // characters puts them at 30 and 31, while one of 31 characters stays without a hyphen.
  if (hyphen && length <= mscrptio_lyrictextsize - 2) {
    e.text[length] = '-';
    e.text[length + 1] = '\0';
  }
}

void mscript_addstavetext(int stave, int row0, int col0, int row1, int col1, int height, int style,
                          int type, const char* text) {
  MScriptStave& st = buildpagestave(stave);
  MScriptStaveText& t = appendone(&st.texts, &st.noftexts);
  mscrptio_filldefaultstavetext(&t);
  t.attachbar = t.attachsymbol = -1;
  t.abot = mscript_staveposition(stave, row0, col0).r;
  // Not clamped, unlike mscript_stavecolumn: a text starting left of the stave keeps its negative
  // column. Both columns are set from the start of the text; its right end is kept only as an
  // image point.
  t.c0 = t.c1 = mscrptio_pixelstounits(col0 - findstav_leftposn(stave), pagespacing());
  t.height = mscrptio_fxdpttounits(height, pagespacing());
  t.leftimagept = {row0, col0};
  t.rightimagept = {row1, col1};
  t.style = style;
  t.type = static_cast<unsigned char>(type);
  copytext(t.text, stavetextbuilt + 1, text);
}

// Dynamics and flow controls share their layout.
template <class T>
static void fillmark(T& mark, int stave, int type, int left, int top, int right, int bottom) {
  mark.type = type;
  // The centre is worked out in image pixels and then converted, whereas c0 and c1 convert the box
  // edges separately. Because of rounding and clamping, c need not be exactly midway between them.
  MScriptPoint centre = boxcentre(stave, left, top, right, bottom);
  mark.r = centre.r;
  mark.c = centre.c;
  mark.c0 = mscript_stavecolumn(stave, left);
  mark.c1 = mscript_stavecolumn(stave, right);
  mark.box = {left, top, right, bottom};
}

void mscript_adddynamic(int stave, int type, int left, int top, int right, int bottom) {
  MScriptStave& st = buildpagestave(stave);
  MScriptDynamic& d = appendone(&st.dynamics, &st.nofdynamics);
  mscrptio_filldefaultdynamic(&d);
  fillmark(d, stave, type, left, top, right, bottom);
}

void mscript_addflowcontrol(int stave, int type, int left, int top, int right, int bottom) {
  MScriptStave& st = buildpagestave(stave);
  MScriptFlowControl& f = appendone(&st.flowcontrols, &st.nofflowcontrols);
  mscrptio_filldefaultflowcontrol(&f);
  fillmark(f, stave, type, left, top, right, bottom);
}

void mscript_addfloatingsymbol(int stave, int type, int left, int top, int right, int bottom) {
  MScriptStave& st = buildpagestave(stave);
  MScriptFloatingSymbol& f = appendone(&st.floatingsymbols, &st.noffloatingsymbols);
  mscrptio_filldefaultfloatingsymbol(&f);
  // This record gets no left and right columns, so it is filled here and not through fillmark.
  f.type = type;
  MScriptPoint centre = boxcentre(stave, left, top, right, bottom);
  f.r = centre.r;
  f.c = centre.c;
  f.box = {left, top, right, bottom};
}

// ---- Reading ----

MScriptScore* mscript_getscore() { return &thescore; }

int mscript_nofpages() { return thescore.nofpages; }

MScriptPage* mscript_getpage(int page) { return const_cast<MScriptPage*>(&readpage(page)); }

int mscript_nofsystems(int page) {
  if (thescore.pages == nullptr || page < 0 || page >= thescore.nofpages) return 0;
  return thescore.pages[page].nofsystems;
}

MScriptSystem* mscript_getsystem(int page, int system) {
  return const_cast<MScriptSystem*>(&readsystem(page, system));
}

int mscript_nofstavesinsystem(int page, int system) { return readsystem(page, system).nofstaves; }

MScriptStave* mscript_getsstave(int page, int system, int stave) {
  return const_cast<MScriptStave*>(&readstave(page, system, stave));
}

int mscript_nofslursinsystem(int page, int system) { return readsystem(page, system).nofslurs; }

MScriptSlurEtc mscript_getslur(int page, int system, int n) {
  const MScriptSystem& s = readsystem(page, system);
  return readitem(s.slurs, s.nofslurs, n);
}

int mscript_nofbarsinstave(int page, int system, int stave) { return readstave(page, system, stave).nofbars; }

MScriptBar* mscript_getbar(int page, int system, int stave, int bar) {
  return const_cast<MScriptBar*>(&readbar(page, system, stave, bar));
}

MScriptChord* mscript_getchordsinbar(int page, int system, int stave, int bar, int* count) {
  // These are copies, so changes to them do not reach the model; use mscript_getbar for that. To
  // compare the chords of two bars, copy the first result before calling again.
  static MScriptChord chords[mscript_maxchordsread];
  *count = collect(readbar(page, system, stave, bar), msym_chord, &MScriptSymbol::chord, chords,
                   mscript_maxchordsread);
  return chords;
}

MScriptClef* mscript_getclefsinbar(int page, int system, int stave, int bar, int* count) {
  static MScriptClef clefs[mscript_maxclefsread];
  *count = collect(readbar(page, system, stave, bar), msym_clef, &MScriptSymbol::clef, clefs,
                   mscript_maxclefsread);
  return clefs;
}

MScriptKeySig* mscript_getkeysigsinbar(int page, int system, int stave, int bar, int* count) {
  static MScriptKeySig keys[mscript_maxclefsread];
  *count = collect(readbar(page, system, stave, bar), msym_keysig, &MScriptSymbol::keysig, keys,
                   mscript_maxclefsread);
  return keys;
}

MScriptTimeSig mscript_gettimesiginbar(int page, int system, int stave, int bar, bool* found) {
  MScriptTimeSig t{};
  *found = collect(readbar(page, system, stave, bar), msym_timesig, &MScriptSymbol::timesig, &t, 1) == 1;
  return t;
}

MScriptBarline mscript_getbarlineatendofbar(int page, int system, int stave, int bar, bool* found) {
  const MScriptBar& b = readbar(page, system, stave, bar);
  *found = false;
  // Guards the look at the last symbol, which would otherwise be at index -1.
  if (b.nofsymbols == 0) return MScriptBarline{};
  const MScriptSymbol& last = b.symbols[b.nofsymbols - 1];
  // A barline that was added without being on the page is treated like none. Only the last symbol
  // is examined, so the bar must have been sorted by mscript_barcomplete.
  if (last.tag != msym_barline || last.barline.invented) return MScriptBarline{};
  *found = true;
  return last.barline;
}

int mscript_noflyriclines(int page, int system, int stave) { return readstave(page, system, stave).noflyriclines; }

MScriptLyricLine mscript_getlyricline(int page, int system, int stave, int line) {
  const MScriptStave& s = readstave(page, system, stave);
  return readitem(s.lyriclines, s.noflyriclines, line);
}

int mscript_noflyricelements(int page, int system, int stave, int line) {
  const MScriptStave& s = readstave(page, system, stave);
  return readitem(s.lyriclines, s.noflyriclines, line).nofelements;
}

MScriptLyricElement mscript_getlyricelement(int page, int system, int stave, int line, int n) {
  const MScriptStave& s = readstave(page, system, stave);
  const MScriptLyricLine& l = readitem(s.lyriclines, s.noflyriclines, line);
  return readitem(l.elements, l.nofelements, n);
}

int mscript_nofstavetexts(int page, int system, int stave) { return readstave(page, system, stave).noftexts; }

MScriptStaveText mscript_getstavetext(int page, int system, int stave, int n) {
  const MScriptStave& s = readstave(page, system, stave);
  return readitem(s.texts, s.noftexts, n);
}

int mscript_nofdynamicsinstave(int page, int system, int stave) {
  return readstave(page, system, stave).nofdynamics;
}

MScriptDynamic mscript_getdynamic(int page, int system, int stave, int n) {
  const MScriptStave& s = readstave(page, system, stave);
  return readitem(s.dynamics, s.nofdynamics, n);
}

int mscript_nofflowcontrolsinstave(int page, int system, int stave) {
  return readstave(page, system, stave).nofflowcontrols;
}

MScriptFlowControl mscript_getflowcontrol(int page, int system, int stave, int n) {
  const MScriptStave& s = readstave(page, system, stave);
  return readitem(s.flowcontrols, s.nofflowcontrols, n);
}

int mscript_noffloatingsymbolsinstave(int page, int system, int stave) {
  return readstave(page, system, stave).noffloatingsymbols;
}

MScriptFloatingSymbol mscript_getfloatingsymbol(int page, int system, int stave, int n) {
  const MScriptStave& s = readstave(page, system, stave);
  return readitem(s.floatingsymbols, s.noffloatingsymbols, n);
}

// ---- Engine objects ----

int mscript_getcostfrommoi(int type, int index) {
  // Tested before the switch, so the numbers below are reached only by types that are not among
  // these fixed-size kinds.
  if (iscomparablesymboltype(type)) return fxdszsym_getcomparablecost(index);
  switch (type) {
    case 1: return findstem_getcomparablecost(index);
    case 2: return findhead_getcomparablecost(index);
    case 3: return findbeam_getcomparablecost(index);
    case 5: return findslur_getcomparablecost(index);
    default: return 0;
  }
}

geombox mscript_getbboxfrommoi(int type, int index) {
  if (iscomparablesymboltype(type)) return symbolbox(index);
  if (type != 2) return nobox;
  int row = 0;
  int stave = 0;
  int pitch = 0;
  findhead_getvertposn(index, &row, &stave, &pitch);
  const int left = findhead_getleftposn(index);
  const int right = findhead_getrightposn(index);
  // The box is centred on the row that belongs to the notehead's pitch, taken at its middle
  // column, and not on the measured row, which is fetched but not used. A pitch row of 200 and a
  // half spacing of 10 give a box from 190 to 210.
  const int pitchrow = fxdpttoint(findstav_rposnofpitch(stave, pitch, (left + right) / 2));
  const int half = findscal_forstavepercent(stave, 50);
  return {left, pitchrow - half, right, pitchrow + half};
}

geombox mscript_getbboxfrommultiplemois(const MusicObjectIndex* objects, int count) {
  const int n = accidentalcount(objects, count);
  if (n == 0) return nobox;
  geombox box = symbolbox(objects[0].index);
  if (n == 2) box = geometry_bboxoftwoboxes(box, symbolbox(objects[1].index));
  return box;
}

int mscript_getcostfrommultiplemois(const MusicObjectIndex* objects, int count) {
  const int n = accidentalcount(objects, count);
  if (n == 0) return 0;
  int total = 0;
  for (int i = 0; i < n; ++i) total += fxdszsym_getcomparablecost(objects[i].index);
  // n is 1 or 2 here, as 0 has already returned. Costs of 7 and 10 give 17 / 2 = 8.
  return total / n;
}

// ---- Tidy-up ----

void mscript_tidyup() { mscrptio_tidyup(&thescore); }
