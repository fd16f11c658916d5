// The time from the play command to the first block of sound, for the first play of the run
// (which makes the synthesizer and loads the soundfont) and for later plays, per committed piece
// (its perfectly read channels, the whole score from page 1), and the peak memory of the process
// with the synthesizer loaded. The sound goes to a raw file in a temporary folder (the synthesizer's
// "file" output), so no sound device is needed; the music-pages folder is a temporary one too.
//   playbench [PIECE_FOLDER...]   (default: tests/data/pages/10-orchestra, 14-piano-etude and
//                                  05-piano-minuet)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "document/ScoreMemory.h"
#include "host/app/HostApp.h"
#include "host/resources/HostResources.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "shell/Playback.h"
#include "shell/Shell.h"
#include "support/GroundTruthChannels.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLaterPlays = 5;

bool Install(const gtchannels::Piece& piece) {
  g_Document.clear();
  bool ok = true;
  gtchannels::InstallPiece(piece, g_Document, [&](int c, const chanfix::Bytes& bytes) {
    if (bytes.empty()) return;
    if (!MoreManMem(c, int32_t(bytes.size()))) {
      ok = false;
      return;
    }
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  openScan.scoreStaves = piece.score->channelCount();
  CurrentPage = 1;
  return ok && NumPages > 0;
}

// Milliseconds from the play command to the first bytes of sound in `audio` (-1: none in 5 s).
double PlayToFirstBlock(const fs::path& audio) {
  std::error_code error;
  fs::remove(audio, error);
  const auto start = std::chrono::steady_clock::now();
  playback::PlayMIDI();
  double ms = -1;
  while (playback::PlayingMIDI(false)) {
    const auto now = std::chrono::steady_clock::now();
    if (fs::exists(audio, error) && fs::file_size(audio, error) > 0) {
      ms = std::chrono::duration<double, std::milli>(now - start).count();
      break;
    }
    if (now - start > std::chrono::seconds(5)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  playback::StopMIDI();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/playbench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path folder = pattern;
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  setenv("KANTELO_AUDIO_DRIVER", "file", 1);
  const fs::path audio = folder / "sound.raw";
  setenv("KANTELO_AUDIO_FILE", audio.c_str(), 1);
  host::EnsureApplication();
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  initialiseDadodOdavaFolder(false);
  CanPlaybackMIDI = true;

  std::vector<fs::path> pieces;
  for (int i = 1; i < argc; ++i) pieces.emplace_back(argv[i]);
  if (pieces.empty()) {
    const fs::path pages = fs::path(KANTELO_SOURCE_DIR) / "tests/data/pages";
    pieces = {pages / "10-orchestra", pages / "14-piano-etude", pages / "05-piano-minuet"};
  }
  std::printf("%-18s %16s %16s\n", "piece", "first play ms", "later plays ms");
  int status = 0;
  for (const fs::path& piece : pieces) {
    gtchannels::Piece channels;
    std::string error;
    if (!gtchannels::ConvertPiece(piece, channels, error) || !Install(channels)) {
      std::fprintf(stderr, "%s: %s\n", piece.string().c_str(), error.empty() ? "no pages" : error.c_str());
      status = 1;
      continue;
    }
    // The first play of each piece makes the synthesizer afresh.
    playback::ShutDownPlayback();
    const double first = PlayToFirstBlock(audio);
    double later = 0;
    for (int i = 0; i < kLaterPlays; ++i) later += PlayToFirstBlock(audio);
    std::printf("%-18s %16.1f %16.1f\n", piece.filename().string().c_str(), first, later / kLaterPlays);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory with the synthesizer loaded: %.1f MB\n", usage.ru_maxrss / 1024.0);
  playback::ShutDownPlayback();
  std::error_code error;
  fs::remove_all(folder, error);
  return status;
}
