#pragma once
// Numbers in file formats, in the program's own texts and in dialog fields
// are written and read with a "." as decimal point, whatever the user's
// locale. The GUI toolkit sets the C library's locale from the environment
// when it starts; under a decimal-comma locale every printf-style "%f" would
// then write "4,5" (a CSV field per comma) and "%f" scans would stop at the
// "." of "10.5".

#include <cstdarg>
#include <cstddef>

namespace qe {

// vsnprintf(buffer, size, format, args) with the C locale in effect for this
// thread during the call (the process locale is left alone).
int FormatCLocaleV(char* buffer, size_t size, const char* format, va_list args);

// sscanf(text, "%f", &value) in the C locale: true when a number was read.
bool ScanFloatCLocale(const char* text, float& value);

// Puts the process's LC_NUMERIC category back to "C", for the code (ours and
// the libraries') that formats through the process locale. The other
// categories keep the user's choice.
void UseCNumericLocale();

}  // namespace qe
