// Test support: a sound file read back through libsndfile: its format, and its samples with left
// and right averaged (empty when the file cannot be opened).
#pragma once
#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace soundfile {

struct Sound {
  SF_INFO info{};
  std::vector<float> mono;
};

inline Sound Read(const std::filesystem::path& file) {
  Sound out;
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &out.info);
  if (!sound) return out;
  std::vector<short> frames(size_t(out.info.frames) * 2);
  out.mono.resize(size_t(sf_readf_short(sound, frames.data(), out.info.frames)));
  sf_close(sound);
  for (size_t i = 0; i < out.mono.size(); ++i) out.mono[i] = (frames[2 * i] + frames[2 * i + 1]) / 65536.0f;
  return out;
}

}  // namespace soundfile
