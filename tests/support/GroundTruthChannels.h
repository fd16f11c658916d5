// Test support: the stave channels of a committed test piece, made from its ground truth (the
// events file and the clean 300 dpi page files, read with GroundTruth.h) and written with
// ChannelFixture.h, as page assembly would leave them for a perfectly read score.
//
// Channel 0 holds the titles; channel s holds staff s of the events file. Each system of a page
// gives every staff channel its objects and an end-of-system mark (a staff missing from a system
// gives an empty system); each page ends with an end-of-page mark and the score with an end of
// data. Inside a system the objects follow the time order of the music: barlines, clefs, key
// and time signatures where they are printed; then per voice (slots 0..3 of the staff) the
// groups that start at a chord (tuplet, slur, tie, trill), the chord or rest, and the texts
// attached to it (dynamics, hairpins, lyrics). Notes and rests that start together with the
// object before them carry the same-time flag.
//
// What is written:
// - clefs (with their octave marks and an octave-up clef over an ottava bracket), keys, time
//   signatures (4/4 and 2/2 as symbols), barlines by kind (single, double, repeats, final);
// - chords with staff steps from the pitch under the clef in force, and the accidentals as
//   printed, plus one wherever the printed ones (remembered to the bar line by position, as the
//   program reads them) would give another pitch, as after a tie over a bar line;
// - drum notes on their printed staff positions, tablature notes as fret and string;
// - notes of a voice printed on a neighbouring staff stay in their own staff's channel with the
//   cross-stave flag and the step under the other staff's clef;
// - rests, one-bar rests as whole rests and longer ones as multi-bar rests;
// - staccato, staccatissimo, fermata, accent, marcato, tenuto, stopped and portato; trills;
// - tuplets (notes, note unit and span), ties, slurs, dynamics, hairpins, lyrics;
// - ending brackets (subtype 12, extra byte the length in bars) right after the bar line where
//   they start, a bracket broken over a line counted as one; segno signs as empty segno texts;
//   "To Coda" coda texts for every coda sign but the last, which becomes the coda barline
//   (subtype 9); D.S./D.C. texts right after the bar line that closes their bar; metronome
//   marks with a number as tempo texts;
// - the instrument names, titles, subtitle, composer, poet and copyright of the LilyPond source
//   (tools/testpages/music/NAME.ly), whose staff order is that of the events file.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ChannelFixture.h"
#include "support/GroundTruth.h"

namespace gtchannels {

// The settings of one staff channel.
struct StaveSetup {
  std::u16string instrument;  // from the LilyPond source, "" when it names none
  int lines = 5;              // staff lines as engraved
  bool tab = false;           // a tablature staff: note bytes are fret and string
  bool drum = false;          // a drum staff: notes on the printed staff positions
};

struct Piece {
  std::string name;
  int pages = 0;
  std::optional<chanfix::Score> score;  // channel 0 titles, 1..n the staves
  std::vector<StaveSetup> staves;       // staves[c] for channel c (entry 0: channel 0)
  groundtruth::MusicTruth music;        // the events the channels were made from
  // Events voice number -> the staff channel holding it (the staff it started on) and its voice
  // slot there.
  std::map<int, std::pair<int, int>> voicePlaces;
  // Per channel (entry 0 empty), the bar lines written in the channel's order: the time in whole
  // notes and the kind (chanfix's bar kinds), plus the bar ends inside a multi-bar rest with
  // kind -1 (no bar line printed there).
  std::vector<std::vector<std::pair<groundtruth::Rational, int>>> barEnds;
};

// Converts the piece in `pieceFolder`; false with the reason in `error` when its files cannot
// be read or describe something the channels cannot hold.
bool ConvertPiece(const std::filesystem::path& pieceFolder, Piece& out, std::string& error);

// The guitar's open strings, lowest first, as MIDI notes (string index 0 = the lowest).
inline constexpr int kGuitarOpenMidi[6] = {40, 45, 50, 55, 59, 64};

// Puts a converted piece into a score document: channels through `setChannel(c, bytes)`, the
// page table and version through chanfix::Score::installInto, then the stave settings. The
// document needs the members of ScoreDocument used here.
template <typename Document, typename SetChannel>
void InstallPiece(const Piece& piece, Document& doc, SetChannel&& setChannel) {
  piece.score->installInto(doc, setChannel);
  for (size_t c = 0; c < piece.staves.size() && c < std::size(doc.StaveNumLines); ++c) {
    const StaveSetup& s = piece.staves[c];
    doc.StaveNumLines[c] = s.lines;
    doc.TabStave[c] = s.tab;
    const size_t units = std::min(s.instrument.size(), std::size(doc.StaveInstrument[c]) - 1);
    std::copy(s.instrument.begin(), s.instrument.begin() + long(units), doc.StaveInstrument[c]);
    doc.StaveInstrument[c][units] = 0;
  }
}

}  // namespace gtchannels
