// Test helper: builds stave-channel bytes object by object, puts them into a document's
// channels, and sets up a score of several channels and pages.
//
//   fixtures::Channel ch;                        // version 5 streams
//   ch.clef().time(4, 5).note(5, {16}).bar().endSystem().endPage();
//   fixtures::SetChannel(doc, 1, ch.bytes);
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "host/resources/HostResources.h"
#include "support/AlertRecorder.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// Channel bytes under construction, in one stream version.
struct Channel {
  explicit Channel(uint8_t streamVersion = OutputScoreVersion) : version(streamVersion) {}

  uint8_t version;
  Bytes bytes;

  Channel& raw(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  Channel& bar(uint8_t first = 0x00) { return raw({first}); }
  Channel& endSystem() { return raw({kEndOfSystem}); }
  Channel& endPage() { return raw({kEndOfPage}); }
  Channel& endData() { return raw({kEndOfData}); }
  Channel& clef(uint8_t first = 0x09, uint8_t shift = 0) { return raw({first, shift}); }
  Channel& key(uint8_t first = 0x02) { return raw({first}); }
  Channel& time(int numerator, int code, bool invisible = false, bool symbol = false) {
    uint8_t b[2];
    timeSigBytes(numerator, code, invisible, symbol, b);
    return raw({b[0], b[1]});
  }
  // A chord of `lines` (note bytes as stored) with the given beat code, dots and voice.
  Channel& note(int beatCode, std::initializer_list<uint8_t> lines, int voice = 0, int dots = 0) {
    bytes.push_back(uint8_t((lines.size() << 3) | kClassNote));
    bytes.push_back(uint8_t((beatCode << 2) | (dots << 6)));
    bytes.push_back(0);
    bytes.push_back(0);
    bytes.push_back(uint8_t(voice << 3));
    bytes.insert(bytes.end(), lines);
    return *this;
  }
  Channel& rest(int beatCode, int voice = 0) {
    return raw({uint8_t(0x05 | (beatCode << 4)), uint8_t(voice << 6)});
  }
  Channel& multirest(int bars, int voice = 0) {
    uint8_t b[2];
    multirestBytes(bars, voice, b);
    return raw({b[0], b[1]});
  }
  Channel& group(int kind, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0) {
    return raw({uint8_t(0x80 | (kind << 3) | kClassGroup), b1, b2, b3, b4});
  }
  // A text with its prefix bytes (offsets, or x and y for page texts). A text too long for the
  // stream's length field adds nothing and clears `ok`.
  Channel& text(int subtype, std::initializer_list<uint8_t> prefix, const std::u16string& chars) {
    Bytes p(prefix);
    std::basic_string<uint8_t> object;
    if (!buildTextObject(subtype, p.data(), chars, version, object)) {
      ok = false;
      return *this;
    }
    bytes.insert(bytes.end(), object.begin(), object.end());
    return *this;
  }
  // A page-placed text at (x, y) in document units.
  Channel& pageText(int subtype, uint16_t x, uint16_t y, const std::u16string& chars) {
    return text(subtype, {uint8_t(x & 0xFF), uint8_t(x >> 8), uint8_t(y & 0xFF), uint8_t(y >> 8)}, chars);
  }
  // A class-7 object with raw data after the header (guitar chords, fingering, hairpins).
  Channel& textObject(int subtype, std::initializer_list<uint8_t> data) {
    bytes.push_back(uint8_t((subtype << 3) | kClassText));
    bytes.push_back(uint8_t(data.size() & 0xFF));
    if (version >= 3) bytes.push_back(uint8_t(data.size() >> 8));
    bytes.insert(bytes.end(), data);
    return *this;
  }
  bool ok = true;
};

// Replaces channel c of `doc` by `bytes` (a block with the usual spare room).
inline void SetChannel(ScoreDocument& doc, int c, const Bytes& bytes) {
  DisposeManHandle(doc, c);
  doc.manuscriptPtr[c] = 0;
  MoreManMem(doc, c, int32_t(bytes.size()) + 128);
  std::copy(bytes.begin(), bytes.end(), doc.manuscriptArea[c]);
  doc.manuscriptPtr[c] = int32_t(bytes.size());
}

inline Bytes ChannelBytes(const ScoreDocument& doc, int c) {
  if (!doc.manuscriptArea[c]) return {};
  return Bytes(doc.manuscriptArea[c], doc.manuscriptArea[c] + doc.manuscriptPtr[c]);
}

// A channel made only of structure marks: `systemsPerPage` systems on each of `pages` pages,
// closed by 0x90 after the last page.
inline Bytes MarksOnly(int pages, int systemsPerPage, bool endData = true) {
  Bytes b;
  for (int p = 0; p < pages; ++p) {
    for (int s = 0; s < systemsPerPage; ++s) b.push_back(kEndOfSystem);
    b.push_back(kEndOfPage);
  }
  if (endData) b.push_back(kEndOfData);
  return b;
}

// Fills channels 0 .. channels.size() - 1 of `doc`, gives the remaining score channels
// `filler` (when not empty), and rebuilds the page table.
inline void SetScore(ScoreDocument& doc, const std::vector<Bytes>& channels, const Bytes& filler = {}) {
  for (int c = 0; c < kScoreChannels; ++c) {
    if (c < int(channels.size())) {
      SetChannel(doc, c, channels[size_t(c)]);
    } else if (!filler.empty()) {
      SetChannel(doc, c, filler);
    }
  }
  setPageStats(doc);
}

// Points the message catalogue at a folder of its own in which message n reads "M<n>", so a
// test can tell which numbered message was shown.
inline void UseNumberedMessages(const std::filesystem::path& folder, std::initializer_list<int> numbers) {
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / "Messages.txt", std::ios::binary);
  for (int n : numbers) out << n << "\tM" << n << "\n";
  out.close();
  host::SetResourcesFolder(folder);
}

// The texts of the alerts shown so far, in order.
inline std::vector<std::u16string> ShownTexts(const testenv::AlertRecorder& alerts) {
  std::vector<std::u16string> texts;
  for (const auto& a : alerts.Shown()) texts.push_back(a.text);
  return texts;
}

}  // namespace fixtures
