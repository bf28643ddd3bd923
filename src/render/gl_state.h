#pragma once
// Fixed GL state set once per context activation (InitGL), the lights, the
// extension queries and what they decide (texture compression, the dot3 bump
// pass).

#include <string>

#include "texture/load_options.h"  // gTextureCompressionSupported, set by InitGL

namespace qe {

// Set by DetectBumpSupport: the dot3 bump pass can run, and its entry points.
extern bool gBumpCapable;
using GLActiveTextureFn = void (*)(unsigned texture);
using GLMultiTexCoord2fvFn = void (*)(unsigned target, const float* v);
using GLBlendColorFn = void (*)(float r, float g, float b, float a);
extern GLActiveTextureFn gGlActiveTextureARB;
extern GLMultiTexCoord2fvFn gGlMultiTexCoord2fvARB;
extern GLBlendColorFn gGlBlendColorEXT;

// Sets the fixed state: perspective hint, global ambient, lights 1 and 2,
// normalisation, texture compression detection, clears the compressed
// textures flag of the load options, and DetectBumpSupport. Logs its banner.
// Needs a current context. Returns true.
bool InitGL();

// Whether `name` occurs as a whole word in the blank-joined GL and window
// system extension strings. The joined string is built once (needs a
// current context) and kept until ReleaseExtensionCache.
bool IsExtensionSupported(const std::string& name);
void ReleaseExtensionCache();
// The test on a given joined list: true when " name " occurs in
// " " + list + " ". An empty name is never found.
bool ExtensionListHas(const std::string& list, const std::string& name);

// Decides gBumpCapable from the four extensions and the three entry points.
void DetectBumpSupport();

// Places lights 1 and 2 as directional lights at the negated sun direction.
void PositionSunLights(float sunX, float sunY, float sunZ);

// Around the scene pass: lighting with light 1 when `lighting`, depth test
// with the less-or-equal test; EndScenePass turns both off again.
void BeginScenePass(bool lighting);
void EndScenePass();

// Small GL helpers for the shell.
void SetGLViewport(int width, int height);
// Projection = identity x perspective; leaves the modelview matrix current.
void LoadPerspective(float fovY, float aspect, float zNear, float zFar);
// Multiplies the perspective onto the current projection (after a pick
// matrix); leaves the modelview matrix current.
void MultPerspective(float fovY, float aspect, float zNear, float zFar);
void LoadIdentityModelview();
void ClearColourDepth(float r, float g, float b, float a);
void FlushGL();

}  // namespace qe
