/*
 * Defines the program-wide load options and maps detail numbers to side limits: detail 3 gives
 * 128, doubled to 256.
 */
#include "texture/load_options.h"

#include <algorithm>

namespace qe {

LoadOptions gLoadOptions;
bool gTextureCompressionSupported = false;

int MaxTexDimForDetail(int detail) {
  static const int kDims[] = {32, 32, 64, 128, 256};
  if (detail < 0 || detail > 4) return 32;
  return kDims[detail];
}

int DoubledTexDim(int maxTexDim) {
  return std::min(2 * maxTexDim, 256);
}

}  // namespace qe
