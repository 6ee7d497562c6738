// SHA-256 (FIPS 180-4): the digest that identifies a file's content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Sha256Stream {
public:
    Sha256Stream();
    void update(const void* data, uint64_t count);
    // Pads and returns the digest; meant to be called once.
    std::vector<uint8_t> finish();
    std::string finish_hex();

private:
    void compress(const uint8_t* block);

    uint32_t state_[8];
    uint64_t bits_ = 0;
    uint8_t buffer_[64];
    uint64_t fill_ = 0;
};

// Digest of a whole file as 64 lower-case hex digits; empty on any failure.
std::string sha256_file(const std::wstring& path);
