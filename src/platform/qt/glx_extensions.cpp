#include "platform/qt/glx_extensions.h"

#include <GL/glx.h>

namespace qe {

std::string QueryGlxExtensions(void* display) {
  if (!display) return {};
  auto* dpy = static_cast<Display*>(display);
  const char* ext = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
  return ext ? std::string(ext) : std::string();
}

}  // namespace qe
