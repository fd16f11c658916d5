// Test support: a small reader of Standard MIDI files, for checking what the MIDI writer wrote.
// Header-only, standard library only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace midiread {

// One track event with its running status already resolved, so status holds the full status byte
// even where the file left it out.
struct Event {
  uint32_t tick = 0;             // absolute, from the start of the track
  uint8_t status = 0;            // 0x80..0xEF channel events, 0xF0 / 0xF7 system exclusive, 0xFF meta
  std::vector<uint8_t> data;     // channel event data bytes; meta: type then the data; sysex: the data
};

// A sounded note in absolute ticks. A note that is never released keeps off equal to on, so its
// length is zero.
struct NoteSpan {
  int key = 0;
  int velocity = 0;
  uint32_t on = 0;
  uint32_t off = 0;
  int channel = 0;  // 1..16
};

struct Track {
  std::vector<Event> events;
  // The channel (1..16) of the first channel event, 0 when there is none.
  int Channel() const {
    for (const Event& e : events)
      if (e.status >= 0x80 && e.status < 0xF0) return (e.status & 0x0F) + 1;
    return 0;
  }
  // Note-ons paired with their note-offs (note-on with velocity 0 or note-off), in order of start.
  std::vector<NoteSpan> Notes() const {
    std::vector<NoteSpan> out;
    // Indexes into out of the notes still sounding. Indexes stay valid when out grows, where
    // pointers could dangle.
    std::vector<size_t> open;
    for (const Event& e : events) {
      const int kind = e.status & 0xF0;
      if (kind != 0x80 && kind != 0x90) continue;
      // Reading data[1] relies on Read storing two data bytes for both note kinds.
      const bool on = kind == 0x90 && e.data[1] > 0;
      if (on) {
        out.push_back({e.data[0], e.data[1], e.tick, e.tick, (e.status & 0x0F) + 1});
        open.push_back(out.size() - 1);
        continue;
      }
      // The earliest open note of the same key and channel is closed first. With key 60 struck at
      // ticks 0 and 10 and released at 20 and 30, the spans are 0 to 20 and 10 to 30. A release
      // that matches nothing is dropped.
      for (size_t i = 0; i < open.size(); ++i) {
        if (out[open[i]].key == e.data[0] && out[open[i]].channel == (e.status & 0x0F) + 1) {
          out[open[i]].off = e.tick;
          open.erase(open.begin() + long(i));
          break;
        }
      }
    }
    return out;
  }
};

struct MidiFile {
  int format = -1;
  int division = 0;
  std::vector<Track> tracks;
};

// Returns false with the reason in error at the first fault. Tracks are appended to out, so pass a
// fresh MidiFile; after a failure it still holds the tracks completed before the fault.
inline bool Read(const std::filesystem::path& path, MidiFile& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string();
    return false;
  }
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t p = 0;
  auto need = [&](size_t n) { return p + n <= b.size(); };
  // Big-endian read of n bytes that moves p on. It checks no bounds itself, so need must have
  // covered the bytes first.
  auto be = [&](size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | b[p++];
    return v;
  };
  if (!need(14) || std::string(b.begin(), b.begin() + 4) != "MThd") {
    error = "no MThd";
    return false;
  }
  p = 4;
  if (be(4) != 6) {
    error = "header length";
    return false;
  }
  out.format = int(be(2));
  const uint32_t count = be(2);
  out.division = int(be(2));
  for (uint32_t t = 0; t < count; ++t) {
    if (!need(8) || std::string(b.begin() + long(p), b.begin() + long(p) + 4) != "MTrk") {
      error = "no MTrk " + std::to_string(t);
      return false;
    }
    p += 4;
    const uint32_t len = be(4);
    if (!need(len)) {
      error = "track runs past the end";
      return false;
    }
    const size_t end = p + len;
    Track track;
    uint32_t tick = 0;
    uint8_t running = 0;
    // Reads a variable-length number, seven bits a byte with the top bit set on all but the last:
    // 0x81 0x48 gives 1 * 128 + 72 = 200. It fails at the track's end or when a fourth byte still
    // asks for more.
    auto varLen = [&](uint32_t& v) {
      v = 0;
      for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t c = b[p++];
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80)) return true;
      }
      return false;
    };
    bool ended = false;
    while (p < end) {
      uint32_t delta = 0;
      if (!varLen(delta)) {
        error = "bad delta";
        return false;
      }
      tick += delta;
      Event e;
      e.tick = tick;
      uint8_t status = b[p];
      if (status & 0x80) {
        ++p;
      } else {
        // Running status: the byte is already data, so p stays on it. With no earlier channel
        // event running is 0, and the last branch below reports the error.
        status = running;
      }
      e.status = status;
      if (status == 0xFF) {
        // The comma expression sets error and then yields false as the result.
        if (p >= end) return error = "short meta", false;
        e.data.push_back(b[p++]);
        uint32_t n = 0;
        if (!varLen(n) || p + n > end) return error = "bad meta length", false;
        e.data.insert(e.data.end(), b.begin() + long(p), b.begin() + long(p + n));
        p += n;
        // The type was pushed first, so data[0] is the meta type, and 0x2F marks the end of the
        // track.
        if (e.data[0] == 0x2F) ended = true;
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t n = 0;
        if (!varLen(n) || p + n > end) return error = "bad sysex length", false;
        e.data.assign(b.begin() + long(p), b.begin() + long(p + n));
        p += n;
      } else if (status >= 0x80) {
        running = status;
        const int kind = status & 0xF0;
        // Program change and channel pressure carry one data byte, the other channel events two.
        const size_t n = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (p + n > end) return error = "short channel event", false;
        e.data.assign(b.begin() + long(p), b.begin() + long(p + n));
        p += n;
      } else {
        return error = "data byte without a status", false;
      }
      track.events.push_back(e);
    }
    if (!ended) return error = "track without its end", false;
    out.tracks.push_back(std::move(track));
  }
  if (p != b.size()) return error = "bytes after the last track", false;
  return true;
}

}  // namespace midiread
