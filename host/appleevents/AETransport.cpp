// Apple events between processes: signature claims (a locked file and a listening Unix-domain
// socket in the per-user event folder), a receiver thread that checks each peer and each message
// and hands accepted events to the main thread, sending, launching, and the handler table.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "host/app/HostApp.h"
#include "host/appleevents/AEModel.h"
#include "host/appleevents/AppleEventWire.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/core/Folders.h"
#include "host/windows/Windows.h"

// Carries events over one Unix socket per claimed signature, with an flock on a neighbouring lock
// file deciding who owns the signature. ClaimSignature takes the lock, binds the socket and
// registers both with the receiver thread; ReceiverLoop accepts connections and ServeConnection
// turns each valid message into a Node. AESend takes a shorter way for events addressed to this
// process. Both ways meet in HoldAndFlush, which queues the event and lets FlushPending match it
// to a handler. Claims are shared between threads under g_claimLock, while the handler table and
// the pending queue have no lock and belong to the main thread.
extern char** environ;

namespace host::ae {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the receiver gives one connection to deliver its message, and a sender the receiver
// to accept it.
constexpr auto kReceiveDeadline = std::chrono::seconds(2);
// Longer than kReceiveDeadline because the receiver serves one connection at a time: a sender
// queued behind two stalled peers waits about 4 seconds and still gets its answer within 5.
constexpr int kAcceptWaitMs = 5000;
// Events kept for handlers not installed yet.
constexpr size_t kMaxPendingEvents = 64;

void Log(const std::string& text) { std::fprintf(stderr, "Apple events: %s\n", text.c_str()); }

// --- The event folder ------------------------------------------------------------------------

bool MakePrivateFolder(const fs::path& folder, bool mustBePrivate) {
  // An existing folder is fine here; the checks below decide whether it may be used. mkdir makes
  // one level only, so EventFolder calls this from the outermost folder inwards.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Log("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
    return false;
  }
  // The folders above may be links to folders; the event folder itself may not.
  struct stat info;
  // lstat looks at the link itself, so a symbolic link in place of the event folder fails the
  // S_ISDIR test, while stat follows links for the parents.
  int found = mustBePrivate ? lstat(folder.c_str(), &info) : stat(folder.c_str(), &info);
  if (found != 0 || !S_ISDIR(info.st_mode)) {
    Log("refusing " + folder.string() + ": not a folder");
    return false;
  }
  if (!mustBePrivate) return true;
  if (info.st_uid != geteuid()) {
    Log("refusing " + folder.string() + ": it belongs to user id " + std::to_string(info.st_uid));
    return false;
  }
  // Any group or other permission bit counts: 0755 & 077 leaves 055, so the folder is tightened to
  // 0700, while 0700 & 077 is 0 and needs no change.
  if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    Log("cannot make " + folder.string() + " private: " + std::strerror(errno));
    return false;
  }
  return true;
}

// --- Peer check --------------------------------------------------------------------------------

std::mutex g_checkLock;
// When set, replaces the kernel's answer for both directions: the receiver checking a sender and
// SendToSocket checking a listener. Guarded by g_checkLock.
std::function<bool(int, struct ucred*)> g_peerCheck;

bool PeerCredentials(int fd, struct ucred* out) {
  std::function<bool(int, struct ucred*)> check;
  {
    // Copy the hook under the lock and call it outside, so a slow hook, or one that calls
    // SetPeerCredentialsCheck, cannot block on g_checkLock.
    std::lock_guard<std::mutex> guard(g_checkLock);
    check = g_peerCheck;
  }
  if (check) return check(fd, out);
  socklen_t length = sizeof *out;
  // SO_PEERCRED is filled in by the kernel for a Unix-domain socket, so the peer cannot choose the
  // user id or process id given here.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, out, &length) == 0 && length == sizeof *out;
}

// --- Claims and the receiver thread -------------------------------------------------------------

struct ClaimRecord {
  OSType signature;
  // The exclusive flock on this descriptor is the claim itself: closing it lets another process
  // take the signature, so it is closed after the socket file is dealt with.
  int lockFd;
  int listenFd;
  std::string socketPath;
};

// Guards g_claims, g_released and g_receiver. The receiver takes it on every round, so no one may
// join that thread while holding it.
std::mutex g_claimLock;
// Allocated by the first claim and never freed, so it stays usable for StopReceiver at exit. Null
// means that nothing was ever claimed.
std::vector<ClaimRecord>* g_claims = nullptr;
// Given-up claims whose sockets the receiver closes once it no longer polls them.
std::vector<ClaimRecord>* g_released = nullptr;
// Held by pointer, so no std::thread destructor runs during static destruction; destroying a
// joinable thread would end the program. Null also tells ReleaseSignature that it must close
// descriptors itself.
std::thread* g_receiver = nullptr;
// ReceiverLoop polls the read end beside the sockets; a byte in the write end breaks its endless
// poll.
int g_wakePipe[2] = {-1, -1};
std::atomic<bool> g_stopping{false};

void WakeReceiver() {
  if (g_wakePipe[1] >= 0) {
    char c = 1;
    // The result can be ignored: the pipe does not block, and if it is full it is already
    // readable, so the receiver wakes anyway.
    ssize_t ignored = write(g_wakePipe[1], &c, 1);
    (void)ignored;
  }
}

// Waits until fd is readable or the deadline passes.
bool WaitReadable(int fd, Clock::time_point deadline) {
  // The remaining time is worked out anew on each round, so interrupted polls do not stretch the
  // wait. Less than one millisecond left rounds down to 0 and counts as expired.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, int(left.count()));
    // A closed peer also makes poll return here, and the next recv then gives 0. ServeConnection
    // relies on this to see the end of a message.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Reads exactly `length` bytes; false on end of stream, error or time-out.
bool ReadExactly(int fd, uint8_t* data, size_t length, Clock::time_point deadline) {
  // The deadline is a fixed point in time for the whole read, so a peer sending one byte now and
  // then cannot extend it. A length of 0 succeeds without touching the socket.
  size_t got = 0;
  while (got < length) {
    if (!WaitReadable(fd, deadline)) return false;
    ssize_t n = recv(fd, data + got, length - got, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    got += size_t(n);
  }
  return true;
}

void DeliverOnMainThread(Node event);

// One connection: the peer's user, the message and its form; accepted events go to the main
// thread and the peer gets the accepted mark.
void ServeConnection(int fd, OSType signature) {
  std::string on = " on '" + CodeText(signature) + "'";
  struct ucred peer = {};
  if (!PeerCredentials(fd, &peer)) {
    Log("refused a connection" + on + ": the peer's user cannot be read");
    return;
  }
  // Only processes of the same effective user may send events. This comes before any byte is read,
  // so other users' data never reaches the decoder.
  if (peer.uid != geteuid()) {
    Log("refused a connection" + on + " from user id " + std::to_string(peer.uid) +
        " (process " + std::to_string(peer.pid) + ")");
    return;
  }
  // One deadline covers header, body and end of stream together, which bounds how long a single
  // peer can keep the receiver from its other connections.
  auto deadline = Clock::now() + kReceiveDeadline;
  uint8_t header[kMessageHeaderBytes];
  size_t bodyLength = 0;
  if (!ReadExactly(fd, header, sizeof header, deadline) ||
      !MessageBodyLength(header, sizeof header, &bodyLength)) {
    Log("refused a message" + on + " from process " + std::to_string(peer.pid) +
        ": not an event message");
    return;
  }
  std::vector<uint8_t> body(bodyLength);
  if (!ReadExactly(fd, body.data(), body.size(), deadline)) {
    Log("refused a message" + on + " from process " + std::to_string(peer.pid) +
        ": shorter than it says");
    return;
  }
  // The sender ends its side after the message: anything more is not ours.
  uint8_t extra;
  if (!WaitReadable(fd, deadline)) {
    Log("refused a message" + on + " from process " + std::to_string(peer.pid) +
        ": the sender did not end it");
    return;
  }
  // Zero is the end of stream the sender makes with shutdown. A byte here means the message runs
  // past the length in its header, and the whole message is refused.
  if (recv(fd, &extra, 1, 0) != 0) {
    Log("refused a message" + on + " from process " + std::to_string(peer.pid) +
        ": longer than it says");
    return;
  }
  Node event;
  uint32_t sender = 0;
  std::string why;
  if (!DecodeBody(body.data(), body.size(), &event, &sender, &why)) {
    Log("refused a message" + on + " from process " + std::to_string(peer.pid) + ": " + why);
    return;
  }
  // Sent high byte first, the order in which SendToSocket puts it together again. It goes out
  // before the event is queued, so the sender learns that the message was accepted, not that a
  // handler ran or succeeded.
  uint32_t mark = htonl(kAcceptedMark);
  send(fd, &mark, sizeof mark, MSG_NOSIGNAL);
  int32_t pid = peer.pid;
  Node pidNode;
  // The process id comes from the peer credentials, in native byte order like other plain values
  // in a Node.
  pidNode.type = typeSInt32;
  pidNode.bytes.assign(reinterpret_cast<uint8_t*>(&pid), reinterpret_cast<uint8_t*>(&pid) + 4);
  PutItem(&event.attributes, keySenderPIDAttr, std::move(pidNode));
  // The sender attributes are the transport's word, never the message's own.
  std::erase_if(event.attributes, [](const Item& item) { return item.key == keyOriginalAddressAttr; });
  if (sender != 0) PutItem(&event.attributes, keyOriginalAddressAttr, CodeNode(typeApplSignature, sender));
  DeliverOnMainThread(std::move(event));
}

// Each round builds the poll set afresh from g_claims. The lock is held only while building it, so
// claims can be made and released while the thread waits or serves a connection.
void ReceiverLoop() {
  while (!g_stopping) {
    std::vector<struct pollfd> fds;
    std::vector<OSType> signatures;
    fds.push_back({g_wakePipe[0], POLLIN, 0});
    // Placeholder for the wake pipe, which keeps signatures[i] in step with fds[i]; the sockets
    // start at index 1.
    signatures.push_back(0);
    {
      std::lock_guard<std::mutex> guard(g_claimLock);
      // No poll is running at this point, so these descriptors can be closed. Closing one during a
      // poll could let its number be reused for another file while the thread still watches it.
      for (const ClaimRecord& claim : *g_released) {
        close(claim.listenFd);
        close(claim.lockFd);
      }
      g_released->clear();
      for (const ClaimRecord& claim : *g_claims) {
        fds.push_back({claim.listenFd, POLLIN, 0});
        signatures.push_back(claim.signature);
      }
    }
    int n = poll(fds.data(), fds.size(), -1);
    if (n < 0) continue;
    if (fds[0].revents) {
      char buffer[64];
      // Several wake-ups may have piled up; read them all. The read end does not block, so the
      // loop ends with an error once the pipe is empty.
      while (read(g_wakePipe[0], buffer, sizeof buffer) > 0) {
      }
      // Connections that were ready in the same round are not lost: they stay in the listen queue
      // and the next poll reports them again.
      continue;  // the set of sockets may have changed
    }
    for (size_t i = 1; i < fds.size() && !g_stopping; i++) {
      if (!(fds[i].revents & POLLIN)) continue;
      // The listening socket does not block, so if the client has gone since the poll this fails
      // at once and the loop moves on.
      int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ServeConnection(fd, signatures[i]);
      close(fd);
    }
  }
}

void StopReceiver() {
  // Take the thread pointer under the lock but join without it, since the receiver needs
  // g_claimLock to finish its round. A second call finds null and returns.
  std::thread* receiver = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_claimLock);
    receiver = g_receiver;
    g_receiver = nullptr;
  }
  if (!receiver) return;
  // The flag must be set before the wake-up: the receiver drains the pipe, goes back to the loop
  // condition and has to find it set there.
  g_stopping = true;
  WakeReceiver();
  receiver->join();
  delete receiver;
  std::lock_guard<std::mutex> guard(g_claimLock);
  for (const ClaimRecord& claim : *g_claims) {
    close(claim.listenFd);
    // Remove the socket file while the lock is still held. Once lockFd is closed another process
    // may bind the same path, and a later unlink would delete its socket.
    unlink(claim.socketPath.c_str());
    close(claim.lockFd);
  }
  g_claims->clear();
  for (const ClaimRecord& claim : *g_released) {
    close(claim.listenFd);
    close(claim.lockFd);
  }
  g_released->clear();
}

// Starts the receiver thread once (g_claimLock held).
bool StartReceiverLocked() {
  if (g_receiver) return true;
  // The pipe is made once and kept if the receiver is stopped and started again. Both ends are
  // non-blocking, which the draining loop and WakeReceiver depend on.
  if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  g_stopping = false;
  g_receiver = new std::thread(ReceiverLoop);
  // A function-local static runs its initialiser once, so StopReceiver is registered a single time
  // however often the receiver starts.
  static bool atExit = (std::atexit(StopReceiver), true);
  (void)atExit;
  return true;
}

int OpenLockFile(OSType signature, bool create) {
  std::string socket = SocketPath(signature);
  if (socket.empty()) return -1;
  // Drops the five characters of ".sock", so "abcd.sock" gives "abcd.lock" in the same folder.
  // O_NOFOLLOW makes the open fail if the lock file is a symbolic link.
  std::string lock = socket.substr(0, socket.size() - 5) + ".lock";
  return open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
}

// --- Handlers and delivery on the main thread ---------------------------------------------------

struct HandlerEntry {
  AEEventClass eventClass;
  AEEventID eventID;
  AEEventHandlerUPP handler;
  SRefCon refcon;
};

// Main thread only, as there is no lock. The vector is never destroyed, so code that runs during
// exit can still use it.
std::vector<HandlerEntry>& Handlers() {
  static auto* handlers = new std::vector<HandlerEntry>;
  return *handlers;
}

std::deque<Node>& Pending() {
  static auto* pending = new std::deque<Node>;
  return *pending;
}

// Tries the most specific match first: for class c and id i, an entry {c, wildcard} wins over
// {wildcard, i} whatever their order in the table. The pointer is good only until a handler is
// installed or removed.
const HandlerEntry* FindHandler(AEEventClass c, AEEventID i) {
  const std::pair<AEEventClass, AEEventID> tries[] = {
      {c, i}, {c, typeWildCard}, {typeWildCard, i}, {typeWildCard, typeWildCard}};
  for (const auto& t : tries)
    for (const HandlerEntry& h : Handlers())
      if (h.eventClass == t.first && h.eventID == t.second) return &h;
  return nullptr;
}

// Copies the handler and refcon out of the entry before calling, because the handler may install
// or remove handlers and so move or erase the entry. The reply is an empty descriptor that is
// thrown away afterwards.
void Dispatch(const HandlerEntry& entry, Node event) {
  AppleEvent ev, reply;
  AEInitializeDesc(&ev);
  AEInitializeDesc(&reply);
  SetDesc(&ev, std::move(event));
  AEEventHandlerUPP handler = entry.handler;
  SRefCon refcon = entry.refcon;
  handler(&ev, &reply, refcon);
  AEDisposeDesc(&ev);
  AEDisposeDesc(&reply);
}

// Hands every held event whose handler is installed to it, in arrival order. The events no
// handler takes get the standard handling: a 'quit' ends the application event loop, an 'actv'
// brings this process to the front.
void FlushPending() {
  for (;;) {
    // The scan starts again from the front after each event, because a handler may have changed
    // the queue and invalidated the iterator. The function returns after a full pass in which
    // nothing could be handled.
    auto& pending = Pending();
    bool found = false;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      AEEventClass c = 0;
      AEEventID i = 0;
      EventClassAndID(*it, &c, &i);
      const HandlerEntry* entry = FindHandler(c, i);
      const bool quit = !entry && c == kCoreEventClass && i == kAEQuitApplication;
      const bool activate = !entry && c == kAEMiscStandards && i == kAEActivate;
      // Nothing takes this event yet, so it stays in the queue for a handler installed later, and
      // events behind it may overtake it.
      if (!entry && !quit && !activate) continue;
      Node event = std::move(*it);
      pending.erase(it);
      // The handler may run a nested event loop that flushes again: the event left the list first.
      if (entry) {
        Dispatch(*entry, std::move(event));
      } else if (quit) {
        QuitApplicationEventLoop();
      } else {
        ProcessSerialNumber self;
        GetCurrentProcess(&self);
        SetFrontProcess(&self);
      }
      found = true;
      break;
    }
    if (!found) return;
  }
}

void HoldAndFlush(Node event) {
  auto& pending = Pending();
  // With 64 events waiting, the oldest makes room for the new one, so the queue cannot grow
  // without end in a program that never installs the handler.
  if (pending.size() >= kMaxPendingEvents) {
    AEEventClass c = 0;
    AEEventID i = 0;
    EventClassAndID(pending.front(), &c, &i);
    Log("dropped an unhandled '" + CodeText(c) + "'/'" + CodeText(i) + "' event");
    pending.pop_front();
  }
  pending.push_back(std::move(event));
  FlushPending();
}

void DeliverOnMainThread(Node event) {
  // The closure holds a pointer, so copying it does not copy the value tree. The event is moved
  // out when the closure runs, so it must run once only.
  auto shared = std::make_shared<Node>(std::move(event));
  host::RunOnMainThread([shared] { HoldAndFlush(std::move(*shared)); });
}

// The standard quit command sends this program a 'quit' event while a handler takes them.
void SendOwnQuitEvent() {
  // A wildcard handler counts too. The event goes straight to Dispatch, not through the pending
  // queue, so quitting does not wait behind held events.
  const HandlerEntry* entry = FindHandler(kCoreEventClass, kAEQuitApplication);
  if (!entry) {
    QuitApplicationEventLoop();
    return;
  }
  AppleEvent quit;
  AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, nullptr, kAutoGenerateReturnID,
                     kAnyTransactionID, &quit);
  Dispatch(*entry, NodeOf(quit));
  AEDisposeDesc(&quit);
}

// --- Sending ----------------------------------------------------------------------------------

bool IsOwnSignature(OSType signature) {
  std::lock_guard<std::mutex> guard(g_claimLock);
  if (!g_claims) return false;
  for (const ClaimRecord& claim : *g_claims)
    if (claim.signature == signature) return true;
  return false;
}

// The error tells the caller whether to retry. procNotFound means no connection was made, so
// trying again cannot deliver twice; connectionInvalid covers failures such as a broken connection
// or a missing accepted mark.
OSErr SendToSocket(OSType signature, const Node& event) {
  std::vector<uint8_t> message;
  std::vector<OSType> own = ClaimedSignatures();
  // The first signature this process claimed goes along as the sender; 0 says it has none.
  // ClaimedSignatures takes g_claimLock, so this function must not be called with it held.
  OSErr err = EncodeMessage(event, own.empty() ? 0 : own.front(), &message);
  if (err != noErr) return err;
  std::string path = SocketPath(signature);
  if (path.empty()) return procNotFound;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return connectionInvalid;
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // SocketPath refuses paths that would not fit, so the text and its final zero have room in
  // sun_path.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return procNotFound;
  }
  // The folder is private, but the listener is checked as well.
  struct ucred peer = {};
  if (!PeerCredentials(fd, &peer) || peer.uid != geteuid()) {
    Log("not sending to '" + CodeText(signature) + "': its socket belongs to another user");
    close(fd);
    return connectionInvalid;
  }
  size_t sent = 0;
  while (sent < message.size()) {
    // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
    // vanished receiver into an error return instead of a SIGPIPE.
    ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return connectionInvalid;
    }
    sent += size_t(n);
  }
  // Ends the sending side only; the mark can still come back. The receiver waits for this end of
  // stream and refuses the message without it.
  shutdown(fd, SHUT_WR);
  uint8_t mark[4];
  bool accepted = ReadExactly(fd, mark, sizeof mark, Clock::now() + std::chrono::milliseconds(kAcceptWaitMs)) &&
                  ((uint32_t(mark[0]) << 24) | (uint32_t(mark[1]) << 16) | (uint32_t(mark[2]) << 8) |
                   uint32_t(mark[3])) == kAcceptedMark;
  close(fd);
  return accepted ? OSErr(noErr) : OSErr(connectionInvalid);
}

// --- Launched programs --------------------------------------------------------------------------

std::mutex g_childLock;
// Processes started by LaunchApplication and not yet reaped, guarded by g_childLock.
std::vector<pid_t> g_children;

void CollectEndedChildren() {
  std::lock_guard<std::mutex> guard(g_childLock);
  for (auto it = g_children.begin(); it != g_children.end();) {
    int status;
    // 0 means still running. The process id means it ended and is now reaped, and -1 means there
    // is nothing left to wait for; both leave the list. WaitForLaunchedProgram returns false for a
    // process reaped here.
    if (waitpid(*it, &status, WNOHANG) != 0)
      it = g_children.erase(it);
    else
      ++it;
  }
}

bool TargetSignature(const Node& event, OSType* signature) {
  const Node* address = FindItem(event.attributes, keyAddressAttr);
  return address && address->type == typeApplSignature && NodeCode(*address, signature);
}

bool IsOwnAddress(const Node& address) {
  if (address.type == typeProcessSerialNumber && address.bytes.size() == sizeof(uint32_t) * 2) {
    uint32_t psn[2];
    std::memcpy(psn, address.bytes.data(), sizeof psn);
    return psn[0] == 0 && psn[1] == 2;  // kCurrentProcess
  }
  if (address.type == typeKernelProcessID && address.bytes.size() == sizeof(int32_t)) {
    int32_t pid;
    std::memcpy(&pid, address.bytes.data(), sizeof pid);
    return pid == int32_t(getpid());
  }
  return false;
}

}  // namespace

// --- Public host functions ---------------------------------------------------------------------

std::string EventFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  fs::path base;
  std::vector<fs::path> parents;
  // Only an absolute path is used; an unset, empty or relative value falls back to the data
  // folders.
  if (runtime && runtime[0] == '/') {
    base = fs::path(runtime) / "Orvenda";
    parents = {base};
  } else {
    fs::path orvenda = host::MakerDataFolder();
    base = host::MusicPagesFolder();
    parents = {orvenda, base};
  }
  std::error_code ec;
  // Makes whatever lies above the first parent. An error is not looked at here, since
  // MakePrivateFolder fails next if the folder is missing.
  fs::create_directories(parents.front().parent_path(), ec);
  for (const fs::path& parent : parents)
    if (!MakePrivateFolder(parent, false)) return std::string();
  fs::path folder = base / "AppleEvents";
  if (!MakePrivateFolder(folder, true)) return std::string();
  return folder.string();
}

std::string SocketPath(OSType signature) {
  std::string folder = EventFolder();
  if (folder.empty()) return folder;
  std::string name;
  // Goes from the high byte to the low one, so the name reads like the code. Letters and digits
  // stay and other bytes become % and two hex digits: 'ab c' gives "ab%20c.sock". A slash becomes
  // %2F and cannot split the path, and distinct codes give distinct names.
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char c = static_cast<unsigned char>(signature >> shift);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      name += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      name += hex;
    }
  }
  std::string path = folder + "/" + name + ".sock";
  // The path must be shorter than sun_path to leave room for the final zero that callers copy
  // along.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    Log("the event folder's path is too long for a socket: " + folder);
    return std::string();
  }
  return path;
}

Claim ClaimSignature(OSType signature) {
  {
    std::lock_guard<std::mutex> guard(g_claimLock);
    if (!g_claims) {
      g_claims = new std::vector<ClaimRecord>;
      g_released = new std::vector<ClaimRecord>;
    }
    // Claiming again what this process already holds succeeds without touching the files. The lock
    // is dropped afterwards because the steps below may sleep.
    for (const ClaimRecord& claim : *g_claims)
      if (claim.signature == signature) return Claim::kClaimed;
  }
  std::string path = SocketPath(signature);
  int lockFd = path.empty() ? -1 : OpenLockFile(signature, true);
  if (lockFd < 0) return Claim::kFailed;
  // A look by IsSignatureRunning holds the lock for a moment, and a claim of ours given up a
  // moment ago until the receiver closed it: try a few times.
  bool locked = false;
  int lockError = 0;
  // At most ten tries 20 ms apart, about 200 ms. Only EWOULDBLOCK, a lock held elsewhere, is worth
  // another try; other errors end the loop and give kFailed.
  for (int attempt = 0; attempt < 10 && !locked; attempt++) {
    if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
      locked = true;
    } else {
      lockError = errno;
      if (lockError != EWOULDBLOCK) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!locked) {
    close(lockFd);
    return lockError == EWOULDBLOCK ? Claim::kHeldByOther : Claim::kFailed;
  }
  // Holding the lock, any socket file left is from a process that ended. The lock file names the
  // holder's process id, so that a receiver can tell whether a sender holds a signature.
  unlink(path.c_str());
  const std::string pid = std::to_string(getpid());
  if (ftruncate(lockFd, 0) != 0 || pwrite(lockFd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
    Log("cannot note the holder of '" + CodeText(signature) + "'");
    close(lockFd);
    return Claim::kFailed;
  }
  int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // The steps run from left to right and stop at the first failure, so errno in the log belongs to
  // the step that failed.
  if (listenFd < 0 || bind(listenFd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(listenFd, 16) != 0) {
    Log("cannot listen on " + path + ": " + std::strerror(errno));
    if (listenFd >= 0) close(listenFd);
    // Clean up the socket file before closing lockFd, so the path is not touched after another
    // process may have claimed it.
    unlink(path.c_str());
    close(lockFd);
    return Claim::kFailed;
  }
  std::lock_guard<std::mutex> guard(g_claimLock);
  if (!StartReceiverLocked()) {
    close(listenFd);
    unlink(path.c_str());
    close(lockFd);
    return Claim::kFailed;
  }
  g_claims->push_back(ClaimRecord{signature, lockFd, listenFd, path});
  // A receiver that was already polling has the old set of sockets; the wake-up makes it rebuild
  // the set with this one.
  WakeReceiver();
  return Claim::kClaimed;
}

void ReleaseSignature(OSType signature) {
  std::lock_guard<std::mutex> guard(g_claimLock);
  if (!g_claims) return;
  for (auto it = g_claims->begin(); it != g_claims->end(); ++it) {
    if (it->signature != signature) continue;
    // The receiver may be polling this socket: it closes it once it let go of it. The lock file
    // names no holder from now on.
    unlink(it->socketPath.c_str());
    if (ftruncate(it->lockFd, 0) != 0) Log("cannot clear the holder of '" + CodeText(signature) + "'");
    if (g_receiver) {
      // The lock stays held until the receiver closes it, so claiming the same signature again at
      // once has to wait for that; the retries in ClaimSignature allow for it.
      g_released->push_back(*it);
    } else {
      close(it->listenFd);
      close(it->lockFd);
    }
    g_claims->erase(it);
    WakeReceiver();
    return;
  }
}

std::vector<OSType> ClaimedSignatures() {
  std::lock_guard<std::mutex> guard(g_claimLock);
  std::vector<OSType> out;
  if (g_claims)
    for (const ClaimRecord& claim : *g_claims) out.push_back(claim.signature);
  return out;
}

bool IsSignatureRunning(OSType signature) {
  if (IsOwnSignature(signature)) return true;
  int fd = OpenLockFile(signature, false);
  if (fd < 0) return false;
  // A shared lock is asked for, so two processes looking at the same time do not take each other
  // for the holder. Only the exclusive lock of a claim makes this fail with EWOULDBLOCK; if it
  // succeeds, close drops it again.
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

pid_t SignatureHolder(OSType signature) {
  if (IsOwnSignature(signature)) return getpid();
  int fd = OpenLockFile(signature, false);
  if (fd < 0) return 0;
  pid_t holder = 0;
  // Only a held lock names a running holder; the name is read while the lock is seen held.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    char text[16] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    long value = 0;
    // An empty file gives 0 for no known holder. That happens after ReleaseSignature has cleared
    // the file but before the receiver has closed the lock.
    bool digits = n > 0;
    // Builds the number digit by digit: "1234" goes 1, 12, 123, 1234. Any other character makes
    // the whole text invalid, and the result is 0.
    for (ssize_t i = 0; i < n && digits; i++) {
      digits = text[i] >= '0' && text[i] <= '9';
      value = value * 10 + (text[i] - '0');
    }
    if (digits && value > 0 && value < 0x7fffffff) holder = pid_t(value);
  }
  close(fd);
  return holder;
}

void SetPeerCredentialsCheck(std::function<bool(int fd, struct ucred* out)> check) {
  std::lock_guard<std::mutex> guard(g_checkLock);
  g_peerCheck = std::move(check);
}

OSErr MakeOpenDocumentsEvent(OSType signature, const std::vector<std::string>& paths,
                             AppleEvent* result) {
  if (!result) return paramErr;
  AEInitializeDesc(result);
  AEDescList list;
  AECreateList(nullptr, 0, false, &list);
  for (const std::string& path : paths) {
    FSSpec spec;
    OSErr err = FSSpecFromPath(path, &spec);
    // fnfErr is accepted, so a file that does not exist still goes into the list and the handler
    // gets to deal with it. Other errors give up with `result` left as a null descriptor.
    if (err != noErr && err != fnfErr) {
      AEDisposeDesc(&list);
      return paramErr;
    }
    // Index 0 appends, which keeps the files in the order of `paths`. No paths gives an event with
    // an empty list.
    AEPutPtr(&list, 0, typeFSS, &spec, sizeof spec);
  }
  AEAddressDesc target;
  AECreateDesc(typeApplSignature, &signature, sizeof signature, &target);
  AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &target, kAutoGenerateReturnID,
                     kAnyTransactionID, result);
  AEPutParamDesc(result, keyDirectObject, &list);
  AEDisposeDesc(&target);
  AEDisposeDesc(&list);
  return noErr;
}

OSErr LaunchApplication(const std::string& programPath, const std::vector<std::string>& arguments,
                        const AppleEvent* launchEvent, double waitSeconds, pid_t* outPid) {
  CollectEndedChildren();
  struct stat info;
  if (programPath.empty() || programPath[0] != '/' || stat(programPath.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode) || access(programPath.c_str(), X_OK) != 0)
    return fnfErr;
  OSType signature = 0;
  Node event;
  if (launchEvent) {
    event = NodeOf(*launchEvent);
    // Launch parameters are sent as an ordinary Apple event, so only the type changes; the
    // attributes and parameters stay as they are.
    if (event.type == typeAppParameters) event.type = typeAppleEvent;
    if (event.type != typeAppleEvent) return errAENotAppleEvent;
    if (!TargetSignature(event, &signature)) return errAEDescNotFound;
  }
  std::vector<std::string> words;
  words.push_back(programPath);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, so `words` must not change or go away before
  // posix_spawn returns.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The child starts with default signal handling and nothing blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so SIGPIPE has to be reset for the child by name.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int error = posix_spawn(&pid, programPath.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fnfErr;
  {
    std::lock_guard<std::mutex> guard(g_childLock);
    g_children.push_back(pid);
  }
  // Set before the event is sent, so the caller knows the process id even when a later step
  // returns an error and the child is still running.
  if (outPid) *outPid = pid;
  if (!launchEvent) return noErr;
  auto deadline = Clock::now() + std::chrono::duration<double>(waitSeconds);
  for (;;) {
    // The lock is taken before the socket listens, so a signature can count as running while
    // connect still fails. That gives procNotFound and another round; every other result is final.
    if (IsSignatureRunning(signature)) {
      OSErr err = SendToSocket(signature, event);
      if (err != procNotFound) return err;  // not yet listening: try again
    }
    {
      std::lock_guard<std::mutex> guard(g_childLock);
      int status;
      // The child ended before it took the event, so there is no point in waiting on. It is reaped
      // here and leaves the list.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(g_children, pid);
        return procNotFound;
      }
    }
    // Checked after the attempt, so even a waitSeconds of 0 tries once. The child is left running
    // when the time is up.
    if (Clock::now() >= deadline) return procNotFound;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

OSErr BringProcessToFront(OSType signature) {
  if (!IsSignatureRunning(signature)) return procNotFound;
  AEAddressDesc address;
  AppleEvent event, reply;
  AEInitializeDesc(&address);
  AEInitializeDesc(&event);
  OSErr err = AECreateDesc(typeApplSignature, &signature, sizeof signature, &address);
  if (err == noErr)
    err = AECreateAppleEvent(kAEMiscStandards, kAEActivate, &address, kAutoGenerateReturnID, kAnyTransactionID, &event);
  // Goes through AESend, so a signature of our own works as well: the event then enters the local
  // queue, and without a handler FlushPending brings this process to the front.
  if (err == noErr) err = AESend(&event, &reply, kAENoReply, kAEHighPriority, kNoTimeOut, nullptr, nullptr);
  AEDisposeDesc(&event);
  AEDisposeDesc(&address);
  return err;
}

bool WaitForLaunchedProgram(pid_t pid, double seconds, int* waitStatus) {
  auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    {
      // The lock is held for each look but not during the sleep, so other launches and waits can
      // go on in between.
      std::lock_guard<std::mutex> guard(g_childLock);
      int status;
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        std::erase(g_children, pid);
        if (waitStatus) *waitStatus = status;
        return true;
      }
      // Not a child of this process, or already reaped: its status cannot be had any more, so
      // waiting longer would not help.
      if (done < 0) return false;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// True means another process holds the signature and has taken the files, or there were none to
// hand over. False means the caller carries on as the running program, with its files queued for
// its own open-documents handler.
bool DeliverToRunningInstance(OSType signature, const std::vector<std::string>& files) {
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    std::error_code ec;
    // The other process may have a different working folder, so relative names are resolved here:
    // "../b.txt" in /music/a becomes /music/b.txt. A name that cannot be resolved is left out.
    fs::path absolute = fs::absolute(file, ec);
    if (!ec) paths.push_back(absolute.lexically_normal().string());
  }
  Claim claim = ClaimSignature(signature);
  if (claim == Claim::kHeldByOther && paths.empty()) return true;
  AppleEvent odoc;
  if (MakeOpenDocumentsEvent(signature, paths, &odoc) != noErr) return false;
  Node event = NodeOf(odoc);
  AEDisposeDesc(&odoc);
  if (claim == Claim::kHeldByOther) {
    // The other process may still be starting: give it a few seconds to listen.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      OSErr err = SendToSocket(signature, event);
      if (err == noErr) return true;
      // Only a missing listener is tried again. After a connection was made the outcome is final,
      // and the files are opened here instead.
      if (err != procNotFound || Clock::now() >= deadline) {
        Log("the running program under '" + CodeText(signature) +
            "' did not take the files (error " + std::to_string(err) + "); opening them here");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Reached when this process holds the signature, when claiming failed, and when the other
  // program did not take the files.
  if (!paths.empty()) DeliverOnMainThread(std::move(event));
  return false;
}

}  // namespace host::ae

// --- Carbon calls ------------------------------------------------------------------------------

using host::ae::Node;

OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode, AESendPriority, long,
             AEIdleUPP, AEFilterUPP) {
  // The reply is only set to a null descriptor; no answer is ever put in it. The mode, priority,
  // time-out and callback arguments have no effect.
  if (reply) AEInitializeDesc(reply);
  if (!theAppleEvent || theAppleEvent->descriptorType != typeAppleEvent) return errAENotAppleEvent;
  Node event = host::ae::NodeOf(*theAppleEvent);
  AEEventClass c;
  AEEventID i;
  if (!host::ae::EventClassAndID(event, &c, &i)) return errAENotAppleEvent;
  const Node* address = host::ae::FindItem(event.attributes, keyAddressAttr);
  if (!address) return errAEDescNotFound;
  OSType signature = 0;
  // The signature is filled in only if the first test fails and the address is an application
  // signature. Any other address that is not ours leaves it 0, and the call ends in procNotFound
  // below.
  bool own = host::ae::IsOwnAddress(*address) ||
             (host::ae::TargetSignature(event, &signature) && host::ae::IsOwnSignature(signature));
  if (own) {
    // Sent to ourselves: straight to the handler, or held for it until it is installed.
    if (host::IsMainThread()) {
      // On the main thread a handler that is already installed runs before AESend returns; from
      // another thread the event is handed over and handled later.
      host::ae::HoldAndFlush(std::move(event));
    } else {
      host::ae::DeliverOnMainThread(std::move(event));
    }
    return noErr;
  }
  if (signature == 0) return procNotFound;
  return host::ae::SendToSocket(signature, event);
}

OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                            AEEventHandlerUPP handler, SRefCon handlerRefcon, Boolean) {
  if (!handler) return paramErr;
  auto& handlers = host::ae::Handlers();
  bool replaced = false;
  for (auto& entry : handlers) {
    // One entry for each pair of class and id: installing again replaces the handler and its
    // refcon in place.
    if (entry.eventClass == theAEEventClass && entry.eventID == theAEEventID) {
      entry.handler = handler;
      entry.refcon = handlerRefcon;
      replaced = true;
    }
  }
  if (!replaced)
    handlers.push_back(host::ae::HandlerEntry{theAEEventClass, theAEEventID, handler, handlerRefcon});
  if (theAEEventClass == kCoreEventClass && theAEEventID == kAEQuitApplication)
    host::SetQuitCommandHandler(host::ae::SendOwnQuitEvent);
  // Events that came before their handler go to it once the event loop runs.
  if (!host::ae::Pending().empty()) host::RunOnMainThread(host::ae::FlushPending);
  return noErr;
}

OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                           AEEventHandlerUPP handler, Boolean) {
  auto& handlers = host::ae::Handlers();
  for (auto it = handlers.begin(); it != handlers.end(); ++it) {
    if (it->eventClass == theAEEventClass && it->eventID == theAEEventID &&
        (handler == nullptr || it->handler == handler)) {
      handlers.erase(it);
      if (theAEEventClass == kCoreEventClass && theAEEventID == kAEQuitApplication)
        host::SetQuitCommandHandler(nullptr);
      return noErr;
    }
  }
  return errAEHandlerNotFound;
}

OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                        AEEventHandlerUPP* handler, SRefCon* handlerRefcon, Boolean) {
  // Looks for the exact pair only. Unlike FindHandler it does not fall back to wildcard entries,
  // so an event may have a handler although this reports none.
  for (const auto& entry : host::ae::Handlers()) {
    if (entry.eventClass == theAEEventClass && entry.eventID == theAEEventID) {
      if (handler) *handler = entry.handler;
      if (handlerRefcon) *handlerRefcon = entry.refcon;
      return noErr;
    }
  }
  return errAEHandlerNotFound;
}
