// The demo level exported under every combination of the export options and
// read back by an independent 3DS reader, assimp's command-line tool: the
// file imports, and every texture, opacity and bump map it refers to is a
// BMP file beside it that the reader finds and embeds. The tool is part of
// the test setup (scripts/setup.sh installs it); without it the test fails.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chunk_tree.h"
#include "demo_export_fixture.h"
#include "export/selection_export.h"
#include "level/bmp.h"
#include "scene/instance.h"
#include "support/current_level.h"

namespace qe {
namespace {

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

bool EndsWithBmp(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".bmp";
}

uint32_t U32At(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// An uncompressed 8-bit BMP whose headers agree with the file's size.
bool IsWholeBmp8(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string s = bytes.str();
  if (s.size() < kBmp8PixelOffset || s.compare(0, 2, "BM") != 0) return false;
  const uint32_t width = U32At(s, 18), height = U32At(s, 22);
  const uint16_t bits =
      static_cast<uint16_t>(static_cast<uint8_t>(s[28]) | static_cast<uint8_t>(s[29]) << 8);
  return U32At(s, 2) == s.size() && U32At(s, 10) == kBmp8PixelOffset && bits == 8 &&
         U32At(s, 30) == 0 && width > 0 && height > 0 &&
         kBmp8PixelOffset + static_cast<uint64_t>(BmpRowSize(width)) * height == s.size();
}

// The count after "Textures (embed.):" in assimp's info text, -1 without one.
long EmbeddedTextures(const std::string& info) {
  const std::string key = "Textures (embed.):";
  const size_t at = info.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(info.c_str() + at + key.size(), nullptr, 10);
}

// The file names of the "map_..." lines of a material library (the rest of
// the line after the key, which may hold blanks).
std::set<std::string> MtlMaps(const std::string& path) {
  std::set<std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 4, "map_") != 0) continue;
    const size_t blank = line.find_first_of(" \t", start);
    const size_t name = blank == std::string::npos ? blank : line.find_first_not_of(" \t", blank);
    if (name != std::string::npos) out.insert(line.substr(name));
  }
  return out;
}

using SelectionExportAssimp = DemoExportTest;

TEST_F(SelectionExportAssimp, EveryOptionCombinationReadsBackWithItsTextures) {
  ASSERT_EQ(RunCommand("assimp version").exitCode, 0)
      << "the assimp command is missing (scripts/setup.sh installs assimp-utils)";
  std::vector<Instance*> all;
  for (const auto& inst : SceneInstances().Items()) all.push_back(inst.get());
  ASSERT_FALSE(all.empty());

  for (int bits = 0; bits < 32; ++bits) {
    Export3dsOptions o;
    o.centerObjects = (bits & 1) != 0;
    o.shortNames = (bits & 2) != 0;
    o.textureNames = (bits & 4) != 0;
    o.values = (bits & 8) != 0;
    o.bumpmaps = (bits & 16) != 0;
    SCOPED_TRACE(testing::Message() << "CenterObjects " << o.centerObjects << " ShortNames "
                                    << o.shortNames << " TextureNames " << o.textureNames
                                    << " Values " << o.values << " Bumpmaps " << o.bumpmaps);
    const std::string sub = outDir.File("run" + std::to_string(bits));
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    const std::string path = sub + "/demo.3ds";
    Write3dsReport report;
    ASSERT_TRUE(ExportSelectionFiles(
        path, all, o, Level().textures.file, [](const ValueNode&) { return std::string(); },
        &report));
    EXPECT_TRUE(report.failedFiles.empty());

    // The maps the file refers to, read with our own chunk reader.
    test3ds::Node root;
    ASSERT_TRUE(test3ds::ParseFile(outDir.Read("run" + std::to_string(bits) + "/demo.3ds"), root));
    const std::vector<std::string> names = test3ds::MapNames(root);
    const std::set<std::string> maps(names.begin(), names.end());
    ASSERT_FALSE(maps.empty());
    for (const std::string& name : maps) {
      EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
      EXPECT_TRUE(EndsWithBmp(name)) << name;
      EXPECT_TRUE(IsWholeBmp8(sub + "/" + name)) << name;
    }

    // assimp finds and embeds every map the materials name (it counts each
    // reference), and converts the scene with them.
    const CommandResult info = RunCommand("assimp info " + Quoted(path) + " -embtex");
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(EmbeddedTextures(info.output), static_cast<long>(names.size()));
    const std::string obj = sub + "/demo.obj";
    const CommandResult exported = RunCommand("assimp export " + Quoted(path) + " " + Quoted(obj));
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const std::set<std::string> converted = MtlMaps(sub + "/demo.mtl");
    EXPECT_FALSE(converted.empty());
    for (const std::string& name : converted) {
      EXPECT_EQ(maps.count(name), 1u) << name;
      EXPECT_TRUE(std::filesystem::is_regular_file(sub + "/" + name)) << name;
    }
  }
}

}  // namespace
}  // namespace qe
