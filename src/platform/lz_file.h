#pragma once
// Whole-file reading with LZ expansion.
//
// Scene containers may have been packed by the platform's file compressor
// (the SZDD format: an 8-byte magic, a 6-byte header with the unpacked
// length, then LZSS data). Reading such a file yields exactly the bytes of
// the unpacked file; any other file is returned as it lies on disk. This is
// all the level loader relies on: byte-exact reading of the whole file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qe {

// "SZDD" 0x88 0xF0 0x27 0x33: the first eight bytes of a packed file.
constexpr size_t kSzddMagicSize = 8;
extern const uint8_t kSzddMagic[kSzddMagicSize];

// True when `data` starts with the SZDD magic.
bool IsSzdd(const uint8_t* data, size_t size);

// Expands an SZDD image held in memory into `out` (replacing its content).
// Fails with a readable reason in `error` on a damaged header, a declared
// length that the packed data could never produce, or damaged LZ data.
bool ExpandSzdd(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                std::string& error);

// Reads the whole file at `path` into `out` with one read, expanding it when
// it is SZDD-packed. On failure `out` is empty and `error` says why
// ("cannot open", "read failed", ...).
bool ReadLzFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);

}  // namespace qe
