/*
 * Reads the text of scans and pictures with the recogniser and shapes it to the index's bounds.
 * recognised_text reads the file's bytes and keys an optional cache by their SHA-256 hex. It runs
 * ocr_text only on a cache miss, counting each run in g_ocrRuns. document_text first tries the
 * ordinary reader and falls back to recognition when needs_ocr asks for it. The setting is stored
 * as "1" or "0" under kOcrSetting.
 */
#include "library/ocr_stage.h"

#include <string_view>
#include <vector>

#include "core/sha256.h"
#include "core/files.h"
#include "core/strings.h"
#include "library/index_build.h"
#include "text/extract.h"

namespace {

// Atomic, so runs on several threads are counted without a lock.
std::atomic<uint64_t> g_ocrRuns{0};

// An outcome of the recogniser that read no words, said in words.
constexpr const char* kNothingRead = "未识别到文字";

ExtractResult from_cache(const Database::OcrText& t) {
    ExtractResult r;
    r.ok = t.ok;
    r.text = t.text;
    r.note = t.note;
    r.length = t.text.size();
    return r;
}

// The same bound and notes as the index gives ordinary text.
void bound_for_index(ExtractResult& r) {
    // A failed or empty reading becomes not ok with no text. An empty note or the generic kOcrNote
    // gives way to kNothingRead; any other note is kept.
    if (!r.ok || r.text.empty()) {
        r.ok = false;
        r.text.clear();
        if (r.note.empty() || r.note == kOcrNote) r.note = kNothingRead;
    } else if (r.text.size() > kMaxIndexedText) {
        // utf8_char_start moves the cut back to a character's first byte, so the kept text never
        // ends inside a multi-byte sequence.
        r.text.resize(utf8_char_start(r.text, static_cast<size_t>(kMaxIndexedText)));
        r.cut = true;
        r.note += (r.note.empty() ? "" : "；") + cut_note();
    }
    r.length = r.text.size();
}

}  // namespace

// Any stored value other than "0", including the default for an unset key, counts as on.
bool ocr_enabled(Database& db) { return db.get_setting(kOcrSetting, "1") != "0"; }

bool set_ocr_enabled(Database& db, bool on) { return db.set_setting(kOcrSetting, on ? "1" : "0"); }

ExtractResult recognised_text(const std::wstring& path, Database* cache, Work& work, const OcrProgressFn& progress) {
    ExtractResult r;
    std::vector<uint8_t> bytes;
    if (!read_file_bin(path, bytes)) {
        r.note = "文件无法读取";
        return r;
    }
    Sha256Stream digest;
    digest.update(bytes.data(), bytes.size());
    const std::string key = digest.finish_hex();
    Database::OcrText kept;
    // A cache hit returns the kept outcome without recognising and without touching g_ocrRuns or
    // the work spent.
    if (cache && cache->get_ocr_text(key, kept)) return from_cache(kept);

    ++g_ocrRuns;
    r = ocr_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), work, progress);
    // A stop replaces any partial result with an empty one carrying kExtractStopped. It also
    // returns before the cache write, so nothing from a stopped run is kept.
    if (work.stopped() || r.note == kExtractStopped) {
        r = ExtractResult();
        r.note = kExtractStopped;
        r.work = work.spent;
        return r;
    }
    bound_for_index(r);
    r.work = work.spent;
    // A build without the recogniser has read nothing worth keeping: the
    // build that has one must still read the file.
    if (cache && ocr_available()) cache->put_ocr_text(key, {r.ok, r.text, r.note});
    return r;
}

ExtractResult document_text(const std::wstring& path, const std::string& ext_in, const std::atomic<bool>* cancel,
                            const OcrProgressFn& progress) {
    const std::string ext = lower_ascii(ext_in);
    ExtractResult ordinary = index_text(path, ext, cancel);
    if (!needs_ocr(ext, ordinary)) return ordinary;
    Work work(cancel, kExtractWork);
    // No cache is passed, so each call recognises anew; the work of the ordinary reading is added
    // to the recogniser's.
    ExtractResult r = recognised_text(path, nullptr, work, progress);
    r.work += ordinary.work;
    return r;
}

uint64_t ocr_runs() { return g_ocrRuns.load(); }

std::string ocr_progress_line(int page, int pages, const std::string& name) {
    return "OCR 第 " + std::to_string(page) + "/" + std::to_string(pages) + " 页：" + name;
}
