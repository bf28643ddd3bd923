/*
 * Wraps three X11 queries behind untyped display pointers, so callers need no X headers; a null
 * display gives an empty string or false, and the keyboard calls borrow the already loaded libX11
 * for the length of one call.
 */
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
  // RTLD_NOLOAD yields a handle only when the library is already in the process, and that handle
  // still needs the dlclose below.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return false;
  auto set = reinterpret_cast<SetDetectable>(dlsym(xlib, "XkbSetDetectableAutoRepeat"));
  Bool supported = False;
  bool ok = set && set(static_cast<Display*>(display), True, &supported) && supported;
  dlclose(xlib);
  return ok;
}

bool QueryKeyCodesDown(void* display, uint8_t (&down)[32]) {
  if (!display) return false;
  using QueryKeymap = int (*)(Display*, char*);
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return false;
  auto query = reinterpret_cast<QueryKeymap>(dlsym(xlib, "XQueryKeymap"));
  char keys[32] = {};
  const bool ok = query && query(static_cast<Display*>(display), keys);
  dlclose(xlib);
  if (!ok) return false;
  // Copied only after success, so a failed query leaves the caller's array untouched.
  for (int i = 0; i < 32; ++i) down[i] = static_cast<uint8_t>(keys[i]);
  return true;
}

}  // namespace qe
