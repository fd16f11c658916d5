// The engine's configuration: fixed values read through accessors of the same name.
#pragma once

// Reads no file in this application; returns 0.
int config_readconfigfile();

bool config_readstext();
bool config_readlyrics();
bool config_recoggrace();
bool config_recogcue();
bool config_recogellipseheads();
bool config_recogthinbeamsflag();
bool config_recogoldesymbols();
const char* config_lyriclanguage();
bool config_includechar(int code);  // may the letter recogniser output this 8-bit code?
int config_lookforlyricsposn();
int config_lookforchordsposn();
bool config_lyricsassignedhigh();
const char* config_imagefilepath();
const char* config_errorlogfilepath();
bool config_reporterrorsflag();
bool config_senderrorsflag();
const char* config_outputformat();
// Chooses the format of the engine's stand-alone output ("QVX" at start; at most 35 characters
// kept, null counts as empty). The application never sets it; a stand-alone caller does.
void config_setoutputformat(const char* format);
bool config_qvxrawoutput();
int config_scandotsperinch();
bool config_lookfortriplets();
bool config_partialvoices();
bool config_optimistic();
bool config_allowoverspill();
int config_maxvoices();
bool config_getnifflyricfontserif();
bool config_getniffstextfontserif();
bool config_getniffgchordsastext();
bool config_getmxmlsystembreaks();
bool config_getmxmlpagebreaks();
int config_miditempo();
int config_midivelocity();
bool config_midirepeats();
bool config_midilyrics();
bool config_midiupstemislowchannel();

// The stand-alone output's settings may be changed for a run by a stand-alone caller (the
// application sets none of them); config_resetoutputsettings restores the fixed defaults,
// the output format included.
void config_setqvxrawoutput(bool on);
void config_setlookfortriplets(bool on);
void config_setpartialvoices(bool on);
void config_setoptimistic(bool on);
void config_setallowoverspill(bool on);
// A resolution, tempo or velocity of 0 or less, or a velocity above 127, breaks an engine check.
void config_setscandotsperinch(int dpi);
void config_setmiditempo(int tempo);
void config_setmidivelocity(int velocity);
void config_setmidirepeats(bool on);
void config_setmidilyrics(bool on);
void config_setmidiupstemislowchannel(bool on);
// Whether the MusicXML writers mark system breaks (on at start) and page breaks (off at start).
void config_setmxmlsystembreaks(bool on);
void config_setmxmlpagebreaks(bool on);
void config_resetoutputsettings();

// Marks every character of extraLetters as recognisable, then sets the lyric language, which
// must be one of Danish, Dutch, English, French, German, Italian, Latin, Spanish.
void config_setlyriclanguage(const char* language, const char* extraLetters);
// Marks one 8-bit code as recognisable; codes up to 32, 126, 127, 160 and most of 128..159
// break an engine check.
void setrecogchar(int code);
void setrecogcharsfromstring(const char* letters);

// Recognised-character table: '#' the letter recogniser may output the code, '-' it may not.
extern char charrecogmap[256];
