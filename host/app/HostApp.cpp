#include "host/app/HostApp.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "host/app/HostAppInternal.h"
#include "host/events/CarbonEvents.h"
#include "host/resources/HostResources.h"

namespace host {

namespace {

// The thread that runs static initialisation is the one that starts the program.
const std::thread::id g_mainThread = std::this_thread::get_id();

std::mutex g_queueLock;
std::deque<std::function<void()>> g_queue;

// Wakes the main thread when RunOnMainThread queues a call. Another thread only writes a count
// to an eventfd: nothing of Qt's is made or touched off the main thread, so the hand-over of a
// queued call is the queue's mutex and the descriptor, both of which ThreadSanitizer sees.
// The main thread's event loop watches the descriptor and runs the queued calls.
class MainThreadPump {
 public:
  MainThreadPump() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] {
      // The queued calls are the program's: they wait while a step of it lets the windows
      // breathe. The descriptor stays readable, so the notifier comes back.
      if (Breathing()) return;
      uint64_t count = 0;
      while (read(fd_, &count, sizeof count) == ssize_t(sizeof count)) {
      }
      DrainMainThreadQueue();
    });
  }
  bool working() const { return fd_ >= 0; }
  // Any thread.
  void wake() const {
    const uint64_t one = 1;
    // A full counter (never reached) or an interrupted write still leaves the descriptor readable.
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
  QSocketNotifier* notifier_ = nullptr;
};

// Set once on the main thread; read by RunOnMainThread from any thread.
std::atomic<MainThreadPump*> g_pump{nullptr};
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform reports every window call it has no use for ("This plugin does not
// support raise()"); those notes say nothing about the program and are dropped.
void FilterPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
    return;
  if (g_previousHandler) g_previousHandler(type, context, text);
}
QApplication* g_app = nullptr;

void WakePump() {
  if (MainThreadPump* pump = g_pump.load()) pump->wake();
}

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

// Makes every font file in Resources/Fonts (the program's music font among them) known to the
// text calls under its family name, for this run only; nothing is installed for the user.
static void RegisterResourceFonts() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path folder = ResourcesFolder() / "Fonts";
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".otf" || ext == ".ttf") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
}

void EnsureApplication() {
  if (g_pump.load()) return;
  if (QCoreApplication::instance()) {
    // A test or another module made the application object itself.
    g_app = qobject_cast<QApplication*>(QCoreApplication::instance());
  } else {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool noDisplay = (!display || !*display) && (!wayland || !*wayland);
    if ((!platform || !*platform) && noDisplay) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_previousHandler = qInstallMessageHandler(FilterPlatformNotes);
    static int argc = 1;
    static char name[] = "kantelo";
    static char* argv[] = {name, nullptr};
    g_app = new QApplication(argc, argv);
    QApplication::setApplicationName("Kantelo");
    // One look on every desktop (and the same metrics offscreen).
    if (QStyle* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
  }
  if (g_app) g_app->setQuitOnLastWindowClosed(false);
  RegisterResourceFonts();
  auto* pump = new MainThreadPump;
  if (!pump->working()) {
    std::perror("kantelo: cannot make the descriptor that wakes the main thread");
    std::exit(1);
  }
  g_pump.store(pump);
  InstallWindowInputFilter();
  std::lock_guard<std::mutex> guard(g_queueLock);
  if (!g_queue.empty()) WakePump();
}

void RunOnMainThread(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> guard(g_queueLock);
    g_queue.push_back(std::move(fn));
  }
  WakePump();
}

void DrainMainThreadQueue() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> guard(g_queueLock);
      if (g_queue.empty()) return;
      fn = std::move(g_queue.front());
      g_queue.pop_front();
    }
    fn();
  }
}

bool IsOffscreen() {
  EnsureApplication();
  return QGuiApplication::platformName() == QLatin1String("offscreen") ||
         QGuiApplication::platformName() == QLatin1String("minimal");
}

}  // namespace host
