#pragma once
// The headless level commands of `quored-tool` besides `check`: each loads a
// level with the editor's own load sequence (RunWithLoadedLevel), does one
// job and releases it.
//
//   info LEVEL [-o DIR]                      the five level info files
//   list LEVEL [--format text|csv|json]      one row per instance
//   export LEVEL -o FILE [--select P]...     the selection export (.3ds, .gltf, .glb)
//   resave LEVEL                             load and save, with the one-time backups
//
// Every command answers --help, and exits 0 on success, 1 when the load or a
// write failed (the reason on stderr), 2 on bad arguments or a level that
// cannot be found. Progress lines go to stderr when it is a terminal.
// Nothing is written outside the chosen output, and a failed write leaves no
// partial output file behind.

#include <string>
#include <vector>

namespace qe {

struct Instance;

int InfoCommand(const std::vector<std::string>& args);
int ListCommand(const std::vector<std::string>& args);
int ExportCommand(const std::vector<std::string>& args);
int ResaveCommand(const std::vector<std::string>& args);

const char* InfoUsage();
const char* ListUsage();
const char* ExportUsage();
const char* ResaveUsage();

// The instances whose names match any of `patterns` (shell-style wildcards
// "*", "?" and "[...]", compared without regard to case as the object jump
// does), in instance-list order; every instance when `patterns` is empty.
// Instances without a mesh are left out.
std::vector<Instance*> SelectInstances(const std::vector<std::string>& patterns);

// The rows of `list` for the loaded level in one of the formats "text",
// "csv" or "json".
std::string InstanceListing(const std::string& format);

}  // namespace qe
