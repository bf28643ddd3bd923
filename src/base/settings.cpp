#include "base/settings.h"

#include "base/log.h"
#include "platform/profile.h"

namespace qe {

namespace {
// Until the shell sets it from the working directory the file is looked for
// in the current directory.
std::string gSettingsPath = "quored.ini";
}  // namespace

void SetSettingsPath(const std::string& path) {
  if (path != gSettingsPath) ReleaseSettingsWrites();
  gSettingsPath = path;
}
const std::string& SettingsPath() {
  return gSettingsPath;
}

int ReadSetting(const char* section, const char* key, int def) {
  return ProfileGetInt(gSettingsPath, section, key, def);
}

void WriteSetting(const char* section, const char* key, int value) {
  ProfileWriteString(gSettingsPath, section, key, FormatText("%d", value));
}

std::string ReadSettingString(const char* section, const char* key, const char* def,
                              size_t maxChars) {
  return ProfileGetString(gSettingsPath, section, key, def ? def : "", maxChars);
}

void WriteSettingString(const char* section, const char* key, const std::string& value) {
  ProfileWriteString(gSettingsPath, section, key, value);
}

bool ReadSettingStruct(const char* section, const char* key, std::vector<uint8_t>& out,
                       size_t expectedSize) {
  return ProfileGetStruct(gSettingsPath, section, key, out, expectedSize);
}

void WriteSettingStruct(const char* section, const char* key, const std::vector<uint8_t>& data) {
  ProfileWriteStruct(gSettingsPath, section, key, data);
}

void HoldSettingsWrites() {
  ProfileHoldWrites(gSettingsPath);
}

void ReleaseSettingsWrites() {
  // Like any other settings write, a failure loses the changes silently.
  ProfileReleaseWrites(gSettingsPath);
}

}  // namespace qe
