// The QVX file: the manuscript model written as nested named blocks of key/value pairs, and
// read back. See mscrptio.h for the format's entry points.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "environ.h"
#include "getfpath.h"
#include "heapmem.h"
#include "intmath.h"
#include "mscrptio.h"

// Writes a score as a text stream of named, braced blocks and reads such a stream back into a
// newly allocated score. Both directions work through this one stream, which the two entry points
// open, close and set back to null, so one read or write must end before another starts. The
// helpers signal trouble by throwing, and the entry points turn that into an error tag. The
// writers lay down tokens in the shape the readers expect, so a change to one side needs its match
// on the other. While reading, the file size and the file header are shared state too, and both
// must be set before the score's blocks are read.
std::FILE* mscript_iofp = nullptr;

namespace {

// At 26 characters this is shorter than maxtoken, so token() returns it whole and readfile can
// compare it in one step.
constexpr const char* magicword = "MalvoricMusicOCROutputFile";
// Written into each header and also the highest version readfile accepts.
constexpr int fileversion = 3100;
// Files of this version or older wrote lyric heights in other units.
constexpr int lastoldlyricversion = 2010;
// Takes the place of the height read for a lyric line in a file of version lastoldlyricversion or
// older.
constexpr int oldlyricheight = 40;
// The longest token the reader takes at once; a longer run of characters is several tokens.
constexpr int maxtoken = 32;
// Largest magnitudes the reader accepts where later steps index tables or build rationals.
constexpr int maxkey = 7;
// Equals the last index of the dotn and dotd tables in durationfits, which are indexed by the dot
// count without a further check.
constexpr int maxdots = 3;
// Bounds the shift in durationfits. With 8 flags a denominator of 4 becomes 4 << 8 = 1024, and
// three dots bring it to 8192, still within maxrational.
constexpr int maxflagsorbeams = 8;
// Limits pitchposn of a clef and p of a note, in both directions from zero.
constexpr int maxposition = 99;
// The largest signed 16-bit value, because readrational packs numerator and denominator into 16
// bits each.
constexpr int maxrational = 32767;

// The zero defaults matter: a header block without a version key counts as version 0, and so falls
// under the old lyric height rule.
struct fileheader {
  int version = 0;
  int characterencoding = 0;
};

// The file header read last.
fileheader theheader;

// ---- Word tables ----

int wordvalue(mscrptio_enumkind kind, const char* word) {
  // A linear, case-sensitive search. A word's index in its table is the value itself, so as long
  // as the words of a kind differ, reading undoes what mscrptio_enumword wrote. An unknown word
  // gives -1, which readword turns into a syntax failure.
  for (int i = 0; i < mscrptio_enumcount(kind); ++i)
    if (std::strcmp(mscrptio_enumword(kind, i), word) == 0) return i;
  return -1;
}

}  // namespace

// The functions from text share the signature int(const char*), so that readword and readmark can
// take whichever one suits the field as a pointer.
int clefshapefromtext(const char* word) { return wordvalue(mscrptio_enumkind::clef, word); }
const char* textualclefshape(int value) { return mscrptio_enumword(mscrptio_enumkind::clef, value); }
int noteshapefromtext(const char* word) { return wordvalue(mscrptio_enumkind::shape, word); }
const char* textualnoteshape(int value) { return mscrptio_enumword(mscrptio_enumkind::shape, value); }
int accidfromtext(const char* word) { return wordvalue(mscrptio_enumkind::accidental, word); }
const char* textualaccid(int value) { return mscrptio_enumword(mscrptio_enumkind::accidental, value); }
int barlinetypefromtext(const char* word) { return wordvalue(mscrptio_enumkind::barline, word); }
const char* textualbarlinetype(int value) { return mscrptio_enumword(mscrptio_enumkind::barline, value); }
int dynamictypefromtext(const char* word) { return wordvalue(mscrptio_enumkind::dynamic, word); }
const char* textualdynamictype(int value) { return mscrptio_enumword(mscrptio_enumkind::dynamic, value); }
int flowcontroltypefromtext(const char* word) { return wordvalue(mscrptio_enumkind::flowcontrol, word); }
const char* textualflowcontroltype(int value) {
  return mscrptio_enumword(mscrptio_enumkind::flowcontrol, value);
}
int floatingsymboltypefromtext(const char* word) { return wordvalue(mscrptio_enumkind::floatingsymbol, word); }
const char* textualfloatingsymboltype(int value) {
  return mscrptio_enumword(mscrptio_enumkind::floatingsymbol, value);
}
int charencodingfromtext(const char* word) { return wordvalue(mscrptio_enumkind::charencoding, word); }
const char* textualcharencoding(int value) {
  return mscrptio_enumword(mscrptio_enumkind::charencoding, value);
}
// Three results, not two: only the exact spellings "True" and "False" count, and -1 tells readbool
// that the token was neither.
int booleanfromtext(const char* word) {
  if (std::strcmp(word, "True") == 0) return 1;
  if (std::strcmp(word, "False") == 0) return 0;
  return -1;
}
const char* textualboolean(bool value) { return value ? "True" : "False"; }

// Zero until a header has been read. The header is reset only after the magic word has matched, so
// a read that fails on that word leaves the version of the file before it.
int mscrptio_lastfileversion() { return theheader.version; }

// =============================================================================================
// Writing

namespace {

// Thrown by the writer at the first print that fails.
struct writefailure {};

void put(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formatted output of the writers passes through here, and a negative result from vfprintf is
// thrown as writefailure, so no block writer has to test for errors. va_end comes before the throw
// because the argument list must be closed on both ways out.
void put(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vfprintf(mscript_iofp, format, args);
  va_end(args);
  if (n < 0) throw writefailure{};
}

// The name serves as the key when the block sits inside another block, and as the element name
// when it sits in an array. readstruct takes over at the "{".
void beginstruct(const char* name) { put("%s\n{\n", name); }
void endstruct() { put("}\n"); }
// Affects layout only, since token() skips any white space between tokens.
void newline() { put("\n"); }
// The count has to come before the elements, because readarraycount allocates from it. It must be
// above zero: the reader refuses an array of none, so callers leave an empty array out altogether.
void beginarray(const char* name, int count) { put("%s\n{\nnof %d\n", name, count); }
void endarray() { put("\n}\n"); }

// The space after the value is what separates it from the next key. Without it "top 5 left 7"
// would run together and be read as other tokens.
void putint(const char* key, int v) { put("%s %d ", key, v); }
void putbool(const char* key, int v) { put("%s %s ", key, textualboolean(v != 0)); }
void putword(const char* key, const char* word) { put("%s %s ", key, word); }
// No blanks around the slash, as readpair expects the whole "3/4" in a single token. The same
// holds for the comma in putpoint, where r comes first and c second.
void putrational(const char* key, niffrat r) { put("%s %d/%d ", key, getniffrattop(r), getniffratbottom(r)); }
void putpoint(const char* key, MScriptPoint p) { put("%s %d,%d ", key, p.r, p.c); }
// A quote inside the text is doubled, so that a lone quote can mark the end: a"b goes out as
// "a""b". A null text is written as an empty string and reads back as one, not as null. The key
// must end in "$", since skipvalue tells strings from other values by that sign.
void putstring(const char* key, const char* text) {
  put("%s \"", key);
  for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
    if (std::fputc(*c, mscript_iofp) == EOF) throw writefailure{};
    if (*c == '"' && std::fputc('"', mscript_iofp) == EOF) throw writefailure{};
  }
  put("\" ");
}

void writeclef(const MScriptClef& c) {
  beginstruct("clef");
  putword("shape", textualclefshape(c.shape));
  putpoint("centre", c.centre);
  putint("pitchposn", c.pitchposn);
  endstruct();
}

void writekeysig(const MScriptKeySig& k) {
  beginstruct("keysig");
  putint("key", k.key);
  putpoint("centre", k.centre);
  endstruct();
}

void writetimesig(const MScriptTimeSig& t) {
  beginstruct("timesig");
  putbool("showasalpha", t.showasalpha);
  putint("top", t.top);
  putint("bottom", t.bottom);
  putpoint("centre", t.centre);
  endstruct();
}

void writenote(const MScriptNote& n) {
  beginstruct("note");
  putword("shape", textualnoteshape(n.shape));
  putint("staveoffset", n.staveoffset);
  putint("p", n.p);
  putword("accid", textualaccid(n.accid));
  putint("accid_dc", n.accid_dc);
  putbool("normalside", n.normalside);
  endstruct();
}

void writechord(const MScriptChord& c) {
  beginstruct("chord");
  putbool("virtualstem", c.virtualstem);
  putbool("stemup", c.stemup);
  putbool("stemslash", c.stemslash);
  newline();
  putrational("tuplettransform", c.tuplettransform);
  putint("tupletID", c.tupletID);
  putint("nofmmrestbars", c.nofmmrestbars);
  newline();
  putbool("accent", c.accent);
  putbool("staccato", c.staccato);
  putbool("marcato", c.marcato);
  putbool("staccatissimo", c.staccatissimo);
  putbool("tenuto", c.tenuto);
  putbool("pause", c.pause);
  putbool("upbow", c.upbow);
  putbool("downbow", c.downbow);
  putbool("trill", c.trill);
  putbool("mordent", c.mordent);
  putbool("invmordent", c.invmordent);
  newline();
  putint("naugdots", c.naugdots);
  putint("nflags", c.nflags);
  putpoint("flagposn", c.flagposn);
  putint("headend", c.headend);
  // The beam is a block nested in the chord under its own key, so id and the node counts are
  // matched apart from the chord's keys.
  beginstruct("beam");
  putint("id", c.beam.id);
  putint("nofnodes", c.beam.nofnodes);
  putint("nofleft", c.beam.nofleft);
  putint("nofright", c.beam.nofright);
  endstruct();
  // Checked before the loop indexes the notes. The reader holds the count to the same upper limit,
  // so a larger one could not be read back.
  KT_INSIST(c.nofnotes >= 0 && c.nofnotes <= mscrptio_maxnotesinchord);
  if (c.nofnotes > 0) {
    beginarray("notes", c.nofnotes);
    for (int i = 0; i < c.nofnotes; ++i) writenote(c.notes[i]);
    endarray();
  }
  endstruct();
}

void writebarline(const MScriptBarline& b) {
  beginstruct("barline");
  putword("type", textualbarlinetype(b.type));
  putint("leftlinex", b.leftlinex);
  putint("rightlinex", b.rightlinex);
  putbool("invented", b.invented);
  endstruct();
}

// Writes the symbols of one tag as an array, in bar order.
template <class F>
void writesymbols(const MScriptBar& bar, unsigned char tag, const char* name, F&& writeone) {
  // Two passes, since the number of matching symbols must be written before the first of them. A
  // tag that does not occur writes nothing, as the reader rejects a count of zero.
  int count = 0;
  for (int i = 0; i < bar.nofsymbols; ++i) count += bar.symbols[i].tag == tag;
  if (count == 0) return;
  beginarray(name, count);
  for (int i = 0; i < bar.nofsymbols; ++i)
    if (bar.symbols[i].tag == tag) writeone(bar.symbols[i]);
  endarray();
}

// Symbols are grouped by kind, so the order within a kind is kept but not the order between kinds.
// readbar rebuilds the bar as clefs, key signatures, time signature, chords and barline, whatever
// the mixture was before.
void writebar(const MScriptBar& bar) {
  beginstruct("bar");
  writesymbols(bar, msym_clef, "clefs", [](const MScriptSymbol& s) { writeclef(s.clef); });
  writesymbols(bar, msym_keysig, "keysigs", [](const MScriptSymbol& s) { writekeysig(s.keysig); });
  // The format has room for one time signature in a bar, as a single block and not an array.
  // Searching from the end picks the last one, and any earlier ones are not written.
  for (int i = bar.nofsymbols - 1; i >= 0; --i)
    if (bar.symbols[i].tag == msym_timesig) {
      writetimesig(bar.symbols[i].timesig);
      break;
    }
  writesymbols(bar, msym_chord, "chords", [](const MScriptSymbol& s) { writechord(s.chord); });
  // The closing barline is the bar's last symbol; a bar still without one writes none and reads
  // back with a zero "Single" barline.
  if (bar.nofsymbols > 0 && bar.symbols[bar.nofsymbols - 1].tag == msym_barline)
    writebarline(bar.symbols[bar.nofsymbols - 1].barline);
  endstruct();
}

void writelyricline(const MScriptLyricLine& l) {
  beginstruct("lyricline");
  putint("abot", l.abot);
  putint("height", l.height);
  putint("style", l.style);
  // A line without elements leaves the array out, and the reader then keeps the element count it
  // set as a default.
  if (l.nofelements > 0) {
    beginarray("elements", l.nofelements);
    for (int i = 0; i < l.nofelements; ++i) {
      const MScriptLyricElement& e = l.elements[i];
      beginstruct("lyricelement");
      putbool("extender", e.extender);
      putint("c0", e.c0);
      putint("c1", e.c1);
      putstring("text$", e.text);
      putint("midc", e.midc);
      endstruct();
    }
    endarray();
  }
  endstruct();
}

void writetext(const MScriptStaveText& t) {
  beginstruct("text");
  putint("abot", t.abot);
  putint("c0", t.c0);
  putint("c1", t.c1);
  putint("height", t.height);
  putint("style", t.style);
  putint("type", t.type);
  putstring("text$", t.text);
  endstruct();
}

// Shared by dynamics and flow controls, which have the same position fields but draw their type
// words from different tables, so the caller passes the word already looked up. The attachment
// fields are not written; readmark sets them to -1.
template <class T>
void writemark(const char* name, const T& m, const char* word) {
  beginstruct(name);
  putword("type", word);
  putint("c", m.c);
  putint("c0", m.c0);
  putint("c1", m.c1);
  putint("r", m.r);
  endstruct();
}

// The element name is passed on to writeone for writers that have none of their own, such as
// writemark. The lambdas that ignore it call a function that names its block itself, and that name
// must equal the one the reader gives to readelements.
template <class T, class F>
void writearray(const char* name, const char* element, const T* items, int count, F&& writeone) {
  if (count <= 0) return;
  beginarray(name, count);
  for (int i = 0; i < count; ++i) writeone(element, items[i]);
  endarray();
}

void writestave(const MScriptStave& s) {
  beginstruct("stave");
  putint("top", s.top);
  putint("left", s.left);
  putint("width", s.width);
  putint("size", s.size);
  putbool("voicessplit", s.voicessplit);
  putbool("joinedtobelow", s.joinedtobelow);
  putint("stavelink", s.stavelink);
  putbool("invented", s.invented);
  writearray("bars", "bar", s.bars, s.nofbars, [](const char*, const MScriptBar& b) { writebar(b); });
  writearray("lyriclines", "lyricline", s.lyriclines, s.noflyriclines,
             [](const char*, const MScriptLyricLine& l) { writelyricline(l); });
  writearray("texts", "text", s.texts, s.noftexts, [](const char*, const MScriptStaveText& t) { writetext(t); });
  writearray("dynamics", "dynamic", s.dynamics, s.nofdynamics, [](const char* n, const MScriptDynamic& d) {
    writemark(n, d, textualdynamictype(d.type));
  });
  writearray("flowcontrols", "flowcontrol", s.flowcontrols, s.nofflowcontrols,
             [](const char* n, const MScriptFlowControl& f) { writemark(n, f, textualflowcontroltype(f.type)); });
  // These have a single point and no c0 and c1, so writemark does not fit them.
  writearray("floatingsymbols", "floatingsymbol", s.floatingsymbols, s.noffloatingsymbols,
             [](const char* n, const MScriptFloatingSymbol& f) {
               beginstruct(n);
               putword("type", textualfloatingsymboltype(f.type));
               putint("c", f.c);
               putint("r", f.r);
               endstruct();
             });
  endstruct();
}

void writesystem(const MScriptSystem& y) {
  beginstruct("system");
  putint("top", y.top);
  putint("left", y.left);
  putint("width", y.width);
  putint("height", y.height);
  writearray("staves", "stave", y.staves, y.nofstaves, [](const char*, const MScriptStave& s) { writestave(s); });
  writearray("slurs", "slur", y.slurs, y.nofslurs, [](const char* n, const MScriptSlurEtc& s) {
    beginstruct(n);
    putpoint("leftpt", s.leftpt);
    putpoint("rightpt", s.rightpt);
    putint("radius", s.radius);
    newline();
    endstruct();
  });
  endstruct();
}

void writepage(const MScriptPage& p) {
  beginstruct("page");
  putint("width", p.width);
  putint("height", p.height);
  putint("origwidth", p.origwidth);
  putint("origheight", p.origheight);
  putint("skewangle", p.skewangle);
  putint("rowoffset", p.rowoffset);
  putint("coloffset", p.coloffset);
  putint("spacing", p.spacing);
  // The path may be null. It is then written as an empty string, and readpage makes an allocated
  // empty string of it.
  putstring("imagefpath$", p.imagefpath);
  writearray("systems", "system", p.systems, p.nofsystems, [](const char*, const MScriptSystem& y) { writesystem(y); });
  endstruct();
}

void writescore(const MScriptScore& s) {
  // The magic word needs a line to itself, because readfile allows nothing but white space after
  // it on that line. The header block must follow before the score, as the reader wants its
  // version first.
  put("%s\n", magicword);
  beginstruct("fileheader");
  putint("version", fileversion);
  putword("characterencoding", textualcharencoding(mcharenc_ISO88591));
  endstruct();
  beginstruct("score");
  putstring("title$", s.title);
  newline();
  putint("unitsperstavespacing", mscrptio_unitsperstavespacing);
  putint("miditempo", s.miditempo);
  putint("midivelocity", s.midivelocity);
  putbool("midilyrics", s.midilyrics);
  putbool("midirepeats", s.midirepeats);
  putbool("preedit", s.preedit);
  newline();
  writearray("pages", "page", s.pages, s.nofpages, [](const char*, const MScriptPage& p) { writepage(p); });
  endstruct();
}

}  // namespace

// Returns null on success, else "Xmsopenw" when the file can't be opened or "Xmswrite" when a
// print or the close fails. The score must not be null. The shared stream is null again on each
// way out.
errortag mscrptio_outputscore(const MScriptScore* score, const filelocation* path) {
  mscript_iofp = getfpath_fopen(path, "w");
  if (mscript_iofp == nullptr) return "Xmsopenw";
  errortag tag = nullptr;
  try {
    writescore(*score);
  } catch (const writefailure&) {
    tag = "Xmswrite";
  } catch (...) {
    // A broken check in a record: the stream is closed before the unwinding goes on.
    std::fclose(mscript_iofp);
    mscript_iofp = nullptr;
    throw;
  }
  // Output is buffered, so a full disk may show only when the last bytes are flushed by the close.
  // The tag is set only if none is there yet.
  if (std::fclose(mscript_iofp) != 0 && tag == nullptr) tag = "Xmswrite";
  mscript_iofp = nullptr;
  return tag;
}

// =============================================================================================
// Reading

namespace {

// Thrown by the reader with the tag that ends the read.
struct readfailure {
  errortag tag;
};

// Unwinds from any depth of nested blocks straight to mscrptio_inputscore, which frees the partial
// score. Readers can therefore fail without cleaning up, provided that what they have allocated
// already hangs on the score.
[[noreturn]] void fail(errortag tag) { throw readfailure{tag}; }

// The size of the file being read, for the checks of array counts against what is left of it.
long long filebytes = 0;

// An unknown position counts as nothing left. A filebytes of zero, as after a failed fstat, gives
// zero or less, and then readarraycount refuses each array.
long long bytesleft() {
  long pos = std::ftell(mscript_iofp);
  return pos < 0 ? 0 : filebytes - pos;
}

// getc returns EOF both at the end and on a device error. ferror tells them apart, so that a bad
// read is not reported as a file cut short.
[[noreturn]] void failendofstream() { fail(std::ferror(mscript_iofp) ? "Xmsread" : "Xmstoken"); }

// The next token: white space skipped, then at most 32 non-blank characters.
std::string token() {
  int c;
  do c = std::getc(mscript_iofp);
  while (c != EOF && std::isspace(c));
  if (c == EOF) failendofstream();
  std::string t;
  while (c != EOF && !std::isspace(c)) {
    t += static_cast<char>(c);
    if (static_cast<int>(t.size()) == maxtoken) return t;
    c = std::getc(mscript_iofp);
  }
  // The white space after the token goes back into the stream. readfile depends on this: with the
  // newline after the magic word lost, its check of the first line would run on into the next line
  // and fail there.
  if (c != EOF) std::ungetc(c, mscript_iofp);
  else if (std::ferror(mscript_iofp)) fail("Xmsread");
  return t;
}

void require(const char* expected, errortag tag) {
  if (token() != expected) fail(tag);
}

// A decimal integer with an optional sign; characters after the digits are ignored, and a value
// beyond the int range is held at its end.
int readint() {
  // Text without leading digits gives 0 and "12abc" gives 12. strtoll holds a value too large for
  // it at its own limit, so the two comparisons bring "99999999999999999999" to INT_MAX.
  std::string t = token();
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

// The same, which must lie in lo .. hi.
int readintin(int lo, int hi) {
  int v = readint();
  if (v < lo || v > hi) fail("Xmssyntax");
  return v;
}

unsigned char readbool() {
  int v = booleanfromtext(token().c_str());
  if (v < 0) fail("Xmssyntax");
  return static_cast<unsigned char>(v);
}

// fromtext must return a negative value for a word it does not know; anything else is taken as the
// field's value.
int readword(int (*fromtext)(const char*)) {
  int v = fromtext(token().c_str());
  if (v < 0) fail("Xmssyntax");
  return v;
}

// A signed decimal number of 1 to 5 digits in -32767 .. 32767 at text[*i], which moves past it.
bool parsepart(const std::string& text, std::size_t* i, int* out) {
  // Works on a copy of the position, so *i and *out change only on success.
  std::size_t k = *i;
  bool negative = false;
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';
  std::size_t start = k;
  long v = 0;
  // Taking at most six digits keeps v at or below 999999, which can't overflow a long. A seventh
  // digit stays in the text, where readpair finds it in place of the separator or the end and
  // fails.
  while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])) && k - start < 6)
    v = v * 10 + (text[k++] - '0');
  if (k == start || v > maxrational) return false;
  *out = negative ? -static_cast<int>(v) : static_cast<int>(v);
  *i = k;
  return true;
}

// "a<separator>b", both in -32767 .. 32767 and nothing else in the token.
void readpair(char separator, int* a, int* b) {
  std::string t = token();
  std::size_t i = 0;
  // The tests run in this order so that t[i] is looked at only when i is inside the token. For
  // "3/4" the first part stops at i = 1, the slash is stepped over, and the second part must end
  // at i = 3.
  if (!parsepart(t, &i, a) || i >= t.size() || t[i] != separator) fail("Xmssyntax");
  ++i;
  if (!parsepart(t, &i, b) || i != t.size()) fail("Xmssyntax");
}

// A rational as the engine holds it: the numerator in the low 16 bits, the denominator (never
// negative) above them; "0/0" is the unknown value.
niffrat readrational() {
  int n = 0, d = 0;
  readpair('/', &n, &d);
  if (d < 0) fail("Xmssyntax");
  // 1/4 becomes (4 << 16) | 1 = 262145. The mask matters for a negative numerator: -1 is cut to
  // 0xFFFF, so that -1/4 gives 327679 and its sign bits do not overwrite the denominator.
  return static_cast<niffrat>((static_cast<unsigned int>(d) << 16) | (static_cast<unsigned int>(n) & 0xFFFFu));
}

// A time within a bar: unknown, or not negative.
niffrat readtime() {
  niffrat r = readrational();
  if (!niffratisimpossible(r) && getniffrattop(r) < 0) fail("Xmssyntax");
  return r;
}

MScriptPoint readpoint() {
  MScriptPoint p{};
  readpair(',', &p.r, &p.c);
  return p;
}

// Only the column is held to zero or more. The row may be negative here, unlike in readimagepoint.
MScriptPoint readstavepoint() {
  MScriptPoint p = readpoint();
  if (p.c < 0) fail("Xmsstavept");
  return p;
}

MScriptPoint readimagepoint() {
  MScriptPoint p = readpoint();
  if (p.r < 0 || p.c < 0) fail("Xmsimagept");
  return p;
}

// A quoted string with doubled quotes for quotes. The character after the closing quote is
// left for the next read.
std::string readstring() {
  int c;
  do c = std::getc(mscript_iofp);
  while (c != EOF && std::isspace(c));
  if (c == EOF) failendofstream();
  if (c != '"') fail("Xmsnodq");
  std::string s;
  for (;;) {
    c = std::getc(mscript_iofp);
    if (c == EOF) failendofstream();
    if (c == '"') {
      // One character of lookahead decides whether the quote closes the string. If the next
      // character is a quote too, the pair adds a single quote to the text; if not, that character
      // is put back. A closing quote right at the end of the file is accepted.
      int next = std::getc(mscript_iofp);
      if (next != '"') {
        if (next != EOF) std::ungetc(next, mscript_iofp);
        else if (std::ferror(mscript_iofp)) fail("Xmsread");
        return s;
      }
    }
    s += static_cast<char>(c);
  }
}

// A string cut to a field of size bytes (size - 1 characters and a NUL).
void readstringinto(char* field, int size) {
  // The whole string is taken from the stream before it is cut, so the next read starts after the
  // closing quote however short the field is. The size must be at least 1, to leave room for the
  // NUL.
  std::string s = readstring();
  std::size_t n = std::min(s.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(field, s.data(), n);
  field[n] = '\0';
}

bool endsindollar(const std::string& key) { return !key.empty() && key.back() == '$'; }

// Skips the value of an unknown key: a string for a key ending in "$", else one token, which
// when it is "{" opens a block of keys and values (blocks nest) skipped to its "}". The nesting
// is counted, not followed by recursion, so no depth of braces exhausts the stack.
void skipvalue(const std::string& key) {
  if (endsindollar(key)) {
    readstring();
    return;
  }
  if (token() != "{") return;
  // After the "{" of an unknown block, "a 1 b { c 2 } }" goes like this: a and its value 1 are
  // passed, b opens a block and depth becomes 2, c and 2 are passed, and the two closing braces
  // bring it to 1 and 0. Arrays need no case of their own, as "nof 3" and "bar { ... }" also read
  // as key and value. If the file ends first, token() fails.
  long depth = 1;
  while (depth > 0) {
    std::string k = token();
    if (k == "}") {
      --depth;
    } else if (endsindollar(k)) {
      readstring();
    } else if (token() == "{") {
      ++depth;
    }
  }
}

// Reads the keys of a struct after its "{" up to its "}", handing each to known, which returns
// false for a key it does not know.
template <class F>
void readstruct(F&& known) {
  // The callback must take the whole value of each key it knows, or the next token would be
  // mistaken for a key. Keys may come in any order. One that is absent leaves its default, and one
  // that is repeated is simply handled again, so callbacks that own memory must release the
  // earlier value.
  require("{", "Xmssyntax");
  for (;;) {
    std::string key = token();
    if (key == "}") return;
    if (!known(key)) skipvalue(key);
  }
}

// Reads "{ nof N" of an array of elements named element: the count, checked against what is
// left of the file (each element takes at least its name and two braces) and against most.
int readarraycount(const char* element, int most = INT_MAX) {
  require("{", "Xmssyntax");
  require("nof", "Xmssyntax");
  // A count that is no number reads as 0 and is refused below.
  int count = readint();
  long long least = static_cast<long long>(std::strlen(element)) + 2;
  // For "note" each element needs at least 4 + 2 = 6 bytes, so with 600 bytes left a count above
  // 100 is refused. This keeps a short file from asking for a huge allocation.
  if (count <= 0 || count > most || count > bytesleft() / least) fail("Xmssyntax");
  return count;
}

// Reads the elements of an array after its count: each its name and its struct, then "}".
template <class F>
void readelements(const char* element, int count, F&& readone) {
  // readone must consume exactly one struct, from "{" to "}". With too few elements the closing
  // brace is met in place of a name, and with too many the name is met in place of the brace; both
  // fail with "Xmsarrsyn".
  for (int i = 0; i < count; ++i) {
    if (token() != element) fail("Xmsarrsyn");
    readone(i);
  }
  require("}", "Xmsarrsyn");
}

// Reads an array into an engine array, freeing the one a repeated key left; the count is kept
// from the allocation on, so that a read that fails frees what it holds.
template <class T, class F>
void readarray(const char* element, T** items, int* count, void (*freeitems)(T**, int*), F&& readone) {
  freeitems(items, count);
  int n = readarraycount(element);
  // Zeroed because a failure may come when only some elements have been read. The free functions
  // then go over all n of them, and the inner pointers and counts of the unread ones must be null
  // and zero, not leftovers.
  if (!heapmem_zalloc(items, sizeof(T) * static_cast<std::size_t>(n))) fail("Xmsrdmem");
  *count = n;
  readelements(element, n, [&](int i) { readone((*items)[i]); });
}

// For arrays whose elements own no memory, and the last step of the other free functions once they
// have released what the elements own.
template <class T>
void freeplain(T** items, int* count) {
  heapmem_free(items);
  *count = 0;
}

// ---- Blocks ----

void readclef(MScriptClef& c) {
  c = MScriptClef{};
  // A clef block without a pitchposn key keeps this value.
  c.pitchposn = 2;
  readstruct([&](const std::string& k) {
    if (k == "shape") c.shape = static_cast<unsigned char>(readword(clefshapefromtext));
    else if (k == "centre") c.centre = readstavepoint();
    else if (k == "pitchposn") c.pitchposn = readintin(-maxposition, maxposition);
    else if (k == "timeslice") c.timeslice = readtime();
    else return false;
    return true;
  });
}

void readkeysig(MScriptKeySig& s) {
  s = MScriptKeySig{};
  readstruct([&](const std::string& k) {
    if (k == "key") s.key = readintin(-maxkey, maxkey);
    else if (k == "centre") s.centre = readstavepoint();
    else if (k == "timeslice") s.timeslice = readtime();
    else return false;
    return true;
  });
}

void readtimesig(MScriptTimeSig& t) {
  t = MScriptTimeSig{};
  readstruct([&](const std::string& k) {
    if (k == "showasalpha") t.showasalpha = readbool();
    else if (k == "top") t.top = readint();
    else if (k == "bottom") t.bottom = readint();
    else if (k == "centre") t.centre = readstavepoint();
    else if (k == "timeslice") t.timeslice = readtime();
    else return false;
    return true;
  });
}

void readbarline(MScriptBarline& b) {
  b = MScriptBarline{};
  readstruct([&](const std::string& k) {
    if (k == "type") b.type = static_cast<unsigned char>(readword(barlinetypefromtext));
    else if (k == "leftlinex") b.leftlinex = readint();
    else if (k == "rightlinex") b.rightlinex = readint();
    else if (k == "invented") b.invented = readbool();
    else if (k == "timeslice") b.timeslice = readtime();
    else if (k == "origcentre") b.origcentre = readimagepoint();
    else return false;
    return true;
  });
}

void readnote(MScriptNote& n) {
  // Resetting first keeps a repeated "notes" array from mixing old note fields with new ones.
  n = MScriptNote{};
  readstruct([&](const std::string& k) {
    if (k == "shape") n.shape = static_cast<unsigned char>(readword(noteshapefromtext));
    else if (k == "staveoffset") n.staveoffset = readint();
    else if (k == "p") n.p = readintin(-maxposition, maxposition);
    else if (k == "accid") n.accid = static_cast<unsigned char>(readword(accidfromtext));
    else if (k == "accid_dc") n.accid_dc = readint();
    else if (k == "normalside") n.normalside = readbool();
    else return false;
    return true;
  });
}

// The chord's duration can be worked out by the later steps: the basic duration its shapes,
// flags, beams, dots and multi-bar count give, and that times its tuplet transform in lowest
// terms, all within the rationals' 32767.
bool durationfits(const MScriptChord& c) {
  // A chord without notes has no shape to work from and passes.
  if (c.nofnotes < 1) return true;
  // The last note in the list that is not a grace decides the basic length. If all are graces, the
  // shape stays Grace and n becomes 0.
  int shape = c.notes[0].shape;
  for (int i = c.nofnotes - 1; i >= 0; --i)
    if (c.notes[i].shape != mshape_Grace) {
      shape = c.notes[i].shape;
      break;
    }
  // n/d is the length as a part of a whole note: a minim gives 1/2, a solid head 1/4. Shapes not
  // listed keep 1/1.
  long long n = 1, d = 1;
  switch (shape) {
    case mshape_Minim: case mshape_MinimRest: d = 2; break;
    case mshape_Solid: case mshape_CrotchetRest: d = 4; break;
    case mshape_Grace: n = 0; break;
    case mshape_QuaverRest: d = 8; break;
    case mshape_SQuaverRest: d = 16; break;
    case mshape_DSQuaverRest: d = 32; break;
    case mshape_HDSQuaverRest: d = 64; break;
    case mshape_MultiBarRest: n = c.nofmmrestbars; break;
    case mshape_Breve: case mshape_BreveRest: n = 2; break;
    default: break;
  }
  int first = c.notes[0].shape;
  if (first == mshape_Minim || first == mshape_Solid) {
    // Outside a beam, taken as fewer than two nodes, flags shorten a solid head and a minim head
    // is left alone. In a beam the larger of the left and right beam counts is used, and a minim
    // head is first halved to 1/4 like a solid one. Each flag or beam doubles d, so a solid head
    // with 2 flags gives 4 << 2 = 16.
    int k = c.beam.nofnodes < 2 ? (first == mshape_Solid ? c.nflags : 0)
                                : imax(c.beam.nofleft, c.beam.nofright);
    if (c.beam.nofnodes >= 2 && first == mshape_Minim) d *= 2;
    d <<= k;
  }
  // Each dot adds half of what the one before it added, which gives the factors 1, 3/2, 7/4 and
  // 15/8 for none to three dots.
  static const int dotn[] = {1, 3, 7, 15};
  static const int dotd[] = {1, 2, 4, 8};
  n *= dotn[c.naugdots];
  d *= dotd[c.naugdots];
  // The basic duration must fit by itself, before any reduction: a multi-bar rest of 32767 bars
  // with one dot has n = 98301 and fails. It also keeps the products below well inside a long
  // long.
  if (n > maxrational || d > maxrational) return false;
  n *= getniffrattop(c.tuplettransform);
  d *= getniffratbottom(c.tuplettransform);
  if (n == 0) return true;
  // Euclid's algorithm, leaving the greatest common divisor in a. A solid head with 2 flags and 1
  // dot is 3/32; a transform of 2/3 makes it 6/96, the divisor is 6, and 1/16 is what gets tested.
  // Both n and d are above zero here, so a is never zero.
  long long a = n, b = d;
  while (b != 0) {
    long long t = a % b;
    a = b;
    b = t;
  }
  return n / a <= maxrational && d / a <= maxrational;
}

void readchord(MScriptChord& c) {
  mscrptio_filldefaultchord(&c);
  readstruct([&](const std::string& k) {
    if (k == "virtualstem") c.virtualstem = readbool();
    else if (k == "stemup") c.stemup = readbool();
    else if (k == "stemslash") c.stemslash = readbool();
    else if (k == "tuplettransform") {
      // Stricter than readtime: the unknown value "0/0" is refused too, because durationfits
      // multiplies by this rational and needs a denominator above zero.
      c.tuplettransform = readrational();
      if (getniffratbottom(c.tuplettransform) <= 0 || getniffrattop(c.tuplettransform) < 0) fail("Xmssyntax");
    } else if (k == "tupletID") c.tupletID = readint();
    else if (k == "nofmmrestbars") c.nofmmrestbars = readintin(0, maxrational);
    else if (k == "accent") c.accent = readbool();
    else if (k == "staccato") c.staccato = readbool();
    else if (k == "marcato") c.marcato = readbool();
    else if (k == "staccatissimo") c.staccatissimo = readbool();
    else if (k == "tenuto") c.tenuto = readbool();
    else if (k == "pause") c.pause = readbool();
    else if (k == "upbow") c.upbow = readbool();
    else if (k == "downbow") c.downbow = readbool();
    else if (k == "trill") c.trill = readbool();
    else if (k == "mordent") c.mordent = readbool();
    else if (k == "invmordent") c.invmordent = readbool();
    else if (k == "naugdots") c.naugdots = readintin(0, maxdots);
    else if (k == "nflags") c.nflags = readintin(0, maxflagsorbeams);
    else if (k == "flagposn") c.flagposn = readstavepoint();
    else if (k == "headend") c.headend = readint();
    else if (k == "beam") {
      // Reset so that a second beam block does not inherit fields from the first.
      c.beam = MScriptBeamInfo{};
      readstruct([&](const std::string& b) {
        if (b == "id") c.beam.id = readint();
        else if (b == "nofnodes") c.beam.nofnodes = readint();
        else if (b == "nofleft") c.beam.nofleft = readintin(0, maxflagsorbeams);
        else if (b == "nofright") c.beam.nofright = readintin(0, maxflagsorbeams);
        else return false;
        return true;
      });
    } else if (k == "notes") {
      // The notes live in a fixed array inside the chord, not in an allocated one, so the count
      // must be capped before readelements writes to it.
      int n = readarraycount("note", mscrptio_maxnotesinchord);
      c.nofnotes = n;
      readelements("note", n, [&](int i) { readnote(c.notes[i]); });
    } else return false;
    return true;
  });
  // Left until the block has ended, since the duration depends on several keys that may come in
  // any order.
  if (!durationfits(c)) fail("Xmssyntax");
}

// A bar's symbols as the file lists them, assembled when the bar has been read.
struct barparts {
  std::vector<MScriptClef> clefs;
  std::vector<MScriptKeySig> keysigs;
  std::vector<MScriptChord> chords;
  bool hastimesig = false;
  MScriptTimeSig timesig{};
  MScriptBarline barline{};
};

// Gathers elements in a vector instead of an engine array, so a failure part way through releases
// them by unwinding. assign replaces what a repeated key had read before.
template <class T, class F>
void readvector(const char* element, std::vector<T>& items, F&& readone) {
  int n = readarraycount(element);
  items.assign(static_cast<std::size_t>(n), T{});
  readelements(element, n, [&](int i) { readone(items[static_cast<std::size_t>(i)]); });
}

void readbar(MScriptBar& bar) {
  mscrptio_filldefaultbar(&bar);
  // The parts are held back because the file may list them in any order, while the symbols go into
  // one array whose size is known only after the closing brace.
  barparts parts;
  readstruct([&](const std::string& k) {
    if (k == "clefs") readvector("clef", parts.clefs, readclef);
    else if (k == "keysigs") readvector("keysig", parts.keysigs, readkeysig);
    else if (k == "timesig") {
      readtimesig(parts.timesig);
      parts.hastimesig = true;
    } else if (k == "chords") readvector("chord", parts.chords, readchord);
    else if (k == "barline") readbarline(parts.barline);
    else return false;
    return true;
  });
  // The extra 1 is the barline, which is added even if the file has none. The array therefore has
  // at least one symbol.
  std::size_t n = parts.clefs.size() + parts.keysigs.size() + (parts.hastimesig ? 1 : 0) + parts.chords.size() + 1;
  if (!heapmem_zalloc(&bar.symbols, sizeof(MScriptSymbol) * n)) fail("Xmsrdmem");
  int i = 0;
  for (const MScriptClef& c : parts.clefs) {
    bar.symbols[i].tag = msym_clef;
    bar.symbols[i++].clef = c;
  }
  for (const MScriptKeySig& k : parts.keysigs) {
    bar.symbols[i].tag = msym_keysig;
    bar.symbols[i++].keysig = k;
  }
  if (parts.hastimesig) {
    bar.symbols[i].tag = msym_timesig;
    bar.symbols[i++].timesig = parts.timesig;
  }
  for (const MScriptChord& c : parts.chords) {
    bar.symbols[i].tag = msym_chord;
    bar.symbols[i++].chord = c;
  }
  // The barline has to come last, since writebar looks for it only in the last place.
  bar.symbols[i].tag = msym_barline;
  bar.symbols[i++].barline = parts.barline;
  bar.nofsymbols = i;
  // The array was allocated for exactly these symbols, so there is no spare room.
  bar.nofsymbolstheresroomfor = i;
  bar.bartime = impossibleniffrat();
}

// The symbols go first, because the pointers to them lie in the bar array that freeplain releases.
void freebars(MScriptBar** bars, int* count) {
  for (int b = 0; b < *count; ++b) heapmem_free(&(*bars)[b].symbols);
  freeplain(bars, count);
}

void freelyriclines(MScriptLyricLine** lines, int* count) {
  for (int l = 0; l < *count; ++l) heapmem_free(&(*lines)[l].elements);
  freeplain(lines, count);
}

void readlyricline(MScriptLyricLine& l) {
  mscrptio_filldefaultlyricline(&l);
  readstruct([&](const std::string& k) {
    if (k == "abot") l.abot = readint();
    else if (k == "height") {
      // An old file's number is still read, to take it off the stream, and then replaced. This
      // relies on the header having been read before the score.
      l.height = readint();
      if (theheader.version <= lastoldlyricversion) l.height = oldlyricheight;
    } else if (k == "style") l.style = readint();
    else if (k == "elements") {
      readarray("lyricelement", &l.elements, &l.nofelements, freeplain<MScriptLyricElement>,
                [](MScriptLyricElement& e) {
                  e = MScriptLyricElement{};
                  // No attachment yet; the bar and symbol indexes are not in the file.
                  e.attachbar = e.attachsymbol = -1;
                  readstruct([&](const std::string& k2) {
                    if (k2 == "extender") e.extender = readbool();
                    else if (k2 == "c0") e.c0 = readint();
                    else if (k2 == "c1") e.c1 = readint();
                    else if (k2 == "text$") readstringinto(e.text, mscrptio_lyrictextsize);
                    else if (k2 == "midc") e.midc = readint();
                    else return false;
                    return true;
                  });
                });
    } else return false;
    return true;
  });
}

void readtext(MScriptStaveText& t) {
  mscrptio_filldefaultstavetext(&t);
  t.attachbar = t.attachsymbol = -1;
  readstruct([&](const std::string& k) {
    if (k == "abot") t.abot = readint();
    else if (k == "c0") t.c0 = readint();
    else if (k == "c1") t.c1 = readint();
    else if (k == "height") t.height = readint();
    else if (k == "style") t.style = readint();
    else if (k == "type") t.type = static_cast<unsigned char>(readint());
    else if (k == "text$") readstringinto(t.text, mscrptio_stavetextsize);
    else return false;
    return true;
  });
}

template <class T>
void readmark(T& m, int (*fromtext)(const char*)) {
  // Attachments are made before output; until then none.
  m = T{};
  m.startbar = m.startsymbol = m.endbar = m.endsymbol = -1;
  readstruct([&](const std::string& k) {
    if (k == "type") m.type = readword(fromtext);
    else if (k == "c") m.c = readint();
    else if (k == "c0") m.c0 = readint();
    else if (k == "c1") m.c1 = readint();
    else if (k == "r") m.r = readint();
    else return false;
    return true;
  });
}

void readstave(MScriptStave& s) {
  mscrptio_filldefaultstave(&s);
  readstruct([&](const std::string& k) {
    if (k == "top") s.top = readint();
    else if (k == "left") s.left = readint();
    else if (k == "width") s.width = readint();
    else if (k == "size") s.size = readint();
    else if (k == "voicessplit") s.voicessplit = readbool();
    else if (k == "joinedtobelow") s.joinedtobelow = readbool();
    else if (k == "stavelink") s.stavelink = readint();
    else if (k == "invented") s.invented = readbool();
    else if (k == "bars") {
      readarray("bar", &s.bars, &s.nofbars, freebars, readbar);
      // readarray allocates exactly the count read, so room and count are equal. Both must be kept
      // in step.
      s.nofbarstheresroomfor = s.nofbars;
    } else if (k == "lyriclines") readarray("lyricline", &s.lyriclines, &s.noflyriclines, freelyriclines, readlyricline);
    else if (k == "texts") readarray("text", &s.texts, &s.noftexts, freeplain<MScriptStaveText>, readtext);
    else if (k == "dynamics")
      readarray("dynamic", &s.dynamics, &s.nofdynamics, freeplain<MScriptDynamic>,
                [](MScriptDynamic& d) { readmark(d, dynamictypefromtext); });
    else if (k == "flowcontrols")
      readarray("flowcontrol", &s.flowcontrols, &s.nofflowcontrols, freeplain<MScriptFlowControl>,
                [](MScriptFlowControl& f) { readmark(f, flowcontroltypefromtext); });
    else if (k == "floatingsymbols")
      readarray("floatingsymbol", &s.floatingsymbols, &s.noffloatingsymbols, freeplain<MScriptFloatingSymbol>,
                [](MScriptFloatingSymbol& f) {
                  f = MScriptFloatingSymbol{};
                  f.bar = f.symbol = -1;
                  readstruct([&](const std::string& k2) {
                    if (k2 == "type") f.type = readword(floatingsymboltypefromtext);
                    else if (k2 == "c") f.c = readint();
                    else if (k2 == "r") f.r = readint();
                    else return false;
                    return true;
                  });
                });
    else return false;
    return true;
  });
  // Tested after the block, so that it covers the default as well as a value from the file.
  if (s.size <= 0) fail("Xmssyntax");
}

void freestaves(MScriptStave** staves, int* count) {
  // Each stave is emptied before the array that holds it is released.
  for (int i = 0; i < *count; ++i) mscrptio_emptystave(&(*staves)[i]);
  freeplain(staves, count);
}

void readsystem(MScriptSystem& y) {
  mscrptio_filldefaultsystem(&y);
  readstruct([&](const std::string& k) {
    if (k == "top") y.top = readint();
    else if (k == "left") y.left = readint();
    else if (k == "width") y.width = readint();
    else if (k == "height") y.height = readint();
    else if (k == "staves") readarray("stave", &y.staves, &y.nofstaves, freestaves, readstave);
    else if (k == "slurs") {
      readarray("slur", &y.slurs, &y.nofslurs, freeplain<MScriptSlurEtc>, [](MScriptSlurEtc& s) {
        mscrptio_filldefaultsluretc(&s);
        readstruct([&](const std::string& k2) {
          if (k2 == "leftpt") s.leftpt = readpoint();
          else if (k2 == "rightpt") s.rightpt = readpoint();
          else if (k2 == "radius") s.radius = readint();
          else return false;
          return true;
        });
      });
      // As with the bars of a stave, the room equals the number of slurs read.
      y.nofslurstheresroomfor = y.nofslurs;
    } else return false;
    return true;
  });
}

void freesystems(MScriptSystem** systems, int* count) {
  // Works from the inside out: staves and slurs are reached through the systems array, which must
  // outlive them.
  for (int i = 0; i < *count; ++i) {
    freestaves(&(*systems)[i].staves, &(*systems)[i].nofstaves);
    heapmem_free(&(*systems)[i].slurs);
  }
  freeplain(systems, count);
}

void readpage(MScriptPage& p) {
  // Overwrites the page without freeing anything, which is right only for a new element from
  // readarray that owns nothing yet.
  p = MScriptPage{};
  readstruct([&](const std::string& k) {
    if (k == "width") p.width = readint();
    else if (k == "height") p.height = readint();
    else if (k == "origwidth") p.origwidth = readint();
    else if (k == "origheight") p.origheight = readint();
    else if (k == "skewangle") p.skewangle = readint();
    else if (k == "rowoffset") p.rowoffset = readint();
    else if (k == "coloffset") p.coloffset = readint();
    else if (k == "spacing") p.spacing = readint();
    else if (k == "imagefpath$") {
      // The new path is read completely before the old one from a repeated key is freed. If the
      // read fails, the page still owns the old path and freepages releases it.
      std::string path = readstring();
      heapmem_free(&p.imagefpath);
      if (!heapmem_alloc(&p.imagefpath, path.size() + 1)) fail("Xmsrdmem");
      std::memcpy(p.imagefpath, path.c_str(), path.size() + 1);
    } else if (k == "systems") readarray("system", &p.systems, &p.nofsystems, freesystems, readsystem);
    else return false;
    return true;
  });
  if (p.spacing <= 0) fail("Xmssyntax");
}

void freepages(MScriptPage** pages, int* count) {
  for (int i = 0; i < *count; ++i) {
    freesystems(&(*pages)[i].systems, &(*pages)[i].nofsystems);
    heapmem_free(&(*pages)[i].imagefpath);
  }
  freeplain(pages, count);
}

void readscore(MScriptScore& s) {
  // The defaults must be in place already, as absent keys change nothing. The number after
  // "unitsperstavespacing" is taken off the stream and not kept.
  readstruct([&](const std::string& k) {
    if (k == "title$") readstringinto(s.title, mscrptio_titlesize);
    else if (k == "unitsperstavespacing") readint();
    else if (k == "miditempo") s.miditempo = readint();
    else if (k == "midivelocity") s.midivelocity = readint();
    else if (k == "midilyrics") s.midilyrics = readbool();
    else if (k == "midirepeats") s.midirepeats = readbool();
    else if (k == "preedit") s.preedit = readbool();
    else if (k == "pages") readarray("page", &s.pages, &s.nofpages, freepages, readpage);
    else return false;
    return true;
  });
}

void readfile(MScriptScore& score) {
  // The magic word stands alone on the first line.
  if (token() != magicword) fail("Xmsident");
  for (int c = std::getc(mscript_iofp); c != '\n' && c != EOF; c = std::getc(mscript_iofp))
    if (!std::isspace(c)) fail("Xmsident");
  require("fileheader", "Xmssyntax");
  // Clears what the last file left, so that a header without a version key can't take over the
  // earlier file's version.
  theheader = fileheader{};
  readstruct([&](const std::string& k) {
    if (k == "version") theheader.version = readint();
    else if (k == "characterencoding") theheader.characterencoding = readword(charencodingfromtext);
    else return false;
    return true;
  });
  // Only newer files are refused, and before any of the score is read: 3101 fails, while 2010 goes
  // on and has its lyric heights replaced.
  if (theheader.version > fileversion) fail("Xmsversion");
  require("score", "Xmssyntax");
  readscore(score);
}

}  // namespace

// The score must come in without pages. On success it returns null and the caller owns the pages;
// on failure it returns a tag, and the score holds the defaults and no pages. Tags from the
// readers are passed on unchanged.
errortag mscrptio_inputscore(MScriptScore* score, const char* path) {
  KT_INSIST(score->pages == nullptr);
  mscrptio_filldefaultscore(score);
  // A null path is reported in the same way as a file that can't be opened.
  mscript_iofp = path != nullptr ? std::fopen(path, "r") : nullptr;
  if (mscript_iofp == nullptr) return "Xmsopenr";
  struct stat st {};
  // Must be set before parsing starts, because the array counts are checked against it.
  filebytes = fstat(fileno(mscript_iofp), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  errortag tag = nullptr;
  try {
    readfile(*score);
  } catch (const readfailure& f) {
    tag = f.tag;
  } catch (const environ_unwind& e) {
    if (std::strcmp(e.tag(), "Xheapmem") != 0) {
      // A broken check: the stream is closed and the partial score freed before it goes on.
      std::fclose(mscript_iofp);
      mscript_iofp = nullptr;
      freepages(&score->pages, &score->nofpages);
      mscrptio_filldefaultscore(score);
      throw;
    }
    // An exhausted heap while allocating an array is the reader's own "no memory".
    tag = "Xmsrdmem";
  } catch (const std::bad_alloc&) {
    tag = "Xmsrdmem";
  }
  if (std::fclose(mscript_iofp) != 0 && tag == nullptr) tag = "Xmsread";
  mscript_iofp = nullptr;
  if (tag != nullptr) {
    // Freed while the score still holds the pointer and the count, before the defaults are put
    // back.
    freepages(&score->pages, &score->nofpages);
    mscrptio_filldefaultscore(score);
    return tag;
  }
  // Runs only on a score that was read to its end without failure.
  mscriptiosortbars(score);
  return nullptr;
}
