#include "platform/qt/glx_extensions.h"

#include <GL/glx.h>
#include <dlfcn.h>

namespace qe {

std::string QueryGlxExtensions(void* display) {
  if (!display) return {};
  auto* dpy = static_cast<Display*>(display);
  const char* ext = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
  return ext ? std::string(ext) : std::string();
}

bool EnableDetectableAutoRepeat(void* display) {
  if (!display) return false;
  // Looked up at run time: libX11 is loaded (by GL and Qt's xcb plugin) but
  // the program does not link it directly.
  using SetDetectable = Bool (*)(Display*, Bool, Bool*);
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return false;
  auto set = reinterpret_cast<SetDetectable>(dlsym(xlib, "XkbSetDetectableAutoRepeat"));
  Bool supported = False;
  bool ok = set && set(static_cast<Display*>(display), True, &supported) && supported;
  dlclose(xlib);
  return ok;
}

}  // namespace qe
