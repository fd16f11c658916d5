/*
 * Fills, converts, measures, sorts and frees the records of the manuscript model. The word
 * functions translate between enumeration values and text through one lookup that picks a table by
 * kind. The fillers zero a record first and then set the fields whose starting value is not zero.
 * Sorting puts the barline at the end of a bar and the other symbols in column order, and the bar
 * queries and the beam numbering rely on that order. Freeing runs from the innermost arrays
 * outward, and deleting one system uses the same helpers as clearing the whole score. Nothing is
 * remembered between calls; the state is in the records passed in.
 */
#include "mscrptio.h"

#include <cstdlib>
#include <cstring>

#include "environ.h"
#include "heapmem.h"
#include "intmath.h"
#include "sort.h"

namespace {

// ---- Word tables ----

const char* const shapewords[] = {"Breve",        "SBreve",      "Minim",        "Solid",
                                  "Grace",        "BreveRest",   "SBreveRest",   "MinimRest",
                                  "CrotchetRest", "QuaverRest",  "SQuaverRest",  "DSQuaverRest",
                                  "HDSQuaverRest", "MultiBarRest", "InvisibleRest"};
const char* const accidwords[] = {"None",       "Sharp",        "Flat",        "Natural",
                                  "DoubleSharp", "DoubleFlat", "NaturalSharp", "NaturalFlat"};
const char* const clefwords[] = {"Treble",      "Bass",    "Alto",     "TrebleUp8",
                                 "TrebleDown8", "BassUp8", "BassDown8"};
const char* const barlinewords[] = {"Single",      "Double",           "Leftrepeat",
                                    "Rightrepeat", "Backtobackrepeat", "ThinThick"};
const char* const dynamicwords[] = {"Hairpindim", "Hairpincres", "Dyn_pppp", "Dyn_ppp", "Dyn_pp",
                                    "Dyn_p",      "Dyn_mp",      "Dyn_mf",   "Dyn_f",   "Dyn_ff",
                                    "Dyn_fff",    "Dyn_ffff",    "Dyn_fp",   "Dyn_sf",  "Dyn_fz",
                                    "Dyn_sfz",    "Dyn_sffz",    "Dyn_sfp",  "Dyn_sfpp"};
const char* const flowwords[] = {"Coda", "Segno", "Ending1", "Ending2", "Ending3", "Ending4"};
const char* const floatingwords[] = {"PedalEngage",          "PedalRelease",
                                     "PedalVariable",        "OrnamentTrill",
                                     "OrnamentUpperMordent", "OrnamentLowerMordent",
                                     "OrnamentTurn",         "OrnamentInvertedTurn"};
const char* const encodingwords[] = {"ASCII", "ISO88591", "UTF8"};

// A word list together with its length, which would be lost once the array is handed on as a plain
// pointer.
struct wordtable {
  const char* const* words;
  int count;
};

// N is deduced from the array itself, so a word added to a table changes the count, and with it
// the range checks, without further edits. The words must stay in the order of their enumerators.
template <int N>
constexpr wordtable tableof(const char* const (&words)[N]) {
  return {words, N};
}

wordtable tablefor(mscrptio_enumkind kind) {
  switch (kind) {
    case mscrptio_enumkind::shape: return tableof(shapewords);
    case mscrptio_enumkind::accidental: return tableof(accidwords);
    case mscrptio_enumkind::clef: return tableof(clefwords);
    case mscrptio_enumkind::barline: return tableof(barlinewords);
    case mscrptio_enumkind::dynamic: return tableof(dynamicwords);
    case mscrptio_enumkind::flowcontrol: return tableof(flowwords);
    case mscrptio_enumkind::floatingsymbol: return tableof(floatingwords);
    case mscrptio_enumkind::charencoding: return tableof(encodingwords);
  }
  // Reached when kind matches no case. No value is returned here, so the function depends on this
  // call not coming back.
  environ_kt_insist(__FILE__, __LINE__);
}

// The last symbol of a bar, which must be a barline.
const MScriptBarline& closingbarline(const MScriptBar* bar) {
  KT_INSIST(bar != nullptr && bar->nofsymbols > 0 && bar->symbols != nullptr);
  const MScriptSymbol& last = bar->symbols[bar->nofsymbols - 1];
  KT_INSIST(last.tag == msym_barline);
  return last.barline;
}

// Compares instead of subtracting, so that no difference can overflow an int.
int cmpnotes(const void* a, const void* b) {
  int pa = static_cast<const MScriptNote*>(a)->p;
  int pb = static_cast<const MScriptNote*>(b)->p;
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// With an extender the middle of the two ends is used, and the division drops a half: c0 10 and c1
// 31 give 20.
int lyricelementx(const MScriptLyricElement& e) { return e.extender ? (e.c0 + e.c1) / 2 : e.midc; }

}  // namespace

// ---- Enumerations ----

const char* mscrptio_enumword(mscrptio_enumkind kind, int value) {
  wordtable t = tablefor(kind);
  KT_INSIST(value >= 0 && value < t.count);
  return t.words[value];
}

// Searches the table from the front for an exact match, case included, so "sharp" does not find
// "Sharp". It does not report an unknown word to the caller as clefshapefromtext and its like do
// with -1.
int mscrptio_wordtoenum(mscrptio_enumkind kind, const char* word) {
  KT_INSIST(word != nullptr);
  wordtable t = tablefor(kind);
  for (int i = 0; i < t.count; ++i)
    if (std::strcmp(t.words[i], word) == 0) return i;
  environ_kt_insist(__FILE__, __LINE__);
}

int mscrptio_enumcount(mscrptio_enumkind kind) { return tablefor(kind).count; }

// ---- Default fillers ----

void mscrptio_filldefaultscore(MScriptScore* score) {
  *score = MScriptScore{};
  score->miditempo = 120;
  score->midivelocity = 64;
}

void mscrptio_filldefaultsystem(MScriptSystem* system) { *system = MScriptSystem{}; }

void mscrptio_filldefaultstave(MScriptStave* stave) {
  *stave = MScriptStave{};
  stave->stavelink = -1;
  // 4 * 16 = 64 units, the height of a five-line stave.
  stave->size = 4 * mscrptio_unitsperstavespacing;
}

void mscrptio_filldefaultbar(MScriptBar* bar) {
  *bar = MScriptBar{};
  // A zero time would look like a real one, so the impossible value marks a time that is still
  // unknown.
  bar->bartime = impossibleniffrat();
}

void mscrptio_filldefaultlyricline(MScriptLyricLine* line) {
  *line = MScriptLyricLine{};
  line->height = 60;
  line->style = 4;
}

void mscrptio_filldefaultstavetext(MScriptStaveText* text) {
  *text = MScriptStaveText{};
  text->style = 5;
  text->type = 0;
}

void mscrptio_filldefaultsluretc(MScriptSlurEtc* slur) {
  *slur = MScriptSlurEtc{};
  // Only the stave tells whether an end is attached. The bar, symbol and note beside it stay 0,
  // which is also a valid index, so test the stave first.
  slur->leftattach.stave = -1;
  slur->rightattach.stave = -1;
  slur->prevpartner = -1;
  slur->nextpartner = -1;
}

void mscrptio_filldefaultdynamic(MScriptDynamic* dynamic) {
  *dynamic = MScriptDynamic{};
  dynamic->type = mdyn_f;
  // 0 is a valid bar and symbol index, so the zeroed record would seem attached to the first
  // symbol of the first bar.
  dynamic->startbar = dynamic->startsymbol = dynamic->endbar = dynamic->endsymbol = -1;
}

void mscrptio_filldefaultflowcontrol(MScriptFlowControl* flow) {
  *flow = MScriptFlowControl{};
  flow->type = mflow_Coda;
  flow->startbar = flow->startsymbol = flow->endbar = flow->endsymbol = -1;
}

void mscrptio_filldefaultfloatingsymbol(MScriptFloatingSymbol* symbol) {
  *symbol = MScriptFloatingSymbol{};
  symbol->type = mfloat_PedalEngage;
  symbol->bar = symbol->symbol = -1;
}

// The fields both chord fillers share.
static void fillchordcommon(MScriptChord* chord) {
  *chord = MScriptChord{};
  chord->time = impossibleniffrat();
  chord->duration = impossibleniffrat();
  chord->tuplettransform = makeniffrat(1, 1);
  chord->tupletID = -1;
  // One node means unbeamed, which makes mscrptio_shapetobasicduration read the flags and not the
  // beam counts.
  chord->beam.nofnodes = 1;
  chord->voiceID = -1;
}

void mscrptio_filldefaultchord(MScriptChord* chord) {
  fillchordcommon(chord);
  chord->nofnotes = 1;
  chord->notes[0].accid = maccid_None;
  // The shape has to be set because the zeroed value is mshape_Breve. With no flags or dots this
  // chord's basic duration comes out as 1/4.
  chord->notes[0].shape = mshape_Solid;
  chord->notes[0].normalside = 1;
  chord->stemup = 1;
  chord->timesliceID = -1;
}

void mscrptio_fillemptychord(MScriptChord* chord) {
  fillchordcommon(chord);
  chord->stemindex = -1;
  chord->nofnotes = 0;
  // Goes through the whole array, not just the used notes, because nofnotes is 0 here. Position
  // 100 lies outside the +-99 that the file reader accepts, so an empty slot cannot be taken for a
  // note.
  for (MScriptNote& n : chord->notes) {
    n.p = 100;
    n.head = {-1, -1};
  }
}

// ---- Units ----

int mscrptio_pixelstounits(int a, int spacing) {
  // The limit keeps the doubled result inside an int even for a spacing of 1: 131070 * 8192 * 2 =
  // 2147450880, just under 2147483647.
  KT_INSIST(a >= -131070 && a <= 131070);
  KT_INSIST(spacing > 0);
  // 8192 is 16 units times 1024 divided by 2; the 2 comes back after rounding, which is what makes
  // the result even. With a spacing of 20 pixels (20480), 30 pixels give 30 * 8192 / 20480 = 12,
  // doubled to 24, or one and a half spacings.
  return 2 * static_cast<int>(idiv64(static_cast<long long>(a) * 8192, spacing));
}

int mscrptio_fxdpttounits(int n, int spacing) {
  KT_INSIST(spacing > 0);
  // Both lengths are in 1/1024 pixel, so the scale cancels and 8192 is not needed: 30720 at
  // spacing 20480 gives 24. Rounding comes last here, so odd results are possible.
  return static_cast<int>(idiv64(static_cast<long long>(n) * mscrptio_unitsperstavespacing, spacing));
}

int mscrptio_noteposntostaver(int p) { return 8 * p + 32; }

// Undoes mscrptio_noteposntostaver exactly for rows that are multiples of 8. Other rows go to the
// nearest position: 37 gives 5/8, so 1, and 28 gives -4/8, so -1.
int mscrptio_stavertonoteposn(int r) { return idiv(r - 32, 8); }

// ---- Chords, bars and symbols ----

bool mscrptio_chordisarest(const MScriptChord* chord) {
  // The range test relies on the rests being consecutive in mscrptio_shape. mshape_InvisibleRest
  // comes after the upper end and so does not count as a rest.
  int s = chord->notes[0].shape;
  return s >= mshape_BreveRest && s <= mshape_MultiBarRest;
}

// A chord without notes also gives true, since no note contradicts it.
bool mscrptio_chordisgrace(const MScriptChord* chord) {
  for (int i = 0; i < chord->nofnotes; ++i)
    if (chord->notes[i].shape != mshape_Grace) return false;
  return true;
}

int mscrptio_headendofchord(const MScriptChord* chord) {
  KT_INSIST(chord->nofnotes >= 1 && chord->nofnotes <= mscrptio_maxnotesinchord);
  // Positions grow downward, so with the stem up the largest p is the lowest head, farthest from
  // the free end of the stem. Heads at -2, 1 and 3 give 3 for stem up and -2 for stem down.
  int end = chord->notes[0].p;
  for (int i = 1; i < chord->nofnotes; ++i)
    end = chord->stemup ? imax(end, chord->notes[i].p) : imin(end, chord->notes[i].p);
  return end;
}

void mscrptio_sortnheadsinchord(MScriptChord* chord) {
  KT_INSIST(chord->nofnotes >= 0 && chord->nofnotes <= mscrptio_maxnotesinchord);
  // Insertion sort: stable, and a chord has at most ten notes.
  for (int i = 1; i < chord->nofnotes; ++i) {
    // Copied out first, because the shifting below overwrites this slot.
    MScriptNote n = chord->notes[i];
    int j = i;
    while (j > 0 && cmpnotes(&chord->notes[j - 1], &n) > 0) {
      chord->notes[j] = chord->notes[j - 1];
      --j;
    }
    chord->notes[j] = n;
  }
}

// Builds a fraction in three steps: a base value from the shape, a halving for each flag or beam,
// then the factor for the dots. A Solid with one flag and two dots goes from 1/4 to 1/8 to 7/32.
niffrat mscrptio_shapetobasicduration(const MScriptChord* chord) {
  KT_INSIST(chord->nofnotes >= 1 && chord->nofnotes <= mscrptio_maxnotesinchord);
  int shape = chord->notes[0].shape;
  // The last note that is not a Grace sets the base value. If they are all Grace, the first shape
  // stands and the duration is zero.
  for (int i = chord->nofnotes - 1; i >= 0; --i)
    if (chord->notes[i].shape != mshape_Grace) {
      shape = chord->notes[i].shape;
      break;
    }
  int n = 1;
  int d = 1;
  switch (shape) {
    case mshape_SBreve:
    case mshape_SBreveRest: break;
    case mshape_Minim:
    case mshape_MinimRest: d = 2; break;
    case mshape_Solid:
    case mshape_CrotchetRest: d = 4; break;
    case mshape_Grace: n = 0; break;
    case mshape_QuaverRest: d = 8; break;
    case mshape_SQuaverRest: d = 16; break;
    case mshape_DSQuaverRest: d = 32; break;
    case mshape_HDSQuaverRest: d = 64; break;
    // Each bar counts as one SBreve whatever the time signature, so 5 bars give 5/1.
    case mshape_MultiBarRest: n = chord->nofmmrestbars; break;
    case mshape_Breve:
    case mshape_BreveRest: n = 2; break;
    default: environ_kt_insist(__FILE__, __LINE__);
  }
  int first = chord->notes[0].shape;
  if (first == mshape_Minim || first == mshape_Solid) {
    int k = 0;
    // An unbeamed Minim ignores nflags; only a Solid is shortened by them.
    if (chord->beam.nofnodes < 2) {
      if (first == mshape_Solid) k = imax(0, chord->nflags);
    } else {
      // The outer chords of a group have 0 beams on one side, so the larger side is the true
      // count. A Solid opening a group with 0 left and 2 right gets 4 << 2, or 1/16.
      k = imax(chord->beam.nofleft, chord->beam.nofright);
      if (first == mshape_Minim) d *= 2;  // a beamed minim counts as a crotchet first
    }
    // A negative shift is undefined in C++, and the upper limit keeps the denominator well within
    // an int: 4 << 14 is 65536.
    KT_INSIST(k >= 0 && k < 15);
    d <<= k;
  }
  // One, two and three dots multiply by 3/2, 7/4 and 15/8; other counts leave the value as it is.
  switch (chord->naugdots) {
    case 1: n *= 3; d *= 2; break;
    case 2: n *= 7; d *= 4; break;
    case 3: n *= 15; d *= 8; break;
    default: break;
  }
  return makeniffrat(n, d);
}

// The stored duration leaves the tuplet out, so it is applied here: 1/8 with a transform of 2/3
// lasts 1/12. Both fields must be set beforehand.
niffrat mscrptio_chordduration(const MScriptChord* chord) {
  return mulniffrats(chord->duration, chord->tuplettransform);
}

// Needs a bar whose closing barline is already last, as mscrptio_sortbarleftright leaves it; an
// empty bar breaks the check.
niffrat mscrptio_actualbartime(const MScriptBar* bar) { return closingbarline(bar).timeslice; }

bool mscrptio_barlinenormal(const MScriptBar* bar) {
  const MScriptBarline& b = closingbarline(bar);
  return b.type == mbarline_Single && !b.invented;
}

// The heads hang left of an up stem and right of a down stem. Shifting from the stem towards them
// lets chords with opposite stems compare by their heads: a stem at 50 gives 40 for up and 60 for
// down.
int mscrptio_xposnofchordforcmp(const MScriptChord* chord) {
  int x = chord->flagposn.c;
  if (chord->virtualstem) return x;
  return chord->stemup ? x - 10 : x + 10;
}

int mscrptio_xposnofsymbol(const MScriptSymbol* symbol) {
  switch (symbol->tag) {
    case msym_chord: return mscrptio_xposnofchordforcmp(&symbol->chord);
    case msym_clef: return symbol->clef.centre.c;
    case msym_keysig: return symbol->keysig.centre.c;
    case msym_timesig: return symbol->timesig.centre.c;
    case msym_barline: return symbol->barline.leftlinex;
    default: environ_kt_insist(__FILE__, __LINE__);
  }
}

int mscrptio_cmp_symbolsleftright(const void* a, const void* b) {
  const MScriptSymbol* sa = static_cast<const MScriptSymbol*>(a);
  const MScriptSymbol* sb = static_cast<const MScriptSymbol*>(b);
  bool ba = sa->tag == msym_barline;
  bool bb = sb->tag == msym_barline;
  // A barline goes last even if its column is smaller than a neighbour's, because closingbarline
  // reads only the final symbol. Columns decide between two barlines or two other symbols.
  if (ba != bb) return ba ? 1 : -1;
  int xa = mscrptio_xposnofsymbol(sa);
  int xb = mscrptio_xposnofsymbol(sb);
  return xa < xb ? -1 : xa > xb ? 1 : 0;
}

void mscrptio_sortbarleftright(MScriptBar* bar) {
  // An empty bar, whose symbol pointer may be null, does not reach the sort.
  if (bar->nofsymbols > 1)
    qksort(bar->symbols, bar->nofsymbols, sizeof(MScriptSymbol), mscrptio_cmp_symbolsleftright);
}

int mscrptio_cmp_lyricelementsleftright(const void* a, const void* b) {
  int xa = lyricelementx(*static_cast<const MScriptLyricElement*>(a));
  int xb = lyricelementx(*static_cast<const MScriptLyricElement*>(b));
  return xa < xb ? -1 : xa > xb ? 1 : 0;
}

void mscrptio_sortlyriclineleftright(MScriptLyricLine* line) {
  if (line->nofelements > 1)
    qksort(line->elements, line->nofelements, sizeof(MScriptLyricElement),
           mscrptio_cmp_lyricelementsleftright);
}

// Lists the distinct ids in the order met, then replaces each id by its place in that list: 7, 3,
// 7, 12 become 0, 1, 0, 2 and the result is 3. Rests and unbeamed chords are counted too, since
// only the chord tag is tested.
int mscrptio_sortoutbeamidsinbar(MScriptBar* bar) {
  constexpr int maxids = 100;
  int ids[maxids];
  int nids = 0;
  for (int i = 0; i < bar->nofsymbols; ++i) {
    const MScriptSymbol& s = bar->symbols[i];
    if (s.tag != msym_chord) continue;
    bool listed = false;
    for (int k = 0; k < nids && !listed; ++k) listed = ids[k] == s.chord.beam.id;
    if (!listed && nids < maxids) ids[nids++] = s.chord.beam.id;
  }
  for (int i = 0; i < bar->nofsymbols; ++i) {
    MScriptSymbol& s = bar->symbols[i];
    if (s.tag != msym_chord) continue;
    for (int k = 0; k < nids; ++k)
      if (ids[k] == s.chord.beam.id) {
        s.chord.beam.id = k;
        // The id has just changed, so going on could match it again. With the list 7, 0 a chord
        // with id 7 becomes 0, and without the break would then become 1.
        break;
      }
  }
  return nids;
}

void mscriptiosortbars(MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p) {
    MScriptPage& page = score->pages[p];
    for (int y = 0; y < page.nofsystems; ++y) {
      MScriptSystem& system = page.systems[y];
      for (int s = 0; s < system.nofstaves; ++s) {
        MScriptStave& stave = system.staves[s];
        for (int b = 0; b < stave.nofbars; ++b) {
          // Sorting has to come first, because the beam ids are numbered in the order the chords
          // stand in the bar.
          mscrptio_sortbarleftright(&stave.bars[b]);
          mscrptio_sortoutbeamidsinbar(&stave.bars[b]);
        }
      }
    }
  }
}

// ---- Tidy-up ----

void mscrptio_emptystave(MScriptStave* stave) {
  // The symbol blocks are reachable only through the bars, so they go before the bar array; the
  // lyric lines below follow the same order. Fields such as size and stavelink keep their values.
  if (stave->bars != nullptr)
    for (int b = 0; b < stave->nofbars; ++b) heapmem_free(&stave->bars[b].symbols);
  heapmem_free(&stave->bars);
  stave->nofbars = stave->nofbarstheresroomfor = 0;
  if (stave->lyriclines != nullptr)
    for (int l = 0; l < stave->noflyriclines; ++l) heapmem_free(&stave->lyriclines[l].elements);
  heapmem_free(&stave->lyriclines);
  stave->noflyriclines = 0;
  heapmem_free(&stave->texts);
  stave->noftexts = 0;
  heapmem_free(&stave->dynamics);
  stave->nofdynamics = 0;
  heapmem_free(&stave->flowcontrols);
  stave->nofflowcontrols = 0;
  heapmem_free(&stave->floatingsymbols);
  stave->noffloatingsymbols = 0;
}

static void freesystem(MScriptSystem& system) {
  if (system.staves != nullptr)
    for (int s = 0; s < system.nofstaves; ++s) mscrptio_emptystave(&system.staves[s]);
  heapmem_free(&system.staves);
  heapmem_free(&system.slurs);
  system.nofstaves = system.nofslurs = system.nofslurstheresroomfor = 0;
}

static void freepage(MScriptPage& page) {
  if (page.systems != nullptr)
    for (int y = 0; y < page.nofsystems; ++y) freesystem(page.systems[y]);
  heapmem_free(&page.systems);
  heapmem_free(&page.imagefpath);
  page.nofsystems = 0;
}

bool mscrptio_deletesystem(MScriptScore* score, int page, int system) {
  KT_INSIST(page >= 0 && page < score->nofpages);
  MScriptPage& p = score->pages[page];
  KT_INSIST(system >= 0 && system < p.nofsystems);
  // Refuses before anything is freed, so the score is unchanged when the result is false.
  if (score->nofpages == 1 && p.nofsystems == 1) return false;
  freesystem(p.systems[system]);
  // Moving a record copies its pointers, so ownership of the arrays moves down with it. Deleting
  // system 1 of 3 copies slot 2 into slot 1.
  for (int y = system; y + 1 < p.nofsystems; ++y) p.systems[y] = p.systems[y + 1];
  // The vacated slot still holds the pointers of the system just moved down. Blanking it leaves
  // each array with one owner, so a later tidy-up does not free it twice.
  p.systems[--p.nofsystems] = MScriptSystem{};
  // Can happen only when the score has another page, because of the refusal above, so at least one
  // page remains.
  if (p.nofsystems == 0) {
    freepage(p);
    for (int q = page; q + 1 < score->nofpages; ++q) score->pages[q] = score->pages[q + 1];
    score->pages[--score->nofpages] = MScriptPage{};
  }
  return true;
}

void mscrptio_tidyup(MScriptScore* score) {
  if (score->pages == nullptr) return;
  // The page array has room for at least one page even while nofpages is 0.
  int npages = imax(score->nofpages, 1);
  for (int p = 0; p < npages; ++p) freepage(score->pages[p]);
  // The score is then zeroed, not given its defaults: miditempo ends as 0, not 120, until
  // mscrptio_filldefaultscore is called.
  heapmem_free(&score->pages);
  *score = MScriptScore{};
}
