/*
 * Loads a resources file into a byte vector, writes one back out, and steps a cursor through
 * loaded bytes. The cursor's integer reads all go through take, so one bounds check covers them.
 */
#include "reading/DataFiles.h"

#include <cstring>
#include <exception>

#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"

DataFileRead ReadResourceFile(const char16_t* leaf, std::vector<uint8_t>& bytes) {
  bytes.clear();
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, leaf);
  if (!File_Exists(path)) return DataFileRead::Missing;
  File_Handle file = File_Open(path, kFileAccessRead, true, 0);
  if (file == nullptr) return DataFileRead::Unopenable;
  const long extent = File_ReadExtent(file);
  bool whole = extent >= 0;
  if (whole) {
    try {
      bytes.resize(size_t(extent));
    } catch (const std::exception&) {  // no room, or no sensible size (a folder)
      whole = false;
    }
  }
  // An empty file counts as read without a read call; a failed read drops the whole block below.
  if (whole) whole = extent == 0 || File_ReadBytes(file, bytes.data(), extent) == 0;
  File_Close(file);
  if (!whole) {
    bytes.clear();
    File_ReportOpenFailure(path);
    return DataFileRead::Unopenable;
  }
  return DataFileRead::Read;
}

bool WriteDataFile(const char16_t* path, const std::vector<uint8_t>& bytes, int fileType) {
  File_Handle file = File_Open(path, kFileAccessWrite, true, 0);
  if (file == nullptr) return false;
  bool done = File_WriteBytes(file, bytes.data(), long(bytes.size())) == nullptr;
  // The close stands left of && so that it runs even after a failed write.
  done = File_Close(file) == nullptr && done;
  if (done) File_SetType(path, fileType);
  return done;
}

void ReportDamagedDataFile(const char16_t* leaf) {
  Msgs_Report(0, kMessageDamagedDataFile, leaf);
}

uint8_t ByteCursor::u8() {
  const uint8_t* p = take(1);
  return p ? p[0] : 0;
}

uint16_t ByteCursor::u16() {
  const uint8_t* p = take(2);
  return p ? Get16(p) : 0;
}

uint32_t ByteCursor::u32() {
  const uint8_t* p = take(4);
  return p ? Get32(p) : 0;
}

const uint8_t* ByteCursor::take(size_t n) {
  // Comparing with the remainder avoids overflow in pos_ + n, and pos_ never passes size_. With
  // size 10 and pos 8, take(4) fails since 4 > 2, and a later take(1) fails too.
  if (!ok_ || n > size_ - pos_) {
    ok_ = false;
    return nullptr;
  }
  const uint8_t* p = data_ + pos_;
  pos_ += n;
  return p;
}
