// SHA-256 (FIPS 180-4): the digest that identifies a file's content.
#pragma once

#include <cstddef>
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
    uint32_t state_[8];
    uint64_t bits_ = 0;
    uint8_t buffer_[64];
    uint64_t fill_ = 0;
};

// Digest of a whole file as 64 lower-case hex digits; empty on any failure.
std::string sha256_file(const std::wstring& path);

namespace sha256 {

// The block function the digests use: the CPU's SHA extensions when CPUID
// reports them, else portable code.
enum class Path { portable, sha_ni };

bool has_sha_ni();
// Makes every later digest of this process use path; false (and nothing
// changed) when the CPU lacks it. For tests and benchmarks.
bool use(Path path);
Path current();

}  // namespace sha256
