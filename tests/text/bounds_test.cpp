// The readers other than PDF within one budget: crafted files whose work
// once grew with the square of their size now grow in proportion, and a stop
// raised from another thread ends each reader at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/zipreader.h"
#include "common/work_check.h"
#include "core/bytes.h"
#include "text/doc.h"
#include "text/ooxml.h"
#include "text/ppt.h"
#include "text/rtf.h"
#include "zipreader/zip_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string le32s(uint32_t v) {
    std::string b(4, '\0');
    wr32(reinterpret_cast<uint8_t*>(b.data()), v);
    return b;
}

std::string prec(uint16_t ver_instance, uint16_t type, const std::string& payload) {
    std::string h(8, '\0');
    auto* p = reinterpret_cast<uint8_t*>(h.data());
    wr16(p, ver_instance);
    wr16(p + 2, type);
    wr32(p + 4, uint32_t(payload.size()));
    return h + payload;
}

struct Ppt {
    Bytes stream, user;
};

// One slide whose list gives `list` texts and whose container holds `shapes`
// text atoms, a persist directory of `dir_entries` ids, and `edits` user
// edits that all name that one directory.
Ppt ppt(uint64_t list, uint64_t shapes, uint64_t dir_entries, uint64_t edits) {
    std::string atoms;
    for (uint64_t i = 0; i < shapes; ++i) atoms += prec(0, 0x0FA8, "shape" + std::to_string(i));
    const std::string slide = prec(0x000F, 0x03EE, atoms);
    std::string entries = prec(0, 0x03F3, le32s(1) + std::string(16, '\0'));
    for (uint64_t i = 0; i < list; ++i) entries += prec(0, 0x0FA8, "list" + std::to_string(i));
    const std::string document = prec(0x000F, 0x03E8, prec(0x000F, 0x0FF0, entries));
    std::string ids = le32s(1 | (2u << 20)) + le32s(0) + le32s(uint32_t(slide.size()));
    for (uint64_t i = 0; i < dir_entries; ++i) ids += le32s(uint32_t(100 + i) | (1u << 20)) + le32s(0);
    const std::string dir = prec(0, 0x1772, ids);
    const uint32_t dir_at = uint32_t(slide.size() + document.size());
    std::string s = slide + document + dir;
    uint32_t prev = 0;
    for (uint64_t i = 0; i < edits; ++i) {
        const uint32_t at = uint32_t(s.size());
        s += prec(0, 0x0FF5, le32s(0) + le32s(0) + le32s(prev) + le32s(dir_at) + le32s(2) + le32s(3) + le32s(0));
        prev = at;
    }
    const std::string user = prec(0, 0x0FF6, le32s(20) + le32s(0xE391C05F) + le32s(prev) + std::string(8, '\0'));
    return {{s.begin(), s.end()}, {user.begin(), user.end()}};
}

uint64_t ppt_work(const Ppt& p) {
    Work work;
    EXPECT_TRUE(ppt_text(p.stream, p.user, false, &work).ok);
    return work.spent;
}

// A WordDocument stream whose `pieces` pieces of 1000 characters each all
// read the same text.
struct Doc {
    Bytes wd, table;
};
Doc doc(uint32_t pieces) {
    Doc d;
    d.wd.assign(8192, 0);
    wr16(&d.wd[0], 0xA5EC);
    wr16(&d.wd[2], 0xC1);
    wr16(&d.wd[32], 14);
    wr16(&d.wd[62], 22);
    wr32(&d.wd[76], pieces * 1000);
    wr16(&d.wd[152], 93);
    for (size_t i = 0; i < 1000; ++i) d.wd[4096 + i] = uint8_t('a' + i % 26);
    std::string plc;
    for (uint32_t i = 0; i <= pieces; ++i) plc += le32s(i * 1000);
    for (uint32_t i = 0; i < pieces; ++i) plc += std::string(2, '\0') + le32s(0x40000000u | 8192) + std::string(2, '\0');
    const std::string table = std::string("\x02", 1) + le32s(uint32_t(plc.size())) + plc;
    d.table.assign(table.begin(), table.end());
    wr32(&d.wd[154 + 8 * 33], 0);
    wr32(&d.wd[154 + 8 * 33 + 4], uint32_t(table.size()));
    return d;
}

uint64_t doc_work(const Doc& d) {
    Work work;
    EXPECT_TRUE(doc_text(d.wd, d.table, &work).ok);
    return work.spent;
}

// `n` lone escaped GBK characters between plain letters, each its own run
// of bytes to convert.
std::string rtf(uint64_t n) {
    std::string s = "{\\rtf1\\ansi\\ansicpg936 ";
    for (uint64_t i = 0; i < n; ++i) s += "a\\'b0\\'a1";
    return s + "}";
}

uint64_t rtf_work(const std::string& s) {
    Work work;
    EXPECT_TRUE(from_rtf(s, &work).ok);
    return work.spent;
}

// A workbook of `n` shared strings and one sheet naming each once.
std::string xlsx(uint64_t n, bool deflate = true) {
    std::string sst = "<sst>", rows = "<worksheet><sheetData>";
    for (uint64_t i = 0; i < n; ++i) {
        sst += "<si><t>s" + std::to_string(i) + "</t></si>";
        rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" t=\"s\"><v>" +
                std::to_string(i) + "</v></c></row>";
    }
    sst += "</sst>";
    rows += "</sheetData></worksheet>";
    const uint16_t m = deflate ? 8 : 0;
    return zipbuild::build({{"xl/sharedStrings.xml", deflate ? zipbuild::raw_deflate(sst) : sst, m},
                            {"xl/worksheets/sheet1.xml", deflate ? zipbuild::raw_deflate(rows) : rows, m}});
}

uint64_t xlsx_work(const std::string& bytes, Work& work) {
    ZipReader zip;
    zip.set_work(&work);
    if (zip.open(bytes)) from_xlsx(zip);
    return work.spent;
}

// An archive of `n` stored entries "d/0", "d/1", ... that all name one
// local header, the count in a ZIP64 record.
std::string many_entries(uint64_t n) {
    std::vector<zipbuild::Item> items;
    items.reserve(n);
    items.push_back({"d/0", ""});
    for (uint64_t i = 1; i < n; ++i) items.push_back({"d/" + std::to_string(i), "", 0, 0});
    zipbuild::Options opt;
    opt.zip64 = true;
    return zipbuild::build(items, opt);
}

uint64_t zip_work(const std::string& bytes, Work& work) {
    ZipReader zip;
    zip.set_work(&work);
    zip.open(bytes);
    for (size_t i = 0; i < zip.names.size() && work.ok(); ++i) {
        std::string out;
        zip.read(zip.names[i], out);
    }
    return work.spent;
}

}  // namespace

TEST(ReaderBounds, WorkGrowsInProportionToTheFile) {
    using testkit::expect_linear_work;
    {
        SCOPED_TRACE(".ppt: edits naming one persist directory");
        expect_linear_work([](uint64_t n) { return ppt_work(ppt(1, 1, n, n)); }, 500);
    }
    {
        SCOPED_TRACE(".ppt: shape texts against the slide list's");
        expect_linear_work([](uint64_t n) { return ppt_work(ppt(n, n, 1, 1)); }, 2000);
    }
    {
        SCOPED_TRACE(".doc: pieces");
        expect_linear_work([](uint64_t n) { return doc_work(doc(uint32_t(n))); }, 200);
    }
    {
        SCOPED_TRACE(".rtf: lone escaped bytes");
        expect_linear_work([](uint64_t n) { return rtf_work(rtf(n)); }, 5000);
    }
    {
        SCOPED_TRACE(".xlsx: shared strings");
        expect_linear_work([](uint64_t n) { Work w; return xlsx_work(xlsx(n), w); }, 2000);
    }
    {
        SCOPED_TRACE("zip: directory entries");
        expect_linear_work([](uint64_t n) { Work w; return zip_work(many_entries(n), w); }, 2000);
    }
}

// An archive claiming more entries than any package holds keeps the first
// kMaxEntries.
TEST(ReaderBounds, ZipDirectoryIsCapped) {
    ZipReader zip;
    ASSERT_TRUE(zip.open(many_entries(ZipReader::kMaxEntries + 10)));
    EXPECT_EQ(zip.entries.size(), ZipReader::kMaxEntries);
    EXPECT_EQ(zip.names.size(), ZipReader::kMaxEntries);
    std::string out;
    EXPECT_TRUE(zip.read("d/0", out));
    EXPECT_FALSE(zip.has("d/" + std::to_string(ZipReader::kMaxEntries)));
}

TEST(ReaderBounds, AStopEndsEveryReader) {
    using testkit::expect_stop_lands;
    {
        SCOPED_TRACE(".ppt");
        const Ppt p = ppt(1, 1000000, 1, 1);
        expect_stop_lands([&](Work& w) { ppt_text(p.stream, p.user, false, &w); });
    }
    {
        SCOPED_TRACE(".doc");
        const Doc d = doc(30000);
        expect_stop_lands([&](Work& w) { doc_text(d.wd, d.table, &w); });
    }
    {
        SCOPED_TRACE(".rtf");
        const std::string s = rtf(2000000);
        expect_stop_lands([&](Work& w) { from_rtf(s, &w); });
    }
    {
        SCOPED_TRACE(".xlsx");
        const std::string x = xlsx(300000);
        expect_stop_lands([&](Work& w) { xlsx_work(x, w); });
    }
    {
        SCOPED_TRACE("zip directory and reads");
        const std::string z = many_entries(300000);
        expect_stop_lands([&](Work& w) { zip_work(z, w); });
    }
}
