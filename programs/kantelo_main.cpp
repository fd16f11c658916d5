// Kantelo's program entry. The application shell is not built yet: until it is, the program
// checks that its platform layer starts (resources found, messages readable) and says so.
#include <cstdio>
#include <string>

#include "host/resources/HostResources.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::string text;
  bool messages = host::MessageText(638, text);
  std::printf("Kantelo: resources in %s (%s)\n", host::ResourcesFolder().c_str(),
              messages ? "message catalogue found" : "message catalogue MISSING");
  std::printf("Kantelo: the application shell, page reading and score window are not built yet; "
              "nothing to run on the example pages.\n");
  return messages ? 0 : 1;
}
