// quored-tool info, list and export: what they write, their exit statuses,
// and exports of the demo level read back by real readers (the Khronos glTF
// validator and assimp).
#include "app/tool_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "app/tool_check.h"
#include "base/log.h"
#include "demo/byte_writer.h"
#include "demo/demo_level.h"
#include "export/level_info.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/current_level.h"
#include "support/scratch_dir.h"
#include "tool_runner.h"

namespace qe {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Output of a shell command line (paths here are our own scratch paths).
std::string Capture(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
  const int s = pclose(p);
  if (status != nullptr) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// "Label: N" from assimp's info output; -1 when missing.
long InfoCount(const std::string& info, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(info, m, std::regex(label + ":\\s+(\\d+)"))) return -1;
  return std::stol(m[1]);
}

class ToolCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(ToolPath().c_str(), X_OK), 0) << "quored-tool is not built";
    DemoOptions options;
    options.objects = 60;
    options.models = 6;
    std::string error;
    ASSERT_TRUE(MakeDemoLevel(level_.Path(), options, manifest_, &error)) << error;
  }
  // name -> (position, rotation, scale) of every instance, as loaded.
  std::map<std::string, Instance> Placements() {
    std::map<std::string, Instance> out;
    CheckOptions options;
    options.level = manifest_.swpPath;
    options.decodeTextures = false;
    CheckSummary summary;
    EXPECT_TRUE(RunWithLoadedLevel(options, summary, [&out](LevelScene& level, CheckSummary&) {
      for (const auto& inst : level.instances.Items()) {
        Instance& copy = out[inst->name];
        copy.position = inst->position;
        copy.rotation = inst->rotation;
        copy.scale = inst->scale;
      }
      return true;
    })) << summary.failure;
    return out;
  }
  // Faces of the distinct meshes the level's instances use.
  size_t DistinctMeshFaces() {
    size_t faces = 0;
    CheckOptions options;
    options.level = manifest_.swpPath;
    options.decodeTextures = false;
    CheckSummary summary;
    EXPECT_TRUE(RunWithLoadedLevel(options, summary, [&faces](LevelScene& level, CheckSummary&) {
      std::set<const Mesh*> seen;
      for (const auto& inst : level.instances.Items())
        if (inst->mesh != nullptr && seen.insert(inst->mesh).second)
          faces += inst->mesh->faces.size();
      return true;
    }));
    return faces;
  }
  ScratchDir level_, out_;
  DemoManifest manifest_;
};

TEST_F(ToolCommands, ListHasOneRowPerInstanceInEveryFormat) {
  const size_t n = manifest_.loadAll.instances;
  RunResult text = RunTool({"list", manifest_.swpPath}, out_);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(static_cast<size_t>(std::count(text.out.begin(), text.out.end(), '\n')), n + 1);

  RunResult csv = RunTool({"list", manifest_.swpPath, "--format", "csv"}, out_);
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::istringstream lines(csv.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "index,name,mesh,class,x,y,z,rx,ry,rz,scale,hidden,follows");
  size_t rows = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 12) << line;
    EXPECT_EQ(line.rfind(std::to_string(rows) + ",", 0), 0u) << line;
    ++rows;
  }
  EXPECT_EQ(rows, n);

  RunResult js = RunTool({"list", manifest_.swpPath, "--format", "json"}, out_);
  ASSERT_EQ(js.status, 0) << js.err;
  const json rowsJson = json::parse(js.out);
  ASSERT_EQ(rowsJson.size(), n);
  // Rows carry the loaded placement: compare with the level itself.
  const std::map<std::string, Instance> placed = Placements();
  for (const json& row : rowsJson) {
    const auto it = placed.find(row["name"]);
    ASSERT_NE(it, placed.end()) << row.dump();
    EXPECT_NEAR(row["position"][0].get<double>(), it->second.position.x, 1e-3) << row.dump();
    EXPECT_NEAR(row["scale"].get<double>(), it->second.scale, 1e-5) << row.dump();
  }

  EXPECT_EQ(RunTool({"list", manifest_.swpPath, "--format", "xml"}, out_).status, 2);
}

TEST_F(ToolCommands, InfoWritesTheFiveFilesOrNone) {
  const std::string dir = out_.File("info");
  fs::create_directory(dir);
  RunResult r = RunTool({"info", manifest_.swpPath, "-o", dir}, out_);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* suffix : kLevelInfoSuffixes)
    EXPECT_TRUE(fs::is_regular_file(dir + "/sample" + suffix)) << suffix;
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 5u);

  // A file in the way of one of them: the others are not left behind.
  const std::string blocked = out_.File("blocked");
  fs::create_directories(blocked + "/sample_pid.txt.csv");
  RunResult failed = RunTool({"info", manifest_.swpPath, "-o", blocked}, out_);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("could not write"), std::string::npos) << failed.err;
  EXPECT_FALSE(fs::exists(blocked + "/sample_region.txt.csv"));
  EXPECT_EQ(RunTool({"info", manifest_.swpPath, "-o", out_.File("nowhere")}, out_).status, 1);
}

TEST_F(ToolCommands, ExportSelectsByPatternAndRefusesBadArguments) {
  const std::string glb = out_.File("trees.glb");
  RunResult r = RunTool(
      {"export", manifest_.swpPath, "-o", glb, "--select", "TREE*", "--select", "rock*"}, out_);
  ASSERT_EQ(r.status, 0) << r.err;
  // The JSON chunk of the .glb names the chosen objects.
  const std::string bytes = out_.Read("trees.glb");
  ASSERT_GT(bytes.size(), 20u);
  const uint32_t jsonLength =
      uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8 | uint8_t(bytes[14]) << 16;
  const json doc = json::parse(bytes.substr(20, jsonLength));
  size_t chosen = 0;
  for (const auto& [name, inst] : Placements()) {
    (void)inst;
    if (name.rfind("tree", 0) == 0 || name.rfind("rock", 0) == 0) ++chosen;
  }
  ASSERT_GT(chosen, 0u);
  EXPECT_EQ(doc["nodes"].size(), chosen + 1);
  for (size_t i = 1; i < doc["nodes"].size(); ++i) {
    const std::string name = doc["nodes"][i]["name"];
    EXPECT_TRUE(name.rfind("tree", 0) == 0 || name.rfind("rock", 0) == 0) << name;
  }

  const std::string none = out_.File("none.glb");
  RunResult nothing = RunTool({"export", manifest_.swpPath, "-o", none, "--select", "zz*"}, out_);
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("no object matches"), std::string::npos) << nothing.err;
  EXPECT_FALSE(fs::exists(none));

  EXPECT_EQ(RunTool({"export", manifest_.swpPath}, out_).status, 2);
  EXPECT_EQ(RunTool({"export", manifest_.swpPath, "-o", out_.File("a.obj")}, out_).status, 2);
  EXPECT_EQ(RunTool({"export", out_.File("missing-130.swp"), "-o", glb}, out_).status, 2);
  EXPECT_EQ(RunTool({"export", manifest_.swpPath, "-o", out_.File("no/dir/a.glb")}, out_).status,
            1);
  RunResult help = RunTool({"export", "--help"}, out_);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--select PATTERN"), std::string::npos);
}

// The whole demo level through both glTF forms: valid for the Khronos
// validator, and read by assimp with the counts and placements we wrote.
TEST_F(ToolCommands, GltfExportsPassTheValidatorAndAssimpReadsThem) {
  const std::string validator = std::string(QE_SOURCE_DIR) + "/tools/gltf_validate/validate.js";
  ASSERT_TRUE(fs::exists(std::string(QE_SOURCE_DIR) + "/tools/gltf_validate/node_modules"))
      << "the setup script installs the glTF validator";
  const std::map<std::string, Instance> placed = Placements();
  for (const char* name : {"demo.gltf", "demo.glb"}) {
    const std::string path = out_.File(name);
    RunResult r = RunTool({"export", manifest_.swpPath, "-o", path, "--no-center"}, out_);
    ASSERT_EQ(r.status, 0) << r.err;
    int status = -1;
    const std::string report = Capture("node " + validator + " " + path, &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find(": 0 errors"), std::string::npos) << report;

    // "N nodes, M meshes, P primitives, K materials" as the tool printed it.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m, std::regex("(\\d+) nodes, (\\d+) meshes, (\\d+) primitives, (\\d+) materials")))
        << r.out;
    const long nodes = std::stol(m[1]), primitives = std::stol(m[3]), materials = std::stol(m[4]);
    EXPECT_EQ(static_cast<size_t>(nodes), placed.size());
    const std::string info = Capture("assimp info " + path + " -r", &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_EQ(InfoCount(info, "Nodes"), nodes + 1) << info;  // the root node too
    // assimp adds its default material to the ones written.
    EXPECT_EQ(InfoCount(info, "Materials"), materials + 1) << info;
    // One assimp mesh per primitive.
    EXPECT_EQ(InfoCount(info, "Meshes"), primitives) << info;

    // Node placements relative to the root: [R * s | t].
    const std::string xml = out_.File("dump.xml");
    Capture("assimp dump " + path + " " + xml + " -r", &status);
    ASSERT_EQ(status, 0);
    const std::string dump = out_.Read("dump.xml");
    size_t checked = 0;
    const std::regex nodeMatrix("<Node name=\"([^\"]+)\">\\s*<Matrix4>([^<]*)");
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), nodeMatrix);
         it != std::sregex_iterator(); ++it) {
      const auto found = placed.find((*it)[1]);
      if (found == placed.end()) continue;
      std::istringstream numbers((*it)[2].str());
      double v[16];
      for (double& x : v) numbers >> x;
      const Instance& inst = found->second;
      const Matrix3 r3 = inst.PlacementMatrix();
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
          EXPECT_NEAR(v[row * 4 + col], r3.m[row * 3 + col], 1e-4) << (*it)[1];
      EXPECT_NEAR(v[3], inst.position.x, 1e-3) << (*it)[1];
      EXPECT_NEAR(v[7], inst.position.y, 1e-3) << (*it)[1];
      EXPECT_NEAR(v[11], inst.position.z, 1e-3) << (*it)[1];
      ++checked;
    }
    EXPECT_EQ(checked, placed.size());
  }
}

TEST_F(ToolCommands, ResaveKeepsAnUnchangedLevelAndBacksItUpOnce) {
  const std::vector<uint8_t> original = ReadWholeFile(manifest_.grfPath);
  RunResult first = RunTool({"resave", manifest_.swpPath}, out_);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string records = std::to_string(manifest_.records);
  EXPECT_NE(first.out.find("object records: " + records + " read, " + records + " written"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find(".grf.orig': made"), std::string::npos) << first.out;
  // Nothing was edited: the scene file is the one it was, and so is its backup.
  EXPECT_EQ(ReadWholeFile(manifest_.grfPath), original);
  EXPECT_EQ(ReadWholeFile(manifest_.grfPath + ".orig"), original);

  RunResult second = RunTool({"resave", manifest_.swpPath}, out_);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find(".grf.orig': kept from an earlier save"), std::string::npos)
      << second.out;

  // A save that cannot write fails with the reason and changes nothing.
  ASSERT_EQ(chmod(manifest_.grfPath.c_str(), 0444), 0);
  RunResult refused = RunTool({"resave", manifest_.swpPath}, out_);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("read-only"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadWholeFile(manifest_.grfPath), original);
  EXPECT_EQ(RunTool({"resave"}, out_).status, 2);
}

// An image that cannot be written fails the export, and the files it had
// made are taken away again.
TEST_F(ToolCommands, AFailed3dsExportLeavesNothingBehind) {
  const std::string dir = out_.File("blocked3ds");
  // Directories stand where the short-named images go, so each of them fails.
  for (int t = 0; t < 64; ++t) fs::create_directories(dir + "/" + FormatText("%05dt2.bmp", t));
  RunResult r = RunTool({"export", manifest_.swpPath, "-o", dir + "/scene.3ds"}, out_);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("could not write"), std::string::npos) << r.err;
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_TRUE(e.is_directory()) << e.path() << " was left behind";
}

// The .3ds export of the whole demo level as assimp reads it: a node per
// object under its root, and every face of every model once.
TEST_F(ToolCommands, AssimpReadsThe3dsExportWithItsNodesAndFaces) {
  const std::string path = out_.File("demo.3ds");
  RunResult r = RunTool({"export", manifest_.swpPath, "-o", path}, out_);
  ASSERT_EQ(r.status, 0) << r.err;
  int status = -1;
  const std::string info = Capture("assimp info " + path + " -r", &status);
  ASSERT_EQ(status, 0) << info;
  EXPECT_EQ(InfoCount(info, "Nodes"), static_cast<long>(Placements().size()) + 1) << info;
  EXPECT_EQ(InfoCount(info, "Faces"), static_cast<long>(DistinctMeshFaces())) << info;
}

}  // namespace
}  // namespace qe
