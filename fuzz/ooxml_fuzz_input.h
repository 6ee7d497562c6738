// Turns one fuzz input into an archive for the Office readers. An
// input that starts like a ZIP file is opened as it is; any other input is
// split at each pair of zero bytes into XML parts, stored under the names
// that name_of gives, so the fuzzer works on the XML scanners directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/zipreader.h"
#include "tests/zipreader/zip_builder.h"

// The archive bytes for one fuzz input: the input itself when it starts like
// a ZIP file, else an archive built from its parts.
template <typename NameOf>
std::string fuzz_archive_bytes(const uint8_t* data, size_t size, NameOf name_of) {
    std::string in(reinterpret_cast<const char*>(data), size);
    if (in.compare(0, 2, "PK") == 0) return in;
    std::vector<zipbuild::Item> items;
    size_t start = 0;
    for (size_t k = 0; items.size() < 32; ++k) {
        size_t cut = in.find(std::string(2, '\0'), start);
        items.push_back({name_of(k), in.substr(start, cut == std::string::npos ? std::string::npos : cut - start), 0});
        if (cut == std::string::npos) break;
        start = cut + 2;
    }
    return zipbuild::build(items);
}

template <typename NameOf>
bool open_fuzz_archive(const uint8_t* data, size_t size, NameOf name_of, ZipReader& z) {
    return z.open(fuzz_archive_bytes(data, size, name_of));
}
