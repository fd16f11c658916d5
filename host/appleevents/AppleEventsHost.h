// Host side of the Apple events: which programs of this user run under which signature, starting
// a program with a first event, and the single-instance start of the main program.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "host/appleevents/AppleEvents.h"

namespace host::ae {

// The per-user folder of the event sockets, made (mode 0700) when missing:
// $XDG_RUNTIME_DIR/Orvenda/AppleEvents, or <music-pages folder>/AppleEvents when $XDG_RUNTIME_DIR
// is unset or not absolute. Empty (and a line on stderr) when it cannot be made or belongs to
// another user or is a symbolic link; a folder of ours with a wider mode is set back to 0700.
std::string EventFolder();

// The socket path of a signature (empty when the folder is unusable or the path too long).
std::string SocketPath(OSType signature);

enum class Claim { kClaimed, kHeldByOther, kFailed };

// Claims a signature for this process: events sent to it arrive here. kClaimed also when this
// process holds it already; kHeldByOther while another process of this user holds it. A process
// may hold several signatures; all deliver to the same handlers.
Claim ClaimSignature(OSType signature);
// Gives a claimed signature up (its socket is removed).
void ReleaseSignature(OSType signature);
// The signatures this process holds, in claiming order.
std::vector<OSType> ClaimedSignatures();

// Whether a process of this user (this one included) holds the signature.
bool IsSignatureRunning(OSType signature);

// The process id of the process of this user that holds the signature; 0 when none does. With the
// sender's process id of a received event (keySenderPIDAttr, read from the connection) it tells
// whether the sender holds a signature.
pid_t SignatureHolder(OSType signature);

// The standard event that asks a program to come to the front.
enum : AEEventClass { kAEMiscStandards = FOUR_CHAR_CODE("misc") };
enum : AEEventID { kAEActivate = FOUR_CHAR_CODE("actv") };

// Brings the process of this user that holds the signature to the front. A program cannot take
// the desktop's focus for another, so the process is asked to: it is sent a 'misc'/'actv' event,
// which its host answers, when no handler of its own takes it, by raising and activating its front
// window (SetFrontProcess of that process). procNotFound when no process holds the signature.
OSErr BringProcessToFront(OSType signature);

// Starts a program (never through a shell: the path is executed directly, with the arguments
// and this process's environment). With a launch event (an Apple event, or its 'appa' coercion,
// addressed by 'sign'), waits up to waitSeconds for the program to claim that signature and sends
// it the event: procNotFound when the program ends or does not claim it in time, fnfErr when the
// path is not an executable file. *outPid (optional) gets the process id.
OSErr LaunchApplication(const std::string& programPath, const std::vector<std::string>& arguments,
                        const AppleEvent* launchEvent, double waitSeconds = 10.0,
                        pid_t* outPid = nullptr);
// Waits up to `seconds` for a program started by LaunchApplication to end; true with its wait
// status when it did. Programs that ended are otherwise collected by later launches.
bool WaitForLaunchedProgram(pid_t pid, double seconds, int* waitStatus);

// Single-instance start of a program (its main calls this with the files named on its command
// line, relative paths taken from the working folder). When another process of this user holds
// `signature`, the files go to it as an 'odoc' event (nothing is sent when there are none) and
// the result is true: this process should end. When the other process does not take them within
// a few seconds, they stay here as below and the result is false. Otherwise this process claims the signature and the
// result is false; the files, when there are any, arrive as an 'odoc' event at this program's own
// handler once it is installed and the event loop runs.
bool DeliverToRunningInstance(OSType signature, const std::vector<std::string>& files);

// The peer check of every connection: reads the peer's credentials of a connected socket (the
// standard check asks SO_PEERCRED). Tests replace it to pretend another user; null restores
// the standard check.
void SetPeerCredentialsCheck(std::function<bool(int fd, struct ucred* out)> check);

// Builds an 'aevt'/'odoc' event addressed to `signature` whose direct object is a list of 'fss '
// items, one for each absolute path (paramErr when a path is not absolute).
OSErr MakeOpenDocumentsEvent(OSType signature, const std::vector<std::string>& paths,
                             AppleEvent* result);

}  // namespace host::ae
