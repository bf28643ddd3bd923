/*
 * Post-multiplies a view transform onto the modelview matrix, which stays selected after the call.
 */
#include "render/camera_gl.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace qe {

void MultLookAt(const Vector3& eye, const Vector3& target, const Vector3& up) {
  glMatrixMode(GL_MODELVIEW);
  gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
}

}  // namespace qe
