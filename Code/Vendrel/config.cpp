/*
 * Holds the engine's settings in file-level variables and hands them out through accessors. Some
 * values are constants with no setter; the stand-alone output's settings and format can be changed
 * by setters and put back together by one reset. The lyric language and the table of recognisable
 * characters are separate state that this reset leaves alone. Setting the language also passes its
 * extra letters, code by code, into that table, which the character lookup then reads. Defaults
 * are in place from the start, so reads need no set-up call, but a change affects only the reads
 * that come after it.
 */
#include "config.h"

#include <cstring>

#include "environ.h"

namespace {

// The fixed configuration of this application.
const bool readstext = true;
const bool readlyrics = true;
const bool recoggrace = true;
const bool recogcue = false;
const bool recogellipseheads = false;
const bool recogthinbeamsflag = false;
const bool recogoldesymbols = true;
// Not const, unlike its neighbours, because config_setlyriclanguage overwrites it in place.
char lyriclanguage[32] = "English";
const int lookforlyricsposn = 0;
const int lookforchordsposn = 0;
const bool lyricsassignedhigh = false;
const char imagefilepath[264] = "unknown";
const char errorlogfilepath[264] = "";
const bool reporterrorsflag = false;
const bool senderrorsflag = false;
char outputformat[36] = "QVX";  // the stand-alone output's format; see config_setoutputformat
// The stand-alone output's settings: these defaults unless a stand-alone caller changes them.
struct outputsettings {
  bool qvxrawoutput = false;
  int scandotsperinch = 300;
  bool lookfortriplets = true;
  bool partialvoices = true;
  bool optimistic = true;
  bool allowoverspill = true;
  int miditempo = 120;
  int midivelocity = 64;
  bool midirepeats = false;
  bool midilyrics = true;
  bool midiupstemislowchannel = false;
  bool mxmlsystembreaks = true;
  bool mxmlpagebreaks = false;
};
// The one shared instance: the setters below write it and the accessors read it directly, so a
// change holds for later reads until the next setter call or reset.
outputsettings output;
const int maxvoices = 4;
const bool getniffgchordsastext = false;

}  // namespace

// One entry per Mac OS Roman code, 16 codes to a line. Accepted: 33..125 except % < > ^, and
// the accented letters 135 136 144 145 148 149 150 158 159.
char charrecogmap[256] = {
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',  //   0
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',  //  16
    '-', '#', '#', '#', '#', '-', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#',  //  32
    '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '-', '#', '-', '#',  //  48
    '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#',  //  64
    '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '-', '#',  //  80
    '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#',  //  96
    '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '#', '-', '-',  // 112
    '-', '-', '-', '-', '-', '-', '-', '#', '#', '-', '-', '-', '-', '-', '-', '-',  // 128
    '#', '#', '-', '-', '#', '#', '#', '-', '-', '-', '-', '-', '-', '-', '#', '#',  // 144
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',  // 160
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',  // 176
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',  // 192
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',  // 208
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',  // 224
    '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-', '-',  // 240
};

// Leaves every setting as it is.
int config_readconfigfile() { return 0; }

bool config_readstext() { return readstext; }
bool config_readlyrics() { return readlyrics; }
bool config_recoggrace() { return recoggrace; }
bool config_recogcue() { return recogcue; }
bool config_recogellipseheads() { return recogellipseheads; }
bool config_recogthinbeamsflag() { return recogthinbeamsflag; }
bool config_recogoldesymbols() { return recogoldesymbols; }
// Hands out the live buffer, not a copy: a pointer kept by the caller shows the new name after
// config_setlyriclanguage.
const char* config_lyriclanguage() { return lyriclanguage; }

// The range test must come before the lookup, since the table has just 256 entries; a code such as
// -1 or 256 is answered with false instead of being used as an index.
bool config_includechar(int code) {
  if (code < 0 || code > 255) return false;
  return charrecogmap[code] == '#';
}

int config_lookforlyricsposn() { return lookforlyricsposn; }
int config_lookforchordsposn() { return lookforchordsposn; }
bool config_lyricsassignedhigh() { return lyricsassignedhigh; }
const char* config_imagefilepath() { return imagefilepath; }
const char* config_errorlogfilepath() { return errorlogfilepath; }
bool config_reporterrorsflag() { return reporterrorsflag; }
bool config_senderrorsflag() { return senderrorsflag; }
// The pointer leads to the live buffer, so its text changes with config_setoutputformat and with a
// reset.
const char* config_outputformat() { return outputformat; }
void config_setoutputformat(const char* format) {
  std::size_t n = 0;
  // The bound n + 1 keeps one byte free for the terminator: with 36 bytes, a 40-character name
  // stops at n = 35 and the zero goes into the last byte. For null the loop is skipped, n stays 0
  // and the result is an empty string.
  if (format != nullptr)
    for (; n + 1 < sizeof outputformat && format[n] != '\0'; ++n) outputformat[n] = format[n];
  outputformat[n] = '\0';
}
bool config_qvxrawoutput() { return output.qvxrawoutput; }
int config_scandotsperinch() { return output.scandotsperinch; }
bool config_lookfortriplets() { return output.lookfortriplets; }
bool config_partialvoices() { return output.partialvoices; }
bool config_optimistic() { return output.optimistic; }
bool config_allowoverspill() { return output.allowoverspill; }
int config_maxvoices() { return maxvoices; }
bool config_getnifflyricfontserif() { return true; }
bool config_getniffstextfontserif() { return true; }
bool config_getniffgchordsastext() { return getniffgchordsastext; }
bool config_getmxmlsystembreaks() { return output.mxmlsystembreaks; }
bool config_getmxmlpagebreaks() { return output.mxmlpagebreaks; }
int config_miditempo() { return output.miditempo; }
int config_midivelocity() { return output.midivelocity; }
bool config_midirepeats() { return output.midirepeats; }
bool config_midilyrics() { return output.midilyrics; }
bool config_midiupstemislowchannel() { return output.midiupstemislowchannel; }

void config_setqvxrawoutput(bool on) { output.qvxrawoutput = on; }
void config_setlookfortriplets(bool on) { output.lookfortriplets = on; }
void config_setpartialvoices(bool on) { output.partialvoices = on; }
void config_setoptimistic(bool on) { output.optimistic = on; }
void config_setallowoverspill(bool on) { output.allowoverspill = on; }
void config_setscandotsperinch(int dpi) {
  KT_INSIST(dpi > 0);
  output.scandotsperinch = dpi;
}
void config_setmiditempo(int tempo) {
  KT_INSIST(tempo > 0);
  output.miditempo = tempo;
}
void config_setmidivelocity(int velocity) {
  // Zero is refused too: in MIDI a note-on with velocity 0 acts as a note-off. 127 is the largest
  // value a MIDI data byte can hold.
  KT_INSIST(velocity > 0 && velocity <= 127);
  output.midivelocity = velocity;
}
void config_setmidirepeats(bool on) { output.midirepeats = on; }
void config_setmidilyrics(bool on) { output.midilyrics = on; }
void config_setmidiupstemislowchannel(bool on) { output.midiupstemislowchannel = on; }
void config_setmxmlsystembreaks(bool on) { output.mxmlsystembreaks = on; }
void config_setmxmlpagebreaks(bool on) { output.mxmlpagebreaks = on; }
void config_resetoutputsettings() {
  // A fresh object takes the initial values written in the struct, so a field added there is reset
  // without a change here.
  output = outputsettings{};
  // The format lives outside the struct and has to be restored on its own, with the same text as
  // its initial value.
  config_setoutputformat("QVX");
}

// Marks only add up: nothing in these functions turns an entry back to '-', and marking a code
// twice changes nothing. Codes from 161 to 255 pass with no further test.
void setrecogchar(int code) {
  KT_INSIST(code > 32 && code <= 255);
  KT_INSIST(code != 126 && code != 127 && code != 160);
  if (code >= 128 && code <= 159) {
    // Of the upper control range only these accented letters and signs may be recognised.
    static const int allowed[] = {135, 136, 143, 144, 145, 148, 149, 158, 159};
    bool ok = false;
    for (int a : allowed) ok = ok || a == code;
    KT_INSIST(ok);
  }
  charrecogmap[code] = '#';
}

void setrecogcharsfromstring(const char* letters) {
  if (letters == nullptr) return;
  // The bytes are read as unsigned because plain char may be signed: code 135 would then arrive as
  // -121 and break the check on the lower limit. A space in the string breaks that check as well,
  // being code 32.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(letters); *p != 0; ++p)
    setrecogchar(*p);
}

// The letters are marked before the language is checked, and they add to those marked by earlier
// calls, so changing the language does not withdraw the previous one's letters. Null letters add
// nothing.
void config_setlyriclanguage(const char* language, const char* extraLetters) {
  setrecogcharsfromstring(extraLetters);
  static const char* const languages[] = {"Danish", "Dutch",   "English", "French",
                                          "German", "Italian", "Latin",   "Spanish"};
  bool known = false;
  // A null language skips the comparison and leaves known false, so it breaks the same check as an
  // unlisted name. The match is exact, case included: "english" is not accepted.
  if (language != nullptr)
    for (const char* l : languages) known = known || std::strcmp(l, language) == 0;
  KT_INSIST(known);
  std::strncpy(lyriclanguage, language, sizeof lyriclanguage - 1);
  // strncpy writes no terminator when the source fills the whole count. The listed names have at
  // most 7 characters and fit easily; this line keeps the string closed if a much longer one is
  // added.
  lyriclanguage[sizeof lyriclanguage - 1] = 0;
}
