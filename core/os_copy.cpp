// The copy that is the same on every system: the twins supply only File.
#include "core/os.h"

namespace os {

// Streams src into a newly created dst through buf, handing each chunk to sink before it is
// written. On success, copied holds the byte count and the source's last-write time. Any failure
// after dst is created deletes dst.
bool copy_file_new(const std::wstring& src, const std::wstring& dst, std::vector<uint8_t>& buf, CopySink sink,
                   void* ctx, FileInfo& copied, bool* taken) {
    if (taken) *taken = false;
    File in;
    if (buf.empty() || !in.open_read(src)) return false;
    File out;
    // taken reports whether dst already existed. It stays false when buf is empty or src fails to
    // open.
    if (!out.create_new(dst, taken)) return false;
    bool ok = true;
    uint64_t total = 0;
    for (;;) {
        size_t got = 0;
        if (!in.read(buf.data(), buf.size(), got)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (sink) sink(ctx, buf.data(), got);
        if (!out.write(buf.data(), got)) {
            ok = false;
            break;
        }
        total += got;
    }
    int64_t mtime = 0;
    if (ok && !out.take_time(in, mtime)) ok = false;
    if (!out.close()) ok = false;
    if (!ok) {
        delete_file(dst);
        return false;
    }
    copied = FileInfo{};
    copied.exists = true;
    copied.size = total;
    copied.mtime = mtime;
    return true;
}

}  // namespace os
