#include "platform/File.h"
#include "platform/FileMarks.h"

#include <sys/xattr.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "host/core/MacTypes.h"
#include "host/resources/HostResources.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"

fl_error g_FileError;
file_buffer g_FileDataBuffer[kFileBufferSlots];
int g_NFileBuffers = 0;

namespace {

// The blocks the via-buffer routines hand back when the handle has no slot: a signal to use the
// stream, not a failure.
fl_error s_readViaBufferSignal;
fl_error s_writeViaBufferSignal;
fl_error s_readStringViaBufferSignal;

// Starts a File_ call: the error number is always 0.
void BeginCall() { g_FileError.errnum = 0; }

// The error block loaded with message `number`.
fl_error* Fail(int number) {
  g_FileError.errnum = 0;
  UniLoadString(hInst, number, g_FileError.errmess, kFileErrorTextUnits);
  return &g_FileError;
}

// The error block without a new text.
fl_error* FailWithoutText() {
  g_FileError.errnum = 0;
  return &g_FileError;
}

file_buffer* SlotOf(File_Handle handle) {
  int index = File_BufferHandleIndex(handle);
  return index < 0 ? nullptr : &g_FileDataBuffer[index];
}

uint64_t Compose(const unsigned char* bytes, int n, bool bigEndian) {
  uint64_t value = 0;
  for (int i = 0; i < n; i++) value = (value << 8) | bytes[bigEndian ? i : n - 1 - i];
  return value;
}

void Split(uint64_t value, unsigned char* bytes, int n, bool bigEndian) {
  for (int i = 0; i < n; i++) bytes[bigEndian ? n - 1 - i : i] = (unsigned char)(value >> (8 * i));
}

// Reads an `n`-byte value (at most 8) in the given byte order, through the slot when the handle
// has one and `viaSlot` is set, else from the stream. Bytes the file no longer holds read as
// zero; nothing is read past the end.
uint64_t ReadValue(File_Handle handle, int n, bool bigEndian, bool viaSlot = true) {
  unsigned char bytes[8] = {};
  if (handle == nullptr) return 0;
  if (!viaSlot || File_ReadViaBuffer(handle, bytes, n, false) != nullptr) {
    size_t got = std::fread(bytes, 1, size_t(n), handle);
    (void)got;  // missing bytes stay zero
  }
  return Compose(bytes, n, bigEndian);
}

// Writes an `n`-byte value in the given byte order, through the slot when the handle has one and
// `viaSlot` is set, else to the stream. The fixed-width writers report nothing.
int WriteValue(File_Handle handle, uint64_t value, int n, bool bigEndian, bool viaSlot = true) {
  unsigned char bytes[8];
  Split(value, bytes, n, bigEndian);
  if (handle == nullptr) return 0;
  // Only a handle without a slot writes to its stream: bytes a full slot could not take must not
  // overtake the ones waiting in it.
  if (viaSlot && File_WriteViaBuffer(handle, bytes, n, false) != &s_writeViaBufferSignal) return 0;
  size_t put = std::fwrite(bytes, 1, size_t(n), handle);
  (void)put;
  return 0;
}

// The underscore helpers: `n` bytes read one by one with fgetc and summed with their weights
// (the end of the stream reads as zero), or written one by one with fputc.
int GetOrdered(FILE* stream, int n, bool bigEndian) {
  if (stream == nullptr) return 0;
  unsigned char bytes[4];
  for (int i = 0; i < n; i++) {
    int c = std::fgetc(stream);
    bytes[i] = (unsigned char)(c == EOF ? 0 : c);
  }
  return int(uint32_t(Compose(bytes, n, bigEndian)));
}

int PutOrdered(FILE* stream, int value, int n, bool bigEndian) {
  if (stream == nullptr) return EOF;
  unsigned char bytes[4];
  Split(uint32_t(value), bytes, n, bigEndian);
  for (int i = 0; i < n; i++)
    if (std::fputc(bytes[i], stream) == EOF) return EOF;
  return 0;
}

// The next byte of a read slot, refilling it when used up; -1 when the file has no more.
int NextSlotByte(File_Handle handle, file_buffer*& slot) {
  if (slot->position >= slot->size) {
    File_FillBuffer(handle);
    slot = SlotOf(handle);
    if (slot == nullptr || slot->position >= slot->size) return -1;
  }
  return slot->data[slot->position++];
}

// The next little-endian UTF-16 unit of a read slot; -1 when fewer than two bytes are left. A
// unit split across two refills is put together from both.
int NextSlotUnit(File_Handle handle, file_buffer*& slot) {
  int low = NextSlotByte(handle, slot);
  if (low < 0) return -1;
  int high = NextSlotByte(handle, slot);
  if (high < 0) return -1;
  return low | (high << 8);
}

// Our creator code: the first four bytes of the program's 'BNDL' resource 128, or 0 when the
// resources do not hold one.
void SetCodeAttribute(const char* posix, const char* name, uint32_t code) {
  unsigned char text[4];
  Split(code, text, 4, true);
  // Where the file system refuses extended attributes the file simply stays unmarked.
  setxattr(posix, name, text, sizeof text, 0);
}

uint32_t CodeAttribute(const char16_t* path, const char* name) {
  if (path == nullptr) return 0;
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  unsigned char text[4];
  if (getxattr(posix, name, text, sizeof text) != ssize_t(sizeof text)) return 0;
  return uint32_t(Compose(text, 4, true));
}

}  // namespace

// --- Opening, closing, positioning ---

File_Handle File_Open(const char16_t* path, file_access access, bool report, int bufferSize) {
  BeginCall();
  const char16_t* mode = nullptr;
  switch (access) {
    case kFileAccessRead: mode = u"rb"; break;
    case kFileAccessWrite: mode = u"wb"; break;
    case kFileAccessAppend: mode = u"ab+"; break;
    default: return nullptr;
  }
  File_Handle handle = path != nullptr ? Uni_fopen(path, mode) : nullptr;
  if (handle == nullptr) {
    if (report) File_ReportOpenFailure(path, access != kFileAccessRead);
    return nullptr;
  }
  if (bufferSize > 0) File_CreateBuffer(bufferSize, handle, access);
  return handle;
}

// Messages name a file by the POSIX path the user knows, not the program's own form.
void File_ReportOpenFailure(const char16_t* path, bool forWriting) {
  constexpr int kMessageCannotOpen = 661;
  constexpr int kMessageCannotSave = 4076;
  char16_t message[256];
  UniLoadString(hInst, forWriting ? kMessageCannotSave : kMessageCannotOpen, message, 256);
  const std::u16string shown = path != nullptr ? Filename_SemiPosixToPosix(path) : std::u16string();
  char16_t text[768];
  _Uni_sprintf(text, 768, u"%s%s", message, shown.c_str());
  Error_Report(0, text);
}

void File_ReportSaveFailure(int number, const char16_t* path) {
  char16_t message[256];
  UniLoadString(hInst, number, message, 256);
  const std::u16string shown = path != nullptr ? Filename_SemiPosixToPosix(path) : std::u16string();
  char16_t text[768];
  _Uni_sprintf(text, 768, u"%s\n%s", message, shown.c_str());
  Error_Report(0, text);
}

fl_error* File_Close(File_Handle handle) {
  BeginCall();
  if (handle == nullptr) return Fail(662);
  // Bytes still waiting in a write slot go out first; when they cannot, the caller hears of it
  // (the data did not reach the file), though the handle is closed all the same.
  bool waitingWritten = true;
  file_buffer* slot = SlotOf(handle);
  if (slot != nullptr) {
    if (slot->access != kFileAccessRead && slot->position > 0) waitingWritten = File_WriteBuffer(handle) == nullptr;
    File_FreeBuffer(handle);
  }
  if (std::fclose(handle) != 0) return Fail(662);
  if (!waitingWritten) return Fail(664);
  return nullptr;
}

fl_error* File_Seek(File_Handle handle, long offset) {
  BeginCall();
  if (handle == nullptr || std::fseek(handle, offset, SEEK_SET) != 0) return Fail(663);
  return nullptr;
}

long File_ReturnPos(File_Handle handle) { return handle == nullptr ? -1 : std::ftell(handle); }

long File_ReadExtent(File_Handle handle) {
  if (handle == nullptr) return -1;
  long position = std::ftell(handle);
  if (std::fseek(handle, 0, SEEK_END) != 0) return -1;
  long extent = std::ftell(handle);
  std::fseek(handle, position, SEEK_SET);
  return extent;
}

bool File_EOF(File_Handle handle) {
  if (handle == nullptr) return true;
  file_buffer* slot = SlotOf(handle);
  if (slot != nullptr && slot->access == kFileAccessRead && slot->position < slot->size) return false;
  return std::feof(handle) != 0;
}

// --- Whole files and file-system operations ---

namespace {

// Reads the whole file into dest and stores its length: 0, or the message of the failure (665
// it does not open, 666 its size is unknown, 667 it reads short or holds more than `limit`
// bytes, when a limit is given).
int LoadWhole(const char16_t* path, void* dest, long limit, long* length) {
  File_Handle handle = File_Open(path, kFileAccessRead, false, 0);
  if (handle == nullptr) return 665;
  long extent = File_ReadExtent(handle);
  if (extent < 0) {
    std::fclose(handle);
    return 666;
  }
  if (limit >= 0 && extent > limit) {
    std::fclose(handle);
    return 667;
  }
  size_t got = extent > 0 ? std::fread(dest, 1, size_t(extent), handle) : 0;
  std::fclose(handle);
  if (got < size_t(extent)) return 667;
  *length = extent;
  return 0;
}

}  // namespace

fl_error* File_LoadTo(const char16_t* path, void* dest, long* length) {
  BeginCall();
  long extent = 0;
  int message = LoadWhole(path, dest, -1, &extent);
  if (message != 0) return Fail(message);
  if (length != nullptr) *length = extent;
  return nullptr;
}

fl_error* File_Copy(const char16_t* from, const char16_t* to) {
  BeginCall();
  File_Handle source = File_Open(from, kFileAccessRead, true, 0);
  if (source == nullptr) return Fail(668);
  long extent = File_ReadExtent(source);
  std::fclose(source);
  if (extent < 0) return Fail(668);

  std::vector<unsigned char> bytes;
  try {
    bytes.resize(size_t(extent) + 1);
  } catch (const std::exception&) {  // no room, or no sensible size (a folder)
    return Fail(668);
  }
  // The load takes no more than the size found above, so a file that grew meanwhile cannot
  // overrun the copy: it fails, as does one that shrank.
  long loaded = 0;
  if (LoadWhole(from, bytes.data(), extent, &loaded) != 0 || loaded != extent) return Fail(668);

  File_Handle target = File_Open(to, kFileAccessWrite, true, 0);
  if (target == nullptr) return Fail(668);
  bool written = File_WriteBytes(target, bytes.data(), extent) == nullptr;
  bool closed = std::fclose(target) == 0;
  if (!written || !closed) return Fail(668);
  return nullptr;
}

int File_Append(File_Handle dest, File_Handle src, long count, long chunk) {
  if (dest == nullptr || src == nullptr || chunk <= 0) return 0;
  if (count < 0) count = File_ReadExtent(src);
  if (count < 0) return 0;
  unsigned char* piece = new (std::nothrow) unsigned char[size_t(chunk)];
  if (piece == nullptr) return 0;
  int result = 1;
  while (count > 0) {
    long k = std::min(count, chunk);
    if (File_ReadBytes(src, piece, k) != 0 || File_WriteBytes(dest, piece, k) != nullptr) {
      result = 0;
      break;
    }
    count -= k;
  }
  delete[] piece;
  return result;
}

bool File_Exists(const char16_t* path) {
  if (path == nullptr) return false;
  FILE* stream = Uni_fopen(path, u"rb");
  if (stream == nullptr) return false;
  std::fclose(stream);
  return true;
}

fl_error* File_Delete(const char16_t* path) {
  BeginCall();
  if (path == nullptr || Uni_remove(path) != 0) return Fail(660);
  return nullptr;
}

fl_error* File_NewDir(const char16_t* path) {
  BeginCall();
  if (path == nullptr || Uni_mkdir(path) != 0) return FailWithoutText();
  return nullptr;
}

int File_Rename(const char16_t* from, const char16_t* to) {
  if (from == nullptr || to == nullptr) return EINVAL;
  char fromPosix[kPosixPathBytes];
  char toPosix[kPosixPathBytes];
  Filename_SemiPosixToPosix(from, fromPosix);
  Filename_SemiPosixToPosix(to, toPosix);
  if (std::rename(fromPosix, toPosix) != 0) return errno != 0 ? errno : EIO;
  return 0;
}

void File_SetType(const char16_t* path, int fileType) {
  if (path == nullptr) return;
  const uint32_t own = 0xFFFFFFFF;  // stands for our own creator code
  uint32_t type = 0, creator = 0;
  switch (fileType) {
    case kFileTypeScore: type = FOUR_CHAR_CODE("SCMS"); creator = own; break;
    case kFileTypeBMP: type = FOUR_CHAR_CODE("BMPf"); creator = own; break;
    case kFileTypePICT: type = FOUR_CHAR_CODE("PICT"); creator = FOUR_CHAR_CODE("ttxt"); break;
    case kFileTypeTIFF: type = FOUR_CHAR_CODE("TIFF"); creator = own; break;
    case kFileTypeMusicXML: type = FOUR_CHAR_CODE("MXML"); creator = own; break;
    case kFileTypeNIFF: type = FOUR_CHAR_CODE("NIFF"); creator = own; break;
    case kFileTypeMIDI: type = FOUR_CHAR_CODE("Midi"); creator = own; break;
    case kFileTypeMovie: type = FOUR_CHAR_CODE("MooV"); creator = FOUR_CHAR_CODE("ttxt"); break;
    default: return;
  }
  File_SetTypeCodes(path, type, creator == own ? File_OwnCreator() : creator);
}

void File_SetTypeCodes(const char16_t* path, uint32_t type, uint32_t creator) {
  if (path == nullptr) return;
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  SetCodeAttribute(posix, "user.kantelo.type", type);
  if (creator != 0) SetCodeAttribute(posix, "user.kantelo.creator", creator);
}

uint32_t File_OwnCreator() {
  std::vector<uint8_t> bytes;
  if (!host::GetResourceBytes(FOUR_CHAR_CODE("BNDL"), 128, bytes) || bytes.size() < 4) return 0;
  return uint32_t(Compose(bytes.data(), 4, true));
}

uint32_t File_GetMacType(const char16_t* path) { return CodeAttribute(path, "user.kantelo.type"); }
uint32_t File_GetMacCreator(const char16_t* path) { return CodeAttribute(path, "user.kantelo.creator"); }

int File_GetType(const char16_t* name) {
  if (name == nullptr) return 0;
  const char16_t* slash = nullptr;
  for (const char16_t* p = name; *p != 0; p++)
    if (*p == u'/') slash = p;
  if (slash == nullptr) return 0;
  const char16_t* extension = slash + 1;
  for (const char16_t* p = extension; *p != 0; p++)
    if (*p == u'.') return 0;
  std::u16string text(extension);
  if (text == u"BMP") return kFileTypeBMP;
  if (text == u"OPM") return kFileTypeScore;
  if (text == u"DAT") return 4093;
  return 0;
}

// --- Raw bytes ---

long File_ReadBytes(File_Handle handle, void* dest, long n) {
  if (handle == nullptr) return n;
  if (n <= 0) return 0;
  if (File_ReadViaBuffer(handle, dest, n, false) == nullptr) return 0;
  size_t got = std::fread(dest, 1, size_t(n), handle);
  return n - long(got);
}

fl_error* File_WriteBytes(File_Handle handle, const void* src, long n) {
  BeginCall();
  if (handle == nullptr) return FailWithoutText();
  if (n <= 0) return nullptr;
  fl_error* viaBuffer = File_WriteViaBuffer(handle, src, n, false);
  if (viaBuffer == nullptr) return nullptr;
  if (viaBuffer != &s_writeViaBufferSignal) return viaBuffer;
  if (std::fwrite(src, 1, size_t(n), handle) != size_t(n)) return FailWithoutText();
  return nullptr;
}

long SkipBytes(File_Handle handle, long n) {
  while (n > 0) {
    if (File_Read8(handle) == -1) break;
    n--;
  }
  return n;
}

// --- Fixed-width values ---

int File_Read8(File_Handle handle) {
  if (handle == nullptr) return -1;
  unsigned char byte = 0;
  if (File_ReadViaBuffer(handle, &byte, 1, false) == nullptr) return byte;
  int c = std::fgetc(handle);
  return c == EOF ? -1 : c;
}

int File_Write8(File_Handle handle, int value) { return WriteValue(handle, uint64_t(value), 1, false); }

int File_Read16(File_Handle handle) { return int(ReadValue(handle, 2, false)); }
int File_Read16R(File_Handle handle) { return int(ReadValue(handle, 2, true)); }

// The 16- and 24-bit writers are File_Write8 calls, one a byte.
namespace {
int WriteBytewise(File_Handle handle, int value, int n, bool bigEndian) {
  unsigned char bytes[3];
  Split(uint32_t(value), bytes, n, bigEndian);
  for (int i = 0; i < n; i++) File_Write8(handle, bytes[i]);
  return 0;
}
}  // namespace

int File_Write16(File_Handle handle, int value) { return WriteBytewise(handle, value, 2, false); }
int File_Write16R(File_Handle handle, int value) { return WriteBytewise(handle, value, 2, true); }

int File_Read24(File_Handle handle) { return int(ReadValue(handle, 3, false)); }
int File_Read24R(File_Handle handle) { return int(ReadValue(handle, 3, true)); }
int File_Write24(File_Handle handle, int value) { return WriteBytewise(handle, value, 3, false); }
int File_Write24R(File_Handle handle, int value) { return WriteBytewise(handle, value, 3, true); }

int32_t File_Read32(File_Handle handle) { return int32_t(uint32_t(ReadValue(handle, 4, false))); }
int32_t File_Read32R(File_Handle handle) { return int32_t(uint32_t(ReadValue(handle, 4, true))); }
int File_Write32(File_Handle handle, int32_t value) { return WriteValue(handle, uint32_t(value), 4, false); }
int File_Write32R(File_Handle handle, int32_t value) { return WriteValue(handle, uint32_t(value), 4, true); }

// The 64-bit routines use the stream only.
int64_t File_Read64(File_Handle handle) { return int64_t(ReadValue(handle, 8, false, false)); }
int64_t File_Read64R(File_Handle handle) { return int64_t(ReadValue(handle, 8, true, false)); }
int File_Write64(File_Handle handle, int64_t value) { return WriteValue(handle, uint64_t(value), 8, false, false); }
int File_Write64R(File_Handle handle, int64_t value) { return WriteValue(handle, uint64_t(value), 8, true, false); }

// Reals move as their bits. Doubles go through a slot in one 8-byte transfer, otherwise through
// the 64-bit stream routines; either way the same bytes reach the file.
float File_ReadFloat(File_Handle handle) { return std::bit_cast<float>(uint32_t(ReadValue(handle, 4, false))); }
float File_ReadFloatR(File_Handle handle) { return std::bit_cast<float>(uint32_t(ReadValue(handle, 4, true))); }
int File_WriteFloat(File_Handle handle, float value) { return WriteValue(handle, std::bit_cast<uint32_t>(value), 4, false); }
int File_WriteFloatR(File_Handle handle, float value) { return WriteValue(handle, std::bit_cast<uint32_t>(value), 4, true); }
double File_ReadDouble(File_Handle handle) { return std::bit_cast<double>(ReadValue(handle, 8, false)); }
double File_ReadDoubleR(File_Handle handle) { return std::bit_cast<double>(ReadValue(handle, 8, true)); }
int File_WriteDouble(File_Handle handle, double value) { return WriteValue(handle, std::bit_cast<uint64_t>(value), 8, false); }
int File_WriteDoubleR(File_Handle handle, double value) { return WriteValue(handle, std::bit_cast<uint64_t>(value), 8, true); }

char16_t File_ReadTChar(File_Handle handle) { return char16_t(File_Read16(handle)); }

int File_WriteTChar(File_Handle handle, char16_t value) { return File_Write16(handle, value); }

int _fgetw(FILE* stream) { return GetOrdered(stream, 4, false); }
int _fgetwr(FILE* stream) { return GetOrdered(stream, 4, true); }
int _fgetd(FILE* stream) { return GetOrdered(stream, 2, false); }
int _fgetdr(FILE* stream) { return GetOrdered(stream, 2, true); }
int _fputw(int value, FILE* stream) { return PutOrdered(stream, value, 4, false); }
int _fputwr(int value, FILE* stream) { return PutOrdered(stream, value, 4, true); }
int _fputd(int value, FILE* stream) { return PutOrdered(stream, value, 2, false); }
int _fputdr(int value, FILE* stream) { return PutOrdered(stream, value, 2, true); }

// --- Strings ---

int File_WriteAnsiStr(File_Handle handle, const char* text) {
  if (text != nullptr)
    for (const char* p = text; *p != 0; p++) File_Write8(handle, (unsigned char)*p);
  File_Write8(handle, 13);
  File_Write8(handle, 10);
  return 0;
}

int File_WriteUnicodeStr(File_Handle handle, const char16_t* text) {
  if (text != nullptr)
    for (const char16_t* p = text; *p != 0; p++) File_Write16(handle, *p);
  File_Write16(handle, 13);
  File_Write16(handle, 10);
  return 0;
}

int File_WriteZeroUnicodeStr(File_Handle handle, const char16_t* text) {
  if (text != nullptr)
    for (const char16_t* p = text; *p != 0; p++) File_Write16(handle, *p);
  File_Write16(handle, 0);
  return 0;
}

namespace {

// The next unit of `unitBytes` (1 or 2, little-endian) from the stream; -1 when the file has no
// whole unit left.
int NextStreamUnit(FILE* stream, size_t unitBytes) {
  unsigned char bytes[2];
  if (std::fread(bytes, 1, unitBytes, stream) != unitBytes) return -1;
  return unitBytes == 1 ? bytes[0] : bytes[0] | (bytes[1] << 8);
}

// The unbuffered string readers: units into dest up to a zero unit, the end of the file, `limit`
// units or, with `lineEnd`, a CR (the LF after it is read and dropped); dest is terminated.
// Returns 0 at a zero unit or line end, -1 at the end of the file, else the last unit stored.
template <typename Unit>
int ReadStreamString(FILE* stream, Unit* dest, size_t limit, bool lineEnd) {
  size_t i = 0;
  int result = 0;
  while (i < limit) {
    int unit = NextStreamUnit(stream, sizeof(Unit));
    if (unit < 0) {
      result = -1;
      break;
    }
    if (unit == 0 || (lineEnd && unit == 13)) {
      if (unit == 13) NextStreamUnit(stream, sizeof(Unit));  // the LF of the line end
      result = 0;
      break;
    }
    dest[i++] = Unit(unit);
    result = unit;
  }
  dest[i] = 0;
  return result;
}

}  // namespace

void File_ReadZeroStr(File_Handle handle, char* dest) {
  if (dest == nullptr) return;
  dest[0] = 0;
  if (handle == nullptr) return;
  if (File_ReadAnsiStringViaBuffer(handle, dest, LONG_MAX, 0) == nullptr) return;
  ReadStreamString(handle, dest, SIZE_MAX, false);
}

int File_ReadAnsiStr(File_Handle handle, char* dest, int max) {
  if (dest == nullptr || max < 1) return -1;
  dest[0] = 0;
  if (handle == nullptr) return -1;
  if (File_ReadAnsiStringViaBuffer(handle, dest, max, 13) == nullptr) return 0;
  return ReadStreamString(handle, dest, size_t(max - 1), true);
}

void File_ReadZeroUnicodeStr(File_Handle handle, char16_t* dest, int max) {
  if (dest == nullptr || max < 1) return;
  dest[0] = 0;
  if (handle == nullptr) return;
  if (File_ReadUnicodeStringViaBuffer(handle, dest, max, 0) == nullptr) return;
  ReadStreamString(handle, dest, size_t(max - 1), false);
}

void File_ReadUnicodeStr(File_Handle handle, char16_t* dest, int max) {
  if (dest == nullptr || max < 1) return;
  dest[0] = 0;
  if (handle == nullptr) return;
  if (File_ReadUnicodeStringViaBuffer(handle, dest, max, 13) == nullptr) return;
  ReadStreamString(handle, dest, size_t(max - 1), true);
}

// --- Buffer slots ---

int File_CreateBuffer(int size, File_Handle handle, file_access access) {
  if (handle == nullptr || size <= 0 || g_NFileBuffers >= kFileBufferSlots) return 0;
  if (File_BufferHandleIndex(handle) >= 0) return 0;  // one slot per handle
  unsigned char* data = new (std::nothrow) unsigned char[size_t(size)];
  if (data == nullptr) return 0;
  file_buffer& slot = g_FileDataBuffer[g_NFileBuffers++];
  slot.data = data;
  slot.size = uint32_t(size);
  slot.capacity = uint32_t(size);
  slot.position = 0;
  slot.stream = handle;
  slot.access = access;
  if (access == kFileAccessRead) File_FillBuffer(handle);
  return 1;
}

int File_BufferHandleIndex(File_Handle handle) {
  if (handle == nullptr) return -1;
  for (int i = 0; i < g_NFileBuffers; i++)
    if (g_FileDataBuffer[i].stream == handle) return i;
  return -1;
}

fl_error* File_FillBuffer(File_Handle handle) {
  BeginCall();
  file_buffer* slot = SlotOf(handle);
  if (slot == nullptr || slot->access != kFileAccessRead) return FailWithoutText();
  size_t got = std::fread(slot->data, 1, slot->capacity, handle);
  slot->position = 0;
  slot->size = uint32_t(got);
  return nullptr;
}

fl_error* File_WriteBuffer(File_Handle handle) {
  BeginCall();
  file_buffer* slot = SlotOf(handle);
  if (slot == nullptr || slot->access == kFileAccessRead) return FailWithoutText();
  if (slot->position == 0) return nullptr;
  size_t put = std::fwrite(slot->data, 1, slot->position, handle);
  if (put == slot->position) {
    slot->position = 0;
    return nullptr;
  }
  // Keep only the bytes that did not reach the file, so a later write-out does not repeat any.
  std::memmove(slot->data, slot->data + put, slot->position - put);
  slot->position -= uint32_t(put);
  return Fail(664);
}

void File_FreeBuffer(File_Handle handle) {
  int index = File_BufferHandleIndex(handle);
  if (index < 0) return;
  delete[] g_FileDataBuffer[index].data;
  for (int i = index; i + 1 < g_NFileBuffers; i++) g_FileDataBuffer[i] = g_FileDataBuffer[i + 1];
  g_NFileBuffers--;
  g_FileDataBuffer[g_NFileBuffers] = file_buffer{};
}

fl_error* File_ReadViaBuffer(File_Handle handle, void* dest, long n, bool reverse) {
  file_buffer* slot = SlotOf(handle);
  // A write slot holds bytes on their way out, not file contents: such a handle reads from its
  // stream.
  if (slot == nullptr || slot->access != kFileAccessRead) return &s_readViaBufferSignal;
  unsigned char* out = static_cast<unsigned char*>(dest);
  long copied = 0;
  while (copied < n) {
    long k = std::min<long>(n - copied, long(slot->size) - long(slot->position));
    if (k > 0) {
      const unsigned char* from = slot->data + slot->position;
      if (!reverse) {
        std::memcpy(out + copied, from, size_t(k));
      } else {
        for (long i = 0; i < k; i++) out[n - copied - 1 - i] = from[i];
      }
      slot->position += uint32_t(k);
      copied += k;
    }
    if (copied >= n) break;
    File_FillBuffer(handle);
    slot = SlotOf(handle);
    if (slot == nullptr || slot->size == 0) break;
  }
  return nullptr;
}

fl_error* File_WriteViaBuffer(File_Handle handle, const void* src, long n, bool reverse) {
  file_buffer* slot = SlotOf(handle);
  if (slot == nullptr) return &s_writeViaBufferSignal;
  if (slot->access == kFileAccessRead) return Fail(664);
  const unsigned char* in = static_cast<const unsigned char*>(src);
  long taken = 0;
  while (taken < n) {
    long remaining = n - taken;
    long room = long(slot->capacity) - long(slot->position);
    if (slot->position > 0 && room < remaining) {
      if (File_WriteBuffer(handle) != nullptr) return Fail(664);
      room = long(slot->capacity) - long(slot->position);
      if (room <= 0) return Fail(664);
    }
    long k = std::min(room, remaining);
    unsigned char* to = slot->data + slot->position;
    if (!reverse) {
      std::memcpy(to, in + taken, size_t(k));
    } else {
      for (long i = 0; i < k; i++) to[i] = in[n - 1 - taken - i];
    }
    slot->position += uint32_t(k);
    taken += k;
  }
  return nullptr;
}

namespace {

// The string readers' slot path (units of 1 or 2 bytes): units up to the terminator or the end of
// the file; units beyond max - 1 are read and dropped. After a CR terminator the LF is dropped
// too. The not-handled signal when the handle has no read slot.
template <typename Unit>
fl_error* ReadStringViaSlot(File_Handle handle, Unit* dest, long max, int terminator) {
  file_buffer* slot = SlotOf(handle);
  if (slot == nullptr || slot->access != kFileAccessRead) return &s_readStringViaBufferSignal;
  if (max < 1) return nullptr;
  auto next = [&] { return sizeof(Unit) == 1 ? NextSlotByte(handle, slot) : NextSlotUnit(handle, slot); };
  long i = 0;
  bool ended = false;
  for (;;) {
    int unit = next();
    if (unit < 0) break;
    if (unit == terminator) {
      ended = true;
      break;
    }
    if (i < max) dest[i] = Unit(unit);
    i++;
  }
  dest[std::min(max - 1, i)] = 0;
  if (ended && terminator == 13 && slot != nullptr) next();  // the LF
  return nullptr;
}

}  // namespace

fl_error* File_ReadAnsiStringViaBuffer(File_Handle handle, char* dest, long max, int terminator) {
  return ReadStringViaSlot(handle, dest, max, terminator);
}

fl_error* File_ReadUnicodeStringViaBuffer(File_Handle handle, char16_t* dest, long max, int terminator) {
  return ReadStringViaSlot(handle, dest, max, terminator);
}
