#include "exptmxml.h"

#include <algorithm>
#include <cstring>

#include "environ.h"
#include "exptutil.h"
#include "intmath.h"

// ---- The text layer ----

bool mxml_writeline(mxmltext* t, const char* text) {
  if (!t->ok) return false;
  for (int i = 0; i < t->indentationlevel && t->ok; ++i) t->ok = std::fputc('\t', t->file) != EOF;
  if (t->ok) t->ok = std::fputs(text, t->file) >= 0 && std::fputc('\n', t->file) != EOF;
  if (t->ok) t->ok = std::ferror(t->file) == 0;
  return t->ok;
}

bool mxml_writelinedeeper(mxmltext* t, const char* text) {
  if (!mxml_writeline(t, text)) return false;
  ++t->indentationlevel;
  return true;
}

bool mxml_higherwriteline(mxmltext* t, const char* text) {
  if (!t->ok) return false;
  --t->indentationlevel;
  return mxml_writeline(t, text);
}

bool mxml_writetextelement(mxmltext* t, const char* name, const char* value) {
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
  if (!t->ok) return false;
  t->ok = std::fputs("<!--===================================================-->\n", t->file) >= 0 &&
          std::ferror(t->file) == 0;
  return t->ok;
}

// ---- Texts and names ----

std::string textISOtoUTF8(const char* text) {
  std::string out;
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
        if (c >= 32 && c <= 126) {
          out += char(c);
        } else if (c >= 160 && c <= 254) {
          out += char(0xC0 + (c >> 6));
          out += char(0x80 + (c & 0x3F));
        }
    }
  }
  return out;
}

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
  KT_INSIST(step >= 0 && step <= 6);
  return "CDEFGAB"[step];
}

// ---- Chord symbols ----

namespace {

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
static_assert(sizeof harmonyrows / sizeof harmonyrows[0] == 61);

bool isstepletter(char c) { return c >= 'A' && c <= 'G'; }

}  // namespace

mxmlharmony mxml_parseharmony(const char* text) {
  // The engine's own sharp and flat signs stand for "#" and "b".
  std::string s = text;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) == 0x87) c = '#';
    if (static_cast<unsigned char>(c) == 0x88) c = 'b';
  }
  mxmlharmony h;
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
  const std::string suffix = s.substr(at);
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
  counts->assign(std::max(0, bar->nofsymbols), mxmlbeamcounts{});
  auto chordat = [&](int i) -> const MScriptChord* {
    return bar->symbols[i].tag == msym_chord ? &bar->symbols[i].chord : nullptr;
  };
  for (int i = 0; i < bar->nofsymbols; ++i) {
    const MScriptChord* c = chordat(i);
    if (c == nullptr || mscrptio_chordisarest(c) || c->beam.nofnodes <= 1) continue;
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
    b.backwardhooks = std::max(0, l - dl);
    b.forwardhooks = std::max(0, r - dr);
    const int left = l - b.backwardhooks, right = r - b.forwardhooks;
    b.continuing = std::min(left, right);
    b.beginning = std::max(0, right - left);
    b.ending = std::max(0, left - right);
  }
}

// ---- The writer's state and the notes of a chord ----

void mxml_resetstate(mxmlstate* state, std::FILE* file) {
  const bool version11 = state->version11;
  *state = mxmlstate{};
  state->text.file = file;
  state->version11 = version11;
}

void mxml_resethairpins(mxmlstate* state) {
  for (mxmlhairpin& h : state->hairpins) h = mxmlhairpin{};
}

long mxml_divisions(const mxmlstate* state, niffrat t) {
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
  return mxml_writelinedeeper(&s->text, "<pitch>") &&
         mxml_writetextelement(&s->text, "step", std::string(1, xmlnotefromnumberinscale(p.step)).c_str()) &&
         (p.alter == 0 || mxml_writeintelement(&s->text, "alter", p.alter)) &&
         mxml_writeintelement(&s->text, "octave", p.octave - 1) && mxml_higherwriteline(&s->text, "</pitch>");
}

bool writerestpositiondata(mxmlstate* s, const MScriptChord& c) {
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
  int ending = -1, starting = -1;
  exptutil_gettiesatnote(at.score, at.page, at.system, at.stave, at.bar, at.symbol, j, &ending, &starting);
  return (starting < 0 || line(s, "<tie type=\"start\"/>")) && (ending < 0 || line(s, "<tie type=\"stop\"/>"));
}

bool writevoicenumber(mxmlstate* s, const MScriptChord& c) {
  s->lastmxmlvoiceoutput = c.voiceID + 1;
  return mxml_writeintelement(&s->text, "voice", c.voiceID + 1);
}

bool writenoteresttype(mxmlstate* s, const mxmlat& at, const MScriptChord& c) {
  const niffrat bartime = barof(at).bartime;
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
  if (a <= 0 || a > 7) return s->text.ok;
  return mxml_writetextelement(&s->text, "accidental", names[a]);
}

bool writenotetimemodification(mxmlstate* s, const mxmlat& at, const MScriptChord& c) {
  if (niffratisimpossible(c.tuplettransform)) return s->text.ok;
  const int num = getniffrattop(c.tuplettransform), den = getniffratbottom(c.tuplettransform);
  if (num == den) return s->text.ok;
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
  if (at.symbol >= static_cast<int>(s->beams.size())) return s->text.ok;
  const mxmlbeamcounts& b = s->beams[at.symbol];
  const std::pair<int, const char*> kinds[] = {{b.continuing, "continue"},
                                               {b.beginning, "begin"},
                                               {b.ending, "end"},
                                               {b.forwardhooks, "forward hook"},
                                               {b.backwardhooks, "backward hook"}};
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
  return a.page == b.page && a.system == b.system && a.stave == b.stave && a.bar == b.bar && a.symbol == b.symbol;
}

// The note of the chord a slur end is written at: the note it is attached to, or the first.
int slurnote(const MScriptScore* score, const MScriptSymbolIndex& end) {
  const MScriptChord& c = mscrutil_symbolfromindex(score, end)->chord;
  return end.note >= 0 && end.note < c.nofnotes ? end.note : 0;
}

bool writenoteslurdata(mxmlstate* s, const mxmlat& at, int j) {
  const MScriptSystem& sys = at.score->pages[at.page].systems[at.system];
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
    if (lo != ro) return false;
    return !split || l->chord.stemup == r->chord.stemup;
  };
  auto orientation = [&](int k) { return sys.slurs[k].radius < 0 ? "over" : "under"; };
  int found[10];
  const int ends = exptutil_getslurendsatnote(at.score, at.page, at.system, at.stave, at.bar, at.symbol, found);
  for (int e = 0; e < ends; ++e) {
    MScriptSymbolIndex left, right;
    if (!usable(found[e], &left, &right) || slurnote(at.score, right) != j) continue;
    auto it = std::find_if(s->slurs.begin(), s->slurs.end(), [&](const mxmlslur& r) {
      return sameindex(r.left, left) && sameindex(r.right, right);
    });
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
    if (static_cast<int>(s->slurs.size()) >= mxml_maxslurs) continue;
    int number = 1;
    while (std::any_of(s->slurs.begin(), s->slurs.end(), [&](const mxmlslur& r) { return r.number == number; }))
      ++number;
    s->slurs.push_back({left, right, number});
    if (!line(s, "<slur type=\"start\" number=\"" + std::to_string(number) + "\" orientation=\"" +
                     orientation(found[e]) + "\"/>"))
      return false;
  }
  return s->text.ok;
}

bool writegraphictupletdata(mxmlstate* s, const mxmlat& at, const MScriptChord& c) {
  MScriptBar& bar = at.score->pages[at.page].systems[at.system].staves[at.stave].bars[at.bar];
  if (!(at.firstpart && at.lastpart) && exputil_barcontainssplituplets(&bar)) return s->text.ok;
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
  if (!grace && j == 0 && c.tupletID >= 0 && !writegraphictupletdata(s, at, c)) return false;
  return mxml_higherwriteline(&s->text, "</notations>");
}

bool writelyricsyllablesat(mxmlstate* s, const mxmlat& at) {
  const MScriptStave& st = at.score->pages[at.page].systems[at.system].staves[at.stave];
  for (int a = 0; a < st.noflyriclines; ++a) {
    const MScriptLyricLine& l = st.lyriclines[a];
    bool& hyphen = s->versehyphens[std::min(a, mxml_maxverses - 1)];
    for (int e = 0; e < l.nofelements; ++e) {
      const MScriptLyricElement& el = l.elements[e];
      if (el.attachbar != at.bar || el.attachsymbol != at.symbol || el.text[0] == 0) continue;
      std::string text = el.text;
      if (text.find_first_not_of('-') == std::string::npos) {
        hyphen = true;
        continue;
      }
      const bool h = text.back() == '-';
      if (h) text.pop_back();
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

bool writechorddata(mxmlstate* state, const mxmlat& at, long* cursor) {
  const MScriptChord& c = chordof(at);
  *cursor += mxml_divisions(state, mscrptio_chordduration(&c));
  const bool grace = mscrptio_chordisgrace(&c);
  const bool rest = mscrptio_chordisarest(&c);
  for (int j = 0; j < c.nofnotes; ++j) {
    if (!mxml_writelinedeeper(&state->text, "<note>")) return false;
    if (grace && !line(state, c.stemslash ? "<grace slash=\"yes\"/>" : "<grace/>")) return false;
    if (j > 0 && !line(state, "<chord/>")) return false;
    if (!(rest ? writerestpositiondata(state, c) : writepitchdata(state, c, j))) return false;
    if (!grace && !(writedurationdata(state, c) && writenotesoundtiedata(state, at, j))) return false;
    if (!(writevoicenumber(state, c) && writenoteresttype(state, at, c) && writeaugdots(state, c) &&
          writenoteaccidental(state, c, j)))
      return false;
    if (!grace && !writenotetimemodification(state, at, c)) return false;
    if (!writestemdirection(state, c)) return false;
    if (at.nofstaves == 2 && !mxml_writeintelement(&state->text, "staff", at.staffindex + 1)) return false;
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

int placementofrow(int row) { return row < 32 ? mxml_above : mxml_below; }

int defaulty(int row) { return idiv(-10 * row, 16); }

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
  const bool italic = t.style == 2 || t.style == 3 || t.style == 6 || t.style == 7 || t.style == 10 || t.style == 11;
  return directiontype(s, "<words default-y=\"" + std::to_string(defaulty(t.abot)) + "\" font-style=\"" +
                              (italic ? "italic" : "normal") + "\">" + textISOtoUTF8(t.text) + "</words>");
}

bool flowcontrolbefore(const mxmlat& at, const MScriptFlowControl& f, int placement) {
  return iscodaorsegno(f) && f.startbar == at.bar && f.startsymbol == at.symbol && placementofrow(f.r) == placement;
}

bool hairpinstartbefore(const mxmlat& at, const MScriptDynamic& d, int placement) {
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

bool writexmlharmonysat(mxmlstate* state, const mxmlat& at) {
  const MScriptStave& st = staveof(at);
  if (!mxml_writelinedeeper(&state->text, "<harmony>")) return false;
  for (int i = 0; i < st.noftexts; ++i)
    if (isharmonyat(at, st.texts[i]) && !writeharmonychord(state, st.texts[i])) return false;
  return mxml_higherwriteline(&state->text, "</harmony>");
}
