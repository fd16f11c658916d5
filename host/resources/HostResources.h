// Resources addressed by type and number, read from the files of the "Resources" folder beside
// the program. Numbered message texts ('STR ') come from the catalogue "Resources/Messages.txt";
// resources of other types from "Resources/rsrc/<type>/<number>".
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/MacTypes.h"

namespace host {

// The folder of the running program (where its executable lives).
std::filesystem::path ApplicationFolder();

// The "Resources" folder beside the program, or the one set by SetResourcesFolder.
std::filesystem::path ResourcesFolder();
void SetResourcesFolder(const std::filesystem::path& folder);

// The text of message `number` in UTF-8, or false when the catalogue has no such number.
bool MessageText(int number, std::string& utf8);

// The bytes of resource (type, number) as the program's code expects them: a 'STR ' resource is
// a length byte followed by at most 255 bytes of text (cut at a character boundary).
bool GetResourceBytes(OSType type, int number, std::vector<uint8_t>& bytes);

}  // namespace host
