#pragma once
// Output file names built from names stored in a level (level, texture,
// object names). Those names are outside input: they must never move a file
// out of the directory the user chose.

#include <string>

namespace qe {

// `name` made into a single file name: "/", "\\" and zero bytes become "_",
// and a name that is empty, "." or ".." gets a leading "_" (so "" -> "_",
// ".." -> "_.."). Every other character is kept.
std::string SafeFileName(const std::string& name);

// The last component of a stored path, where both "/" and "\\" separate
// (game names use "\\"), made safe with SafeFileName.
std::string StoredFileName(const std::string& storedPath);

// `directory` joined with `fileName`: a "/" is put between them unless the
// directory is empty or already ends in one.
std::string JoinPath(const std::string& directory, const std::string& fileName);

}  // namespace qe
