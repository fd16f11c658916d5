// Test support: raw 16-bit stereo audio (as the synthesizer's "file" output writes it) read
// back, its level, and the energy at a pitch by the Goertzel algorithm.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace audiocheck {

constexpr int kSampleRate = 44100;

// The left and right samples averaged, as floats in [-1, 1].
inline std::vector<float> ReadRawStereo(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  std::vector<float> mono(samples.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = (samples[2 * i] + samples[2 * i + 1]) / 65536.0f;
  return mono;
}

// Peak level of samples [from, to) in dBFS (-200 for silence or an empty range).
inline double PeakDb(const std::vector<float>& mono, size_t from, size_t to) {
  float peak = 0;
  for (size_t i = from; i < std::min(to, mono.size()); ++i) peak = std::max(peak, std::fabs(mono[i]));
  return peak <= 0 ? -200.0 : 20 * std::log10(peak);
}

// The frequency of MIDI key `key` (69 = 440 Hz).
inline double KeyFrequency(double key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// The power at `frequency` of samples [from, to) by the Goertzel algorithm (no window: over a short
// stretch its narrower main lobe keeps the semitones either side apart).
inline double Goertzel(const std::vector<float>& mono, size_t from, size_t to, double frequency) {
  to = std::min(to, mono.size());
  if (from >= to) return 0;
  const size_t n = to - from;
  const double w = 2 * M_PI * frequency / kSampleRate, coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s = mono[from + i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// How many dB the energy at key `key` lies above the louder of the semitones either side, over
// samples [from, to).
inline double FundamentalMarginDb(const std::vector<float>& mono, size_t from, size_t to, int key) {
  const double at = Goertzel(mono, from, to, KeyFrequency(key));
  const double beside = std::max(Goertzel(mono, from, to, KeyFrequency(key - 1)),
                                 Goertzel(mono, from, to, KeyFrequency(key + 1)));
  if (at <= 0) return -200;
  if (beside <= 0) return 200;
  return 10 * std::log10(at / beside);
}

}  // namespace audiocheck
