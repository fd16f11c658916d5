/*
 * Builds a heap table of music symbols from a fixed list of names and codes, and draws a symbol as
 * a single character of the music font. InitSymbols has to run before FindSymbol can find
 * anything, and the pointers FindSymbol returns lead into that table, so they die with
 * DeleteSymbols. Drawing a symbol does not select the font here; that is the separate job of
 * SelectFont, which turns a size index into points and passes it on to MacSelectFont.
 */
#include "render/MusicFont.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "render/ScoreRenderer.h"

CMusicSymbol* CMusicFont::m_arraySymbol = nullptr;
int CMusicFont::m_nSymbolCount = 0;
int CMusicFont::m_nSelectedPoints = 0;

namespace {

// Names identify a row but codes do not: dot, rdot and staccato all share code 46.
struct SymbolRow {
  const char* name;
  uint16_t code;
};

// The symbol names and their character codes in the music font, in table order.
constexpr SymbolRow kSymbols[kMusicSymbolCount] = {
    {"chead", 65},       {"mhead", 67},        {"sbhead", 69},       {"bhead", 70},        {"xhead", 71},
    {"sharp", 35},       {"flat", 36},         {"dsharp", 37},       {"dflat", 38},        {"natural", 39},
    {"natsharp", 40},    {"natflat", 41},      {"tclef", 93},        {"aclef", 92},        {"bclef", 91},
    {"tab", 107},        {"tabs", 108},        {"dot", 46},          {"rdot", 46},         {"staccato", 46},
    {"accent", 116},     {"tenuto", 120},      {"plus", 119},        {"upbow", 122},       {"downbow", 121},
    {"fermatau", 118},   {"fermatad", 117},    {"marcatou", 113},    {"marcatod", 112},    {"staccatissu", 115},
    {"staccatissd", 114}, {"harmonic", 111},   {"xrest", 43},        {"brest", 44},        {"sbrest", 45},
    {"mrest", 47},       {"crest", 48},        {"qrest", 49},        {"sqrest", 50},       {"dsqrest", 51},
    {"hdsqrest", 52},    {"shdsqrest", 53},    {"flagd1", 97},       {"flagd2", 99},       {"flagd3", 101},
    {"flagd4", 103},     {"flagd5", 105},      {"flagu1", 98},       {"flagu2", 100},      {"flagu3", 102},
    {"flagu4", 104},     {"flagu5", 106},      {"repeatdots", 125},  {"bracket1", 123},    {"clefs8", 78},
    {"clefs15", 79},     {"44", 80},           {"24", 81},           {"timecount0", 90},   {"timecount1", 89},
    {"timecount2", 88},  {"timecount3", 87},   {"timecount4", 86},   {"timecount5", 85},   {"timecount6", 84},
    {"timecount7", 83},  {"timecount8", 82},   {"ts0", 54},          {"ts1", 55},          {"ts2", 56},
    {"ts3", 57},         {"ts4", 58},          {"ts5", 59},          {"ts6", 60},          {"ts7", 61},
    {"ts8", 62},         {"ts9", 63},          {"pedalengage", 161}, {"pedalrelease", 162}, {"trill", 168},
    {"mordentu", 169},   {"mordentl", 170},    {"turn", 172},        {"turni", 174},       {"coda", 176},
    {"segno", 177},
};

}  // namespace

bool CMusicSymbol::IsCalled(const char* name) const {
  return m_pszName && name && std::strcmp(m_pszName, name) == 0;
}

// alt steps through neighbouring characters: ts0 (54) with alt 3 draws code 57, the same as ts3. y
// is negated because document y runs upward. The port's foreground colour is put back afterwards,
// even when BlankDraw suppresses the text.
void CMusicSymbol::Draw(double x, double y, int, int alt) const {
  char16_t text[2] = {char16_t(m_nCode + alt), 0};
  RGBColor saved;
  GetForeColor(&saved);
  RGBColor current = CurrColour;
  RGBForeColor(&current);
  if (!BlankDraw) CScoreRenderer::UniTextOut(nullptr, x, -y, text, 1);
  RGBForeColor(&saved);
}

void CMusicSymbol::DrawUnscaled(GrafPtr port, int x, int y) const {
  char16_t text[2] = {char16_t(m_nCode), 0};
  ::UniTextOut(port, x, y, text, 1);
}

void CMusicFont::InitSymbols() {
  // The count doubles as the "already built" flag, so repeated calls neither leak nor rebuild the
  // table. DeleteSymbols zeroes it, which lets a later call build afresh.
  if (m_nSymbolCount != 0) return;
  m_nSymbolCount = kMusicSymbolCount;
  m_arraySymbol = new CMusicSymbol[kMusicSymbolCount];
  for (int i = 0; i < kMusicSymbolCount; ++i) m_arraySymbol[i].Init(kSymbols[i].name, kSymbols[i].code);
  assert(m_nSymbolCount == kMusicSymbolCount);
}

void CMusicFont::DeleteSymbols() {
  if (!m_arraySymbol) return;
  m_nSymbolCount = 0;
  delete[] m_arraySymbol;
  m_arraySymbol = nullptr;
}

// Linear search by exact, case-sensitive name; null for an unknown or null name, or while the
// table is not built.
CMusicSymbol* CMusicFont::FindSymbol(const char* name) {
  for (int i = 0; i < m_nSymbolCount; ++i)
    if (m_arraySymbol[i].IsCalled(name)) return &m_arraySymbol[i];
  return nullptr;
}

void CMusicFont::SelectFont(int size, bool direct) {
  if (!direct) {
    // An index outside 0 to 2 falls back to the large staff size instead of reading past the point
    // size table.
    if (size < 0 || size > 2) size = MUSICFONT_POINTSIZE_LARGE_STAFF;
    size = MUSICFONT_POINTSIZE[size];
  }
  MacSelectFont(size, direct);
}

void CMusicFont::MacSelectFont(int size, bool direct) {
  // The family name as a length-prefixed 8-bit string.
  static Str255 name;
  const char16_t* family = LPCTSTR_KANTELO_FONTNAME;
  int n = 0;
  // Stops at 255 characters, the most a length byte can count, and keeps only the low 8 bits of
  // each character. "Kantelo Extra" gives a length byte of 13.
  while (family[n] && n < 255) {
    name[n + 1] = uint8_t(family[n]);
    ++n;
  }
  name[0] = uint8_t(n);
  short font = GetFontFromPString(name);
  m_nSelectedPoints = int(CScoreRenderer::GetMacFontSize(size, direct));
  Font_SetFont(font, 0, m_nSelectedPoints);
}
