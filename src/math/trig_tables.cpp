#include "math/trig_tables.h"

#include <cmath>
#include <vector>

namespace qe {
namespace {

struct TrigTables {
  std::vector<float> sine, cosine, tangent;

  TrigTables() : sine(kTrigTableSize), cosine(kTrigTableSize), tangent(kTrigTableSize) {
    const double kPi = 3.14159265358979323846;
    for (int i = 0; i < kTrigTableSize; ++i) {
      const double radians = (static_cast<double>(i) / kTrigStepsPerDegree) * kPi / 180.0;
      sine[i] = static_cast<float>(std::sin(radians));
      cosine[i] = static_cast<float>(std::cos(radians));
      tangent[i] = static_cast<float>(std::tan(radians));
    }
    tangent[90 * kTrigStepsPerDegree] = kTrigTanInfinity;
    tangent[270 * kTrigStepsPerDegree] = kTrigTanInfinity;
  }
};

const TrigTables& Tables() {
  static const TrigTables tables;
  return tables;
}

}  // namespace

void InitTrigTables() {
  (void)Tables();
}

int TrigTableIndex(float degrees) {
  if (!std::isfinite(degrees)) return 0;
  // fmod is the exact result of subtracting 360 as often as needed; doing it
  // in one step keeps huge angles from looping and from losing precision.
  double a = std::fmod(static_cast<double>(degrees), 360.0);
  if (a < 0.0) a += 360.0;
  int index = static_cast<int>(a * kTrigStepsPerDegree);
  // A tiny negative angle rounds up to exactly 360 after the addition.
  if (index >= kTrigTableSize) index -= kTrigTableSize;
  if (index < 0) index = 0;
  return index;
}

float TableSin(float degrees) {
  return Tables().sine[TrigTableIndex(degrees)];
}
float TableCos(float degrees) {
  return Tables().cosine[TrigTableIndex(degrees)];
}
float TableTan(float degrees) {
  return Tables().tangent[TrigTableIndex(degrees)];
}

namespace {
int Wrap(int index) {
  index %= kTrigTableSize;
  return index < 0 ? index + kTrigTableSize : index;
}
}  // namespace

float TableSinAt(int index) {
  return Tables().sine[Wrap(index)];
}
float TableCosAt(int index) {
  return Tables().cosine[Wrap(index)];
}
float TableTanAt(int index) {
  return Tables().tangent[Wrap(index)];
}

}  // namespace qe
