// Writes sample archives for tools_check.sh, which checks them with unzip,
// 7z, Python's zipfile and sha256sum. Usage: archive_samples MODE DIR
//   basic     Chinese names, stored, deflated and empty entries
//   streamed  entries cut into pieces of 4 KiB, deflated on three threads
//   many      70 000 entries (ZIP64 entry count)
//   far       entries from just below 4 GiB on, behind a sparse hole
//   course    a whole course archived by archive_course into DIR/out
//   diskfull  archive_course into DIR, a small file system: must fail cleanly
//   big       a real archive past 4 GiB with one entry past 4 GiB (~9 GB)
// For the ZIP modes DIR/<mode>.expected lists "size<TAB>sha256<TAB>name" per
// entry (the digest empty where checking the content would take too long).
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/zipwriter.h"
#include "core/files.h"
#include "core/os.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/utf.h"
#include "course_fixture.h"
#include "library/course_archive.h"

namespace {

std::string digest(const std::vector<uint8_t>& b) {
    Sha256Stream s;
    s.update(b.data(), b.size());
    return s.finish_hex();
}

struct Sample {
    ZipWriter w;
    std::string expected;

    bool add(const std::string& name, const std::vector<uint8_t>& bytes, bool hash = true) {
        expected += std::to_string(bytes.size()) + "\t" + (hash ? digest(bytes) : "") + "\t" + name + "\n";
        return w.add_bytes(name, bytes);
    }
    bool add(const std::string& name, const std::string& text) {
        return add(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    bool finish(const std::wstring& dir, const std::string& mode) {
        if (!w.close()) return false;
        std::vector<uint8_t> b(expected.begin(), expected.end());
        return write_file_bin(path_join(dir, u16(mode + ".expected")), b);
    }
};

bool basic(const std::wstring& dir) {
    Sample s;
    return s.w.open(path_join(dir, L"basic.zip")) && s.add("课程/课件/第一讲 导论.txt", "数据结构与算法") &&
           s.add("课程/作业/实验报告（终稿）.md", std::string(20000, 'a') + "结束") &&
           s.add("课程/参考文献/噪声.jpg", noise(70000, 1)) && s.add("课程/草稿/空.txt", "") &&
           s.add("课程/未分类/ünï çødé.txt", "latin") && s.finish(dir, "basic");
}

std::string text(size_t n, uint32_t seed) {
    std::string s = noise(n, seed);
    for (size_t i = 0; i < n; ++i) s[i] = (i % 97 == 0) ? '\n' : static_cast<char>('a' + static_cast<uint8_t>(s[i]) % 8);
    return s;
}

bool streamed(const std::wstring& dir) {
    Sample s;
    s.w.piece_size = 4096;
    s.w.threads = 3;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"流/讲义.md", text(50000, 11)},
        {"流/照片.jpg", noise(30000, 12)},
        {"流/混合.pdf", noise(9000, 13) + text(20000, 14) + noise(7000, 15)},
        {"流/恰好.txt", text(4096, 16)},
        {"流/空.txt", ""},
    };
    std::vector<ZipSource> sources;
    for (const auto& [name, bytes] : files) {
        std::wstring p = path_join(dir, u16("src" + std::to_string(sources.size())));
        if (!write_file_bin(p, std::vector<uint8_t>(bytes.begin(), bytes.end()))) return false;
        sources.push_back({name, p, nullptr, 0});
        s.expected += std::to_string(bytes.size()) + "\t" +
                      digest(std::vector<uint8_t>(bytes.begin(), bytes.end())) + "\t" + name + "\n";
    }
    std::vector<ZipPacked> packed;
    if (!s.w.open(path_join(dir, L"streamed.zip")) || !s.w.add_entries(sources, packed)) return false;
    for (const ZipPacked& p : packed)
        if (!p.ok) return false;
    return s.finish(dir, "streamed");
}

bool many(const std::wstring& dir) {
    Sample s;
    if (!s.w.open(path_join(dir, L"many.zip"))) return false;
    char name[64];
    for (int i = 0; i < 70000; ++i) {
        std::snprintf(name, sizeof name, "条目/%05d.txt", i);
        if (!s.add(name, i % 1000 == 0 ? std::to_string(i) : "")) return false;
    }
    return s.finish(dir, "many");
}

// 7z wants a local header at the start: one small entry, then a hole (sparse
// where the file system allows) up to just below 4 GiB.
bool far(const std::wstring& dir) {
    Sample s;
    const uint64_t start = 0xFFFFFFFFull - 100;
    if (!s.w.open(path_join(dir, L"far.zip")) || !s.add("开头.txt", "at the start") || !s.w.file.seek(start))
        return false;
    s.w.total = start;
    return s.add("近/第一.txt", "right at 4 GiB") && s.add("远/第二.txt", std::string(3000, 'z') + "远") &&
           s.add("远/第三.bin", noise(5000, 2)) && s.finish(dir, "far");
}

bool big(const std::wstring& dir) {
    std::wstring src = path_join(dir, L"src.bin");
    std::string chunk = noise(kMaxReadFile, 3);
    if (!write_file_bin(src, std::vector<uint8_t>(chunk.begin(), chunk.end()))) return false;
    std::string chunk_digest = digest(std::vector<uint8_t>(chunk.begin(), chunk.end()));
    chunk.clear();
    chunk.shrink_to_fit();

    Sample s;
    if (!s.w.open(path_join(dir, L"big.zip"))) return false;
    for (int i = 0; i < 21; ++i) {
        std::string name = "大文件/块" + std::to_string(i) + ".bin";
        s.expected += std::to_string(kMaxReadFile) + "\t" + chunk_digest + "\t" + name + "\n";
        if (!s.w.add_file(name, src)) return false;
    }
    std::printf("past 4 GiB at %llu\n", static_cast<unsigned long long>(s.w.total));
    // One entry that itself needs 64-bit sizes: zeros, stored because zlib
    // takes at most 4 GiB in one call.
    std::vector<uint8_t> zeros(0x100000000ull + 1);
    if (!s.add("大文件/零.bin", zeros, false)) return false;
    zeros = {};
    bool ok = s.add("大文件/尾.txt", "after everything") && s.finish(dir, "big");
    os::delete_file(src);
    return ok;
}

void fill_course(CourseFixture& fx) {
    fx.add("课件\\第1讲 绪论.pdf", "课件", "%PDF-1.4 " + noise(30000, 4));
    fx.add("课件\\第2讲：线性表.pptx", "课件", noise(20000, 5));
    fx.add("作业\\实验一\\报告 v2.docx", "作业", std::string(8000, 'w'));
    fx.add("作业/实验一/代码.cpp", "作业", "int main() { return 0; }\n");
    fx.add("参考文献\\算法导论（第三版）.txt", "参考文献", std::string(3000, 'r'));
    fx.add("草稿\\空文件.txt", "草稿", "");
    fx.add("未分类\\a,b 'c'.txt", "未分类", "quoted");
    // Longer than one piece: streamed with a data descriptor.
    fx.add("课件\\第3讲 录音.txt", "课件", std::string(1500000, 'l') + noise(1500000, 6));
}

bool course(const std::wstring& dir) {
    CourseFixture fx("数据结构/算法 2024", path_join(dir, L"work"));
    fill_course(fx);
    std::atomic<bool> stop{false};
    ArchiveResult r = archive_course(fx.db, fx.course, path_join(dir, L"out"), stop, nullptr);
    for (const std::string& w : r.warnings) std::printf("warning: %s\n", w.c_str());
    if (!r.ok) std::printf("error: %s\n", r.error.c_str());
    return r.ok && r.file_count == 8 && r.warnings.empty();
}

bool disk_full(const std::wstring& dir, const std::wstring& work) {
    CourseFixture fx("满盘", work);
    for (int i = 0; i < 12; ++i) fx.add("课件/" + std::to_string(i) + ".bin", "课件", noise(100000, 10 + i));
    std::atomic<bool> stop{false};
    ArchiveResult r = archive_course(fx.db, fx.course, dir, stop, nullptr);
    for (const std::string& w : r.warnings) std::printf("warning: %s\n", w.c_str());
    std::printf("ok: %d error: %s\n", r.ok ? 1 : 0, r.error.c_str());
    std::vector<os::DirEntry> left;
    os::list_dir(dir, left);
    for (const os::DirEntry& e : left) std::printf("left behind: %s\n", u8(e.name).c_str());
    return !r.ok && r.error == "压缩包写入失败：磁盘写入失败（空间不足或路径无权限）" && left.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: archive_samples MODE DIR [WORK]\n");
        return 2;
    }
    std::string mode = argv[1];
    std::wstring dir = u16(argv[2]);
    make_dirs(dir);
    bool ok = false;
    if (mode == "basic") ok = basic(dir);
    else if (mode == "streamed") ok = streamed(dir);
    else if (mode == "many") ok = many(dir);
    else if (mode == "far") ok = far(dir);
    else if (mode == "course") ok = course(dir);
    else if (mode == "diskfull" && argc > 3) ok = disk_full(dir, u16(argv[3]));
    else if (mode == "big") ok = big(dir);
    else std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    if (!ok) std::fprintf(stderr, "%s failed\n", mode.c_str());
    return ok ? 0 : 1;
}
