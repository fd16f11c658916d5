#include "host/alerts/HostAlerts.h"

#include <atomic>
#include <cstdio>

namespace host {

namespace {

std::atomic<AlertPresenter> g_presenter{nullptr};

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

int TextAlertPresenter(AlertKind, int, const std::u16string& text, int) {
  std::string line = "Kantelo: " + ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 1;
}

void SetAlertPresenter(AlertPresenter presenter) { g_presenter.store(presenter); }

int RunAlert(AlertKind kind, int alertId, const std::u16string& text, int buttons) {
  AlertPresenter presenter = g_presenter.load();
  return (presenter ? presenter : TextAlertPresenter)(kind, alertId, text, buttons);
}

}  // namespace host
