#pragma once
// Runs a test's code under a decimal-comma locale, as a user in Germany
// would run the program: the C library's whole locale is set to
// de_DE.UTF-8 (scripts/setup.sh generates it) for the object's lifetime and
// put back afterwards. Check Active(): it is false when the locale is not
// installed, and then nothing was changed.

#include <clocale>
#include <cstring>
#include <string>

namespace qe {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current ? current : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
      if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
        active_ = true;
        return;
      }
    }
    std::setlocale(LC_ALL, previous_.c_str());
  }
  ~DecimalCommaLocale() {
    if (active_) std::setlocale(LC_ALL, previous_.c_str());
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  bool Active() const { return active_; }
  static constexpr const char* kMissing =
      "the de_DE.UTF-8 locale is not installed (scripts/setup.sh generates it)";

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace qe
