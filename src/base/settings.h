#pragma once
// The settings file quored.ini (a private-profile file in the directory that
// was current at start) and typed access to its keys.

#include <cstdint>
#include <string>
#include <vector>

namespace qe {

// A change of path first writes out what is held for the previous one.
void SetSettingsPath(const std::string& path);
const std::string& SettingsPath();

// Integer key (decimal, leading-digit parsing), `def` when absent.
int ReadSetting(const char* section, const char* key, int def);
// Writes `value` formatted with "%d". A file that cannot be written loses the
// change silently.
void WriteSetting(const char* section, const char* key, int value);
std::string ReadSettingString(const char* section, const char* key, const char* def,
                              size_t maxChars = 260);
void WriteSettingString(const char* section, const char* key, const std::string& value);
// Raw struct values (hex digits plus a checksum byte); false when absent,
// of another size or with a bad checksum.
bool ReadSettingStruct(const char* section, const char* key, std::vector<uint8_t>& out,
                       size_t expectedSize);
void WriteSettingStruct(const char* section, const char* key, const std::vector<uint8_t>& data);

// From HoldSettingsWrites until ReleaseSettingsWrites every write goes to an
// in-memory copy of the file (reads see it), and the release writes the file
// once. The exit sequence uses this so the placement and the options reach
// the disk in one write instead of one rewrite per key.
void HoldSettingsWrites();
void ReleaseSettingsWrites();

}  // namespace qe
