/*
 * Writes a prepared score as a partwise MusicXML document, version 1.0 or 1.1, to a file as
 * indented lines of text. Two entry points hand their own static state to one routine, which
 * settles the divisions and the parts, opens the file and then walks part by part, bar by bar and
 * symbol by symbol. The state carries the write flag, open slurs and hairpins, lyric hyphens and
 * the current bar's beams, so two exports of one version must not overlap. Within a bar a cursor
 * counts the divisions written, and forward or backup elements move it to the next symbol's time.
 */
#include "exptmxml.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "environ.h"
#include "config.h"
#include "exptutil.h"
#include "getfpath.h"
#include "intmath.h"

// ---- The text layer ----

bool mxml_writeline(mxmltext* t, const char* text) {
  // The flag is sticky: after the first failed write nothing more goes out and each call returns
  // false. Callers can therefore chain writes with && and test only the result of the chain.
  if (!t->ok) return false;
  for (int i = 0; i < t->indentationlevel && t->ok; ++i) t->ok = std::fputc('\t', t->file) != EOF;
  if (t->ok) t->ok = std::fputs(text, t->file) >= 0 && std::fputc('\n', t->file) != EOF;
  if (t->ok) t->ok = std::ferror(t->file) == 0;
  return t->ok;
}

bool mxml_writelinedeeper(mxmltext* t, const char* text) {
  // The level rises only after the line is out, so an opening tag keeps its parent's indentation
  // and its children get one tab more.
  if (!mxml_writeline(t, text)) return false;
  ++t->indentationlevel;
  return true;
}

bool mxml_higherwriteline(mxmltext* t, const char* text) {
  if (!t->ok) return false;
  // The level drops before the line is written, which puts the closing tag under its opening tag.
  // Each call must pair with one to mxml_writelinedeeper; mscripttofile checks that the level is
  // back at 0 after a complete document.
  --t->indentationlevel;
  return mxml_writeline(t, text);
}

bool mxml_writetextelement(mxmltext* t, const char* name, const char* value) {
  // The value goes in as it is, without escaping. Free text from the score has to pass through
  // textISOtoUTF8 first, or a "<" or "&" in it would break the document.
  const std::string line = std::string("<") + name + ">" + value + "</" + name + ">";
  return mxml_writeline(t, line.c_str());
}

bool mxml_writeintelement(mxmltext* t, const char* name, int value) {
  return mxml_writetextelement(t, name, std::to_string(value).c_str());
}

bool mxml_writeemptyline(mxmltext* t) {
  if (!t->ok) return false;
  t->ok = std::fputc('\n', t->file) != EOF && std::ferror(t->file) == 0;
  return t->ok;
}

bool mxml_writeseparator(mxmltext* t) {
  // The separator goes straight to the file instead of through mxml_writeline, so it starts at the
  // left margin whatever the indentation level.
  if (!t->ok) return false;
  t->ok = std::fputs("<!--===================================================-->\n", t->file) >= 0 &&
          std::ferror(t->file) == 0;
  return t->ok;
}

// ---- Texts and names ----

std::string textISOtoUTF8(const char* text) {
  std::string out;
  // The length is tested before a character is converted, not after, so an entity or a multi-byte
  // sequence is not cut in half. The result can run slightly over: at 168 bytes a quote still adds
  // the six of "&quot;" and the loop stops at 174.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0 && out.size() < 169; ++p) {
    const unsigned char c = *p;
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'':
      case 0x91: out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case 0x87: out += "\xE2\x99\xAF"; break;  // U+266F MUSIC SHARP SIGN
      case 0x88: out += "\xE2\x99\xAD"; break;  // U+266D MUSIC FLAT SIGN
      case 0x9E: out += "fi"; break;
      case 0x9F: out += "fl"; break;
      default:
        // Codes that no case names and that lie outside 32 to 126 and 160 to 254 add nothing:
        // control characters, 127, the rest of 128 to 159, and 255.
        if (c >= 32 && c <= 126) {
          out += char(c);
        } else if (c >= 160 && c <= 254) {
          // Codes from 160 up equal their Unicode code points and take two bytes in UTF-8. For
          // 0xE9 the first is 0xC0 + 3 = 0xC3 and the second 0x80 + 0x29 = 0xA9.
          out += char(0xC0 + (c >> 6));
          out += char(0x80 + (c & 0x3F));
        }
    }
  }
  return out;
}

// Apart from 0 for the breve, a type is the denominator of the note's value, so 8 is an eighth. An
// unlisted number falls back to "quarter", which keeps the element valid for a reader.
const char* notetypetoxmlstring(int type) {
  switch (type) {
    case 0: return "breve";
    case 1: return "whole";
    case 2: return "half";
    case 4: return "quarter";
    case 8: return "eighth";
    case 16: return "16th";
    case 32: return "32nd";
    case 64: return "64th";
    case 128: return "128th";
    case 256: return "256th";
    default: return "quarter";
  }
}

char xmlnotefromnumberinscale(int step) {
  // Steps count from 0 at C to 6 at B and index the string directly, so a value outside that range
  // has to stop here.
  KT_INSIST(step >= 0 && step <= 6);
  return "CDEFGAB"[step];
}

// ---- Chord symbols ----

namespace {

// One suffix with the MusicXML kind it maps to. The three degree fields are filled together or are
// all null; a null degreevalue is what tells writeharmonychord to leave out the degree element.
struct harmonyrow {
  const char* suffix;
  const char* kind;
  const char* degreevalue;
  const char* degreealter;
  const char* degreetype;
};

// The suffixes a chord symbol may end in, with their kind and degree.
const harmonyrow harmonyrows[] = {
    {"", "major", nullptr, nullptr, nullptr},
    {"maj", "major", nullptr, nullptr, nullptr},
    {"Maj", "major", nullptr, nullptr, nullptr},
    {"m", "minor", nullptr, nullptr, nullptr},
    {"min", "minor", nullptr, nullptr, nullptr},
    {"Min", "minor", nullptr, nullptr, nullptr},
    {"aug", "augmented", nullptr, nullptr, nullptr},
    {"dim", "diminished", nullptr, nullptr, nullptr},
    {"7", "dominant", nullptr, nullptr, nullptr},
    {"maj7", "major-seventh", nullptr, nullptr, nullptr},
    {"Maj7", "major-seventh", nullptr, nullptr, nullptr},
    {"m7", "minor-seventh", nullptr, nullptr, nullptr},
    {"min7", "minor-seventh", nullptr, nullptr, nullptr},
    {"Min7", "minor-seventh", nullptr, nullptr, nullptr},
    {"dim7", "diminished-seventh", nullptr, nullptr, nullptr},
    {"mmaj7", "major-minor", nullptr, nullptr, nullptr},
    {"m(maj7)", "major-minor", nullptr, nullptr, nullptr},
    {"6", "major-sixth", nullptr, nullptr, nullptr},
    {"m6", "minor-sixth", nullptr, nullptr, nullptr},
    {"min6", "minor-sixth", nullptr, nullptr, nullptr},
    {"9", "dominant-ninth", nullptr, nullptr, nullptr},
    {"maj9", "major-ninth", nullptr, nullptr, nullptr},
    {"m9", "minor-ninth", nullptr, nullptr, nullptr},
    {"min9", "minor-ninth", nullptr, nullptr, nullptr},
    {"11", "dominant-11th", nullptr, nullptr, nullptr},
    {"13", "dominant-13th", nullptr, nullptr, nullptr},
    {"sus", "suspended-fourth", nullptr, nullptr, nullptr},
    {"sus4", "suspended-fourth", nullptr, nullptr, nullptr},
    {"4", "suspended-fourth", nullptr, nullptr, nullptr},
    {"sus2", "suspended-second", nullptr, nullptr, nullptr},
    {"2", "suspended-second", nullptr, nullptr, nullptr},
    {"7sus", "suspended-fourth", "7", "0", "add"},
    {"7sus4", "suspended-fourth", "7", "0", "add"},
    {"add9", "major", "9", "0", "add"},
    {"(add9)", "major", "9", "0", "add"},
    {"6add9", "major-sixth", "9", "0", "add"},
    {"6(add9)", "major-sixth", "9", "0", "add"},
    {"-5", "major", "5", "-1", "alter"},
    {"b5", "major", "5", "-1", "alter"},
    {"(b5)", "major", "5", "-1", "alter"},
    {"7-5", "dominant", "5", "-1", "alter"},
    {"7b5", "dominant", "5", "-1", "alter"},
    {"7(b5)", "dominant", "5", "-1", "alter"},
    {"m7-5", "minor-seventh", "5", "-1", "alter"},
    {"m7b5", "minor-seventh", "5", "-1", "alter"},
    {"m7(b5)", "minor-seventh", "5", "-1", "alter"},
    {"+5", "major", "5", "+1", "alter"},
    {"#5", "major", "5", "+1", "alter"},
    {"(#5)", "major", "5", "+1", "alter"},
    {"7+5", "dominant", "5", "+1", "alter"},
    {"7#5", "dominant", "5", "+1", "alter"},
    {"7(#5)", "dominant", "5", "+1", "alter"},
    {"m7+5", "minor-seventh", "5", "+1", "alter"},
    {"m7#5", "minor-seventh", "5", "+1", "alter"},
    {"m7(#5)", "minor-seventh", "5", "+1", "alter"},
    {"7-9", "dominant", "9", "-1", "add"},
    {"7b9", "dominant", "9", "-1", "add"},
    {"7(b9)", "dominant", "9", "-1", "add"},
    {"5", "major", "3", "0", "subtract"},
    {"(no3)", "major", "3", "0", "subtract"},
    {"(no 3rd)", "major", "3", "0", "subtract"},
};
// Guards the table against a row lost or added by accident; the number has to be changed together
// with the rows.
static_assert(sizeof harmonyrows / sizeof harmonyrows[0] == 61);

bool isstepletter(char c) { return c >= 'A' && c <= 'G'; }

}  // namespace

mxmlharmony mxml_parseharmony(const char* text) {
  // The engine's own sharp and flat signs stand for "#" and "b".
  std::string s = text;
  // The signs are replaced before anything is split off, so they count alike in the root, in the
  // bass and inside a suffix: a 7 followed by the flat sign and a 5 matches the row "7b5".
  for (char& c : s) {
    if (static_cast<unsigned char>(c) == 0x87) c = '#';
    if (static_cast<unsigned char>(c) == 0x88) c = 'b';
  }
  mxmlharmony h;
  // The bass is cut off at the first slash, so that the suffix comparison sees only the chord
  // itself. "Am7/G" gives bass G and leaves "Am7", from which come root A and suffix "m7", a minor
  // seventh.
  const size_t slash = s.find('/');
  if (slash != std::string::npos) {
    const std::string bass = s.substr(slash + 1);
    s.resize(slash);
    h.hasbass = true;
    if (!bass.empty() && isstepletter(bass[0])) {
      h.bassstep = bass[0];
      if (bass.size() > 1 && bass[1] == '#')
        h.bassalter = 1;
      else if (bass.size() > 1 && bass[1] == 'b')
        h.bassalter = bass.size() > 2 && bass[2] == '#' ? 1 : -1;
    }
  }
  size_t at = 0;
  // Without a step letter at the start, the root keeps its default and the whole remaining text is
  // compared as a suffix.
  if (!s.empty() && isstepletter(s[0])) {
    h.rootstep = s[0];
    at = 1;
    if (at < s.size() && s[at] == 'b') {
      h.rootalter = -1;
      ++at;
    }
    if (at < s.size() && s[at] == '#') {
      h.rootalter = 1;
      ++at;
    }
  }
  // What is left must equal a table entry exactly, upper and lower case included. "Bb7" has used
  // up "B" and "b" by now, so "7" is looked up and gives "dominant"; a suffix without a row leaves
  // the kind and the degree at their defaults.
  const std::string suffix = s.substr(at);
  // The loop does not stop at a match, so if two rows had the same suffix the later one would win.
  // Keep the suffixes unique.
  for (const harmonyrow& row : harmonyrows)
    if (suffix == row.suffix) {
      h.kind = row.kind;
      h.degreevalue = row.degreevalue;
      h.degreealter = row.degreealter;
      h.degreetype = row.degreetype;
    }
  return h;
}

// ---- Beams ----

void setupxmlbeaminfoforbar(const MScriptBar* bar, std::vector<mxmlbeamcounts>* counts) {
  // One entry for each symbol of the bar, not for each chord, so that writebeamdata can look up by
  // symbol index. Symbols that are skipped below keep zero counts and get no beam elements.
  counts->assign(std::max(0, bar->nofsymbols), mxmlbeamcounts{});
  auto chordat = [&](int i) -> const MScriptChord* {
    return bar->symbols[i].tag == msym_chord ? &bar->symbols[i].chord : nullptr;
  };
  for (int i = 0; i < bar->nofsymbols; ++i) {
    const MScriptChord* c = chordat(i);
    // Rests and chords whose beam has a single node are left out, so no beam is begun that nothing
    // could end.
    if (c == nullptr || mscrptio_chordisarest(c) || c->beam.nofnodes <= 1) continue;
    // The beam lines that the nearest chords of the same beam send towards this one: dl from the
    // left, dr from the right. They stay 0 at the beam's ends, so lines pointing outwards there
    // count as hooks.
    int dl = 0, dr = 0;
    for (int k = i - 1; k >= 0; --k)
      if (const MScriptChord* e = chordat(k); e != nullptr && e->beam.id == c->beam.id) {
        dl = e->beam.nofright;
        break;
      }
    for (int k = i + 1; k < bar->nofsymbols; ++k)
      if (const MScriptChord* e = chordat(k); e != nullptr && e->beam.id == c->beam.id) {
        dr = e->beam.nofleft;
        break;
      }
    mxmlbeamcounts& b = (*counts)[i];
    const int l = c->beam.nofleft, r = c->beam.nofright;
    // Lines on one side beyond what the neighbour returns are hooks; the others are real beams.
    // For a sixteenth closing a dotted eighth's beam, l = 2, r = 0 and dl = 1: one backward hook,
    // then left = 1 and right = 0, so one beam ends.
    b.backwardhooks = std::max(0, l - dl);
    b.forwardhooks = std::max(0, r - dr);
    const int left = l - b.backwardhooks, right = r - b.forwardhooks;
    // Beams on both sides run through, and the surplus on one side begins or ends here. With left
    // = 1 and right = 2, one beam continues and one begins.
    b.continuing = std::min(left, right);
    b.beginning = std::max(0, right - left);
    b.ending = std::max(0, left - right);
  }
}

// ---- The writer's state and the notes of a chord ----

void mxml_resetstate(mxmlstate* state, std::FILE* file) {
  // The version belongs to the static state object, not to one export, so it has to survive the
  // reset. Everything else, such as open slurs and pending hyphens, must not leak from the
  // previous file.
  const bool version11 = state->version11;
  *state = mxmlstate{};
  state->text.file = file;
  state->version11 = version11;
}

// Open hairpins are known by stave and record number alone, without page or system, so leftovers
// from one part could be taken for hairpins of the next. writepart therefore clears them before
// each part.
void mxml_resethairpins(mxmlstate* state) {
  for (mxmlhairpin& h : state->hairpins) h = mxmlhairpin{};
}

long mxml_divisions(const mxmlstate* state, niffrat t) {
  // Times are fractions of a whole note and the divisions count a quarter, hence the factor 4.
  // With 3 divisions a triplet eighth of 1/12 gives 1 * 3 * 4 / 12 = 1. The division cuts off a
  // remainder, which is why mxml_divisionsforscore looks for a value that leaves none.
  return static_cast<long>(getniffrattop(t)) * state->divisionforscore * 4 / getniffratbottom(t);
}

namespace {

bool line(mxmlstate* s, const std::string& text) { return mxml_writeline(&s->text, text.c_str()); }

const MScriptBar& barof(const mxmlat& at) {
  return at.score->pages[at.page].systems[at.system].staves[at.stave].bars[at.bar];
}

const MScriptChord& chordof(const mxmlat& at) {
  const MScriptSymbol& y = barof(at).symbols[at.symbol];
  KT_INSIST(y.tag == msym_chord);
  return y.chord;
}

bool writepitchdata(mxmlstate* s, const MScriptChord& c, int j) {
  const exptutil_notepitch p = exptutil_getnotepitch(&c, j);
  // The octave is written less one because MusicXML counts octave 4 from middle C; an octave 5
  // from exptutil_getnotepitch comes out as 4. A zero alteration is left out.
  return mxml_writelinedeeper(&s->text, "<pitch>") &&
         mxml_writetextelement(&s->text, "step", std::string(1, xmlnotefromnumberinscale(p.step)).c_str()) &&
         (p.alter == 0 || mxml_writeintelement(&s->text, "alter", p.alter)) &&
         mxml_writeintelement(&s->text, "octave", p.octave - 1) && mxml_higherwriteline(&s->text, "</pitch>");
}

bool writerestpositiondata(mxmlstate* s, const MScriptChord& c) {
  // A rest within one position of the middle needs no placement, and the reading program can put
  // it in its usual place. One that was moved further, as with two voices on a stave, keeps its
  // height through display-step and display-octave.
  if (c.notes[0].p >= -1 && c.notes[0].p <= 1) return line(s, "<rest/>");
  const exptutil_notepitch p = exptutil_getnotepitch(&c, 0);
  return mxml_writelinedeeper(&s->text, "<rest>") &&
         mxml_writetextelement(&s->text, "display-step", std::string(1, xmlnotefromnumberinscale(p.step)).c_str()) &&
         mxml_writeintelement(&s->text, "display-octave", p.octave - 1) && mxml_higherwriteline(&s->text, "</rest>");
}

bool writedurationdata(mxmlstate* s, const MScriptChord& c) {
  return mxml_writeintelement(&s->text, "duration", static_cast<int>(mxml_divisions(s, mscrptio_chordduration(&c))));
}

bool writenotesoundtiedata(mxmlstate* s, const mxmlat& at, int j) {
  // An index of -1 means no tie on that side. A note in the middle of a chain of ties gets both
  // elements, the start before the stop.
  int ending = -1, starting = -1;
  exptutil_gettiesatnote(at.score, at.page, at.system, at.stave, at.bar, at.symbol, j, &ending, &starting);
  return (starting < 0 || line(s, "<tie type=\"start\"/>")) && (ending < 0 || line(s, "<tie type=\"stop\"/>"));
}

bool writevoicenumber(mxmlstate* s, const MScriptChord& c) {
  // Voices count from 0 in the score and from 1 in MusicXML. The number is remembered because
  // writebardata gives it to the forward element that fills up a bar.
  s->lastmxmlvoiceoutput = c.voiceID + 1;
  return mxml_writeintelement(&s->text, "voice", c.voiceID + 1);
}

bool writenoteresttype(mxmlstate* s, const mxmlat& at, const MScriptChord& c) {
  const niffrat bartime = barof(at).bartime;
  // A semibreve rest that lasts exactly the bar stands for a whole bar of rest whatever the metre.
  // In 3/4 its duration is three quarters, which the type "whole" would contradict, so the type is
  // left out.
  if (c.notes[0].shape == mshape_SBreveRest && !niffratisimpossible(bartime) &&
      cmpniffrats(mscrptio_chordduration(&c), bartime) == 0)
    return true;
  return mxml_writetextelement(&s->text, "type", notetypetoxmlstring(mscrutil_typeofnoteofchord(&c)));
}

bool writeaugdots(mxmlstate* s, const MScriptChord& c) {
  for (int d = 0; d < c.naugdots; ++d)
    if (!line(s, "<dot/>")) return false;
  return s->text.ok;
}

bool writenoteaccidental(mxmlstate* s, const MScriptChord& c, int j) {
  static const char* const names[] = {nullptr,        "sharp",         "flat",        "natural",
                                      "double-sharp", "flat-flat",     "natural-sharp", "natural-flat"};
  const int a = c.notes[j].accid;
  // Entry 0 stands for no accidental, and a code outside the table is passed over rather than read
  // beyond its end.
  if (a <= 0 || a > 7) return s->text.ok;
  return mxml_writetextelement(&s->text, "accidental", names[a]);
}

bool writenotetimemodification(mxmlstate* s, const mxmlat& at, const MScriptChord& c) {
  if (niffratisimpossible(c.tuplettransform)) return s->text.ok;
  // The transform is the factor applied to the written value: a triplet has 2/3, so the bottom
  // gives actual-notes 3 and the top gives normal-notes 2. A factor of 1 changes nothing and is
  // not written.
  const int num = getniffrattop(c.tuplettransform), den = getniffratbottom(c.tuplettransform);
  if (num == den) return s->text.ok;
  // The normal type is needed only when the tuplet's unit differs from this note's own type, for
  // example for a quarter inside a triplet of eighths. A unit of 0 or less is treated as unknown
  // and left out.
  const int unit = mscrutil_normaltypenoteoftuplet(&barof(at), c.tupletID);
  return mxml_writelinedeeper(&s->text, "<time-modification>") && mxml_writeintelement(&s->text, "actual-notes", den) &&
         mxml_writeintelement(&s->text, "normal-notes", num) &&
         (unit <= 0 || unit == mscrutil_typeofnoteofchord(&c) ||
          mxml_writetextelement(&s->text, "normal-type", notetypetoxmlstring(unit))) &&
         mxml_higherwriteline(&s->text, "</time-modification>");
}

bool writestemdirection(mxmlstate* s, const MScriptChord& c) {
  if (c.virtualstem) return s->text.ok;
  return line(s, c.stemup ? "<stem>up</stem>" : "<stem>down</stem>");
}

bool writebeamdata(mxmlstate* s, const mxmlat& at) {
  // The counts belong to the bar last given to setupxmlbeaminfoforbar, so writebardata has to call
  // that before it writes any chord of the bar.
  if (at.symbol >= static_cast<int>(s->beams.size())) return s->text.ok;
  const mxmlbeamcounts& b = s->beams[at.symbol];
  const std::pair<int, const char*> kinds[] = {{b.continuing, "continue"},
                                               {b.beginning, "begin"},
                                               {b.ending, "end"},
                                               {b.forwardhooks, "forward hook"},
                                               {b.backwardhooks, "backward hook"}};
  // Numbers run on through the kinds in the order of the list, which keeps the beams that run
  // through on the lowest ones. A chord with one continuing and one beginning beam writes beam 1
  // "continue" and beam 2 "begin".
  int number = 1;
  for (const auto& [count, kind] : kinds)
    for (int k = 0; k < count; ++k)
      if (!line(s, "<beam number=\"" + std::to_string(number++) + "\">" + kind + "</beam>")) return false;
  return s->text.ok;
}

bool writenotegraphictiedata(mxmlstate* s, const mxmlat& at, int j) {
  int ending = -1, starting = -1;
  exptutil_gettiesatnote(at.score, at.page, at.system, at.stave, at.bar, at.symbol, j, &ending, &starting);
  return (starting < 0 || line(s, "<tied type=\"start\"/>")) && (ending < 0 || line(s, "<tied type=\"stop\"/>"));
}

bool sameindex(const MScriptSymbolIndex& a, const MScriptSymbolIndex& b) {
  // The note field is left out of the comparison: a slur is identified by the chords at its ends,
  // whichever note each end hangs on.
  return a.page == b.page && a.system == b.system && a.stave == b.stave && a.bar == b.bar && a.symbol == b.symbol;
}

// The note of the chord a slur end is written at: the note it is attached to, or the first.
int slurnote(const MScriptScore* score, const MScriptSymbolIndex& end) {
  const MScriptChord& c = mscrutil_symbolfromindex(score, end)->chord;
  // An end with no note of its own, or with a note number the chord does not have, goes to note 0,
  // so the slur is still written exactly once at that chord.
  return end.note >= 0 && end.note < c.nofnotes ? end.note : 0;
}

bool writenoteslurdata(mxmlstate* s, const mxmlat& at, int j) {
  const MScriptSystem& sys = at.score->pages[at.page].systems[at.system];
  // Split means that the stave is shared by several parts, each taking the chords of one stem
  // direction. A slur between opposite stems would then start in one part and stop in another, so
  // usable refuses it.
  const bool split = !(at.firstpart && at.lastpart);
  // A slur is written when both its ends lie in one part.
  auto usable = [&](int k, MScriptSymbolIndex* left, MScriptSymbolIndex* right) {
    *left = mscrutil_findleftofslur(at.score, at.page, at.system, k);
    *right = mscrutil_findrightofslur(at.score, at.page, at.system, k);
    const MScriptSymbol* l = mscrutil_symbolfromindex(at.score, *left);
    const MScriptSymbol* r = mscrutil_symbolfromindex(at.score, *right);
    KT_INSIST(l->tag == msym_chord && r->tag == msym_chord);
    const int lo = at.score->pages[left->page].systems[left->system].staves[left->stave].outindex;
    const int ro = at.score->pages[right->page].systems[right->system].staves[right->stave].outindex;
    // Output slots are compared instead of stave numbers because the ends may lie in different
    // systems, where the same part can sit on a stave with another number.
    if (lo != ro) return false;
    return !split || l->chord.stemup == r->chord.stemup;
  };
  auto orientation = [&](int k) { return sys.slurs[k].radius < 0 ? "over" : "under"; };
  int found[10];
  const int ends = exptutil_getslurendsatnote(at.score, at.page, at.system, at.stave, at.bar, at.symbol, found);
  // Ends come before starts: erasing the finished slur frees its number, and a slur starting on
  // the same note can take it again.
  for (int e = 0; e < ends; ++e) {
    MScriptSymbolIndex left, right;
    if (!usable(found[e], &left, &right) || slurnote(at.score, right) != j) continue;
    auto it = std::find_if(s->slurs.begin(), s->slurs.end(), [&](const mxmlslur& r) {
      return sameindex(r.left, left) && sameindex(r.right, right);
    });
    // A slur without a record had no start written, for instance because too many were open, so
    // its stop is dropped as well to keep the pairs balanced.
    if (it == s->slurs.end()) continue;
    const int number = it->number;
    s->slurs.erase(it);
    if (!line(s, "<slur type=\"stop\" number=\"" + std::to_string(number) + "\" orientation=\"" +
                     orientation(found[e]) + "\"/>"))
      return false;
  }
  const int starts = exptutil_getslurstartsatnote(at.score, at.page, at.system, at.stave, at.bar, at.symbol, found);
  for (int e = 0; e < starts; ++e) {
    MScriptSymbolIndex left, right;
    if (!usable(found[e], &left, &right) || slurnote(at.score, left) != j) continue;
    // With mxml_maxslurs already open the slur is left out altogether; with no record kept, its
    // end finds nothing to stop.
    if (static_cast<int>(s->slurs.size()) >= mxml_maxslurs) continue;
    // The lowest number not in use is taken. With slurs 1 and 3 open, the new one becomes 2.
    int number = 1;
    while (std::any_of(s->slurs.begin(), s->slurs.end(), [&](const mxmlslur& r) { return r.number == number; }))
      ++number;
    // The record holds the two end positions and not the index k, because k counts only within one
    // system and the slur may end in another.
    s->slurs.push_back({left, right, number});
    if (!line(s, "<slur type=\"start\" number=\"" + std::to_string(number) + "\" orientation=\"" +
                     orientation(found[e]) + "\"/>"))
      return false;
  }
  return s->text.ok;
}

bool writegraphictupletdata(mxmlstate* s, const mxmlat& at, const MScriptChord& c) {
  MScriptBar& bar = at.score->pages[at.page].systems[at.system].staves[at.stave].bars[at.bar];
  // When several parts share the stave and a tuplet of the bar is divided between them, no bracket
  // is written, since the start and the stop could land in different parts.
  if (!(at.firstpart && at.lastpart) && exputil_barcontainssplituplets(&bar)) return s->text.ok;
  // Whether this chord is the tuplet's first or last is found by looking at the whole bar. In a
  // triplet at symbols 2, 3 and 4, symbol 2 has no earlier member and gets the start, symbol 4 has
  // no later one and gets the stop, and symbol 3 gets neither.
  bool earlier = false, later = false;
  for (int i = 0; i < bar.nofsymbols; ++i) {
    const MScriptSymbol& y = bar.symbols[i];
    if (i == at.symbol || y.tag != msym_chord || y.chord.tupletID != c.tupletID) continue;
    (i < at.symbol ? earlier : later) = true;
  }
  return (earlier || line(s, "<tuplet type=\"start\"/>")) && (later || line(s, "<tuplet type=\"stop\"/>"));
}

bool writenotenotations(mxmlstate* s, const mxmlat& at, const MScriptChord& c, int j) {
  const bool grace = mscrptio_chordisgrace(&c);
  if (!mxml_writelinedeeper(&s->text, "<notations>")) return false;
  // Ornaments, bowings, articulations and the fermata belong to the chord as a whole, so only its
  // first note carries them. Ties and slurs below are asked for at each note because they hang on
  // single notes. A grace note gets slurs only.
  if (!grace && j == 0) {
    if (c.trill || c.mordent || c.invmordent) {
      if (!(mxml_writelinedeeper(&s->text, "<ornaments>") && (!c.trill || line(s, "<trill-mark/>")) &&
            (!c.mordent || line(s, "<mordent/>")) && (!c.invmordent || line(s, "<inverted-mordent/>")) &&
            mxml_higherwriteline(&s->text, "</ornaments>")))
        return false;
    }
    if (c.downbow || c.upbow) {
      if (!(mxml_writelinedeeper(&s->text, "<technical>") && (!c.downbow || line(s, "<down-bow/>")) &&
            (!c.upbow || line(s, "<up-bow/>")) && mxml_higherwriteline(&s->text, "</technical>")))
        return false;
    }
    if (c.tenuto || c.accent || c.staccato || c.marcato || c.staccatissimo) {
      if (!(mxml_writelinedeeper(&s->text, "<articulations>") && (!c.tenuto || line(s, "<tenuto/>")) &&
            (!c.accent || line(s, "<accent/>")) && (!c.marcato || line(s, "<strong-accent/>")) &&
            (!c.staccato || line(s, "<staccato/>")) && (!c.staccatissimo || line(s, "<staccatissimo/>")) &&
            mxml_higherwriteline(&s->text, "</articulations>")))
        return false;
    }
    if (c.pause && !line(s, "<fermata/>")) return false;
  }
  if (!grace && !writenotegraphictiedata(s, at, j)) return false;
  if (!writenoteslurdata(s, at, j)) return false;
  // The test for a tuplet number of 0 or more matters here: writegraphictupletdata compares
  // numbers only and would otherwise take all chords without a tuplet for one group.
  if (!grace && j == 0 && c.tupletID >= 0 && !writegraphictupletdata(s, at, c)) return false;
  return mxml_higherwriteline(&s->text, "</notations>");
}

bool writelyricsyllablesat(mxmlstate* s, const mxmlat& at) {
  const MScriptStave& st = at.score->pages[at.page].systems[at.system].staves[at.stave];
  for (int a = 0; a < st.noflyriclines; ++a) {
    const MScriptLyricLine& l = st.lyriclines[a];
    // The hyphen flag lives in the writer's state so that a word can run on over a barline or into
    // the next system. Lyric lines beyond mxml_maxverses share the last flag, which keeps the
    // index in range.
    bool& hyphen = s->versehyphens[std::min(a, mxml_maxverses - 1)];
    for (int e = 0; e < l.nofelements; ++e) {
      const MScriptLyricElement& el = l.elements[e];
      if (el.attachbar != at.bar || el.attachsymbol != at.symbol || el.text[0] == 0) continue;
      std::string text = el.text;
      // An element made up of hyphens only carries no syllable. It merely records that the word
      // goes on, so that the next syllable counts as "middle" or "end".
      if (text.find_first_not_of('-') == std::string::npos) {
        hyphen = true;
        continue;
      }
      const bool h = text.back() == '-';
      if (h) text.pop_back();
      // The choice depends on a hyphen before and one after the syllable. "Glo-", "ri-", "a" give
      // begin, middle and end, and a following "men" is single because "a" left the flag false.
      const char* syllabic = h ? (hyphen ? "middle" : "begin") : (hyphen ? "end" : "single");
      if (!(mxml_writelinedeeper(&s->text, ("<lyric number=\"" + std::to_string(a + 1) + "\">").c_str()) &&
            mxml_writetextelement(&s->text, "syllabic", syllabic) &&
            mxml_writetextelement(&s->text, "text", textISOtoUTF8(text.c_str()).c_str()) &&
            mxml_higherwriteline(&s->text, "</lyric>")))
        return false;
      hyphen = h;
    }
  }
  return s->text.ok;
}

}  // namespace

// Writes one note element for each note of the chord, or one for a rest. The caller must already
// have moved the cursor to the chord's time; here it advances by the duration once, however many
// notes there are. The MusicXML DTD fixes the order of the children inside a note, so the calls
// below cannot be rearranged freely.
bool writechorddata(mxmlstate* state, const mxmlat& at, long* cursor) {
  const MScriptChord& c = chordof(at);
  *cursor += mxml_divisions(state, mscrptio_chordduration(&c));
  const bool grace = mscrptio_chordisgrace(&c);
  const bool rest = mscrptio_chordisarest(&c);
  for (int j = 0; j < c.nofnotes; ++j) {
    if (!mxml_writelinedeeper(&state->text, "<note>")) return false;
    if (grace && !line(state, c.stemslash ? "<grace slash=\"yes\"/>" : "<grace/>")) return false;
    // This element makes a note sound together with the one before it. Without it a reader would
    // place the notes of a chord one after another.
    if (j > 0 && !line(state, "<chord/>")) return false;
    if (!(rest ? writerestpositiondata(state, c) : writepitchdata(state, c, j))) return false;
    // A grace note takes no time of its own in MusicXML, so it gets no duration; this writer also
    // leaves out its ties and tuplet factor.
    if (!grace && !(writedurationdata(state, c) && writenotesoundtiedata(state, at, j))) return false;
    if (!(writevoicenumber(state, c) && writenoteresttype(state, at, c) && writeaugdots(state, c) &&
          writenoteaccidental(state, c, j)))
      return false;
    if (!grace && !writenotetimemodification(state, at, c)) return false;
    if (!writestemdirection(state, c)) return false;
    if (at.nofstaves == 2 && !mxml_writeintelement(&state->text, "staff", at.staffindex + 1)) return false;
    // Beams and lyrics belong to the chord, so only its first note carries them. Repeating them
    // would give each note of the chord a beam and a syllable of its own.
    if (j == 0 && !writebeamdata(state, at)) return false;
    if (!writenotenotations(state, at, c, j)) return false;
    if (j == 0 && !grace && !writelyricsyllablesat(state, at)) return false;
    if (!mxml_higherwriteline(&state->text, "</note>")) return false;
  }
  return state->text.ok;
}

// ---- Directions and chord symbols ----

namespace {

const MScriptStave& staveof(const mxmlat& at) { return at.score->pages[at.page].systems[at.system].staves[at.stave]; }

// Rows grow downwards from the top of the stave. Row 32 is 20 tenths below the top line by the
// scale of defaulty, the middle of a stave 40 tenths high.
int placementofrow(int row) { return row < 32 ? mxml_above : mxml_below; }

// Sixteen rows make ten tenths, one stave space, and the sign turns because default-y grows
// upwards. Row 16 gives -10 and row 64 gives -40, the bottom line.
int defaulty(int row) { return idiv(-10 * row, 16); }

// Relies on the marks being consecutive in the enumeration; writedynamic uses the same range as an
// index, so its list must keep the same order and length.
bool isdynamicmark(const MScriptDynamic& d) { return d.type >= mdyn_pppp && d.type <= mdyn_sfpp; }

bool iscodaorsegno(const MScriptFlowControl& f) { return f.type == mflow_Coda || f.type == mflow_Segno; }

bool iswords(const MScriptStaveText& t) { return (t.type == 0 || t.type == 3) && t.text[0] != 0; }

bool placementtag(mxmlstate* s, int placement) {
  return mxml_writelinedeeper(&s->text, placement == mxml_above ? "<direction placement=\"above\">"
                                                                 : "<direction placement=\"below\">");
}

bool directiontype(mxmlstate* s, const std::string& body) {
  return mxml_writelinedeeper(&s->text, "<direction-type>") && line(s, body) &&
         mxml_higherwriteline(&s->text, "</direction-type>");
}

bool writeflowcontrol(mxmlstate* s, const MScriptFlowControl& f) {
  KT_INSIST(iscodaorsegno(f));
  return directiontype(s, std::string("<") + (f.type == mflow_Coda ? "coda" : "segno") + " default-y=\"" +
                              std::to_string(defaulty(f.r)) + "\"/>");
}

bool writewedgestart(mxmlstate* s, const mxmlat& at, int record) {
  const MScriptDynamic& d = staveof(at).dynamics[record];
  // A hairpin takes the first free slot, and its number is the slot plus one. If no slot is free
  // it is written with mxml_maxhairpins and not recorded; writewedgestop then finds no record and
  // falls back to the same number.
  int number = mxml_maxhairpins;
  for (int k = 0; k < mxml_maxhairpins; ++k)
    if (!s->hairpins[k].inuse) {
      s->hairpins[k] = {at.stave, record, true};
      number = k + 1;
      break;
    }
  return directiontype(s, std::string("<wedge type=\"") + (d.type == mdyn_Hairpindim ? "diminuendo" : "crescendo") +
                              "\" number=\"" + std::to_string(number) + "\" default-y=\"" +
                              std::to_string(defaulty(d.r)) + "\"/>");
}

bool writewedgestop(mxmlstate* s, const mxmlat& at, int record) {
  const MScriptDynamic& d = staveof(at).dynamics[record];
  int number = mxml_maxhairpins;
  for (int k = 0; k < mxml_maxhairpins; ++k)
    if (s->hairpins[k].inuse && s->hairpins[k].stave == at.stave && s->hairpins[k].record == record) {
      // The slot is freed at once, so a hairpin that starts later can use the number again.
      s->hairpins[k].inuse = false;
      number = k + 1;
      break;
    }
  return directiontype(s, "<wedge type=\"stop\" number=\"" + std::to_string(number) + "\" default-y=\"" +
                              std::to_string(defaulty(d.r)) + "\"/>");
}

bool writedynamic(mxmlstate* s, const MScriptDynamic& d) {
  static const char* const marks[] = {"pppp", "ppp", "pp", "p",  "mp",  "mf",   "f",   "ff",  "fff",
                                      "ffff", "fp",  "sf", "fz", "sfz", "sffz", "sfp", "sfpp"};
  KT_INSIST(isdynamicmark(d));
  return mxml_writelinedeeper(&s->text, "<direction-type>") &&
         mxml_writelinedeeper(&s->text, ("<dynamics default-y=\"" + std::to_string(defaulty(d.r)) + "\">").c_str()) &&
         line(s, std::string("<") + marks[d.type - mdyn_pppp] + "/>") && mxml_higherwriteline(&s->text, "</dynamics>") &&
         mxml_higherwriteline(&s->text, "</direction-type>");
}

bool writestext(mxmlstate* s, const MScriptStaveText& t) {
  // These are the style values up to 11 that have the bit of value 2 set.
  const bool italic = t.style == 2 || t.style == 3 || t.style == 6 || t.style == 7 || t.style == 10 || t.style == 11;
  return directiontype(s, "<words default-y=\"" + std::to_string(defaulty(t.abot)) + "\" font-style=\"" +
                              (italic ? "italic" : "normal") + "\">" + textISOtoUTF8(t.text) + "</words>");
}

bool flowcontrolbefore(const mxmlat& at, const MScriptFlowControl& f, int placement) {
  return iscodaorsegno(f) && f.startbar == at.bar && f.startsymbol == at.symbol && placementofrow(f.r) == placement;
}

bool hairpinstartbefore(const mxmlat& at, const MScriptDynamic& d, int placement) {
  // Only hairpins attached at their ends are written, here and in hairpinendafter. The two tests
  // must agree on this, or a wedge would start without a stop.
  return exptutil_dynamicishpin(&d) && exptutil_hairpinisattached(&d) && d.startbar == at.bar &&
         d.startsymbol == at.symbol && placementofrow(d.r) == placement;
}

bool dynamicbefore(const mxmlat& at, const MScriptDynamic& d, int placement) {
  return isdynamicmark(d) && d.startbar == at.bar && d.startsymbol == at.symbol && placementofrow(d.r) == placement;
}

bool wordsbefore(const mxmlat& at, const MScriptStaveText& t, int placement) {
  return iswords(t) && t.attachbar == at.bar && t.attachsymbol == at.symbol && placementofrow(t.abot) == placement;
}

bool hairpinendafter(const mxmlat& at, const MScriptDynamic& d, int placement) {
  return exptutil_dynamicishpin(&d) && exptutil_hairpinisattached(&d) && d.endbar == at.bar &&
         d.endsymbol == at.symbol && placementofrow(d.r) == placement;
}

bool writestaffofpart(mxmlstate* s, const mxmlat& at) {
  return at.nofstaves != 2 || mxml_writeintelement(&s->text, "staff", at.staffindex + 1);
}

bool writeharmonychord(mxmlstate* s, const MScriptStaveText& t) {
  const mxmlharmony h = mxml_parseharmony(t.text);
  if (!(mxml_writelinedeeper(&s->text, "<root>") &&
        mxml_writetextelement(&s->text, "root-step", std::string(1, h.rootstep).c_str()) &&
        mxml_writeintelement(&s->text, "root-alter", h.rootalter) && mxml_higherwriteline(&s->text, "</root>")))
    return false;
  // Version 1.1 passes the symbol's own text along with the kind, so a reader can show it as
  // printed. The 1.0 form has the kind alone.
  const bool kind = s->version11 ? line(s, "<kind use-symbols=\"no\" text=\"" + textISOtoUTF8(t.text) + "\">" +
                                               h.kind + "</kind>")
                                 : mxml_writetextelement(&s->text, "kind", h.kind);
  if (!kind) return false;
  if (h.hasbass && !(mxml_writelinedeeper(&s->text, "<bass>") &&
                     mxml_writetextelement(&s->text, "bass-step", std::string(1, h.bassstep).c_str()) &&
                     mxml_writeintelement(&s->text, "bass-alter", h.bassalter) &&
                     mxml_higherwriteline(&s->text, "</bass>")))
    return false;
  if (h.degreevalue != nullptr &&
      !(mxml_writelinedeeper(&s->text, s->version11 ? "<degree print-object=\"no\">" : "<degree>") &&
        mxml_writetextelement(&s->text, "degree-value", h.degreevalue) &&
        mxml_writetextelement(&s->text, "degree-alter", h.degreealter) &&
        mxml_writetextelement(&s->text, "degree-type", h.degreetype) && mxml_higherwriteline(&s->text, "</degree>")))
    return false;
  return s->text.ok;
}

bool isharmonyat(const mxmlat& at, const MScriptStaveText& t) {
  return t.type == 1 && t.text[0] != 0 && t.attachbar == at.bar && t.attachsymbol == at.symbol;
}

}  // namespace

// Uses the same tests as writexmldirectionsbefore, which opens its element before it looks for
// anything to put in. A change to one has to be made in the other, or a direction could come out
// empty or a mark be lost.
bool therearexmldirectionsbefore(const mxmlat& at, int placement) {
  const MScriptStave& st = staveof(at);
  for (int i = 0; i < st.nofflowcontrols; ++i)
    if (flowcontrolbefore(at, st.flowcontrols[i], placement)) return true;
  for (int i = 0; i < st.nofdynamics; ++i)
    if (hairpinstartbefore(at, st.dynamics[i], placement) || dynamicbefore(at, st.dynamics[i], placement)) return true;
  for (int i = 0; i < st.noftexts; ++i)
    if (wordsbefore(at, st.texts[i], placement)) return true;
  return false;
}

// Writes everything attached to the symbol on one side of the stave as a single direction element.
// The placement is an attribute of that element, so marks above and below need separate calls.
bool writexmldirectionsbefore(mxmlstate* state, const mxmlat& at, int placement) {
  const MScriptStave& st = staveof(at);
  if (!placementtag(state, placement)) return false;
  for (int i = 0; i < st.nofflowcontrols; ++i)
    if (flowcontrolbefore(at, st.flowcontrols[i], placement) && !writeflowcontrol(state, st.flowcontrols[i]))
      return false;
  for (int i = 0; i < st.nofdynamics; ++i) {
    const MScriptDynamic& d = st.dynamics[i];
    if (hairpinstartbefore(at, d, placement) && !writewedgestart(state, at, i)) return false;
    if (dynamicbefore(at, d, placement) && !writedynamic(state, d)) return false;
  }
  for (int i = 0; i < st.noftexts; ++i)
    if (wordsbefore(at, st.texts[i], placement) && !writestext(state, st.texts[i])) return false;
  return writestaffofpart(state, at) && mxml_higherwriteline(&state->text, "</direction>");
}

// Hairpin ends are the one kind of direction written after their symbol, since a wedge has to stop
// once the chord it ends on has passed.
bool therearexmldirectionsafter(const mxmlat& at, int placement) {
  const MScriptStave& st = staveof(at);
  for (int i = 0; i < st.nofdynamics; ++i)
    if (hairpinendafter(at, st.dynamics[i], placement)) return true;
  return false;
}

bool writexmldirectionsafter(mxmlstate* state, const mxmlat& at, int placement) {
  const MScriptStave& st = staveof(at);
  if (!placementtag(state, placement)) return false;
  for (int i = 0; i < st.nofdynamics; ++i)
    if (hairpinendafter(at, st.dynamics[i], placement) && !writewedgestop(state, at, i)) return false;
  return writestaffofpart(state, at) && mxml_higherwriteline(&state->text, "</direction>");
}

bool therearexmlharmonysat(const mxmlat& at) {
  const MScriptStave& st = staveof(at);
  for (int i = 0; i < st.noftexts; ++i)
    if (isharmonyat(at, st.texts[i])) return true;
  return false;
}

// Several chord symbols at one place share a single harmony element. Call it only when
// therearexmlharmonysat is true, as the element is opened without a further test.
bool writexmlharmonysat(mxmlstate* state, const mxmlat& at) {
  const MScriptStave& st = staveof(at);
  if (!mxml_writelinedeeper(&state->text, "<harmony>")) return false;
  for (int i = 0; i < st.noftexts; ++i)
    if (isharmonyat(at, st.texts[i]) && !writeharmonychord(state, st.texts[i])) return false;
  return mxml_higherwriteline(&state->text, "</harmony>");
}

// ---- The MusicXML 1.0 document ----

bool prefers_getmxmlsystembreaks() { return config_getmxmlsystembreaks(); }
bool prefers_getmxmlpagebreaks() { return config_getmxmlpagebreaks(); }

// Finds the smallest number of divisions to a quarter that makes each chord duration a whole
// number, by taking the least common multiple of their denominators. Durations marked impossible
// are ignored, and a score without chords gives 1.
int mxml_divisionsforscore(const MScriptScore* score) {
  long lcm = 1;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      for (int t = 0; t < sys.nofstaves; ++t)
        for (int b = 0; b < sys.staves[t].nofbars; ++b) {
          const MScriptBar& bar = sys.staves[t].bars[b];
          for (int i = 0; i < bar.nofsymbols; ++i) {
            const MScriptSymbol& y2 = bar.symbols[i];
            if (y2.tag != msym_chord || niffratisimpossible(y2.chord.duration)) continue;
            const niffrat d = mscrptio_chordduration(&y2.chord);
            if (niffratisimpossible(d)) continue;
            const long den = getniffratbottom(d);
            if (den <= 0) return 16384;
            // Dividing before multiplying keeps the intermediate value small: 8 and then 12 give 8
            // / 4 * 12 = 24. Once the multiple passes 16384 that limit is returned, and
            // mxml_divisions then cuts off what does not come out even.
            lcm = lcm / std::max(1, findgcd(static_cast<int>(lcm), static_cast<int>(den))) * den;
            if (lcm > 16384 || lcm <= 0) return 16384;
          }
        }
    }
  // The multiple counts parts of a whole note while MusicXML counts parts of a quarter, so up to
  // two factors of 2 go: 24 becomes 6. An odd rest is harmless because mxml_divisions multiplies
  // by 4; for 1/2 alone, 2 becomes 1 and the half note lasts 4 / 2 = 2.
  if (lcm % 2 == 0) lcm /= 2;
  if (lcm % 2 == 0) lcm /= 2;
  return static_cast<int>(lcm);
}

namespace {

// One static state for each version, emptied by mxml_resetstate at every export. The 1.1 state
// sets its version flag on construction, and the reset carries it over.
mxmlstate mxml10;  // the MusicXML 1.0 writer's state
mxmlstate mxml11 = [] {
  mxmlstate s;
  s.version11 = true;
  return s;
}();  // the MusicXML 1.1 writer's state

// A part of the document: its first stave (slot of the first system), whether it spans that
// stave and the next, and whether it is the first and the last part of its stave.
struct mxmlpart {
  // This is an output slot, not a stave number. Each system turns it into a stave through the
  // outindex of that slot, because staves may be arranged differently from one system to the next.
  int s1;
  bool twostaves;
  bool firstpart, lastpart;
};

// Moves the document's time to g before something is written there. With the cursor at 8, a symbol
// of a second voice at 4 needs a backup of 4, and one at 10 a forward of 2. When the two are equal
// nothing is written.
bool timecorrection(mxmlstate* s, long* cursor, long g) {
  if (*cursor < g) {
    if (!(mxml_writelinedeeper(&s->text, "<forward>") &&
          mxml_writeintelement(&s->text, "duration", static_cast<int>(g - *cursor)) &&
          mxml_higherwriteline(&s->text, "</forward>")))
      return false;
  } else if (*cursor > g) {
    if (!(mxml_writelinedeeper(&s->text, "<backup>") &&
          mxml_writeintelement(&s->text, "duration", static_cast<int>(*cursor - g)) &&
          mxml_higherwriteline(&s->text, "</backup>")))
      return false;
  }
  *cursor = g;
  return s->text.ok;
}

bool writeclefdata(mxmlstate* s, const MScriptClef& c, int number) {
  const char* sign = "G";
  int lineno = 2, octave = 0;
  switch (c.shape) {
    case mclef_Treble: break;
    case mclef_TrebleUp8: octave = 1; break;
    case mclef_TrebleDown8: octave = -1; break;
    case mclef_Bass: sign = "F", lineno = 4; break;
    case mclef_BassUp8: sign = "F", lineno = 4, octave = 1; break;
    case mclef_BassDown8: sign = "F", lineno = 4, octave = -1; break;
    case mclef_Alto:
      sign = "C";
      lineno = c.pitchposn == 4 ? 1 : c.pitchposn == 2 ? 2 : c.pitchposn == -2 ? 4 : c.pitchposn == -4 ? 5 : 3;
      break;
    default: KT_INSIST(false);
  }
  return mxml_writelinedeeper(&s->text, ("<clef number = \"" + std::to_string(number) + "\">").c_str()) &&
         mxml_writetextelement(&s->text, "sign", sign) && mxml_writeintelement(&s->text, "line", lineno) &&
         mxml_writeintelement(&s->text, "clef-octave-change", octave) && mxml_higherwriteline(&s->text, "</clef>");
}

bool writekeysigdata(mxmlstate* s, int key) {
  return mxml_writelinedeeper(&s->text, "<key>") && mxml_writeintelement(&s->text, "fifths", key) &&
         mxml_higherwriteline(&s->text, "</key>");
}

bool writetimesigdata(mxmlstate* s, const MScriptTimeSig* t) {
  // No time signature is written as a plain 4/4. writebarattributes uses this for the first bar of
  // the score, which has to state a metre.
  const char* symbol = t == nullptr || !t->showasalpha ? "normal" : t->bottom == 2 ? "cut" : "common";
  return mxml_writelinedeeper(&s->text, (std::string("<time symbol=\"") + symbol + "\">").c_str()) &&
         mxml_writeintelement(&s->text, "beats", t == nullptr ? 4 : t->top) &&
         mxml_writeintelement(&s->text, "beat-type", t == nullptr ? 4 : t->bottom) &&
         mxml_higherwriteline(&s->text, "</time>");
}

// Bar b of stave t of a system, or null when the stave has fewer bars than the system's first
// stave, whose bars the measures follow (a damaged score file can hold such a stave): the
// stave then has nothing in that measure.
const MScriptBar* partstavebar(const MScriptSystem& sys, int t, int b) {
  const MScriptStave& st = sys.staves[t];
  return b >= 0 && b < st.nofbars ? &st.bars[b] : nullptr;
}

// The bar's symbols after its first chord that are clefs or keys, as attributes (clef number n).
bool writeclefsandkeysafterfirstchord(mxmlstate* s, const MScriptBar& bar, int number) {
  // Clefs and keys before the first chord are skipped, since writebarattributes has already put
  // them into the measure's opening attributes. This function serves writemmrest, which does not
  // walk the symbols as writebardata does.
  bool chord = false;
  for (int i = 0; i < bar.nofsymbols; ++i) {
    const MScriptSymbol& y = bar.symbols[i];
    if (y.tag == msym_chord) chord = true;
    if (!chord || (y.tag != msym_clef && y.tag != msym_keysig)) continue;
    if (!(mxml_writelinedeeper(&s->text, "<attributes>") &&
          (y.tag == msym_clef ? writeclefdata(s, y.clef, number) : writekeysigdata(s, y.keysig.key)) &&
          mxml_higherwriteline(&s->text, "</attributes>")))
      return false;
  }
  return s->text.ok;
}

bool writebarlinedata(mxmlstate* s, const MScriptBarline& b) {
  // A barline that is not in the score still closes the measure, so its style is set to "none" to
  // keep a reader from drawing one.
  if (b.invented)
    return mxml_writelinedeeper(&s->text, "<barline location=\"right\">") && line(s, "<bar-style>none</bar-style>") &&
           mxml_higherwriteline(&s->text, "</barline>");
  switch (b.type) {
    case mbarline_Single:
    // A repeat that opens the next section writes nothing here. writebarforpart puts it at the
    // left edge of the following measure, and a back-to-back repeat is divided the same way: the
    // backward half here, the forward half there.
    case mbarline_Rightrepeat: return s->text.ok;
    case mbarline_Double:
      return mxml_writelinedeeper(&s->text, "<barline>") && line(s, "<bar-style>light-light</bar-style>") &&
             mxml_higherwriteline(&s->text, "</barline>");
    case mbarline_Leftrepeat:
    case mbarline_Backtobackrepeat:
      return mxml_writelinedeeper(&s->text, "<barline>") && line(s, "<bar-style>light-heavy</bar-style>") &&
             line(s, "<repeat direction=\"backward\"/>") && mxml_higherwriteline(&s->text, "</barline>");
    case mbarline_ThinThick:
      return mxml_writelinedeeper(&s->text, "<barline>") && line(s, "<bar-style>light-heavy</bar-style>") &&
             mxml_higherwriteline(&s->text, "</barline>");
    default: KT_INSIST(false);
  }
  return false;
}

// A symbol's time in divisions (unknown times count as 0).
long symboltime(const mxmlstate* s, const MScriptSymbol& y) {
  niffrat t = impossibleniffrat();
  switch (y.tag) {
    case msym_chord: t = y.chord.time; break;
    case msym_clef: t = y.clef.timeslice; break;
    case msym_keysig: t = y.keysig.timeslice; break;
    case msym_timesig: t = y.timesig.timeslice; break;
    case msym_barline: t = y.barline.timeslice; break;
  }
  return niffratisimpossible(t) || getniffratbottom(t) <= 0 ? 0 : mxml_divisions(s, t);
}

// The walk over one stave's bar: staff index i of the part.
bool writebardata(mxmlstate* s, MScriptScore* score, int page, int system, int t, int b, int i, const mxmlpart& part) {
  MScriptStave& st = score->pages[page].systems[system].staves[t];
  if (b >= st.nofbars) return s->text.ok;  // a stave with fewer bars than the system's first
  MScriptBar& bar = st.bars[b];
  // The beam counts have to be ready before the first chord, and they overwrite those of the
  // previous bar or stave.
  setupxmlbeaminfoforbar(&bar, &s->beams);
  const int nofstaves = part.twostaves ? 2 : 1;
  const bool laststaff = i == nofstaves - 1;
  long cursor = 0;
  bool chordseen = false;
  for (int k = 0; k < bar.nofsymbols; ++k) {
    const MScriptSymbol& y = bar.symbols[k];
    const long g = symboltime(s, y);
    const mxmlat at{score, page, system, t, b, k, i, nofstaves, part.firstpart, part.lastpart};
    // At each symbol the order is directions, chord symbols, the symbol itself and then hairpin
    // ends. The cursor moves to the symbol's time first, so that marks before a chord fall on its
    // beginning.
    for (int placement : {mxml_above, mxml_below})
      if (therearexmldirectionsbefore(at, placement) &&
          !(timecorrection(s, &cursor, g) && writexmldirectionsbefore(s, at, placement)))
        return false;
    if (therearexmlharmonysat(at) && !(timecorrection(s, &cursor, g) && writexmlharmonysat(s, at))) return false;
    switch (y.tag) {
      case msym_clef:
        // A clef or key before the first chord is already in the opening attributes, so only a
        // change in the middle of the bar is written here. Time signatures are written by
        // writebarattributes alone and reach the default case.
        if (chordseen && !(timecorrection(s, &cursor, g) && mxml_writelinedeeper(&s->text, "<attributes>") &&
                           writeclefdata(s, y.clef, i + 1) && mxml_higherwriteline(&s->text, "</attributes>")))
          return false;
        break;
      case msym_keysig:
        if (chordseen && !(timecorrection(s, &cursor, g) && mxml_writelinedeeper(&s->text, "<attributes>") &&
                           writekeysigdata(s, y.keysig.key) && mxml_higherwriteline(&s->text, "</attributes>")))
          return false;
        break;
      case msym_chord: {
        chordseen = true;
        // On a stave shared by parts the first part takes the chords with stems up and another
        // takes those with stems down. A part that has the stave to itself takes them all.
        const bool mine = part.firstpart && part.lastpart ? true : part.firstpart ? y.chord.stemup != 0 : y.chord.stemup == 0;
        // The cursor has to be corrected first, because writechorddata adds the chord's duration
        // to wherever it stands.
        if (y.chord.voiceID >= 0 && mine && !(timecorrection(s, &cursor, g) && writechorddata(s, at, &cursor)))
          return false;
        break;
      }
      case msym_barline:
        // A stave that was invented to fill a gap has no music to show for its time, so the time
        // up to the barline becomes a real rest. On other staves it becomes a silent forward
        // below.
        if (st.invented && cursor < g) {
          if (!(mxml_writelinedeeper(&s->text, "<note>") && line(s, "<rest/>") &&
                mxml_writeintelement(&s->text, "duration", static_cast<int>(g - cursor)) &&
                mxml_writeintelement(&s->text, "voice", 1) &&
                (nofstaves != 2 || mxml_writeintelement(&s->text, "staff", i + 1)) &&
                mxml_higherwriteline(&s->text, "</note>")))
            return false;
          cursor = g;
        }
        if (cursor < g) {
          // Fills a bar whose last written chord ends before the barline, as happens with a part
          // that has only some of the chords. Otherwise the next measure could begin too early in
          // that part.
          if (!(mxml_writelinedeeper(&s->text, "<forward>") &&
                mxml_writeintelement(&s->text, "duration", static_cast<int>(g - cursor)) &&
                (s->lastmxmlvoiceoutput < 0 || mxml_writeintelement(&s->text, "voice", s->lastmxmlvoiceoutput)) &&
                mxml_writeintelement(&s->text, "staff", i + 1) && mxml_higherwriteline(&s->text, "</forward>")))
            return false;
          cursor = g;
        }
        // The barline closes the whole measure, so for a part on two staves only the lower one
        // writes it, after all the notes.
        if (laststaff && !writebarlinedata(s, y.barline)) return false;
        break;
      default: break;
    }
    for (int placement : {mxml_above, mxml_below})
      if (therearexmldirectionsafter(at, placement) && !writexmldirectionsafter(s, at, placement)) return false;
  }
  // Goes back to the beginning of the measure so that the second staff starts at 0, where its own
  // cursor in the next call starts as well.
  if (!laststaff && !timecorrection(s, &cursor, 0)) return false;
  return s->text.ok;
}

// The first attached ending of the system's first stave starting (or ending) at bar b.
const MScriptFlowControl* endingat(const MScriptSystem& sys, int b, bool start) {
  // Endings are read from the system's first stave only and written into each part, so all parts
  // repeat in the same way.
  const MScriptStave& st = sys.staves[0];
  for (int i = 0; i < st.nofflowcontrols; ++i) {
    const MScriptFlowControl& f = st.flowcontrols[i];
    if (exptutil_flowcontrolisending(&f) && exptutil_endingisattached(&f) && (start ? f.startbar : f.endbar) == b)
      return &f;
  }
  return nullptr;
}

bool writeending(mxmlstate* s, const MScriptFlowControl& f, bool start) {
  return mxml_writelinedeeper(&s->text, start ? "<barline location=\"left\">" : "<barline location=\"right\">") &&
         line(s, std::string("<ending type=\"") + (start ? "start" : "stop") + "\" number=\"" +
                     std::to_string(f.type - mflow_Ending1 + 1) + "\" default-y=\"" + std::to_string(idiv(-10 * f.r, 16)) +
                     "\"/>") &&
         mxml_higherwriteline(&s->text, "</barline>");
}

// Output units of a page in tenths.
int tenthsofunits(const mxmlstate* s, const MScriptScore* score, int page, double units) {
  return xmltenthsfrommm(s->layout, units * exptutil_mrounitinmm(score, page));
}

// The closing barline's column of a bar (0 without one).
int mscriptendxofbar(const MScriptBar& bar) {
  if (bar.nofsymbols == 0 || bar.symbols[bar.nofsymbols - 1].tag != msym_barline) return 0;
  return bar.symbols[bar.nofsymbols - 1].barline.rightlinex;
}

// A bar's width in output units: its closing barline's column less the previous bar's.
int mscriptwidthofbar(const MScriptStave& st, int b) {
  // Bar 0 is measured from column 0. With closing barlines at 900 and 1500, the first bar is 900
  // units wide and the second 600.
  return mscriptendxofbar(st.bars[b]) - (b > 0 ? mscriptendxofbar(st.bars[b - 1]) : 0);
}

// The 1.1 measure opening: with the width of the bar on the part's first stave, unless invented.
bool measureopen11(mxmlstate* s, const MScriptScore* score, int page, int system, int t1, int b, int number) {
  const MScriptStave& st = score->pages[page].systems[system].staves[t1];
  // An invented stave, or one without this bar, has no barline column to measure, so the measure
  // opens without a width.
  if (st.invented || b >= st.nofbars) return mxml_writelinedeeper(&s->text, ("<measure number=\"" + std::to_string(number) + "\">").c_str());
  return mxml_writelinedeeper(&s->text, ("<measure number=\"" + std::to_string(number) + "\" width=\"" +
                                         std::to_string(tenthsofunits(s, score, page, mscriptwidthofbar(st, b))) + "\">")
                                            .c_str());
}

// The stave that plays output slot k of a system.
const MScriptStave& slotstave(const MScriptSystem& sys, int k) { return sys.staves[sys.staves[k].outindex]; }

// The print element at the start of a system: breaks, system margins (first system), the system
// distance (topmost visible part) and the staff distances.
bool writepagesystemstavelayout(mxmlstate* s, const MScriptScore* score, int page, int system, int s1, bool twostaves,
                                bool systembreak, bool pagebreak) {
  const MScriptPage& pg = score->pages[page];
  const MScriptSystem& sys = pg.systems[system];
  const char* open = systembreak && pagebreak ? "<print new-system=\"yes\" new-page=\"yes\">"
                     : pagebreak              ? "<print new-page=\"yes\">"
                     : systembreak            ? "<print new-system=\"yes\">"
                                              : "<print>";
  if (!(mxml_writelinedeeper(&s->text, open) && mxml_writelinedeeper(&s->text, "<system-layout>"))) return false;
  // Only the first system of the score states margins. Its indent is taken against the leftmost
  // system of the page, and up to 40 tenths, one stave height, counts as no indent, which absorbs
  // small unevenness in the page.
  if (page == 0 && system == 0) {
    int least = sys.left;
    for (int y = 0; y < pg.nofsystems; ++y) least = std::min(least, pg.systems[y].left);
    int left = tenthsofunits(s, score, page, sys.left - least);
    if (left <= 40) left = 0;
    if (!(mxml_writelinedeeper(&s->text, "<system-margins>") && mxml_writeintelement(&s->text, "left-margin", left) &&
          mxml_writeintelement(&s->text, "right-margin", 0) && mxml_higherwriteline(&s->text, "</system-margins>")))
      return false;
  }
  int above = -1;  // the nearest slot above the part's first with a stave that is not invented
  // Invented staves are not shown, so distances have to be measured to the next one that is.
  // Without any, this part is the topmost visible one and has to state the distance above the
  // system.
  for (int k = s1 - 1; k >= 0 && above < 0; --k)
    if (!slotstave(sys, k).invented) above = k;
  if (above < 0) {
    if (system == 0) {
      if (!mxml_writeintelement(&s->text, "top-system-distance", xmltenthsfrommm(s->layout, s->layout.topclearance)))
        return false;
    } else {
      // From the second system on, the distance runs from the bottom of the previous system's last
      // visible stave to the top of this one. If that system has no visible stave, no distance is
      // written.
      const MScriptSystem& prev = pg.systems[system - 1];
      const MScriptStave* last = nullptr;
      for (int k = prev.nofstaves - 1; k >= 0 && last == nullptr; --k)
        if (!slotstave(prev, k).invented) last = &slotstave(prev, k);
      if (last != nullptr &&
          !mxml_writeintelement(&s->text, "system-distance", tenthsofunits(s, score, page, sys.top - (last->top + last->size))))
        return false;
    }
  }
  if (!mxml_higherwriteline(&s->text, "</system-layout>")) return false;
  const MScriptStave& first = slotstave(sys, s1);
  auto stafflayout = [&](int number, const MScriptStave& upper, const MScriptStave& lower) {
    return mxml_writelinedeeper(&s->text, ("<staff-layout number=\"" + std::to_string(number) + "\">").c_str()) &&
           mxml_writeintelement(&s->text, "staff-distance",
                                tenthsofunits(s, score, page, lower.top - (upper.top + upper.size))) &&
           mxml_higherwriteline(&s->text, "</staff-layout>");
  };
  // The distance above the part's first staff is measured to the nearest visible stave, which may
  // belong to another part. The second staff gets one only when its stave directly follows the
  // first in the system.
  if (!first.invented && above >= 0 && !stafflayout(1, slotstave(sys, above), first)) return false;
  if (twostaves && sys.staves[s1 + 1].outindex == sys.staves[s1].outindex + 1 &&
      !stafflayout(2, first, slotstave(sys, s1 + 1)))
    return false;
  return mxml_higherwriteline(&s->text, "</print>");
}

// The staff details of a part at bar 0 of a system: hidden, shown again or cue-size; an empty
// text when there are none.
std::string staffdetails(const mxmlstate* s, const MScriptScore* score, int page, int system, int t1, int t2) {
  const MScriptStave& st = score->pages[page].systems[system].staves[t1];
  const MScriptStaveIndex prev = mscrutil_prevstave(score, page, system, t1);
  const bool previnvented = prev.page >= 0 && score->pages[prev.page].systems[prev.system].staves[prev.stave].invented;
  // Only a change is written: the stave is hidden where it becomes invented after a visible one
  // and shown again where the music returns. The first system has no previous stave, which counts
  // as visible.
  const bool hide = st.invented && !previnvented;
  const bool show = !st.invented && previnvented;
  double size = st.size;
  if (t2 >= 0) size = (size + score->pages[page].systems[system].staves[t2].size) / 2;
  const double mm = size * exptutil_mrounitinmm(score, page);
  const exptutil_layoutinfo& l = s->layout;
  // The stave is small when its height is nearer to the second size than to the main one. With
  // sizes of 7 and 5 mm, a stave of 5.6 mm is 0.6 from the second and 1.4 from the main, so it is
  // cue-size, at lround(500 / 7) = 71 per cent.
  const bool small = l.secondstavesize > 1 && std::fabs(mm - l.secondstavesize) < std::fabs(mm - l.mainstavesize);
  if (!hide && !show && !small) return {};
  std::string body = hide ? " print-object=\"no\"" : show ? " print-object=\"yes\"" : "";
  // The text has a fixed form that writestaffdetails takes apart: the first line completes the
  // opening tag, and each further line is one child element.
  body += ">\n";
  if (small)
    body += "<staff-type>cue</staff-type>\n<staff-size>" +
            std::to_string(l.mainstavesize > 0 ? std::lround(100 * l.secondstavesize / l.mainstavesize) : 0) +
            "</staff-size>\n";
  return body;
}

bool writestaffdetails(mxmlstate* s, const std::string& details, bool twostaves) {
  for (int n = 1; n <= (twostaves ? 2 : 1); ++n) {
    // Everything before the first line break ends the opening tag, and the lines after it are
    // written one by one so that each gets its indentation. Both staves of a part receive the same
    // details.
    const size_t open = details.find('\n');
    if (!mxml_writelinedeeper(&s->text, ("<staff-details number=\"" + std::to_string(n) + "\" " + details.substr(0, open)).c_str()))
      return false;
    for (size_t at = open + 1; at < details.size();) {
      const size_t end = details.find('\n', at);
      if (!line(s, details.substr(at, end - at))) return false;
      at = end + 1;
    }
    if (!mxml_higherwriteline(&s->text, "</staff-details>")) return false;
  }
  return s->text.ok;
}

// The attributes of a bar of the part: clefs, key and time from the symbols up to each stave's
// first chord, dropped when they repeat the previous system's.
bool writebarattributes(mxmlstate* s, const MScriptScore* score, int page, int system, int b, int t1, int t2,
                        bool mmrest, int mmbars) {
  const std::string details = s->version11 && b == 0 ? staffdetails(s, score, page, system, t1, t2) : std::string();
  const MScriptClef* clef[2] = {nullptr, nullptr};
  const MScriptTimeSig* time = nullptr;
  bool haskey = false;
  int key = 0;
  for (int n = 0; n < 2; ++n) {
    const int t = n == 0 ? t1 : t2;
    if (t < 0) continue;
    const MScriptBar* bar = partstavebar(score->pages[page].systems[system], t, b);
    // Collecting stops at the stave's first chord, and a later symbol replaces an earlier one of
    // its kind. Whatever follows the chord is written in its place by writebardata, or after the
    // rests by writemmrest.
    for (int i = 0; bar != nullptr && i < bar->nofsymbols; ++i) {
      const MScriptSymbol& y = bar->symbols[i];
      if (y.tag == msym_clef) clef[n] = &y.clef;
      if (y.tag == msym_keysig) haskey = true, key = y.keysig.key;
      if (y.tag == msym_timesig) time = &y.timesig;
      if (y.tag == msym_chord) break;
    }
  }
  const bool first = page == 0 && system == 0 && b == 0;
  // A system that starts without a key signature counts as having no sharps or flats, so a key
  // carried over from the system before is cancelled. If that changes nothing, the repeat test
  // below drops it again.
  if (b == 0 && !haskey) haskey = true, key = 0;
  for (int n = 0; n < 2; ++n)
    if (clef[n] != nullptr &&
        mscrutil_clefisrepeat(score, page, system, n == 0 ? t1 : t2, mscrutil_cleftypefromshapeposn(clef[n])))
      clef[n] = nullptr;
  if (haskey && mscrutil_keyisrepeat(score, page, system, t1, key)) haskey = false;
  if (!(clef[0] || clef[1] || haskey || time || first || mmrest || !details.empty())) return s->text.ok;
  // The DTD fixes this order of children: divisions, key, time, staves, clefs, staff details,
  // measure style. The first bar of the score has to set divisions, time and staves even if the
  // score shows none, because later durations build on them.
  return mxml_writelinedeeper(&s->text, "<attributes>") &&
         (!first || mxml_writeintelement(&s->text, "divisions", s->divisionforscore)) &&
         (!haskey || writekeysigdata(s, key)) && ((time == nullptr && !first) || writetimesigdata(s, time)) &&
         (!first || mxml_writeintelement(&s->text, "staves", t2 >= 0 ? 2 : 1)) &&
         (clef[0] == nullptr || writeclefdata(s, *clef[0], 1)) && (clef[1] == nullptr || writeclefdata(s, *clef[1], 2)) &&
         (details.empty() || writestaffdetails(s, details, t2 >= 0)) &&
         (!mmrest || (mxml_writelinedeeper(&s->text, "<measure-style>") &&
                      mxml_writeintelement(&s->text, "multiple-rest", mmbars) &&
                      mxml_higherwriteline(&s->text, "</measure-style>"))) &&
         mxml_higherwriteline(&s->text, "</attributes>");
}

bool measureopen(mxmlstate* s, int number) {
  return mxml_writelinedeeper(&s->text, ("<measure number = \"" + std::to_string(number) + "\">").c_str());
}


// Writes a multi-bar rest as n ordinary measures with a whole-bar rest each, since the
// multiple-rest attribute changes only the look. The caller opens the first measure and closes the
// last, and the changes between them happen here: number 5 with n = 4 gives measures 5 to 8.
bool writemmrest(mxmlstate* s, const MScriptScore* score, int page, int system, int b, int t1, int t2, int n,
                 int number) {
  const MScriptSystem& sys = score->pages[page].systems[system];
  const niffrat bt = sys.staves[0].bars[b].bartime;
  const int d = niffratisimpossible(bt) ? 0 : static_cast<int>(mxml_divisions(s, bt));
  auto rest = [&](int staff) {
    return mxml_writelinedeeper(&s->text, "<note>") && line(s, "<rest/>") && mxml_writeintelement(&s->text, "duration", d) &&
           mxml_writeintelement(&s->text, "voice", 1) && (t2 < 0 || mxml_writeintelement(&s->text, "staff", staff)) &&
           mxml_higherwriteline(&s->text, "</note>");
  };
  for (int k = 0; k < n; ++k) {
    if (k > 0 && !(mxml_higherwriteline(&s->text, "</measure>") && measureopen(s, number + k))) return false;
    if (!rest(1)) return false;
    // The backup returns to the beginning of the measure so that the second staff's rest runs
    // alongside the first and not after it.
    if (t2 >= 0 && !(mxml_writelinedeeper(&s->text, "<backup>") && mxml_writeintelement(&s->text, "duration", d) &&
                     mxml_higherwriteline(&s->text, "</backup>") && rest(2)))
      return false;
  }
  // The walk over the symbols is skipped for such a bar, so clefs and keys behind its rest have to
  // be written here, at the end of the last measure.
  const MScriptBar* bar1 = partstavebar(sys, t1, b);
  const MScriptBar* bar2 = t2 < 0 ? nullptr : partstavebar(sys, t2, b);
  return (bar1 == nullptr || writeclefsandkeysafterfirstchord(s, *bar1, 1)) &&
         (bar2 == nullptr || writeclefsandkeysafterfirstchord(s, *bar2, 2));
}

// One bar of a part; `open` and `close` say whether it opens and closes its measure.
bool writebarforpart(mxmlstate* s, MScriptScore* score, int page, int system, int b, const mxmlpart& part, int number,
                     bool open, bool close, int mmbars) {
  const MScriptSystem& sys = score->pages[page].systems[system];
  const int t1 = sys.staves[part.s1].outindex;
  const int t2 = part.twostaves ? sys.staves[part.s1 + 1].outindex : -1;
  if (open && !(s->version11 ? measureopen11(s, score, page, system, t1, b, number) : measureopen(s, number)))
    return false;
  if (b == 0) {
    // The score's very first system starts the document and needs no break. A page break belongs
    // only to the first system of a later page.
    const bool systembreak = prefers_getmxmlsystembreaks() && !(page == 0 && system == 0);
    const bool pagebreak = prefers_getmxmlpagebreaks() && system == 0 && page > 0;
    if (s->version11) {
      if (!writepagesystemstavelayout(s, score, page, system, part.s1, part.twostaves, systembreak, pagebreak))
        return false;
    } else if (systembreak && pagebreak && !line(s, "<print new-system=\"yes\" new-page=\"yes\"/>")) return false;
    if (!systembreak && pagebreak && !line(s, "<print new-page=\"yes\"/>")) return false;
    if (systembreak && !pagebreak && !line(s, "<print new-system=\"yes\"/>")) return false;
  }
  // The opening half of a repeat is stored on the barline that closes the previous bar but has to
  // appear at the left of this measure. For bar 0 partstavebar gives null, so nothing is read
  // before the start of the stave.
  if (const MScriptBar* prev = partstavebar(sys, t1, b - 1); prev != nullptr) {
    const MScriptSymbol* last = prev->nofsymbols > 0 ? &prev->symbols[prev->nofsymbols - 1] : nullptr;
    if (last != nullptr && last->tag == msym_barline &&
        (last->barline.type == mbarline_Rightrepeat || last->barline.type == mbarline_Backtobackrepeat) &&
        !(mxml_writelinedeeper(&s->text, "<barline location=\"left\">") && line(s, "<bar-style>heavy-light</bar-style>") &&
          line(s, "<repeat direction=\"forward\"/>") && mxml_higherwriteline(&s->text, "</barline>")))
      return false;
  }
  if (const MScriptFlowControl* e = endingat(sys, b, true); e != nullptr && !writeending(s, *e, true)) return false;
  // Attributes have to come before the notes: on the first bar they carry the divisions that the
  // durations are counted in.
  if (!writebarattributes(s, score, page, system, b, t1, t2, mmbars > 0, mmbars)) return false;
  if (mmbars > 0) {
    if (!writemmrest(s, score, page, system, b, t1, t2, mmbars, number)) return false;
  } else {
    if (!writebardata(s, score, page, system, t1, b, 0, part)) return false;
    if (t2 >= 0 && !writebardata(s, score, page, system, t2, b, 1, part)) return false;
  }
  if (const MScriptFlowControl* e = endingat(sys, b, false); e != nullptr && !writeending(s, *e, false)) return false;
  if (close && !mxml_higherwriteline(&s->text, "</measure>")) return false;
  return mxml_writeseparator(&s->text);
}

bool writepart(mxmlstate* s, MScriptScore* score, const mxmlpart& part) {
  mxml_resethairpins(s);
  int number = 1;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      // All parts follow the bars of each system's first stave. They therefore get the same
      // measures with the same numbers, which a partwise document needs.
      const int bars = sys.nofstaves > 0 ? sys.staves[0].nofbars : 0;
      for (int b = 0; b < bars; ++b) {
        // A bar without time, such as one holding only a clef or a repeat sign, shares a measure
        // with the next bar: the first call opens it, the second closes it and the number rises
        // once. The last bar of a system has no such partner and goes through the tests below.
        if (mscrutil_bariszerotime(&sys, b) && b + 1 < bars) {
          if (!(writebarforpart(s, score, p, y, b, part, number, true, false, 0) &&
                writebarforpart(s, score, p, y, b + 1, part, number, false, true, 0)))
            return false;
          ++number;
          ++b;
        } else if (mscrutil_barisfictitious(&sys, b)) {
          continue;
        } else if (const int n = mscrutil_mmrestnofbars(&sys, b); n > 0) {
          // The rest stands for n measures, so the count jumps by n. A plain bar, a rest of 3 and
          // another plain bar are numbered 1, 2 to 4, and 5.
          if (!writebarforpart(s, score, p, y, b, part, number, true, true, n)) return false;
          number += n;
        } else {
          if (!writebarforpart(s, score, p, y, b, part, number, true, true, 0)) return false;
          ++number;
        }
      }
    }
  return s->text.ok;
}

// The 1.1 defaults: scaling, page layout and system margins.
bool writescoredefaults(mxmlstate* s) {
  const exptutil_layoutinfo& l = s->layout;
  char mm[64];
  // Sets the scale for all layout values: the main stave's height in millimetres equals 40 tenths,
  // the same ratio that xmltenthsfrommm uses.
  std::snprintf(mm, sizeof mm, "<millimeters>%0.2f</millimeters>", l.mainstavesize);
  mxmltext* t = &s->text;
  return mxml_writelinedeeper(t, "<defaults>") && mxml_writelinedeeper(t, "<scaling>") && mxml_writeline(t, mm) &&
         mxml_writeintelement(t, "tenths", 40) && mxml_higherwriteline(t, "</scaling>") &&
         mxml_writelinedeeper(t, "<page-layout>") &&
         mxml_writeintelement(t, "page-height", xmltenthsfrommm(l, l.pageheight)) &&
         mxml_writeintelement(t, "page-width", xmltenthsfrommm(l, l.pagewidth)) &&
         mxml_writelinedeeper(t, "<page-margins type=\"both\">") &&
         mxml_writeintelement(t, "left-margin", xmltenthsfrommm(l, l.leftmargin)) &&
         mxml_writeintelement(t, "right-margin", xmltenthsfrommm(l, l.rightmargin)) &&
         mxml_writeintelement(t, "top-margin", xmltenthsfrommm(l, l.topmargin)) &&
         mxml_writeintelement(t, "bottom-margin", xmltenthsfrommm(l, l.bottommargin)) &&
         mxml_higherwriteline(t, "</page-margins>") && mxml_higherwriteline(t, "</page-layout>") &&
         mxml_writelinedeeper(t, "<system-layout>") && mxml_writelinedeeper(t, "<system-margins>") &&
         mxml_writeintelement(t, "left-margin", 0) && mxml_writeintelement(t, "right-margin", 0) &&
         mxml_higherwriteline(t, "</system-margins>") && mxml_higherwriteline(t, "</system-layout>") &&
         mxml_higherwriteline(t, "</defaults>") && mxml_writeemptyline(t);
}

bool writedocument(mxmlstate* s, MScriptScore* score, const std::vector<mxmlpart>& parts) {
  mxmltext* t = &s->text;
  if (!(mxml_writeline(t, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>") &&
        mxml_writeline(t, "<!DOCTYPE score-partwise") &&
        mxml_writeline(t, s->version11 ? "PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\""
                                       : "PUBLIC \"-//Recordare//DTD MusicXML 1.0 Partwise//EN\"") &&
        mxml_writeline(t, "\"http://www.musicxml.org/dtds/partwise.dtd\">") && mxml_writeemptyline(t) &&
        mxml_writeemptyline(t) &&
        mxml_writelinedeeper(t, s->version11 ? "<score-partwise version=\"1.1\">" : "<score-partwise>")))
    return false;
  if (!(mxml_writelinedeeper(t, "<identification>") && mxml_writelinedeeper(t, "<encoding>") &&
        mxml_writeline(t, "<software>Malvoric Music Reader 2</software>") &&
        mxml_writeline(t, "<encoding-description>Scanning program</encoding-description>") &&
        mxml_higherwriteline(t, "</encoding>") && mxml_higherwriteline(t, "</identification>") &&
        mxml_writeemptyline(t)))
    return false;
  if (s->version11 && !writescoredefaults(s)) return false;
  if (!mxml_writelinedeeper(t, "<part-list>")) return false;
  // The list has to name each part before its music, and the numbering from "P1" has to match the
  // part elements written further down.
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string n = std::to_string(k + 1);
    if (!(mxml_writelinedeeper(t, ("<score-part id=\"P" + n + "\">").c_str()) &&
          mxml_writeline(t, ("<part-name>Part_" + n + "</part-name>").c_str()) && mxml_higherwriteline(t, "</score-part>")))
      return false;
  }
  if (!(mxml_higherwriteline(t, "</part-list>") && mxml_writeemptyline(t))) return false;
  for (size_t k = 0; k < parts.size(); ++k)
    if (!(mxml_writelinedeeper(t, ("<part id=\"P" + std::to_string(k + 1) + "\">").c_str()) &&
          writepart(s, score, parts[k]) && mxml_higherwriteline(t, "</part>") && mxml_writeemptyline(t)))
      return false;
  return mxml_higherwriteline(t, "</score-partwise>");
}

}  // namespace

namespace {

errortag mscripttofile(mxmlstate* state, MScriptScore* score, const filelocation* path) {
  KT_INSIST(score->nofpages > 0);
  // Everything derived from the score is worked out before the file is opened, so an engine check
  // that fails during this step leaves no half-written file.
  const int divisions = mxml_divisionsforscore(score);
  const exptutil_layoutinfo layout = state->version11 ? exptutil_findlayoutinfo(score) : exptutil_layoutinfo{};
  // Has to come before the questions about parts: exptutil_partsofstave takes no score and answers
  // from this map.
  exptutil_makestavetopartmap(score);
  std::vector<mxmlpart> parts;
  for (int k = 0; k < exptutil_nofpartsinscore(score); ++k) {
    mxmlpart part{};
    bool shared = false;
    part.s1 = exptutil_firststaveofpart(score, k, &shared);
    const exptutil_partrange range = exptutil_partsofstave(part.s1);
    // The range's end lies one past its last part. With parts 2 and 3 on one stave the range is 2
    // to 4: part 2 is the first, part 3 the last, and they divide the chords by stem direction.
    part.firstpart = k == range.first;
    part.lastpart = k == range.end - 1;
    part.twostaves = shared;
    // A part on two staves must have both to itself, because the division by stem direction works
    // only on a single shared stave.
    KT_INSIST(!part.twostaves || (part.firstpart && part.lastpart));
    parts.push_back(part);
  }
  std::FILE* f = getfpath_fopen(path, "w");
  if (f == nullptr) return "Xopenxml";
  // The reset has to come first, since it would wipe the divisions and the layout set after it.
  mxml_resetstate(state, f);
  state->divisionforscore = divisions;
  state->layout = layout;
  // The file is closed however the writing ends, an engine check included.
  struct closer {
    std::FILE* f;
    ~closer() { std::fclose(f); }
  } close{f};
  // The file is flushed here because the closer cannot report an error. Without this a full disk
  // could go unnoticed until the file is closed.
  const bool ok = writedocument(state, score, parts) && std::fflush(f) == 0 && std::ferror(f) == 0;
  if (!ok) return "Xwritexml";
  KT_INSIST(state->text.indentationlevel == 0);
  return nullptr;
}

}  // namespace

errortag exptMXML_mscripttofile(MScriptScore* score, const filelocation* path) {
  return mscripttofile(&mxml10, score, path);
}

errortag exptMXML11_mscripttofile(MScriptScore* score, const filelocation* path) {
  return mscripttofile(&mxml11, score, path);
}

// For example, 210 mm with a main stave of 7 mm gives 210 * 40 / 7 = 1200 tenths. If no stave size
// is known the result is 0 instead of a division by zero.
int xmltenthsfrommm(const exptutil_layoutinfo& layout, double mm) {
  if (!(layout.mainstavesize > 0)) return 0;
  return static_cast<int>(std::lround(mm * 40 / layout.mainstavesize));
}
