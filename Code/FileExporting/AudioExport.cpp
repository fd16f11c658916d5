#include "Code/FileExporting/AudioExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "Code/FileExporting/ExportSaved.h"
#include "Code/FileExporting/MIDIFile.h"
#include "document/ProgressDialogHooks.h"
#include "host/core/Utf8.h"
#include "platform/Choices.h"
#include "platform/File.h"
#include "platform/Keyboard.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/Time.h"

namespace fs = std::filesystem;

namespace {

std::u16string& LibProblem() {
  static std::u16string problem;
  return problem;
}

std::u16string FromUtf8(const std::string& text) {
  CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                                               CFIndex(text.size()), kCFStringEncodingUTF8, false);
  if (!string) return std::u16string(text.begin(), text.end());
  std::u16string out(size_t(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRange{0, CFIndex(out.size())}, reinterpret_cast<UniChar*>(out.data()));
  CFRelease(string);
  return out;
}

// The module's text (4-byte characters) as 16-bit text.
std::u16string FromWide(const wchar_t* text) {
  std::u16string out;
  for (; text && *text; ++text) {
    const uint32_t c = uint32_t(*text);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += c > 0x10FFFF ? u'\uFFFD' : char16_t(c);
    }
  }
  return out;
}

std::string PosixOf(const char16_t* programPath) { return host::Utf16ToUtf8(Filename_SemiPosixToPosix(programPath)); }

void ReportFailure(const std::u16string& reason) { Msgs_Report(0, kMsgAudioFailed, reason.c_str()); }

void Unbind() {
  initialiseMIDIToWave = nullptr;
  finaliseMIDIToWave = nullptr;
  captureMIDIToWave = nullptr;
  isRunningMIDIToWave = nullptr;
  cancelSaveMIDIToWave = nullptr;
  getErrorMessageMIDIToWave = nullptr;
}

void* Bind(CFBundleRef bundle, const char* name) {
  CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(name),
                                               CFIndex(std::char_traits<char>::length(name)), kCFStringEncodingUTF8, false);
  void* function = CFBundleGetFunctionPointerForName(bundle, string);
  CFRelease(string);
  return function;
}

// The module's text for the last failure, as the user is shown it.
std::u16string ModuleError() {
  const wchar_t* text = getErrorMessageMIDIToWave ? getErrorMessageMIDIToWave() : nullptr;
  return text && *text ? FromWide(text) : u"unknown failure";
}

// The finished scratch file on disc, renamed over the destination, the rename on disc too.
bool PutInPlace(const fs::path& scratch, const fs::path& destination) {
  const int file = ::open(scratch.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  const bool synced = ::fsync(file) == 0;
  ::close(file);
  std::error_code error;
  if (!synced) return false;
  fs::rename(scratch, destination, error);
  if (error) return false;
  if (const int folder = ::open(destination.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

// The progress text: "%s%d%s" of message 1185, the expected seconds and message 1013.
std::u16string ProgressText(int seconds) {
  char16_t start[256] = {}, end[256] = {};
  Msgs_Lookup(kMsgSavingAudio, start, 256);
  Msgs_Lookup(kMsgSavingAudioSeconds, end, 256);
  std::u16string text = start;
  for (char c : std::to_string(seconds)) text += char16_t(c);
  return text + end;
}

// Steps 6 and 7: the wait cursor and the progress dialog while the module renders; Escape asks
// it to stop. Returns whether Escape stopped it.
bool WaitForRendering(double seconds) {
  const double expected = seconds / 10;  // seconds the rendering is expected to take
  Hourglass_On();
  OpenProgressDialog(ProgressText(int(expected)).c_str(), false, true, false);
  const uint64_t start = MicrosecondsNow();
  bool cancelled = false;
  while (isRunningMIDIToWave()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // 3 ticks
    const double elapsedCentiseconds = double(MicrosecondsNow() - start) / 10000.0;
    UpdateProgressDialog(int(std::min(100.0, elapsedCentiseconds * 100 / (expected * 100))));
    if (!cancelled && Kbd_EscapePressed()) cancelled = cancelSaveMIDIToWave();
  }
  Hourglass_Off();
  CloseProgressDialog();
  return cancelled;
}

// Keeps the last MIDI export's path and name while the temporary MIDI file is written.
class KeptMIDIExport {
 public:
  KeptMIDIExport() : checked_(MidFileChecked), path_(midiPath) {}
  ~KeptMIDIExport() {
    std::copy(checked_.begin(), checked_.end(), MidFileChecked);
    MidFileChecked[checked_.size()] = 0;
    std::copy(path_.begin(), path_.end(), midiPath);
    midiPath[path_.size()] = 0;
  }

 private:
  std::u16string checked_, path_;
};

// The score as the temporary MIDI file `leaf` of the music-pages folder, written with the
// playback settings; false when it was not written.
bool WriteTemporaryMIDI(const char16_t* leaf, char16_t* out) {
  KeptMIDIExport kept;
  MakeDadodOdavaFileName(out, leaf);
  return SaveMIDIFile(out, nullptr, nullptr, nullptr, true);
}

}  // namespace

const std::u16string& MIDIToWaveLibProblem() { return LibProblem(); }

bool InitialiseMIDIToWaveLib() {
  if (g_MIDIToWaveBundleRef) return true;
  char16_t full[kProgramPathBuffer];
  MakeFullFileName(full, kAudioModuleName);
  const std::string posix = PosixOf(full);
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const uint8_t*>(posix.data()),
                                                         CFIndex(posix.size()), false);
  CFBundleRef bundle = url ? CFBundleCreate(nullptr, url) : nullptr;
  if (url) CFRelease(url);
  if (!bundle) {
    LibProblem() = FromUtf8(posix + " is missing");
    return false;
  }
  if (!CFBundleLoadExecutable(bundle)) {
    LibProblem() = FromUtf8(CFBundleLoadErrorText(bundle));
    CFRelease(bundle);
    return false;
  }
  // In this order; the first name missing ends the binding.
  static const char* const kNames[6] = {"Initialise", "Finalise", "Capture", "IsRunning", "CancelSave",
                                        "GetErrorMessage"};
  void* functions[6] = {};
  for (int i = 0; i < 6; ++i) {
    functions[i] = Bind(bundle, kNames[i]);
    if (!functions[i]) {
      LibProblem() = FromUtf8(posix + " has no function " + kNames[i]);
      CFRelease(bundle);
      return false;
    }
  }
  initialiseMIDIToWave = reinterpret_cast<TambrelInitialiseFn>(functions[0]);
  finaliseMIDIToWave = reinterpret_cast<TambrelFlagFn>(functions[1]);
  captureMIDIToWave = reinterpret_cast<TambrelCaptureFn>(functions[2]);
  isRunningMIDIToWave = reinterpret_cast<TambrelFlagFn>(functions[3]);
  cancelSaveMIDIToWave = reinterpret_cast<TambrelFlagFn>(functions[4]);
  getErrorMessageMIDIToWave = reinterpret_cast<TambrelErrorMessageFn>(functions[5]);
  // Kept only once every function is bound, so that a failed load is tried again next time.
  g_MIDIToWaveBundleRef = bundle;
  LibProblem().clear();
  return true;
}

void DeinitialiseMIDIToWaveLib() {
  Unbind();
  if (!g_MIDIToWaveBundleRef) return;
  CFBundleUnloadExecutable(g_MIDIToWaveBundleRef);
  CFRelease(g_MIDIToWaveBundleRef);
  g_MIDIToWaveBundleRef = nullptr;
}

namespace {

// ConvertMIDIToAIFF, in AIFF or in Ogg Vorbis whatever the destination's extension.
bool RenderMIDI(const char16_t* midiFile, const char16_t* destination, bool ogg) {
  // Step 1: the MIDI file, the destination's folder and leaf name, and the scratch file beside
  // the destination, named for its format (the module writes Ogg Vorbis for a name ending in
  // ".ogg"): "NAME~part.aiff" or "NAME~part.ogg".
  const fs::path midi = PosixOf(midiFile), target = PosixOf(destination);
  const fs::path folder = target.parent_path();
  const std::string leaf = target.filename().string(), extension = ogg ? ".ogg" : ".aiff";
  std::string stem = leaf;
  if (stem.size() > extension.size() &&
      std::equal(extension.rbegin(), extension.rend(), stem.rbegin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
    stem.resize(stem.size() - extension.size());
  const std::string scratchLeaf = stem + "~part" + extension;
  const fs::path scratch = folder / scratchLeaf;
  std::error_code error;
  if (leaf.empty() || !fs::is_directory(folder, error) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
    Msgs_Report(0, kMsgAudioFolderNotWritable, Filename_SemiPosixToPosix(destination).c_str());
    return false;
  }
  // Step 2: the module.
  if (!InitialiseMIDIToWaveLib()) {
    ReportFailure(LibProblem());
    return false;
  }
  // Steps 3 to 5: the export prepared and started.
  bool failed = !initialiseMIDIToWave(midi.c_str(), folder.c_str(), scratchLeaf.c_str());
  const double seconds = failed ? -1.0 : captureMIDIToWave();
  failed = failed || seconds < 0;
  // Steps 6 and 7: rendering, then the module's file closed.
  const bool cancelled = !failed && WaitForRendering(seconds);
  const bool finalised = finaliseMIDIToWave();
  failed = failed || !finalised;
  if (!failed && !cancelled && PutInPlace(scratch, target)) return true;
  // Step 8: the scratch file goes; the destination stays as it was.
  const std::u16string reason = failed ? ModuleError() : u"";
  fs::remove(scratch, error);
  if (failed) ReportFailure(reason);
  else if (!cancelled) ReportFailure(FromUtf8(scratch.string() + " could not be renamed to " + leaf));
  return false;
}

}  // namespace

bool ConvertMIDIToAIFF(const char16_t* midiFile, const char16_t* destination) {
  return RenderMIDI(midiFile, destination, false);
}

bool SaveAIFFFile(const char16_t* path) {
  // Steps 1 and 2: the temporary MIDI file, one track per stave, optimised for playback.
  char16_t midi[kProgramPathBuffer];
  MakeDadodOdavaFileName(midi, u"MIDI_AIFF");
  if (File_Exists(midi)) File_Delete(midi);
  const bool optimise = OptimiseMIDIForPlayback, oneVoice = OneVoicePerMIDITrack;
  OptimiseMIDIForPlayback = true;
  OneVoicePerMIDITrack = false;
  const bool written = WriteTemporaryMIDI(u"MIDI_AIFF", midi);
  OptimiseMIDIForPlayback = optimise;
  OneVoicePerMIDITrack = oneVoice;
  // Steps 3 and 4: the sound; an earlier file at `path` is replaced only by a whole new one.
  if (!written || !ConvertMIDIToAIFF(midi, path)) return false;
  MarkExportSaved(path, AIFFileChecked, std::size(AIFFileChecked), aiffPath);
  return true;
}

bool SaveWaveFile(const char16_t*) { return false; }

namespace FileExporting {

bool SaveQTMFile(const char16_t* path) {
  // Step 1: the temporary MIDI file.
  char16_t midi[kProgramPathBuffer];
  if (!WriteTemporaryMIDI(u"MIDI_QTM", midi)) return false;
  // Step 2: its location.
  char location[kPosixPathBytes];
  if (GetSemiPosixLocation(location, midi) != noErr) {
    Msgs_Report(0, kMsgAudioMIDIMissing);
    return false;
  }
  // Steps 3 and 4: the sound, rendered as Ogg Vorbis (the destination is not made beforehand).
  if (!RenderMIDI(midi, path, true)) return false;
  // Step 5.
  MarkExportSaved(path, QTMFileChecked, std::size(QTMFileChecked), qtmPath);
  return true;
}

}  // namespace FileExporting
