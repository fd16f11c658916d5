// The MusicXML check of TestEnv.h, apart from the rest of it: it reads the committed DTDs of the
// test data, which only the test suites know where to find.
#include <cstdlib>
#include <fstream>

#include "support/TestEnv.h"

namespace testenv {

bool ValidMusicXml(const std::filesystem::path& file, const char* version, const std::filesystem::path& folder) {
  const std::filesystem::path dtd = std::filesystem::path(KANTELO_TEST_DATA_DIR) / "musicxml" / version / "partwise.dtd";
  const std::filesystem::path catalog = folder / "catalog.xml";
  std::ofstream(catalog) << "<?xml version=\"1.0\"?>\n<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">"
                            "<system systemId=\"http://www.musicxml.org/dtds/partwise.dtd\" uri=\"file://"
                         << dtd.string() << "\"/></catalog>\n";
  setenv("XML_CATALOG_FILES", catalog.c_str(), 1);
  const int lint = RunProgram({"/usr/bin/xmllint", "--nonet", "--noout", "--dtdvalid", dtd.string(), file.string()});
  unsetenv("XML_CATALOG_FILES");
  return lint == 0;
}

}  // namespace testenv
