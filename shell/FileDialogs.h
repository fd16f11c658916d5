// The open and save dialogs: the open dialog queues the chosen files for opening (score files,
// TIFF page images, PDF documents, filtered by the kind chosen in its pop-up); Save writes the
// score (or the page image) to the file last used for the current format; Save As asks for a
// file and a format and runs that format's writer.
//
// Main thread only; each dialog is modal and runs to completion inside its command.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Code/FileExporting/AudioExport.h"
#include "Code/FileExporting/NiffExport.h"
#include "host/core/HostTypes.h"
#include "host/navigation/Navigation.h"
#include "platform/Hook.h"
#include "platform/Paths.h"

// Dialog state shared by the open and save code.
constexpr int kMaxDialogKinds = 8;
inline int gNumTypes = 0;
inline OSType gTypesArray[kMaxDialogKinds] = {};
inline char16_t gTypeItemName[kMaxDialogKinds][256] = {};
inline int gCurrentType = 0;
// Extra score-file formats for the outside notation programs (0 until a Save As of the score has
// been prepared), and the score-file version of the last Save As (0, 4 or 3).
inline int g_SaveForQuenzelOption = 0;
inline int g_SaveForInstalledQuenzelVersion = 0;
// The file the quick save writes the page image to (the NIFF and audio exports keep their own:
// NIFFileChecked, QTMFileChecked, AIFFileChecked).
inline char16_t TIFFileChecked[kProgramPathBuffer] = {};

// The last path of an Ogg Vorbis export (the Save As entry that was the movie).
const char16_t* MovieExportPath();

// Messages: the format cannot be written yet; the chosen folder and name make too long a path.
constexpr int kMsgFormatNotWritable = 4030;
constexpr int kMsgSavePathTooLong = 4031;
// The name of the Save As entry for AIFF audio.
constexpr int kMsgAIFFAudio = 4032;

// The dialogs' operations (in their own namespace: the dispatcher and the score document reach
// them through hooks of the same names).
namespace filedlg {

void FileOpen(unsigned command);
// Empties the open queue and queues the chosen files (UTF-8 POSIX paths, in order) with the hint
// of the kind chosen: at most the queue's 400; a path too long for a program path is skipped.
void QueueChosenFiles(const std::vector<std::string>& posixPaths, bool pdfOnly);
bool FileSave(int command);
bool FileSaveAs(int command);

void NavOpenEventProc(NavEventCallbackMessage message, NavCBRecPtr parms, void* data);
Boolean NavOpenObjectFilterUPP(AEDesc* item, void* info, void* data, NavFilterModes mode);
void NavSaveEventProc(NavEventCallbackMessage message, NavCBRecPtr parms, void* navData);
// Whether the open filter shows the file `path` (UTF-8 POSIX path) under the kind chosen.
bool OpenFilterShows(const char* path, OSType fileType);

// Program-path helpers (the outputs hold kProgramPathBuffer units).
void GetPathFromFilename(const char16_t* path, char16_t* folderOut);
void GetNameFromFilename(const char16_t* path, char16_t* nameOut);
void ChangeExtension(char16_t* name, const char16_t* extension);
// Joins a folder's program path, ':' and a typed leaf name (its ':' written as '/', as the
// program path of such a file has it) into out; false when the result does not fit.
// The name a save dialog proposes: the leaf of the last path with the extension given; and that
// of score format `index` (its last path and extension).
std::u16string ProposedName(const char16_t* lastPath, const char16_t* extension);
std::u16string ProposedFormatName(int index);
bool JoinSavePath(const char16_t* folder, const char16_t* leaf, char16_t* out);

// Finding an application by its creator (no desktop database here: nothing is ever found).
OSErr ConfirmApplication(const FSSpec* spec, unsigned long creator);
OSErr ScanVolumeForApplication(short vRefNum, unsigned long creator, FSSpec* out);
OSErr GetIndexedVolume(short index, short* vRefNumOut);

}  // namespace filedlg

// Score formats the export and page writers provide (the Ogg Vorbis export is SaveQTMFile);
// until one is connected, choosing its format writes nothing and says so.
inline Hook<bool(const char16_t* path)> SaveQTMFile{HookProvider::Shell, "SaveQTMFile",
                                                    [](const char16_t*) { return false; }};
inline Hook<bool(const char16_t* path)> SaveNIFFFile{HookProvider::Shell, "SaveNIFFFile",
                                                     [](const char16_t*) { return false; }};
inline Hook<bool(const char16_t* path)> SaveTIFFFile{HookProvider::ScannedWindow, "SaveTIFFFile",
                                                     [](const char16_t*) { return false; }};
// The number of extra score-file formats for the outside notation programs.
inline Hook<int()> SaveForQuenzelOption{HookProvider::ScoreEditor, "SaveForQuenzelOption", [] { return 2; },
                                        HookDefault::Working};

// Connects the file commands to the dispatcher and the score document.
void InstallFileDialogs();
