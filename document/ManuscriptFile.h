// The program's own score file (".opt", file type 315): the whole score document with its page
// and stave geometry, one descriptor, name and stave channel per channel position, the page
// structure and each page's stored page-data file.
//
// One writer and one reader serve score files, crash-recovery backups and undo snapshots (tag
// "Backup" and 13 filler bytes) and transfer files for the outside notation programs. The writer
// can write the older format versions 3 and 4 (and keeps versions 1 and 2 for scores that are
// still in them), converting objects those versions do not know.
//
// The reader takes the whole file into memory and parses it into a scratch document. Every
// length, count and string is checked against what remains of the file and every channel is
// walked object by object; a file that fails any check is refused with message 486 and the open
// score stays exactly as it was. Only a file that parsed completely replaces the open score.
//
// All multi-byte integers are little-endian. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/ScoreEditorHooks.h"
#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "document/PageListViewHooks.h"
#include "records/ScoreDocument.h"
#include "platform/Paths.h"

// Tags at the start of a file, each with its 0 byte.
inline constexpr char kManscrptTag[] = "Manscrpt";
inline constexpr char kBackupTag[] = "Backup";
// The 25 characters of the signature; a 0 byte follows it in the file.
inline constexpr char kManscrptSignature[] = "Orvenda Kantelo Tessaline";
constexpr int kManscrptTagBytes = 9;         // longest tag read, 0 byte included
constexpr int kManscrptSignatureBytes = 26;  // longest signature read, 0 byte included
constexpr int kAnsiNameBytes = 32;           // longest 8-bit stave name or abbreviation read
constexpr int kBackupFillerBytes = 13;
constexpr int kWrittenNameChars = 31;        // stave names are cut to this many characters
constexpr int kPageRecordLength = 8;         // R of the page records the writer writes
constexpr int kMaxFileChannels = kScoreChannels;

// Messages of the score file.
constexpr int kMsgReadingPage = 1228;      // a page is being read
constexpr int kMsgBadScoreFile = 486;      // wrong tag, or a damaged file
constexpr int kMsgTooManyChannels = 1320;  // more channel sections than the score has positions
constexpr int kMsgSaveChanges = 511;       // unsaved changes before opening
constexpr int kMsgNoScoreFileName = 1198;  // a backup whose pages name no score file
constexpr int kMsgNotWritten = 664;        // the file's bytes could not be written (with its path)
constexpr int kSaveChangesAlertId = 131;

// Transfer types of the writer.
constexpr int kTransferNone = 0;
constexpr int kTransferQuenzel = 1;
constexpr int kTransferBrisko = 2;

// Path of the score file last opened or saved (the file that "Save" writes to).
inline char16_t ManFileChecked[kProgramPathBuffer] = {};
// Leaf name of the score file without its extension, for titles and transfer files.
inline char16_t manscrptPath[kProgramPathBuffer] = {};
// The score has not been saved to a file of its own since it was made.
inline bool NotEverSaved = true;
// A score file has just been loaded: the drawn-object check of the first redraw is stricter.
inline bool g_JustOpened = false;
// Versions of the outside notation programs found installed (0 when unknown).
inline double g_QuenzelVersionInstalled = 0.0;
inline double g_BriskoVersionInstalled = 0.0;

// The operations of other parts of the program that the score file calls are hooks: see
// document/ShellHooks.h, document/ScoreWindowHooks.h, document/ScoreEditorHooks.h and
// document/PageListViewHooks.h.

// Preference: tablature staves are printed with their rhythm.
inline bool g_PrintGuitarTabRhythm = true;
// Editor state a load resets: the clef and octave shift last used per channel.
inline int32_t lastclef[kScoreChannels] = {};
inline int32_t lastclefshift[kScoreChannels] = {};

// ---- the stave descriptor (24 bits) ----
struct StaveDescriptor {
  int curly = 0;        // bits 0-4
  int thick = 0;        // bits 5-9
  int thin = 0;         // bits 10-14
  bool tabNoRhythm = false;  // bit 17
  int lines = 5;        // bits 18-20
  bool small = false;   // bit 21
  bool invisible = false;  // bit 22
  bool tab = false;     // bit 23
};
uint32_t packStaveDescriptor(const StaveDescriptor& d);
StaveDescriptor unpackStaveDescriptor(uint32_t bits);
// The descriptor of channel c as written in version V (line counts of old versions, bit 17).
StaveDescriptor staveDescriptorForVersion(const ScoreDocument& doc, int c, int version, bool printTabRhythm);

// ---- version choice ----
// Version of a transfer file for the outside program of `transferType`.
int QuenzelBriskoFileFormatVersion(int transferType);
// The version the writer writes for these arguments.
int chooseWriteVersion(const ScoreDocument& doc, bool quiet, int transferType, bool keepVersion, int version);

// ---- writing ----
// Channels written: at least the channel count of the page shown, and every channel up to the
// highest one that holds more than structure marks on any page (1..13).
int channelsToWrite(const ScoreDocument& doc);
// Copies one object of a stream in `streamVersion` into `out` as version `version` writes it
// (same length). `length` is the object's length.
void downConvertObject(const uint8_t* object, int32_t length, int version, int streamVersion, uint8_t* out);
// The channel's bytes as version `version` holds them: unchanged when `version` is the stream's
// own or at least OutputScoreVersion, else object by object through downConvertObject. False for
// a channel that does not walk (its bytes from there on are kept unchanged).
bool channelBytesForVersion(const ScoreDocument& doc, int c, int version, std::vector<uint8_t>& out);
// The version a stream in `streamVersion` is written in when `version` is asked for: `version`,
// unless the two lie on different sides of version 3 (where text objects change their length
// field), in which case the stream's own version.
int writtenVersion(int streamVersion, int version);
// Lays out the whole file for `doc` in writtenVersion(doc.CurrentScoreVersion, `version`).
// Page-data files are read from the music-pages folder. `filler` is the clock value the 13 backup bytes are made from.
bool buildManscrptBytes(const ScoreDocument& doc, int version, bool backupTag, uint32_t filler,
                        std::vector<uint8_t>& out);
// Writes the open score (see the header comment). Returns true when the whole file was written.
// A file that cannot be made (661) or written (664) is reported with its path, quiet or not, and
// the score is not marked saved; any earlier file at path stays as it was.
bool SaveManscrptFile(const char16_t* path, bool quiet, int transferType, bool backupTag, bool keepVersion,
                      int version, bool skipTimingCheck);
// Deletes an existing file at path and saves the score there for an outside program.
bool createTransferFile(const char16_t* path, int transferType);
// True when any chord, rest or group of the written channels is in voice 3 or 4.
bool scoreUsesVoices34();
bool scoreUsesVoices34(const ScoreDocument& doc);

// ---- reading ----
// One page record of a file as read.
struct ManscrptPageRecord {
  PageListEntry entry;
  std::vector<uint8_t> data;  // the page-data file's bytes (empty when D was 0)
};
// One channel section as found in a file.
struct ManscrptChannelSection {
  long offset = 0;            // of its descriptor
  uint32_t descriptor = 0;
  std::u16string name;
  std::u16string abbreviation;
  int32_t length = 0;         // L
};
// Everything a file holds beyond the document itself, and where it was found.
struct ManscrptParse {
  char tag[kManscrptTagBytes] = {};
  std::string signature;
  int version = 0;
  int channels = 0;                        // n
  std::vector<ManscrptChannelSection> sections;
  std::vector<uint8_t> marks;              // the structure-mark section
  long marksOffset = -1;
  long pageTablesOffset = -1;              // version 2 and above
  int32_t storedPages = 0;                 // P as stored
  bool anyTabStave = false;
  std::vector<ManscrptPageRecord> pages;   // one per page of the marks, version 2 and above
  int message = 0;                         // why the parse failed
  long failOffset = -1;                    // where it failed
};
// Parses a whole file into `doc` (which should be fresh), checking every length, string and
// channel. `backup` asks for the "Backup" tag; with `undoLoad` (or `backup`) the voices of
// versions 1 to 3 are kept as stored. Returns false with the message to show in info.message
// (-1 when a channel block could not be allocated, which has been reported already).
bool parseManscrpt(const uint8_t* data, size_t size, bool backup, bool undoLoad, ScoreDocument& doc,
                   ManscrptParse& info);
// The page store's entry of the stored page with this unique id, -1 when there is none.
int storedPageWithId(int32_t pageId);
// The folder a page's data is written to on loading: the folder of the stored page with that
// page id; else the file's folder when no stored page and no data file claims it (and no earlier
// page of this load took it); else the lowest free folder. -1 when there is none.
int pageDataFolderForLoad(const PageListEntry& fromFile, const std::vector<int>& takenThisLoad);
// A page's temporary data file (its staves and boxes) in page folder `folder`: written whole,
// the folder created when missing (a file that cannot be written is skipped), and read whole
// (false when there is none or it cannot be read).
void writePageData(int folder, const std::vector<uint8_t>& data);
bool readPageData(int folder, std::vector<uint8_t>& data);
// Loads a score file into the open score. `undoPage`: a snapshot reloaded by undo or redo;
// `backup`: the file must carry the "Backup" tag.
bool LoadManscrptFile(const char16_t* path, bool undoPage, bool backup);
// Opens the file named in a file-load message (file type at byte 36, UTF-16 path from byte 40).
bool LoadManscrpt(const void* messageBlock);
