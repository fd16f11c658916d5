// The music font "Kantelo Extra": the table from symbol names to character codes, the font's
// selection at the size a stave and the zoom call for, and the drawing of one symbol.
#pragma once
#include <cstdint>

#include "host/quickdraw/QuickDraw.h"

// The music font's family name.
inline constexpr const char16_t* LPCTSTR_KANTELO_FONTNAME = u"Kantelo Extra";
constexpr int kMusicSymbolCount = 86;

class CMusicSymbol {
 public:
  void Init(const char* name, uint16_t code) {
    m_pszName = name;
    m_nCode = code;
  }
  bool IsCalled(const char* name) const;
  const char* Name() const { return m_pszName; }
  uint16_t Code() const { return m_nCode; }
  // Draws the character code + alt with its origin at the document point (x, y), y upward,
  // in the current foreground colour (the colour argument is not used).
  void Draw(double x, double y, int colour, int alt) const;
  // The character at pixel (x, y) of the port in the font selected there.
  void DrawUnscaled(GrafPtr port, int x, int y) const;

 private:
  const char* m_pszName = nullptr;
  uint16_t m_nCode = 0;
};

class CMusicFont {
 public:
  CMusicFont() = delete;
  static void InitSymbols();
  static void DeleteSymbols();
  static CMusicSymbol* FindSymbol(const char* name);
  // Selects the font: size is a size index unless direct, then a point size.
  static void SelectFont(int size, bool direct);
  static void MacSelectFont(int size, bool direct);
  // The font is an installed font: nothing to load or unload.
  static void LoadMusicFont() {}
  static void UnloadMusicFont() {}
  static void LoadMusicFontInSize(int) {}
  static void SelectFont(unsigned) {}
  static void DeselectFont() {}
  static int SymbolCount() { return m_nSymbolCount; }
  // The point size the last selection set (for tests and the symbol list).
  static int SelectedPointSize() { return m_nSelectedPoints; }

 private:
  static CMusicSymbol* m_arraySymbol;
  static int m_nSymbolCount;
  static int m_nSelectedPoints;
};
