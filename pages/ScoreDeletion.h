// The crash-recovery backup of the score ("_BackupFile_" in the music-pages folder) and the
// removal of score pages and whole scores from memory: one score page with its page-table rows
// and channel bytes, the whole score after asking to save it, the plain reset of the score, and
// the stored pages of the score.
//
// The shell connects these to its hooks (document/ShellHooks.h, shell/StepHooks.h) when it
// starts. Main thread only.
#pragma once
#include <cstdint>

// Minutes between two backups written by the event-loop timer (preference; at least 1).
constexpr int defaultAutoSavePeriod = 5;
inline int32_t g_AutoSavePeriod = defaultAutoSavePeriod;
// Monotonic time (hundredths of a second) of the last backup.
inline int32_t g_AutoSaveTime = 0;

// Free disc space below which a forced backup warns (message 451).
constexpr int32_t kBackupLowDiscSpace = 4194304;

namespace scoredeletion {

// Writes the backup. Without `force` only once the backup period has passed since the last one
// and while nothing is played or dragged; never for a score without pages. `noPageData` keeps
// the page data of the page shown out of the temporary data file.
void makeBackup(bool force, bool noPageData);
// Loads the backup as the score (when it exists), names it "Backup" and marks it changed.
void loadBackup();
// Deletes the backup file when it exists.
void clearUpBackup();
// Removes the score page shown. Unless `quiet` it asks first (message 513; a one-page score is
// closed as a whole instead) and refreshes the window; `resort` re-sorts the page list.
void DeletePage(bool quiet, bool resort);
// Closes the whole score, asking to save unsaved changes with alert 131 (message `message`, 510
// when 0; -1 never asks). False when the user cancels, the save failed, or a page is being read.
bool DeleteScore(int message, bool resetUndo);
// Empties the score without asking.
void NoManscrpt();
// Removes the page-list entries of the score's pages.
void deleteFilePages();

// The window work of the above (ScoreDeletionWindows.cpp, beside the window layer).
bool ScoreWindowIsOpen();
void CloseScoreWindow();
void TitleScoreWindow(const char16_t* title);
void RedrawPageImagePane();
// The front document window is told it is active, and the arrow cursor is set, before a question.
void ActivateFrontWindowAndArrow();

}  // namespace scoredeletion
