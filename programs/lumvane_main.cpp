// Lumvane, the scanning helper program Kantelo starts to scan a page.
#include "lumvane/LumvaneShell.h"

int main(int argc, char** argv) { return lumvane::LumvaneMain(argc, argv); }
