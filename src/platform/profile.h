#pragma once
// Private profile files: text files of "[section]" lines and "key=value"
// lines, read and written the way the classic profile routines do it.
//
//  - Section and key names are compared case-insensitively; blanks around
//    names and values are ignored, and a value wrapped in matching quotes
//    loses them.
//  - Integers use leading-digit decimal parsing: optional blanks, an
//    optional sign, then digits up to the first non-digit ("12abc" is 12,
//    beyond the int range is clamped). An absent value, or one with no
//    leading digits ("", "abc"), reads as the default.
//  - Struct values are the bytes as upper-case hex digits followed by one
//    checksum byte (sum of the bytes modulo 256), also as two hex digits.
//  - Writing creates the file (and the section) when needed and keeps every
//    other line exactly as it was. A file that cannot be read reads as empty
//    and is not rewritten; one that cannot be written loses the change (the
//    write returns false). Names and values must be single lines (a value
//    with a line break, a section name with ']' or a key with '=' is
//    refused), so no value can add sections or keys of its own. Files
//    larger than 4 MiB are treated as unreadable.
//  - A file is never rewritten in place: the new text is written to a
//    temporary file in the same directory and renamed over the old one, so
//    a full disk or a kill during the write leaves the previous file whole.
//    Only regular files (or links to them) are replaced.
//
// Every call reads the file afresh, so several writers stay consistent.
// While writes to a file are held (ProfileHoldWrites), they change an
// in-memory copy instead, reads of that path see the copy, and the file is
// written once when the hold is released.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qe {

// The value of `key` in `section`, or `def` when either is missing. At most
// `maxChars` characters are returned (the rest is cut), as the fixed-size
// buffers of the classic routine do: a buffer of n characters keeps n - 1.
std::string ProfileGetString(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& def,
                             size_t maxChars = 4095);

int ProfileGetInt(const std::string& path, const std::string& section, const std::string& key,
                  int def);

// Stores "key=value" in `section`, replacing an existing value.
bool ProfileWriteString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

// Reads a struct value of exactly `size` bytes. False (and `out` untouched)
// when absent, of another length, not hex or with a wrong checksum.
bool ProfileGetStruct(const std::string& path, const std::string& section, const std::string& key,
                      std::vector<uint8_t>& out, size_t size);

bool ProfileWriteStruct(const std::string& path, const std::string& section, const std::string& key,
                        const std::vector<uint8_t>& data);

// Holds the writes to `path` in memory from now on (nothing when they are
// held already): reads of `path`, spelt the same way, see every held write,
// as they would see the file. ProfileReleaseWrites writes the file once, when anything changed,
// and ends the hold; false when that write failed (the changes are lost and
// the file stays as it was).
void ProfileHoldWrites(const std::string& path);
bool ProfileReleaseWrites(const std::string& path);
bool ProfileWritesHeld(const std::string& path);

// How many times a profile file was written to disk in this process.
uint64_t ProfileFileWrites();

// Helpers shared with the tests.
// Leading-digit parsing as above; false when there are no digits.
bool ParseProfileInt(const std::string& text, int& value);
std::string EncodeProfileStruct(const std::vector<uint8_t>& data);
bool DecodeProfileStruct(const std::string& text, std::vector<uint8_t>& out, size_t size);

}  // namespace qe
