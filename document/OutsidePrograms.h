// The outside notation programs a score is handed to: whether each is installed and which version,
// looked up once per run by its signature (platform/InstalledApps.h). The versions found go to
// `g_QuenzelVersionInstalled` and `g_BriskoVersionInstalled` (document/ManuscriptFile.h), which
// choose the version a transfer file is written in.
//
// A transfer writes the open score as a transfer file into the music-pages folder's "Transfers"
// folder and sends the outside program an 'odoc' event naming it, starting the program (through
// the host's Apple events) when none of this user runs under its signature. Failures are
// reported with the program's numbered messages; the transfer file stays in place.
#pragma once
#include <cstdint>

bool QuenzelInstalled();
bool BriskoInstalled();

namespace transfer {

// The signatures of the two outside programs.
constexpr uint32_t kQuenzelSignature = 0x514E5A4C;  // QNZL
constexpr uint32_t kBriskoSignature = 0x4252534B;   // BRSK

// Messages of a transfer: the event could not be built, the program is not installed, no memory
// to start it, any other failure to start it.
struct TransferMessages {
  int eventNotBuilt, notFound, outOfMemory, otherLaunchFailure;
};
constexpr TransferMessages kQuenzelMessages{576, 573, 574, 575};
constexpr TransferMessages kBriskoMessages{737, 734, 735, 736};
// The leaf of a transfer file when the score has no name yet.
constexpr int kMsgDefaultTransferName = 4090;

// The transfer file's program path for the score named `leaf` (the leaf name without its
// extension, `manscrptPath`): the "Transfers" folder (made when missing), ':' and the leaf as one
// path component (a ':' in it becomes '/', the program path's form of a ':' in a file name); an
// empty leaf takes message 4090. False when the folder cannot be made or the path does not fit.
bool transferFilePath(const char16_t* leaf, char16_t* out);

// The transfer of the open score to the outside program of `transferType` (kTransferQuenzel or
// kTransferBrisko). Nothing happens when the score has no pages. Returns true when the event
// was handed to a running program or one started for it.
bool sendToOutsideProgram(int transferType);
bool SendToQuenzel();
bool SendToBrisko();

// The save-as dialog's count of extra formats for the outside programs: 2 for any arguments.
int SaveForQuenzelOption(const char16_t* path, int n);

}  // namespace transfer
