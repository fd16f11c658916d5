/*
 * Wraps the SANE C library in sessions, scanners and options addressed by name. A Session starts
 * the library, lists devices and opens Scanners; each Scanner must be gone before its Session
 * ends, since its destructor still calls the library. Option calls look the descriptor up afresh
 * by name and convert between text or numbers and SANE's words. A frame is read either in one
 * blocking call, Scan, or by Begin followed by Continue until it reports done or fails.
 * ApplyOptionLines feeds saved settings through Scanner::Set.
 */
#include "host/sane/Sane.h"

#include <sane/sane.h>
#include <pthread.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sane {

namespace {

SANE_Handle Handle(void* h) { return static_cast<SANE_Handle>(h); }

// The text is filled in for failures only; a good status carries an empty one.
Outcome Of(SANE_Status status) { return Outcome{int(status), status == SANE_STATUS_GOOD ? "" : StatusText(status)}; }

Option::Type TypeOf(SANE_Value_Type type) {
  switch (type) {
    case SANE_TYPE_BOOL: return Option::kBool;
    case SANE_TYPE_INT: return Option::kInt;
    case SANE_TYPE_FIXED: return Option::kFixed;
    case SANE_TYPE_STRING: return Option::kString;
    case SANE_TYPE_BUTTON: return Option::kButton;
    default: return Option::kGroup;
  }
}

// Fixed values hold 16 fraction bits, so the word 98304 reads as 98304 / 65536 = 1.5; other types
// convert as they are.
double WordValue(SANE_Word word, SANE_Value_Type type) {
  return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// The option descriptor of that name and its index; null when the device has none.
const SANE_Option_Descriptor* Descriptor(SANE_Handle handle, const std::string& name, int* index) {
  // Option 0 holds the number of options, itself included, which is why the search starts at 1 and
  // stops before count. The descriptor returned belongs to the backend and must not be freed.
  // *index is written only on a match.
  SANE_Int count = 0;
  const SANE_Option_Descriptor* first = sane_get_option_descriptor(handle, 0);
  if (!first || sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return nullptr;
  for (int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
    if (d && d->name && name == d->name) {
      *index = i;
      return d;
    }
  }
  return nullptr;
}

// Case does not matter, so "ON" and "on" are the same. Other words return false and leave *out
// alone, which lets Set refuse them rather than take them as no.
bool ParseBool(const std::string& text, SANE_Bool* out) {
  std::string t = text;
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (t == "yes" || t == "true" || t == "1" || t == "on") return *out = SANE_TRUE, true;
  if (t == "no" || t == "false" || t == "0" || t == "off") return *out = SANE_FALSE, true;
  return false;
}

bool ParseNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The whole text has to be a finite number: "300" passes, while "300dpi", "inf" and "nan" fail.
  // An overflow comes back from strtod as infinity and fails here too. The decimal point follows
  // the current C locale.
  if (!end || *end != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Backends read in threads of their own, which end with pthread_exit and which sane_cancel and
// sane_close cancel asynchronously. The C library loads its unwinder for the first thread that
// ends that way, inside the dynamic loader's lock; a backend's thread cancelled at that moment
// ends holding the lock, and the next dlclose (sane_exit dropping the backends) waits for ever.
// One thread ended the same way before any backend runs has the unwinder loaded once for all.
void LoadThreadUnwinder() {
  // A static initialiser runs once per process even when several sessions start together. If the
  // thread cannot be created, the session goes on without it and no later one tries again.
  static const bool loaded = [] {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, [](void*) -> void* { pthread_exit(nullptr); }, nullptr) != 0) return false;
    // Joining makes sure the thread has fully ended before the caller goes on to sane_init.
    pthread_join(thread, nullptr);
    return true;
  }();
  (void)loaded;
}

}  // namespace

std::string StatusText(int status) { return sane_strstatus(SANE_Status(status)); }

Session::Session() {
  // Has to come before sane_init, ahead of any backend thread.
  LoadThreadUnwinder();
  SANE_Int version = 0;
  // When this fails the object still exists, but Devices returns an empty list and Open reports an
  // invalid status.
  ready_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

Session::~Session() {
  // sane_exit may only pair with a successful sane_init.
  if (ready_) sane_exit();
}

std::vector<Device> Session::Devices() const {
  std::vector<Device> found;
  const SANE_Device** list = nullptr;
  // SANE_FALSE asks for network devices as well as local ones.
  if (!ready_ || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return found;
  for (int i = 0; list[i]; ++i) {
    const SANE_Device* d = list[i];
    // The list and its strings belong to the library and last only until the next query, so they
    // are copied; a null string becomes an empty one.
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    found.push_back({text(d->name), text(d->vendor), text(d->model), text(d->type)});
  }
  return found;
}

std::unique_ptr<Scanner> Session::Open(const std::string& name, Outcome* why) const {
  if (!ready_) {
    if (why) *why = Of(SANE_STATUS_INVAL);
    return nullptr;
  }
  SANE_Handle handle = nullptr;
  SANE_Status status = sane_open(name.c_str(), &handle);
  // Filled in on success too, so the caller can look at it either way.
  if (why) *why = Of(status);
  if (status != SANE_STATUS_GOOD || !handle) return nullptr;
  return std::unique_ptr<Scanner>(new Scanner(handle, name));
}

Scanner::~Scanner() {
  // SANE wants a running scan cancelled before its handle is closed.
  sane_cancel(Handle(handle_));
  sane_close(Handle(handle_));
}

// Copies the descriptor into an Option of its own, so the result holds no pointers into the
// backend. Inactive and read-only options are returned as well, marked by their flags, whereas Set
// refuses them. Null means that the device has no option of that name.
std::unique_ptr<Option> Scanner::Find(const std::string& option) const {
  int index = 0;
  const SANE_Option_Descriptor* d = Descriptor(Handle(handle_), option, &index);
  if (!d) return nullptr;
  auto o = std::make_unique<Option>();
  o->index = index;
  o->name = option;
  o->type = TypeOf(d->type);
  switch (d->unit) {
    case SANE_UNIT_PIXEL: o->unit = Option::kPixel; break;
    case SANE_UNIT_BIT: o->unit = Option::kBit; break;
    case SANE_UNIT_MM: o->unit = Option::kMillimetre; break;
    case SANE_UNIT_DPI: o->unit = Option::kDpi; break;
    case SANE_UNIT_PERCENT: o->unit = Option::kPercent; break;
    case SANE_UNIT_MICROSECOND: o->unit = Option::kMicrosecond; break;
    default: o->unit = Option::kNoUnit; break;
  }
  o->active = SANE_OPTION_IS_ACTIVE(d->cap);
  o->settable = SANE_OPTION_IS_SETTABLE(d->cap);
  o->size = d->size;
  // The constraint is a union, and this type says which member is valid. A null pointer leaves the
  // constraint as Option created it.
  switch (d->constraint_type) {
    case SANE_CONSTRAINT_RANGE:
      if (d->constraint.range) {
        o->constraint.kind = Constraint::kRange;
        o->constraint.min = WordValue(d->constraint.range->min, d->type);
        o->constraint.max = WordValue(d->constraint.range->max, d->type);
        // Range limits and step use the option's own type, so a fixed step of 6554 becomes about
        // 0.1. A step of 0 means that there is none.
        o->constraint.quant = WordValue(d->constraint.range->quant, d->type);
      }
      break;
    case SANE_CONSTRAINT_WORD_LIST:
      if (d->constraint.word_list) {
        o->constraint.kind = Constraint::kWordList;
        // Element 0 is the count of the values after it: {3, 75, 150, 300} yields 75, 150 and 300.
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
          o->constraint.words.push_back(WordValue(d->constraint.word_list[i], d->type));
      }
      break;
    case SANE_CONSTRAINT_STRING_LIST:
      if (d->constraint.string_list) {
        o->constraint.kind = Constraint::kStringList;
        // This list has no count and ends with a null pointer.
        for (int i = 0; d->constraint.string_list[i]; ++i) o->constraint.strings.push_back(d->constraint.string_list[i]);
      }
      break;
    default: break;
  }
  return o;
}

// Converts the text according to the option's type and passes it on. A missing, inactive or
// read-only option, or text that does not convert, gives an invalid status without the backend
// being asked to set anything.
Outcome Scanner::Set(const std::string& option, const std::string& value) {
  int index = 0;
  const SANE_Option_Descriptor* d = Descriptor(Handle(handle_), option, &index);
  if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) return Of(SANE_STATUS_INVAL);
  // The backend reports here whether it adjusted the value or changed other options. The word is
  // not passed on; later calls see such changes because they fetch the descriptor again.
  SANE_Int info = 0;
  switch (d->type) {
    case SANE_TYPE_BOOL: {
      SANE_Bool b = SANE_FALSE;
      if (!ParseBool(value, &b)) return Of(SANE_STATUS_INVAL);
      return Of(sane_control_option(Handle(handle_), index, SANE_ACTION_SET_VALUE, &b, &info));
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
      double v = 0;
      if (!ParseNumber(value, &v)) return Of(SANE_STATUS_INVAL);
      // SetNumber repeats the lookup and does the rounding, so text and numeric callers get the
      // same result.
      return SetNumber(option, v);
    }
    case SANE_TYPE_STRING: {
      // The size counts the ending zero byte, so an option of size 8 takes at most 7 bytes of
      // text.
      if (d->size < 1 || value.size() >= size_t(d->size)) return Of(SANE_STATUS_INVAL);
      // The buffer has the full declared size because a backend may write the value it chose back
      // into it. The zero fill ends the text.
      std::vector<char> text(size_t(d->size), 0);
      std::memcpy(text.data(), value.data(), value.size());
      return Of(sane_control_option(Handle(handle_), index, SANE_ACTION_SET_VALUE, text.data(), &info));
    }
    case SANE_TYPE_BUTTON:
      // A button has no value, so the text given is ignored.
      return Of(sane_control_option(Handle(handle_), index, SANE_ACTION_SET_VALUE, nullptr, &info));
    default:
      return Of(SANE_STATUS_INVAL);
  }
}

// Sets an integer or fixed option and refuses other types. The option's constraint is not
// consulted here; the backend's status tells whether it took the value.
Outcome Scanner::SetNumber(const std::string& option, double value) {
  int index = 0;
  const SANE_Option_Descriptor* d = Descriptor(Handle(handle_), option, &index);
  if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) return Of(SANE_STATUS_INVAL);
  if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) return Of(SANE_STATUS_INVAL);
  if (d->size < SANE_Int(sizeof(SANE_Word))) return Of(SANE_STATUS_INVAL);
  // An option of several words (a vector) gets the value in each.
  const size_t words = size_t(d->size) / sizeof(SANE_Word);
  // A fixed 1.5 is stored as 98304; an integer is rounded with halves away from zero, so 2.5
  // becomes 3.
  const SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lround(value));
  std::vector<SANE_Word> data(words, word);
  SANE_Int info = 0;
  return Of(sane_control_option(Handle(handle_), index, SANE_ACTION_SET_VALUE, data.data(), &info));
}

bool Scanner::Get(const std::string& option, double* value) const {
  int index = 0;
  const SANE_Option_Descriptor* d = Descriptor(Handle(handle_), option, &index);
  if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) ||
      d->size < SANE_Int(sizeof(SANE_Word)))
    return false;
  // The backend writes as many bytes as the option's size, so a vector needs room for all its
  // words although only the first is returned.
  std::vector<SANE_Word> data(size_t(d->size) / sizeof(SANE_Word), 0);
  if (sane_control_option(Handle(handle_), index, SANE_ACTION_GET_VALUE, data.data(), nullptr) != SANE_STATUS_GOOD)
    return false;
  *value = WordValue(data[0], d->type);
  return true;
}

bool Scanner::GetText(const std::string& option, std::string* value) const {
  int index = 0;
  const SANE_Option_Descriptor* d = Descriptor(Handle(handle_), option, &index);
  if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || d->type != SANE_TYPE_STRING || d->size < 1) return false;
  // One byte more than the size keeps the text ended even if the backend fills its whole buffer.
  std::vector<char> text(size_t(d->size) + 1, 0);
  if (sane_control_option(Handle(handle_), index, SANE_ACTION_GET_VALUE, text.data(), nullptr) != SANE_STATUS_GOOD)
    return false;
  *value = text.data();
  return true;
}

// Before a scan starts the backend gives its best estimate, and lines may be -1 when the height is
// unknown. The outputs are written only on success.
bool Scanner::Parameters(int* pixelsPerLine, int* lines, int* depth, bool* colour) const {
  SANE_Parameters p{};
  if (sane_get_parameters(Handle(handle_), &p) != SANE_STATUS_GOOD) return false;
  *pixelsPerLine = p.pixels_per_line;
  *lines = p.lines;
  *depth = p.depth;
  *colour = p.format == SANE_FRAME_RGB;
  return true;
}

// Reads one whole frame and blocks until it has arrived. Each failing path cancels the scan and
// leaves the image empty. After a good frame the scan stays open, unlike in Continue, which
// cancels at the end of the frame.
Outcome Scanner::Scan(Image* image) {
  *image = Image{};
  SANE_Handle h = Handle(handle_);
  SANE_Status status = sane_start(h);
  if (status != SANE_STATUS_GOOD) {
    sane_cancel(h);
    return Of(status);
  }
  SANE_Parameters p{};
  // Asked for after sane_start, when the values are those of the actual frame and no longer an
  // estimate.
  status = sane_get_parameters(h, &p);
  if (status == SANE_STATUS_GOOD && !(p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB)) {
    status = SANE_STATUS_UNSUPPORTED;  // one colour of three passes at a time
  }
  // A positive row size also matters further down, where the data size is divided by it.
  if (status == SANE_STATUS_GOOD && (p.bytes_per_line <= 0 || p.pixels_per_line <= 0 ||
                                     !(p.depth == 1 || p.depth == 8 || p.depth == 16)))
    status = SANE_STATUS_UNSUPPORTED;
  if (status != SANE_STATUS_GOOD) {
    sane_cancel(h);
    return Of(status);
  }
  image->width = p.pixels_per_line;
  image->depth = p.depth;
  // A row may be wider than its pixels need, so stepping from row to row must use this value and
  // not the width.
  image->bytesPerLine = p.bytes_per_line;
  image->colour = p.format == SANE_FRAME_RGB;
  std::vector<uint8_t>& data = image->pixels;
  if (p.lines > 0) data.reserve(size_t(p.lines) * size_t(p.bytes_per_line));
  std::vector<uint8_t> chunk(64 * 1024);
  for (;;) {
    // A read may return less than a full chunk; only the end-of-file status ends the frame.
    SANE_Int got = 0;
    status = sane_read(h, chunk.data(), SANE_Int(chunk.size()), &got);
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) {
      sane_cancel(h);
      *image = Image{};
      return Of(status);
    }
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
  }
  // A known height keeps its rows (short data is padded white-free with zeros, so nothing
  // reads past the end); an unknown one is whatever whole rows arrived.
  const size_t row = size_t(p.bytes_per_line);
  // With 100 lines of 200 bytes, 19,900 bytes received are filled up to 20,000 and any surplus is
  // cut off. With the height unknown, 1,050 bytes make 5 rows and the last 50 bytes are dropped.
  if (p.lines > 0) {
    image->height = p.lines;
    data.resize(size_t(p.lines) * row, 0);
  } else {
    image->height = int(data.size() / row);
    data.resize(size_t(image->height) * row);
  }
  // The frame is done; a feeder's next page starts with the next sane_start. Cancelling here
  // would end the batch, so only a flatbed is reset.
  if (image->height == 0) {
    // Reached only when the height was unknown and less than one row came in.
    sane_cancel(h);
    *image = Image{};
    return Of(SANE_STATUS_IO_ERROR);
  }
  return Of(SANE_STATUS_GOOD);
}

// Starts a frame for reading in steps, with the same checks as Scan. On success the image holds
// its layout but no pixels yet. Continue takes row size and height from it, so the same image must
// be passed on unchanged. A failure cancels the scan and leaves the image empty.
Outcome Scanner::Begin(Image* image) {
  *image = Image{};
  SANE_Handle h = Handle(handle_);
  SANE_Status status = sane_start(h);
  SANE_Parameters p{};
  if (status == SANE_STATUS_GOOD) status = sane_get_parameters(h, &p);
  if (status == SANE_STATUS_GOOD && !(p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB))
    status = SANE_STATUS_UNSUPPORTED;
  if (status == SANE_STATUS_GOOD && (p.bytes_per_line <= 0 || p.pixels_per_line <= 0 ||
                                     !(p.depth == 1 || p.depth == 8 || p.depth == 16)))
    status = SANE_STATUS_UNSUPPORTED;
  if (status != SANE_STATUS_GOOD) {
    sane_cancel(h);
    return Of(status);
  }
  // Backends that cannot read without waiting refuse this; they are then read one block a pass.
  sane_set_io_mode(h, SANE_TRUE);
  image->width = p.pixels_per_line;
  image->depth = p.depth;
  image->bytesPerLine = p.bytes_per_line;
  image->colour = p.format == SANE_FRAME_RGB;
  image->height = p.lines;  // -1 while unknown
  if (p.lines > 0) image->pixels.reserve(size_t(p.lines) * size_t(p.bytes_per_line));
  return Of(SANE_STATUS_GOOD);
}

// Takes up to limit bytes of the frame opened by Begin, which must have succeeded. A good status
// with *done false means call again; *done true means that the image is complete. Other results
// are failures that end the scan and empty the image. A limit of 0 reads nothing and returns good.
Outcome Scanner::Continue(Image* image, size_t limit, bool* done) {
  *done = false;
  SANE_Handle h = Handle(handle_);
  std::vector<uint8_t> chunk(std::min<size_t>(std::max<size_t>(limit, 1), 64 * 1024));
  size_t taken = 0;
  SANE_Status status = SANE_STATUS_GOOD;
  while (taken < limit) {
    SANE_Int got = 0;
    // Asking for no more than the rest keeps the call within its limit: for 200,000, three full
    // reads of 65,536 leave 3,392 for the fourth.
    const size_t want = std::min(chunk.size(), limit - taken);
    status = sane_read(h, chunk.data(), SANE_Int(want), &got);
    if (status != SANE_STATUS_GOOD) break;
    // In non-blocking mode a good status with no bytes means that data is not ready yet, so the
    // caller gets control back instead of looping here.
    if (got <= 0) return Of(SANE_STATUS_GOOD);  // nothing more for now
    image->pixels.insert(image->pixels.end(), chunk.begin(), chunk.begin() + got);
    taken += size_t(got);
  }
  // The limit was reached with the frame still open, so neither cancel nor final sizing may happen
  // yet.
  if (status == SANE_STATUS_GOOD) return Of(status);
  // End of frame and errors both end the scan here. The pixels are already in the image, so
  // cancelling loses none of them.
  sane_cancel(h);
  if (status != SANE_STATUS_EOF) {
    *image = Image{};
    return Of(status);
  }
  const size_t row = size_t(image->bytesPerLine);
  // The height from Begin is still -1 when the backend did not know it; whole rows are then
  // counted from the data.
  if (image->height > 0) {
    image->pixels.resize(size_t(image->height) * row, 0);
  } else {
    image->height = int(image->pixels.size() / row);
    image->pixels.resize(size_t(image->height) * row);
  }
  if (image->height == 0) {
    *image = Image{};
    return Of(SANE_STATUS_IO_ERROR);
  }
  *done = true;
  return Of(SANE_STATUS_GOOD);
}

// Ends a scan still open, for example between two Continue calls; an image already filled is not
// touched.
void Scanner::Cancel() { sane_cancel(Handle(handle_)); }

namespace {
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Blank text has to return here, since the line below relies on a first character.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

// Applies lines of the form device, option, value to the scanner, in the order given, which
// matters when one option makes another active. With a scanner named test:0, the line test:0 mode
// "Gray" sets mode to Gray. A refused line does not stop the rest; the result holds one message
// for each.
std::vector<std::string> ApplyOptionLines(Scanner& scanner, const std::string& text) {
  std::vector<std::string> refused;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find_first_of(" \t");
    // Lines for other devices, or with nothing after the name, are passed over without a message.
    if (a == std::string::npos || line.substr(0, a) != scanner.name()) continue;
    const std::string rest = Trimmed(line.substr(a));
    const size_t b = rest.find_first_of(" \t");
    const std::string option = rest.substr(0, b);
    // An option without a value gets empty text, which is enough for a button.
    std::string value = b == std::string::npos ? std::string() : Trimmed(rest.substr(b));
    // One outer pair of quotes is removed after trimming, so quotes can keep blanks at either end
    // of a value. The size test leaves a lone quote as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const Outcome set = scanner.Set(option, value);
    if (!set.ok()) refused.push_back("Option " + option + " = " + value + " skipped: " + set.text);
  }
  return refused;
}

}  // namespace sane
