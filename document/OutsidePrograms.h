// The outside notation programs a score is handed to: whether each is installed and which version,
// looked up once per run by its signature (platform/InstalledApps.h). The versions found go to
// `g_QuenzelVersionInstalled` and `g_BriskoVersionInstalled` (document/ManuscriptFile.h), which
// choose the version a transfer file is written in.
#pragma once

bool QuenzelInstalled();
bool BriskoInstalled();
