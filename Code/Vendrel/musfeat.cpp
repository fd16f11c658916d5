#include "musfeat.h"

#include "edgefeat.h"
#include "environ.h"
#include "intmath.h"

void musfeat_features(std::uint8_t* out, const std::uint8_t* image, int width, int height, int spacing) {
  KT_INSIST(out != nullptr);
  edgefeat_features(out, nullptr, nullptr, image, width, height);
  addsizefeatures(out + edgefeat_mainlength, width, height, spacing);
}

void addsizefeatures(std::uint8_t* out, int width, int height, int spacing) {
  KT_INSIST(out != nullptr);
  out[0] = static_cast<std::uint8_t>(calc_aspectratio(width, height));
  out[1] = static_cast<std::uint8_t>(relativesizefeature(width, spacing));
  out[2] = static_cast<std::uint8_t>(relativesizefeature(height, spacing));
  out[3] = 0;
}

// The angle of the box's diagonal from the vertical, 0 (a vertical stroke) .. 255 (a
// horizontal stroke), 127 for a square.
int calc_aspectratio(int width, int height) {
  int a = intatan2deg100(width, height);
  return idiv(a * 29, 1024) & 255;
}

// 64 x ln(1 + 4 x length / spacing), with the spacing in 1/1024 pixel, clamped to 0..255.
int relativesizefeature(int length, int spacing) {
  auto logof = [](long long x) {
    if (x < 0) x = 0;
    if (x > 0xFFFFFFFFLL) x = 0xFFFFFFFFLL;
    return static_cast<long long>(intlog(static_cast<unsigned int>(x)));
  };
  long long v = (logof(256LL * spacing + static_cast<long long>(length) * (1LL << 20)) - logof(1024LL * spacing) +
                 1453635) >>
                14;
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return static_cast<int>(v);
}
