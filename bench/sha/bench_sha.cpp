// The file digest as a process, to be timed beside sha256sum and openssl:
// prints "<digest>  <file>" as sha256sum does.
//
// Usage: bench_sha FILE [--portable]   (--portable: without the SHA extensions)
#include <cstdio>
#include <cstring>
#include <string>

#include "core/os.h"
#include "core/sha256.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_sha FILE [--portable]\n");
        return 2;
    }
    if (argc > 2 && std::strcmp(argv[2], "--portable") == 0) sha256::use(sha256::Path::portable);
    const std::string digest = sha256_file(os::utf8_to_wide(argv[1]));
    if (digest.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::printf("%s  %s\n", digest.c_str(), argv[1]);
    return 0;
}
