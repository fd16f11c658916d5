// Scanners through SANE, Linux's scanner interface: the device list, opening a device, the
// handful of options the program sets (mode, depth, resolution, source and the scan area), other
// options by name from text, and one scan into memory. Nothing outside host/ includes SANE.
//
// One thread at a time (SANE itself is not thread-safe); every Scanner belongs to a Session.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sane {

// What a scan or an option setting came to: SANE's status number and its text. Status 0 is
// success.
struct Outcome {
  int status = 0;
  std::string text;
  bool ok() const { return status == 0; }
};

// The status numbers the program tells apart.
constexpr int kStatusGood = 0;
constexpr int kStatusNoDocs = 7;  // the document feeder is empty

// SANE's own text for a status number.
std::string StatusText(int status);

// A device SANE found.
struct Device {
  std::string name, vendor, model, type;
};

// The values an option may take: a list (words or strings), a range, or anything of its type.
struct Constraint {
  enum Kind { kNone, kRange, kWordList, kStringList } kind = kNone;
  double min = 0, max = 0, quant = 0;  // a range, in the option's own unit
  std::vector<double> words;
  std::vector<std::string> strings;
};

// One option of an open device.
struct Option {
  int index = 0;
  std::string name;
  enum Type { kBool, kInt, kFixed, kString, kButton, kGroup } type = kInt;
  enum Unit { kNoUnit, kPixel, kBit, kMillimetre, kDpi, kPercent, kMicrosecond } unit = kNoUnit;
  bool active = true, settable = true;
  int size = 0;  // bytes of the value
  Constraint constraint;
};

// A scanned image in memory: rows of `bytesPerLine` bytes, `height` rows. Grey samples of
// `depth` bits (1: a set bit is black; 8 and 16: larger is lighter), or three samples per pixel
// when `colour`. 16-bit samples are in this machine's byte order.
struct Image {
  int width = 0, height = 0, depth = 0, bytesPerLine = 0;
  bool colour = false;
  std::vector<uint8_t> pixels;
};

class Scanner;

// SANE's library, initialised for the session's lifetime. Only one session at a time.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool ready() const { return ready_; }
  // The devices SANE finds now (local and network, as its configuration says).
  std::vector<Device> Devices() const;
  // Opens the device; null with the reason in *why when it does not open.
  std::unique_ptr<Scanner> Open(const std::string& name, Outcome* why) const;

 private:
  bool ready_ = false;
};

class Scanner {
 public:
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  const std::string& name() const { return name_; }
  // The option of that name as it is now (options change with others, e.g. with the mode);
  // null when the device has none.
  std::unique_ptr<Option> Find(const std::string& option) const;
  // Sets an option from text: a number (a real for fixed-point options), "yes"/"no" or
  // "true"/"false" for a switch, or the string itself. Fails for an unknown or inactive option or
  // a value it refuses.
  Outcome Set(const std::string& option, const std::string& value);
  Outcome SetNumber(const std::string& option, double value);
  // The current value of a numeric option; false when it has none.
  bool Get(const std::string& option, double* value) const;
  // The current value of a string option; false when it has none.
  bool GetText(const std::string& option, std::string* value) const;
  // The parameters of the next frame (SANE's estimate before the scan); lines -1 is unknown.
  bool Parameters(int* pixelsPerLine, int* lines, int* depth, bool* colour) const;
  // Scans one page into memory, reading to the end of the data when the height is unknown.
  // Three-pass colour is refused. The device is reset for the next scan whatever happens.
  Outcome Scan(Image* image);
  // The same scan in passes, so that the caller's event loop runs meanwhile: Begin starts the
  // frame and fills the image's sizes; each Continue reads what the device has now (without
  // waiting where the backend allows it, else one read) and at most `limit` bytes, and sets *done
  // at the end of the frame, when the image holds its rows and the device is reset. A failure
  // resets the device and empties the image. Cancel stops a scan begun.
  Outcome Begin(Image* image);
  Outcome Continue(Image* image, size_t limit, bool* done);
  void Cancel();

 private:
  friend class Session;
  Scanner(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  void* handle_;
  std::string name_;
};

// Applies the lines "DEVICE OPTION VALUE" of a scanner options text ("Scanner options.txt" in
// the music-pages folder) that name the scanner's device; the value is the rest of the line
// (quotes around it are dropped); '#' starts a comment line. Returns a line for each option the
// device refused.
std::vector<std::string> ApplyOptionLines(Scanner& scanner, const std::string& text);

}  // namespace sane
