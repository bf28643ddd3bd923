#pragma once
// Table trigonometry in degrees: three tables of 23040 floats (64 entries per
// degree over [0, 360)), filled once and kept for the whole run. The camera
// asks for its angle functions every frame; each is one table read.

namespace qe {

constexpr int kTrigStepsPerDegree = 64;
constexpr int kTrigTableSize = 360 * kTrigStepsPerDegree;  // 23040
// Stored as the tangent at exactly 90 and 270 degrees.
constexpr float kTrigTanInfinity = 1e38f;

// Fills the tables (idempotent; the lookups also fill them on first use).
void InitTrigTables();

// Index of `degrees` after bringing it into [0, 360): angle * 64 truncated.
// Non-finite angles read entry 0.
int TrigTableIndex(float degrees);

float TableSin(float degrees);
float TableCos(float degrees);
float TableTan(float degrees);

// Raw entries, for tests and for callers that keep an index.
float TableSinAt(int index);
float TableCosAt(int index);
float TableTanAt(int index);

}  // namespace qe
