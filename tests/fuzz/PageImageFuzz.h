// Page image loading as the program measures and loads a page, from a file of the given extension.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "training/ObjectPipeline.h"

namespace fuzz {

inline void LoadPageImage(const uint8_t* data, size_t size, const char* extension) {
  Start();
  static const std::filesystem::path file = TempPath(std::string("page") + extension);
  WriteFile(file, data, size);
  objectpipeline::LoadedImage image;
  std::string error;
  objectpipeline::LoadImage(file, 0, image, error);
}

}  // namespace fuzz
