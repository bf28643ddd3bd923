#include "platform/c_locale.h"

#include <locale.h>

#include <clocale>
#include <cstdio>

namespace qe {

namespace {

// The C locale as a locale object, made once; null only if the C library
// cannot make one, and then the calls run in the current locale.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Makes the C locale this thread's locale for its lifetime.
class CLocaleScope {
 public:
  CLocaleScope() : previous_(CLocale() ? uselocale(CLocale()) : nullptr) {}
  ~CLocaleScope() {
    if (previous_) uselocale(previous_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

int FormatCLocaleV(char* buffer, size_t size, const char* format, va_list args) {
  CLocaleScope scope;
  return std::vsnprintf(buffer, size, format, args);
}

bool ScanFloatCLocale(const char* text, float& value) {
  if (!text) return false;
  CLocaleScope scope;
  return std::sscanf(text, "%f", &value) == 1;
}

void UseCNumericLocale() {
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace qe
