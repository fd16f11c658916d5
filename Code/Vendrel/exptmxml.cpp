#include "exptmxml.h"

#include <algorithm>
#include <cstring>

#include "environ.h"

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
