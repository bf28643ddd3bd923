#pragma once
// The texts of the help overlay: the start-up text shown while no level is
// loaded, and the five help topics chosen with the digit keys.

namespace qe {

constexpr int kHelpTopicCount = 5;

// Shown with no level loaded.
extern const char* const kStartupHelpText;

// The page of help topic 1..5, or null for any other value.
const char* HelpTopicText(int topic);

}  // namespace qe
