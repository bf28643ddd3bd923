/*
 * Turns names from a level into single file names and joins them to a directory; JoinPath itself
 * checks nothing.
 */
#include "export/export_names.h"

namespace qe {

std::string SafeFileName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  if (out.empty() || out == "." || out == "..") out.insert(out.begin(), '_');
  return out;
}

std::string StoredFileName(const std::string& storedPath) {
  const size_t cut = storedPath.find_last_of("/\\");
  // A path that ends in a separator leaves an empty rest, which becomes "_".
  return SafeFileName(cut == std::string::npos ? storedPath : storedPath.substr(cut + 1));
}

std::string JoinPath(const std::string& directory, const std::string& fileName) {
  if (directory.empty() || directory.back() == '/') return directory + fileName;
  return directory + "/" + fileName;
}

}  // namespace qe
