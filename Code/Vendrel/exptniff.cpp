#include "exptniff.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "config.h"
#include "environ.h"
#include "exptutil.h"
#include "getfpath.h"
#include "intmath.h"
#include "mscrutil.h"
#include "niffchunks.h"
#include "rifxio.h"

bool prefers_getnifflyricfontserif() { return config_getnifflyricfontserif(); }
bool prefers_getniffstextfontserif() { return config_getniffstextfontserif(); }
bool prefers_getniffgchordsastext() { return config_getniffgchordsastext(); }

namespace {

// ---- Module state (one export at a time) ----

// A slur or tie of the slur and tie table: whether it is whole (0), continues in the next system
// (1) or continues from the previous one (2), with its identifier (-1 until given).
struct slurentry {
  int state = 0;
  int tieid = -1;
  int slurid = -1;
};

struct fontentry {
  bool serif;
  int twips;
  int style;  // 0 plain, 2 italic
};

// A size group of stave texts: height in output units, italic, total text length.
struct textgroup {
  int height;
  bool italic;
  long total;
};

constexpr int maxfontentries = 100;
constexpr int maxtextgroups = 200;

// A tuplet of the bar being written, per symbol.
struct tupletslot {
  int id = -1;  // file-wide identifier, -1 outside tuplets
  bool first = false;
  int count = 0;
};

// A beam of the bar being written.
struct beamslot {
  int id;
  bool started;
};

bool includegreynotes = false;
int spacing = 1;  // stave spacing of the page being written, 1/1024 pixel
int dpi = 300;
rifxio_stream out;

std::string strings;                  // the string table, each string with its zero byte
std::map<std::string, int> stringat;  // byte offset of every string in it
std::vector<fontentry> fonts;

int nextbeam = 0, nexttuplet = 0, nextslur = 0, nexttie = 0, nexthairpin = 0;

// Per page, per system, per slur of the system.
std::vector<std::vector<std::vector<slurentry>>> slurtable;
// Per dynamic record of the stave being written: the identifier of its hairpin, -1 when none.
std::vector<int> hairpinids;

// Per-bar tables, sized to the bar being written.
std::map<int, beamslot> barbeams;
std::vector<tupletslot> bartuplets;
std::vector<int> gracenumber;  // per symbol of the group being written: k of -k/32, 0 when none

// Where the writer is.
struct position {
  MScriptScore* score;
  int page, system;
  int slot;   // output stave of the system
  int stave;  // the stave written there
  int bar;
  int firstpart, lastpart;
  long barorigin;  // column of the measure start: the previous bar's rightlinex
  int x0;          // converted position of the event time slice within the bar
};

template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// ---- Units ----

// Output units (16 per stave spacing) in 1/720 inch, halves away from zero.
int absunits(long n) { return nearestint(double(n) / 16.0 * spacing / 1024.0 / dpi * 720.0); }
// The vertical position of stave row r: from the bottom line of a normal stave, downwards.
int yofrow(int r) { return absunits(long(r) - 64); }
int yofnoteposn(int p) { return yofrow(mscrptio_noteposntostaver(p)); }
// A text height in output units as a font size in twips.
int twipsofheight(int n) { return nearestint(double(n) / 16.0 * spacing / 1024.0 / dpi * 72.0) * 20; }

// ---- Encoding with the engine's checks on values ----

bool writing() { return out.error == rifxio_ok; }

void putbyte(int v) {
  KT_INSIST(v >= 0 && v <= 255);
  rifxio_put8(&out, v);
}
void putsbyte(int v) {
  KT_INSIST(v >= -128 && v <= 127);
  rifxio_put8(&out, v);
}
void put16(int v) {
  KT_INSIST(v >= -32768 && v <= 65535);
  rifxio_put16(&out, v);
}
void putrat(niffrat r) { rifxio_putrational(&out, getniffrattop(r), getniffratbottom(r)); }

void tagbytes(int number, std::initializer_list<int> bytes) {
  uint8_t b[16] = {};
  int n = 0;
  for (int v : bytes) b[n++] = uint8_t(v);
  rifxio_tag(&out, number, b, n);
}
void tag16(int number, int v) {
  KT_INSIST(v >= -32768 && v <= 65535);
  tagbytes(number, {(v >> 8) & 0xFF, v & 0xFF});
}
void tagxy(int number, int x, int y) {
  KT_INSIST(x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767);
  tagbytes(number, {(x >> 8) & 0xFF, x & 0xFF, (y >> 8) & 0xFF, y & 0xFF});
}
void tagrat(int number, int numerator, int denominator) { tagxy(number, numerator, denominator); }
void tagempty(int number) { rifxio_tag(&out, number, nullptr, 0); }
void tagid(int number, const char* id) { rifxio_tag(&out, number, reinterpret_cast<const uint8_t*>(id), 4); }

void chunk(const char* id) { rifxio_startchunk(&out, id); }
void list(const char* type) { rifxio_startlist(&out, type); }
void end() { rifxio_end(&out); }

// ---- Strings ----

int stringref(const std::string& s) {
  const auto it = stringat.find(s);
  return it == stringat.end() ? 0 : it->second;
}

void addstring(const std::string& s) {
  if (stringat.count(s) != 0) return;
  stringat[s] = int(strings.size());
  strings += s;
  strings += '\0';
}

std::string numbertext(int n) { return std::to_string(n); }

std::string partname(int k) { return "Part_" + std::to_string(k); }

template <class F>
void everystave(MScriptScore* score, F f) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y)
      for (int s = 0; s < score->pages[p].systems[y].nofstaves; ++s) f(score->pages[p].systems[y].staves[s]);
}

void makestrings(MScriptScore* score) {
  addstring("?*?");
  const int n = score->pages[0].nofsystems > 0 ? score->pages[0].systems[0].nofstaves : 0;
  for (int k = 1; k <= 2 * n; ++k) addstring(partname(k));
  addstring("Times New Roman");
  addstring("Arial");
  addstring("Courier");
  for (int p = 0; p < score->nofpages; ++p)
    if (score->pages[p].imagefpath != nullptr) addstring(score->pages[p].imagefpath);
  // Every syllable, those followed by an extender too: their lyric chunks carry their text.
  everystave(score, [](const MScriptStave& st) {
    for (int l = 0; l < st.noflyriclines; ++l)
      for (int e = 0; e < st.lyriclines[l].nofelements; ++e) addstring(st.lyriclines[l].elements[e].text);
  });
  everystave(score, [](const MScriptStave& st) {
    for (int t = 0; t < st.noftexts; ++t) addstring(exptniff_convertstavetext(&st.texts[t]));
  });
  everystave(score, [](const MScriptStave& st) {
    for (int b = 0; b < st.nofbars; ++b)
      for (int i = 0; i < st.bars[b].nofsymbols; ++i)
        if (st.bars[b].symbols[i].tag == msym_chord) addstring(numbertext(st.bars[b].symbols[i].chord.nofmmrestbars));
  });
}

// ---- Fonts ----

void addfont(const fontentry& f) {
  if (int(fonts.size()) >= maxfontentries) return;
  for (const fontentry& e : fonts)
    if (e.serif == f.serif && e.twips == f.twips && e.style == f.style) return;
  fonts.push_back(f);
}

void makefontentries(MScriptScore* score) {
  long weighted = 0, syllables = 0;
  everystave(score, [&](const MScriptStave& st) {
    for (int l = 0; l < st.noflyriclines; ++l) {
      weighted += long(st.lyriclines[l].height) * st.lyriclines[l].nofelements;
      syllables += st.lyriclines[l].nofelements;
    }
  });
  const int lyricheight = syllables > 0 ? nearestint(double(weighted) / double(syllables)) : 40;
  const bool lyricserif = prefers_getnifflyricfontserif();
  fonts.push_back({lyricserif, twipsofheight(lyricheight), 0});
  fonts.push_back({lyricserif, twipsofheight(lyricheight), 2});

  std::vector<textgroup> groups;
  everystave(score, [&](const MScriptStave& st) {
    for (int t = 0; t < st.noftexts; ++t) {
      const MScriptStaveText& text = st.texts[t];
      const bool italic = (text.style & 2) != 0;
      bool found = false;
      for (textgroup& g : groups)
        if (g.height == text.height && g.italic == italic) {
          g.total += long(std::strlen(text.text));
          found = true;
          break;
        }
      if (!found && int(groups.size()) < maxtextgroups)
        groups.push_back({text.height, italic, long(std::strlen(text.text))});
    }
  });
  const bool textserif = prefers_getniffstextfontserif();
  for (;;) {
    int taken = -1;
    for (int g = 0; g < int(groups.size()); ++g)
      if (groups[g].total > 0 && (taken < 0 || groups[g].total > groups[taken].total)) taken = g;
    if (taken < 0) break;
    const textgroup t = groups[taken];
    groups[taken].total = 0;
    // Groups close enough in size (relative difference below a tenth) share the entry.
    for (textgroup& g : groups) {
      if (g.total <= 0 || g.italic != t.italic) continue;
      const double a = g.height, b = t.height;
      if (a + b > 0 && std::abs(a - b) * 2 / (a + b) < 0.1) g.total = 0;
    }
    addfont({textserif, twipsofheight(t.height), t.italic ? 2 : 0});
  }
}

// The font entry of least cost for a stave text; the first of equal costs.
int fontofstavetext(const MScriptStaveText& text) {
  const int size = twipsofheight(text.height);
  const bool serif = prefers_getniffstextfontserif();
  int best = 0;
  long bestcost = -1;
  for (int e = 0; e < int(fonts.size()); ++e) {
    const fontentry& f = fonts[e];
    long cost = std::abs(size - f.twips);
    if (f.serif != serif) cost += 25;
    if ((text.style & 1) != (f.style & 1)) cost += 6;
    if ((text.style & 2) != (f.style & 2)) cost += 18;
    if (bestcost < 0 || cost < bestcost) {
      best = e;
      bestcost = cost;
    }
  }
  return best;
}

// ---- Setup section ----

void writechunklengthchunk() {
  chunk("clt ");
  for (const NiffChunkLength& r : kNiffChunkLengths) {
    rifxio_putfourcc(&out, r.id);
    rifxio_put32(&out, r.length);
  }
  end();
}

void writeniffinfochunk() {
  chunk("ISFT");
  rifxio_putbytes(&out, "Malvoric2", 10);
  end();
}

void writeriffinfolist() {
  list("INFO");
  writeniffinfochunk();
  end();
}

void writenifinfo() {
  chunk("nnfo");
  const char version[8] = {'6', 'b'};
  rifxio_putbytes(&out, version, 8);
  putbyte(2);    // program type
  putbyte(1);    // standard units: inches
  put16(720);    // absolute units per inch
  put16(-1 & 0xFFFF);  // MIDI clocks per quarter: none
  end();
}

// Lyric lines of every stave: the mean first baseline and the mean distance between the first two.
struct verseplaces {
  int lines;
  int firstabot;
  int distance;
};

verseplaces findverseplaces(MScriptScore* score) {
  verseplaces v{0, 64, 32};
  long firstsum = 0, firstn = 0, distsum = 0, distn = 0;
  everystave(score, [&](const MScriptStave& st) {
    if (st.noflyriclines > v.lines) v.lines = st.noflyriclines;
    if (st.noflyriclines >= 1) firstsum += st.lyriclines[0].abot, ++firstn;
    if (st.noflyriclines >= 2) distsum += st.lyriclines[1].abot - st.lyriclines[0].abot, ++distn;
  });
  if (firstn > 0) v.firstabot = int(firstsum / firstn);
  if (distn > 0) v.distance = int(distsum / distn);
  return v;
}

void writepartdescription(int k, bool twostaves, const verseplaces& verses) {
  chunk("part");
  put16(k);
  rifxio_put32(&out, stringref(partname(k + 1)));
  rifxio_put32(&out, stringref(partname(k + 1)));
  putbyte(twostaves ? 2 : 1);
  putbyte(0);       // MIDI channel
  putsbyte(-1);     // MIDI cable
  putsbyte(0);      // transposition
  const int first = absunits(verses.firstabot - 64);
  const int step = absunits(verses.distance);
  for (int v = 0; v < verses.lines; ++v) {
    const int offset = first + v * step;
    KT_INSIST(offset >= -32768 && offset <= 32767 && v <= 255);
    tagbytes(23, {(offset >> 8) & 0xFF, offset & 0xFF, v});
  }
  end();
}

void writepartslist(MScriptScore* score) {
  const verseplaces verses = findverseplaces(score);
  list("prts");
  for (int k = 0; k < exptutil_nofpartsinscore(score); ++k) {
    bool shared = false;
    exptutil_firststaveofpart(score, k, &shared);
    writepartdescription(k, shared, verses);
  }
  end();
}

void writestringtable() {
  chunk("stbl");
  rifxio_putbytes(&out, strings.data(), long(strings.size()));
  end();
}

void writefonttable() {
  list("fnts");
  for (const fontentry& f : fonts) {
    chunk("fntd");
    rifxio_put32(&out, stringref(f.serif ? "Times New Roman" : "Arial"));
    put16(f.twips);
    put16(0);
    put16(-1 & 0xFFFF);
    putbyte(f.style);
    end();
  }
  end();
}

void writeniffsetup(MScriptScore* score) {
  list("setp");
  writechunklengthchunk();
  writeriffinfolist();
  writenifinfo();
  writepartslist(score);
  writestringtable();
  writefonttable();
  end();
}

// ---- Symbols ----

const MScriptStave& staveof(const position& at) {
  return at.score->pages[at.page].systems[at.system].staves[at.stave];
}
MScriptBar& barof(const position& at) {
  return at.score->pages[at.page].systems[at.system].staves[at.stave].bars[at.bar];
}

// The time of a symbol: a chord's time, any other symbol's time slice, the bar's actual time for
// the closing barline.
niffrat timeofsymbol(const MScriptBar& bar, int i) {
  const MScriptSymbol& s = bar.symbols[i];
  switch (s.tag) {
    case msym_chord: return s.chord.time;
    case msym_clef: return s.clef.timeslice;
    case msym_keysig: return s.keysig.timeslice;
    case msym_timesig: return s.timesig.timeslice;
    default: return i == bar.nofsymbols - 1 ? mscrptio_actualbartime(&bar) : s.barline.timeslice;
  }
}

// A column of the stave converted and measured from the measure start.
int xinbar(const position& at, long column) { return absunits(column - at.barorigin); }
// ... and from the event time slice.
int xofcolumn(const position& at, long column) { return xinbar(at, column) - at.x0; }
int xofsymbol(const position& at, int i) { return xofcolumn(at, mscrptio_xposnofsymbol(&barof(at).symbols[i])); }

int voiceof(const MScriptChord& c) { return c.voiceID >= 0 && c.voiceID <= 9 ? c.voiceID : 0; }

void graceoffsettag(int i) {
  tagrat(14, -gracenumber[size_t(i)], 32);
  tagempty(38);
}

// ---- Tuplets and beams ----

void writetuplet(const position& at, int i) {
  const tupletslot& t = bartuplets[size_t(i)];
  if (t.id < 0) return;
  const MScriptChord& c = barof(at).symbols[i].chord;
  chunk("tupl");
  tag16(18, t.id);
  if (t.first) {
    tag16(28, t.count);
    // The tuplet as "so many of these in the time of so many": 3/8 and 2/8 for quaver triplets.
    const int den = getniffratbottom(c.duration);
    const int a = getniffratbottom(c.tuplettransform), b = getniffrattop(c.tuplettransform);
    KT_INSIST(a >= -32768 && a <= 32767 && b >= -32768 && b <= 32767 && den >= 0 && den <= 32767);
    tagbytes(45, {(a >> 8) & 0xFF, a & 0xFF, (den >> 8) & 0xFF, den & 0xFF, (b >> 8) & 0xFF, b & 0xFF,
                  (den >> 8) & 0xFF, den & 0xFF, 0});
  }
  end();
}

void writebeam(const MScriptChord& c) {
  const auto it = barbeams.find(c.beam.id);
  if (c.beam.nofnodes <= 1 || it == barbeams.end()) return;
  chunk("beam");
  putbyte(c.beam.nofleft);
  putbyte(c.beam.nofright);
  if (!it->second.started) {
    tag16(28, c.beam.nofnodes);
    it->second.started = true;
  }
  tag16(18, it->second.id);
  end();
}

// ---- Slurs and ties ----

enum slurnode { node_first, node_closing, node_systemend, node_systemstart };

slurentry& entryof(const position& at, int k) { return slurtable[size_t(at.page)][size_t(at.system)][size_t(k)]; }

bool sameend(const MScriptAttachment& a, const position& at, int symbol) {
  return a.stave == at.stave && a.bar == at.bar && a.symbol == symbol;
}

int& idof(slurentry& e, bool tie) { return tie ? e.tieid : e.slurid; }

// Gives the slur or tie starting here its identifier when its right end is attached or continued
// in the next system; the continuation takes the same identifier.
void giveidentifier(const position& at, int k) {
  const MScriptSlurEtc& s = at.score->pages[at.page].systems[at.system].slurs[k];
  slurentry& e = entryof(at, k);
  if (idof(e, s.istie) >= 0) return;
  if (s.rightattach.stave < 0 && s.nextpartner < 0) return;
  const int id = s.istie ? nexttie++ : nextslur++;
  idof(e, s.istie) = id;
  e.state = s.rightattach.stave >= 0 ? 0 : 1;
  if (e.state == 1) {
    const MScriptSystemIndex next = mscrutil_nextsystem(at.score, {at.page, at.system});
    if (next.page >= 0 && s.nextpartner < at.score->pages[next.page].systems[next.system].nofslurs) {
      slurentry& partner = slurtable[size_t(next.page)][size_t(next.system)][size_t(s.nextpartner)];
      idof(partner, s.istie) = id;
      partner.state = 2;
    }
  }
}

void writeslurnode(const position& at, int k, slurnode node, MScriptPoint reference) {
  const MScriptSystem& sys = at.score->pages[at.page].systems[at.system];
  const MScriptSlurEtc& s = sys.slurs[k];
  const slurentry& e = entryof(at, k);
  const int id = s.istie ? e.tieid : e.slurid;
  if (id < 0) return;
  chunk(s.istie ? "tie " : "slur");
  tag16(18, id);
  if (node == node_first) {
    tag16(28, e.state == 1 ? 4 : 2);
    tagbytes(44, {s.radius < 0 ? 1 : 2});
  } else if (node == node_systemend || node == node_systemstart) {
    tagempty(node == node_systemend ? 25 : 26);
    tagid(3, "tmsl");
  }
  if (!s.istie) {
    MScriptPoint p[4];
    mscrutil_makebezierforslur(p, &s);
    // System rows as rows of the stave the end is written on.
    const int down = staveof(at).top - sys.staves[0].top;
    for (MScriptPoint& q : p) q.r -= down;
    const bool start = node == node_first || node == node_systemstart;
    const MScriptPoint& tip = start ? p[0] : p[3];
    const MScriptPoint& control = start ? p[1] : p[2];
    if (node == node_first || node == node_closing)
      tagxy(1, absunits(tip.c - reference.c), absunits(tip.r - reference.r));
    else
      tagxy(1, 0, absunits(tip.r - reference.r));
    tagxy(start ? 6 : 5, absunits(control.c - tip.c), absunits(control.r - tip.r));
  }
  end();
}

// The end of a slur or tie is written on this stave when its left end is on this stave too, or
// it has none and continues a slur of the previous system.
bool endwrittenhere(const MScriptSlurEtc& s, const position& at) {
  return s.leftattach.stave == at.stave || (s.leftattach.stave < 0 && s.prevpartner >= 0);
}

// Whether the slur or tie ends at the chord (and, for a tie, its note j), and starts there.
bool endsat(const MScriptSlurEtc& s, const position& at, int i, int j) {
  return s.istie == (j >= 0) && sameend(s.rightattach, at, i) && (j < 0 || s.rightattach.note == j) &&
         endwrittenhere(s, at);
}
bool startsat(const MScriptSlurEtc& s, const position& at, int i, int j) {
  return s.istie == (j >= 0) && sameend(s.leftattach, at, i) && (j < 0 || s.leftattach.note == j);
}

// The slurs (j -1) or the ties of note j that end at the chord, then those that start at it. One
// whose two ends are this chord (or note) closes after it starts, so that it has both its nodes.
void writeslursortiesat(const position& at, int i, int j) {
  const MScriptSystem& sys = at.score->pages[at.page].systems[at.system];
  const MScriptPoint reference = barof(at).symbols[i].chord.flagposn;
  for (int k = 0; k < sys.nofslurs; ++k)
    if (endsat(sys.slurs[k], at, i, j) && !startsat(sys.slurs[k], at, i, j))
      writeslurnode(at, k, node_closing, reference);
  for (int k = 0; k < sys.nofslurs; ++k)
    if (startsat(sys.slurs[k], at, i, j)) {
      giveidentifier(at, k);
      writeslurnode(at, k, node_first, reference);
    }
  for (int k = 0; k < sys.nofslurs; ++k)
    if (endsat(sys.slurs[k], at, i, j) && startsat(sys.slurs[k], at, i, j))
      writeslurnode(at, k, node_closing, reference);
}

void writeslursatchord(const position& at, int i) { writeslursortiesat(at, i, -1); }
void writetiesatnote(const position& at, int i, int j) { writeslursortiesat(at, i, j); }

// The slurs and ties running across the start (or the end) of the system on this stave, ties
// first.
void writesystembreaks(const position& at, bool start) {
  const MScriptSystem& sys = at.score->pages[at.page].systems[at.system];
  const MScriptPoint reference = {staveof(at).size, 0};
  for (int tie = 1; tie >= 0; --tie)
    for (int k = 0; k < sys.nofslurs; ++k) {
      const MScriptSlurEtc& s = sys.slurs[k];
      if (s.istie != tie) continue;
      const bool here = start ? s.leftattach.stave < 0 && s.rightattach.stave == at.stave && s.prevpartner >= 0
                              : s.leftattach.stave == at.stave && s.rightattach.stave < 0 && s.nextpartner >= 0;
      if (here) writeslurnode(at, k, start ? node_systemstart : node_systemend, reference);
    }
}

// ---- Rests, chords and their marks ----

int restshape(const MScriptChord& c) {
  switch (c.notes[0].shape) {
    case mshape_BreveRest: return 1;
    case mshape_SBreveRest: return 2;
    case mshape_MinimRest: return 3;
    case mshape_CrotchetRest: return 4;
    case mshape_QuaverRest: return 5;
    case mshape_SQuaverRest: return 6;
    case mshape_DSQuaverRest: return 7;
    case mshape_HDSQuaverRest: return 8;
    case mshape_MultiBarRest: return 12;
    default: break;
  }
  // An invisible rest is drawn as the rest of its duration would be.
  KT_INSIST(c.notes[0].shape == mshape_InvisibleRest);
  const int top = getniffrattop(c.duration), bottom = getniffratbottom(c.duration);
  if (top == 2 && bottom == 1) return 1;
  if (top == 1)
    for (int shape = 2, den = 1; shape <= 8; ++shape, den *= 2)
      if (bottom == den) return shape;
  return 4;
}

int noteshape(int shape) {
  switch (shape) {
    case mshape_Breve: return 1;
    case mshape_SBreve: return 2;
    case mshape_Minim: return 3;
    case mshape_Solid:
    case mshape_Grace: return 4;
    default: KT_INSIST(false); return 0;
  }
}

void writeaugdots(const MScriptChord& c) {
  for (int d = 0; d < c.naugdots; ++d) {
    chunk("augd");
    end();
  }
}

void writeaccidental(int code) {
  chunk("acdl");
  putbyte(code);
  end();
}

void writeaccidentals(int accid) {
  switch (accid) {
    case maccid_None: break;
    case maccid_Flat: writeaccidental(2); break;
    case maccid_Sharp: writeaccidental(4); break;
    case maccid_Natural: writeaccidental(3); break;
    case maccid_DoubleSharp: writeaccidental(5); break;
    case maccid_DoubleFlat: writeaccidental(1); break;
    case maccid_NaturalSharp: writeaccidental(3), writeaccidental(4); break;
    case maccid_NaturalFlat: writeaccidental(3), writeaccidental(2); break;
    default: KT_INSIST(false);
  }
}

void writerest(const position& at, int i) {
  const MScriptChord& c = barof(at).symbols[i].chord;
  chunk("rest");
  putbyte(restshape(c));
  putsbyte(4 - c.notes[0].p);
  putrat(c.duration);
  tagxy(1, xofsymbol(at, i), yofnoteposn(c.notes[0].p));
  tag16(32, at.firstpart);
  tag16(47, voiceof(c));
  if (c.notes[0].shape == mshape_InvisibleRest) tagempty(19);
  end();
  writetuplet(at, i);
  writeaugdots(c);
  if (c.notes[0].shape == mshape_MultiBarRest) {
    chunk("text");
    rifxio_put32(&out, stringref(numbertext(c.nofmmrestbars)));
    end();
  }
}

void writelyricsat(const position& at, int i) {
  const MScriptStave& st = staveof(at);
  for (int l = 0; l < st.noflyriclines; ++l) {
    const MScriptLyricLine& line = st.lyriclines[l];
    for (int e = 0; e < line.nofelements; ++e) {
      const MScriptLyricElement& el = line.elements[e];
      if (el.attachbar != at.bar || el.attachsymbol != i || el.text[0] == 0) continue;
      chunk("lyrc");
      rifxio_put32(&out, stringref(el.text));
      putbyte(l);
      tag16(13, (line.style & 2) != 0 ? 1 : 0);
      end();
    }
  }
}

void writecodes(const char* id, std::initializer_list<std::pair<unsigned char, int>> marks) {
  for (const auto& [on, code] : marks)
    if (on) {
      chunk(id);
      put16(code);
      end();
    }
}

void writechord(const position& at, int i) {
  const MScriptChord& c = barof(at).symbols[i].chord;
  const bool grace = mscrptio_chordisgrace(&c);
  chunk("stem");
  tagbytes(22, {0, c.stemup ? 1 : 2, 0});
  tagxy(1, xofsymbol(at, i), yofrow(c.flagposn.r));
  const int headrow = mscrptio_noteposntostaver(mscrptio_headendofchord(&c));
  tag16(17, c.virtualstem ? 0 : absunits(std::abs(headrow - c.flagposn.r)));
  if (c.beam.nofnodes <= 1 && c.nflags > 0) tagbytes(27, {c.nflags});
  if (grace) {
    graceoffsettag(i);
    if (c.stemslash) tagempty(37);
  }
  end();
  writetuplet(at, i);
  writebeam(c);
  writeslursatchord(at, i);
  const int part = c.stemup ? at.firstpart : at.lastpart;
  for (int j = 0; j < c.nofnotes; ++j) {
    const MScriptNote& n = c.notes[j];
    chunk("note");
    putbyte(noteshape(n.shape));
    putsbyte(4 - n.p);
    putrat(c.duration);
    tag16(32, part);
    tag16(47, voiceof(c));
    if (grace) graceoffsettag(i);
    end();
    writeaccidentals(n.accid);
    writeaugdots(c);
    writetiesatnote(at, i, j);
    if (j == 0) writelyricsat(at, i);
  }
  writecodes("artc", {{c.pause, 8},
                      {c.tenuto, 3},
                      {c.accent, 2},
                      {c.marcato, 1},
                      {c.staccato, 4},
                      {c.staccatissimo, 12},
                      {c.downbow, 5},
                      {c.upbow, 6}});
  writecodes("ornm", {{c.trill, 7}, {c.mordent, 1}, {c.invmordent, 2}});
}

// ---- Clefs, keys, times and barlines ----

void writekeysignature(int key, int x) {
  chunk("keys");
  putsbyte(key > 0 ? key : key < 0 ? 7 - key : 0);
  tagxy(1, x, 0);
  end();
}

void writeclef(const position& at, int i) {
  const MScriptClef& clef = barof(at).symbols[i].clef;
  KT_INSIST(clef.shape <= mclef_BassDown8);
  int shape = 1, step = 2, octave = 0;
  switch (clef.shape) {
    case mclef_Treble: break;
    case mclef_TrebleUp8: octave = 1; break;
    case mclef_TrebleDown8: octave = 2; break;
    case mclef_Bass: shape = 2, step = 6; break;
    case mclef_BassUp8: shape = 2, step = 6, octave = 1; break;
    case mclef_BassDown8: shape = 2, step = 6, octave = 2; break;
    default: shape = 3, step = 4 - clef.pitchposn; break;
  }
  chunk("clef");
  putbyte(shape);
  putsbyte(step);
  putsbyte(octave);
  tagxy(1, xofsymbol(at, i) - absunits(24), yofnoteposn(4 - step));
  const bool opening = at.bar == 0 && i == 0;
  if (!opening) tagempty(38);
  end();
  if (opening && mscrutil_firstksiginbar(&barof(at), nullptr) < 0) writekeysignature(0, 0);
}

void writekey(const position& at, int i) {
  const MScriptKeySig& k = barof(at).symbols[i].keysig;
  writekeysignature(k.key, xofsymbol(at, i) - absunits(6L * std::abs(k.key)));
}

void writetime(const position& at, int i) {
  const MScriptTimeSig& t = barof(at).symbols[i].timesig;
  chunk("time");
  putsbyte(t.showasalpha ? (t.bottom == 4 ? -1 : -2) : t.top);
  putsbyte(t.showasalpha ? -1 : t.bottom);
  tagxy(1, xofsymbol(at, i), 0);
  end();
}

void writebarl(int type) {
  chunk("barl");
  putbyte(type);
  putbyte(1);
  put16(1);
  end();
}

void writerept(int which) {
  chunk("rept");
  put16(10);
  putbyte(which);
  end();
}

void writebarline(const position& at, int i) {
  const MScriptBar& bar = barof(at);
  const bool closing = i == bar.nofsymbols - 1;
  if (closing && !mscrutil_barisfictitious(&at.score->pages[at.page].systems[at.system], at.bar)) {
    switch (bar.symbols[i].barline.type) {
      case mbarline_Single: writebarl(1); break;
      case mbarline_Double: writebarl(1), writebarl(1); break;
      case mbarline_Leftrepeat: writerept(2), writebarl(1), writebarl(2); break;
      case mbarline_ThinThick: writebarl(1), writebarl(2); break;
      case mbarline_Backtobackrepeat: writerept(2), writebarl(1), writebarl(2), writebarl(1), writerept(1); break;
      case mbarline_Rightrepeat: writebarl(2), writebarl(1), writerept(1); break;
      default: KT_INSIST(false);
    }
  }
}

// ---- Dynamics, hairpins and stave texts ----

bool ingroup(int bar, int symbol, const position& at, int g0, int g1) {
  return bar == at.bar && symbol >= g0 && symbol < g1;
}

struct dynamicrow {
  int code;
  int offset;  // output units added to its column
};

dynamicrow dynamiccode(int type) {
  switch (type) {
    case mdyn_pppp: return {1, -32};
    case mdyn_ppp: return {2, -24};
    case mdyn_pp: return {3, -16};
    case mdyn_p: return {4, -8};
    case mdyn_mp: return {5, -16};
    case mdyn_mf: return {6, -16};
    case mdyn_f: return {7, -8};
    case mdyn_ff: return {8, -16};
    case mdyn_fff: return {9, -24};
    case mdyn_ffff: return {10, -32};
    case mdyn_sf: return {12, -16};
    case mdyn_sfz: return {13, -24};
    case mdyn_sffz: return {13, -24};
    case mdyn_fz: return {14, -16};
    case mdyn_fp: return {15, -16};
    case mdyn_sfp: return {15, -24};
    case mdyn_sfpp: return {15, -24};
    default: KT_INSIST(false); return {0, 0};
  }
}

// The dynamic marks and hairpin ends of the group at or before the event time slice (before) or
// after it.
void writedynamics(const position& at, int g0, int g1, bool before) {
  const MScriptStave& st = staveof(at);
  for (int d = 0; d < st.nofdynamics; ++d) {
    const MScriptDynamic& dyn = st.dynamics[d];
    if (exptutil_dynamicishpin(&dyn)) {
      if (!exptutil_hairpinisattached(&dyn)) continue;
      if (ingroup(dyn.startbar, dyn.startsymbol, at, g0, g1) && (xofcolumn(at, dyn.c0) <= 0) == before) {
        const int id = nexthairpin++;
        hairpinids[size_t(d)] = id;
        chunk("hrpn");
        putbyte(dyn.type == mdyn_Hairpindim ? 1 : 2);
        tag16(18, id);
        tagxy(1, xofcolumn(at, dyn.c0), yofrow(dyn.r));
        tag16(28, 2);
        end();
      }
      if (ingroup(dyn.endbar, dyn.endsymbol, at, g0, g1) && (xofcolumn(at, dyn.c1) <= 0) == before &&
          hairpinids[size_t(d)] >= 0) {
        chunk("hrpn");
        putbyte(0);
        tagxy(1, xofcolumn(at, dyn.c1), yofrow(dyn.r));
        tag16(18, hairpinids[size_t(d)]);
        end();
      }
    } else if (ingroup(dyn.startbar, dyn.startsymbol, at, g0, g1) && (xofcolumn(at, dyn.c) <= 0) == before) {
      const dynamicrow row = dynamiccode(dyn.type);
      chunk("dynm");
      putbyte(row.code);
      tagxy(1, xofcolumn(at, dyn.c) + absunits(row.offset), yofrow(dyn.r + 16));
      end();
    }
  }
}

void writestavetexts(const position& at, int g0, int g1) {
  const MScriptStave& st = staveof(at);
  const bool chordsastext = prefers_getniffgchordsastext();
  for (int t = 0; t < st.noftexts; ++t) {
    const MScriptStaveText& text = st.texts[t];
    if (text.text[0] == 0 || !ingroup(text.attachbar, text.attachsymbol, at, g0, g1)) continue;
    chunk(text.type == 1 && !chordsastext ? "chrd" : "text");
    rifxio_put32(&out, stringref(exptniff_convertstavetext(&text)));
    tag16(13, fontofstavetext(text));
    tagxy(1, xofcolumn(at, text.c0), yofrow(text.abot));
    end();
  }
}

// ---- Bars ----

bool startbreakswritten = false;  // the slurs continuing from the previous system, on this stave
bool endbreakswritten = false;  // the slurs continuing into the next system, on this stave

long rightlinex(const MScriptStave& st, int b) {
  const MScriptBar& bar = st.bars[b];
  if (bar.nofsymbols == 0 || bar.symbols[bar.nofsymbols - 1].tag != msym_barline) return 0;
  return bar.symbols[bar.nofsymbols - 1].barline.rightlinex;
}

// The converted width of a bar: its closing barline's distance from the previous one's.
int widthofbar(const MScriptStave& st, int b) {
  return absunits(rightlinex(st, b) - (b > 0 ? rightlinex(st, b - 1) : 0));
}

void writetimeslice(int type, niffrat time, int x, const MScriptStave& st) {
  chunk("tmsl");
  putbyte(type);
  putrat(time);
  tagxy(1, x, absunits(st.size));
  end();
}

bool timeknown(const MScriptBar& bar, int i) { return !niffratisimpossible(timeofsymbol(bar, i)); }

bool isgracechord(const MScriptSymbol& s) { return s.tag == msym_chord && mscrptio_chordisgrace(&s.chord); }

void writesymbolsattime(position& at, niffrat t, int g0, int g1) {
  const MScriptStave& st = staveof(at);
  const MScriptBar& bar = barof(at);
  const bool zero = getniffrattop(t) == 0;
  if (zero) writetimeslice(1, bar.starttime, at.bar > 0 ? widthofbar(st, at.bar - 1) : 0, st);
  int reference = g0;
  for (int i = g0; i < g1; ++i)
    if (bar.symbols[i].tag == msym_chord && !isgracechord(bar.symbols[i]) && timeknown(bar, i)) {
      reference = i;
      break;
    }
  at.x0 = 0;
  at.x0 = xofsymbol(at, reference);
  writetimeslice(2, t, at.x0, st);
  writestavetexts(at, g0, g1);
  writedynamics(at, g0, g1, true);
  // Grace chords count back from the end of the group: -1/32 nearest it; the up- and down-stem
  // voices of a stave split into two parts count separately.
  const bool split = at.lastpart > at.firstpart;
  int up = 0, down = 0;
  for (int i = g1 - 1; i >= g0; --i) {
    gracenumber[size_t(i)] = 0;
    if (!isgracechord(bar.symbols[i])) continue;
    gracenumber[size_t(i)] = split && !bar.symbols[i].chord.stemup ? ++down : ++up;
  }
  for (int i = g0; i < g1; ++i) {
    const MScriptSymbol& s = bar.symbols[i];
    switch (s.tag) {
      case msym_chord:
        if (!timeknown(bar, i) && !includegreynotes) break;
        // Normally the first group of the first bar; a stave that starts with no chord there
        // takes them before its first chord wherever that is.
        if (!startbreakswritten) {
          writesystembreaks(at, true);
          startbreakswritten = true;
        }
        if (mscrptio_chordisarest(&s.chord) || s.chord.notes[0].shape == mshape_InvisibleRest)
          writerest(at, i);
        else
          writechord(at, i);
        break;
      case msym_clef: writeclef(at, i); break;
      case msym_keysig: writekey(at, i); break;
      case msym_timesig: writetime(at, i); break;
      case msym_barline:
        writebarline(at, i);
        if (at.bar == st.nofbars - 1 && i == bar.nofsymbols - 1 && !endbreakswritten) {
          writesystembreaks(at, false);
          endbreakswritten = true;
        }
        break;
      default: KT_INSIST(false);
    }
  }
  writedynamics(at, g0, g1, false);
}

void setupbartables(MScriptBar& bar) {
  barbeams.clear();
  for (int i = 0; i < bar.nofsymbols; ++i) {
    const MScriptSymbol& s = bar.symbols[i];
    if (s.tag == msym_chord && s.chord.beam.nofnodes > 1 && barbeams.count(s.chord.beam.id) == 0)
      barbeams[s.chord.beam.id] = {nextbeam++, false};
  }
  const int n = mscrutil_sortouttupletIDs(&bar);
  bartuplets.assign(size_t(bar.nofsymbols), tupletslot());
  for (int i = 0; i < bar.nofsymbols; ++i) {
    const MScriptSymbol& s = bar.symbols[i];
    if (s.tag != msym_chord || s.chord.tupletID < 0) continue;
    tupletslot& t = bartuplets[size_t(i)];
    t.id = nexttuplet + s.chord.tupletID;
    t.first = true;
    for (int j = 0; j < bar.nofsymbols; ++j) {
      const MScriptSymbol& o = bar.symbols[j];
      if (o.tag != msym_chord || o.chord.tupletID != s.chord.tupletID) continue;
      ++t.count;
      if (j < i) t.first = false;
    }
  }
  nexttuplet += n;
  gracenumber.assign(size_t(bar.nofsymbols), 0);
}

void writebar(position& at) {
  const MScriptStave& st = staveof(at);
  MScriptBar& bar = barof(at);
  setupbartables(bar);
  at.barorigin = at.bar > 0 ? rightlinex(st, at.bar - 1) : 0;
  // Symbols go in groups by time: a group takes the symbols whose time is unknown or not later
  // than the group's, and is written when one of them has a known time.
  niffrat current = makeniffrat(0, 1);
  int i = 0;
  while (i < bar.nofsymbols) {
    int j = i;
    bool known = false;
    for (; j < bar.nofsymbols; ++j) {
      const niffrat t = timeofsymbol(bar, j);
      if (niffratisimpossible(t)) continue;
      if (cmpniffrats(t, current) > 0) break;
      known = true;
    }
    if (j > i && known) writesymbolsattime(at, current, i, j);
    if (j < bar.nofsymbols) current = timeofsymbol(bar, j);
    i = j;
  }
}

// ---- Pages, systems and staves ----

void writestavedata(position& at) {
  const MScriptStave& st = staveof(at);
  startbreakswritten = endbreakswritten = false;
  hairpinids.assign(hairpinids.size(), -1);
  for (at.bar = 0; at.bar < st.nofbars && writing(); ++at.bar) writebar(at);
  if (st.nofbars == 0) return;
  at.bar = st.nofbars - 1;
  // Slurs that meet the system's edge on this stave and were not written with their groups.
  if (!startbreakswritten) writesystembreaks(at, true);
  if (!endbreakswritten) writesystembreaks(at, false);
  const MScriptBar& last = st.bars[st.nofbars - 1];
  // A model written unprepared has no bar start times; the start is then written as it stands.
  const bool closed = last.nofsymbols > 0 && last.symbols[last.nofsymbols - 1].tag == msym_barline;
  const niffrat length = closed ? mscrptio_actualbartime(&last) : impossibleniffrat();
  const niffrat finish = niffratisimpossible(last.starttime) || niffratisimpossible(length)
                             ? last.starttime
                             : addniffrats(last.starttime, length);
  writetimeslice(1, finish, widthofbar(st, st.nofbars - 1), st);
}

void writestave(position& at) {
  const MScriptStave& st = staveof(at);
  list("staf");
  chunk("sthd");
  if (st.invented) tagempty(19);
  tagid(3, "pghd");
  tagxy(1, absunits(st.left), absunits(st.top));
  tag16(48, absunits(st.width));
  tag16(17, absunits(st.size));
  tagbytes(29, {5});
  end();
  writestavedata(at);
  end();
}

void writesystem(position& at) {
  const MScriptSystem& sys = at.score->pages[at.page].systems[at.system];
  list("syst");
  chunk("syhd");
  tagxy(1, absunits(sys.left), absunits(sys.top));
  tag16(48, absunits(sys.width));
  tag16(17, absunits(sys.height));
  end();
  const MScriptSystem& first = at.score->pages[0].systems[0];
  const int slots = first.nofstaves < exptutil_maxslots ? first.nofstaves : exptutil_maxslots;
  for (at.slot = 0; at.slot < sys.nofstaves && writing(); ++at.slot) {
    at.stave = sys.staves[at.slot].outindex;
    KT_INSIST(at.stave >= 0 && at.stave < sys.nofstaves);
    // A system with more staves than the first gives its extra staves the parts of the last slot.
    const exptutil_partrange parts = exptutil_partsofstave(at.slot < slots ? at.slot : slots - 1);
    at.firstpart = parts.first;
    at.lastpart = parts.end - 1;
    writestave(at);
  }
  end();
}

void writepage(position& at) {
  const MScriptPage& page = at.score->pages[at.page];
  KT_INSIST(page.spacing > 0);
  spacing = page.spacing;
  list("page");
  chunk("pghd");
  tag16(48, absunits(page.width));
  tag16(17, absunits(page.height));
  const int32_t words[5] = {stringref(page.imagefpath != nullptr ? page.imagefpath : ""), dpi * 4096,
                            int32_t(uint32_t(page.skewangle) * 262144u), int32_t(uint32_t(page.rowoffset) * 4u),
                            int32_t(uint32_t(page.coloffset) * 4u)};
  uint8_t data[22] = {'b', 'm'};
  for (int w = 0; w < 5; ++w)
    for (int k = 0; k < 4; ++k) data[2 + 4 * w + k] = uint8_t(uint32_t(words[w]) >> (24 - 8 * k));
  rifxio_tag(&out, 255, data, 22);
  end();
  for (at.system = 0; at.system < page.nofsystems && writing(); ++at.system) writesystem(at);
  end();
}

void writeniffdata(MScriptScore* score) {
  list("data");
  position at{};
  at.score = score;
  for (at.page = 0; at.page < score->nofpages && writing(); ++at.page) writepage(at);
  end();
}

// The mean stave spacing of all pages, rounded.
int meanspacing(const MScriptScore* score) {
  long long sum = 0;
  for (int p = 0; p < score->nofpages; ++p) sum += score->pages[p].spacing;
  return int(idiv64(sum, score->nofpages));
}

errortag writenifffile(MScriptScore* score, std::FILE* file) {
  nextbeam = nexttuplet = nextslur = nexttie = nexthairpin = 0;
  fonts.clear();
  strings.clear();
  stringat.clear();
  makefontentries(score);
  try {
    makestrings(score);
  } catch (const std::bad_alloc&) {
    return "Xwritniff";
  }
  rifxio_begin(&out, file);
  rifxio_startform(&out, "NIFF");
  writeniffsetup(score);
  writeniffdata(score);
  end();
  const rifxio_error error = rifxio_finish(&out);
  release(fonts);
  std::string().swap(strings);
  stringat.clear();
  // Only a failed write can end the file early; a nesting fault would be this writer's own.
  KT_INSIST(error == rifxio_ok || error == rifxio_writefailed || error == rifxio_seekfailed ||
            error == rifxio_toolarge);
  return error == rifxio_ok ? nullptr : "Xwritniff";
}

errortag mscripttonifffile(MScriptScore* score, const filelocation* path) {
  KT_INSIST(score->nofpages > 0);
  dpi = prefers_getexptscandpi();
  KT_INSIST(dpi > 0);
  spacing = meanspacing(score);
  KT_INSIST(spacing > 0);
  try {
    int mostdynamics = 0;
    everystave(score, [&](const MScriptStave& st) {
      if (st.nofdynamics > mostdynamics) mostdynamics = st.nofdynamics;
    });
    hairpinids.assign(size_t(mostdynamics) + 1, -1);
    slurtable.resize(size_t(score->nofpages));
    for (int p = 0; p < score->nofpages; ++p) {
      slurtable[size_t(p)].resize(size_t(score->pages[p].nofsystems));
      for (int y = 0; y < score->pages[p].nofsystems; ++y)
        slurtable[size_t(p)][size_t(y)].assign(size_t(score->pages[p].systems[y].nofslurs), slurentry());
    }
  } catch (const std::bad_alloc&) {
    exptniff_tidyup();
    return "Xmemniff";
  }
  exptutil_makestavetopartmap(score);
  std::FILE* f = getfpath_fopen(path, "wb");
  if (f == nullptr) return "Xopenniff";
  // The file is closed however the writing ends, an engine check included.
  struct closer {
    std::FILE* f;
    bool closed = false;
    ~closer() {
      if (!closed) std::fclose(f);
    }
  } close{f};
  // Every chunk's size is patched by seeking back, and a seek flushes the stream: the file is
  // made in memory and written in one piece (straight to the file when no memory stream opens).
  struct memorystream {
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* stream = nullptr;
    ~memorystream() {
      if (stream != nullptr) std::fclose(stream);
      std::free(bytes);
    }
  } memory;
  memory.stream = open_memstream(&memory.bytes, &memory.length);
  errortag tag = writenifffile(score, memory.stream != nullptr ? memory.stream : f);
  if (memory.stream != nullptr) {
    const bool made = std::fclose(memory.stream) == 0;
    memory.stream = nullptr;
    if (tag == nullptr && (!made || std::fwrite(memory.bytes, 1, memory.length, f) != memory.length ||
                           std::fflush(f) != 0))
      tag = "Xwritniff";
  }
  close.closed = true;
  if (std::fclose(f) != 0 && tag == nullptr) tag = "Xwritniff";
  return tag;
}

errortag exportniff(MScriptScore* score, const filelocation* path, bool grey) {
  // The tables go however the export ends.
  struct tidy {
    ~tidy() { exptniff_tidyup(); }
  } t;
  includegreynotes = grey;
  return mscripttonifffile(score, path);
}

}  // namespace

std::string exptniff_convertstavetext(const MScriptStaveText* text) {
  std::string s = text->text;
  if (text->type != 1 || prefers_getniffgchordsastext()) return s;
  if (s.size() > 31) s.resize(31);
  const size_t slash = s.find('/');
  for (size_t k = 0; k < s.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(s[k]);
    if (c == 0x87) s[k] = '#';
    const bool flatplace = k == 1 || (slash != std::string::npos && k == slash + 2);
    if (flatplace && (c == 'b' || c == 0x88)) s[k] = '@';
  }
  return s;
}

errortag exptNIFFm_mscripttofile(MScriptScore* score, const filelocation* path) {
  return exportniff(score, path, false);
}

errortag exptNIFFg_mscripttofile(MScriptScore* score, const filelocation* path) {
  return exportniff(score, path, true);
}

void exptniff_tidyup() {
  release(slurtable);
  release(hairpinids);
  barbeams.clear();
  release(bartuplets);
  release(gracenumber);
  release(fonts);
  std::string().swap(strings);
  stringat.clear();
}
