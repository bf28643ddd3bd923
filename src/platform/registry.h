#pragma once
// The game's registry values on a system without a registry.
//
// A value is looked up in two places, first hit wins:
//  1. the settings file (quored.ini), section "Registry", a key named like
//     the value ("Data Drive=/games/quorvane/"): the user's own setting;
//  2. the registry of a Wine prefix, the text file `<prefix>/system.reg`
//     that holds the machine-wide root ("HKEY_LOCAL_MACHINE"), where a
//     Windows installation of the game under Wine left its key. For a
//     32-bit program on a 64-bit prefix the key may sit under
//     "Software\Wow6432Node"; that place is tried second.
// A value found nowhere reads as an empty string.
//
// Everything read here is outside input: the files are parsed line by line
// with bounded lines and never run or expanded in any way.

#include <string>

namespace qe {

// The game's key under the machine-wide root.
constexpr const char* kGameRegistryKey = "SOFTWARE\\Vantrell Interactive\\Quorvane";
// The settings-file section that stands in for the registry key.
constexpr const char* kRegistrySection = "Registry";
// Registry strings are read into 260-character buffers: at most 259 are kept.
constexpr size_t kRegistryValueChars = 259;

struct RegistrySources {
  // Profile file consulted first; empty: none.
  std::string settingsPath;
  std::string section = kRegistrySection;
  // Wine prefix; empty: DefaultWinePrefix().
  std::string winePrefix;
  bool useWine = true;
};

// $WINEPREFIX when it is set and not empty, else $HOME/.wine, else "".
std::string DefaultWinePrefix();

// The raw string: from the settings file as written, from Wine as Windows
// text (for example "C:\Games\Quorvane\"); cut to kRegistryValueChars.
// "" when missing everywhere or not a string value.
std::string ReadRegistryString(const RegistrySources& sources, const std::string& key,
                               const std::string& value);

// As ReadRegistryString, for values that hold a directory: a value from Wine
// is turned into a Unix path through the prefix's drive links
// (WindowsPathToUnix); one from the settings file is used as written, with a
// "/" added when it lacks a trailing separator. "" when missing or when a
// Windows path cannot be mapped.
// `unmappedDrive`, when given, receives the Wine value as written when it
// names a drive letter that the prefix does not map (no link for it under
// dosdevices, as for a CD drive that was never set up); the result is ""
// then. It is cleared in every other case.
std::string ReadRegistryPath(const RegistrySources& sources, const std::string& key,
                             const std::string& value, std::string* unmappedDrive = nullptr);

// Looks `value` up under `key` (machine-wide root, case-insensitive key and
// value names) in the text of a Wine registry file. True with the decoded
// string in `out` for string values ("..." , str(1)/str(2):"...",
// hex(1)/hex(2): UTF-16 bytes); false when absent or of another type.
bool FindRegistryValue(const std::string& regText, const std::string& key, const std::string& value,
                       std::string& out);

// The same, reading the file at `regPath` line by line (false when it
// cannot be opened).
bool FindRegistryValueInFile(const std::string& regPath, const std::string& key,
                             const std::string& value, std::string& out);

// Turns a Windows path ("C:\Games\Quorvane\", "c:/games", "\\?\C:\x") into a
// Unix path through `<prefix>/dosdevices/<letter>:` (a link to the drive's
// root, relative links taken from the dosdevices directory). Separators
// become "/", a trailing separator is kept, and components are matched
// without regard to case where the exact spelling is missing, as Windows
// would. "" when the path has no drive letter or the drive has no link.
std::string WindowsPathToUnix(const std::string& prefix, const std::string& windowsPath);

}  // namespace qe
