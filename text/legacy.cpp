/*
 * Routes a compound file to a reader by the streams it holds, not by its extension, and turns an
 * .xls workbook into text. from_compound opens the container, reports encryption before anything
 * else, then hands over to the Word, PowerPoint or workbook reader. from_xls reads the workbook
 * from the raw bytes itself and writes each sheet's rows as tab-separated lines, charging each row
 * to the budget.
 */
#include "text/legacy.h"

#include <string>
#include <utility>

#include "core/utf.h"
#include "sheet/cfb.h"
#include "text/doc.h"
#include "text/ppt.h"

namespace {

// The text of a workbook stays below this many bytes, like the .xlsx text.
constexpr size_t kMaxDoc = 67108864;

}  // namespace

ExtractResult from_xls(const std::vector<uint8_t>& bytes, Work* work) {
    Work own;
    // Without a caller's budget the charges go to a local Work, so the loop below charges the same
    // way in both cases.
    Work& budget = work ? *work : own;
    ExtractResult r;
    std::vector<xls::Sheet> sheets;
    std::string err;
    // Reading only counts as failed when it also produced no sheet, so sheets read before an error
    // are still written. The error picks the note: kEncrypted gives the encrypted note, kOldBiff
    // the old-format note, and anything else the damaged note.
    if (!xls::read_workbook_bytes(bytes, sheets, err, budget, xls::Cells::shown) && sheets.empty()) {
        r.note = err == xls::kEncrypted ? kEncryptedNote : err == xls::kOldBiff ? kOldFormatNote : kDamagedNote;
        return r;
    }
    std::string& doc = r.text;
    // The limit is tested after a whole row is added, so the text can pass kMaxDoc by at most its
    // last line.
    for (size_t n = 0; n < sheets.size() && doc.size() <= kMaxDoc; ++n) {
        doc += "----- 工作表 " + std::to_string(n + 1) + " -----\n";
        if (!sheets[n].name.empty()) doc += u8(sheets[n].name) + "\n";
        for (const auto& row : sheets[n].rows) {
            // Each row costs its cell count plus one. A refused charge ends only this sheet's
            // rows: the next sheet's header line is still written before its first row asks again.
            if (!budget.charge(row.size() + 1)) break;
            std::string line;
            for (const auto& cell : row) {
                // Empty cells are dropped, not kept as empty columns: a row of "A", "", "C" gives
                // "A\tC\t".
                if (cell.empty()) continue;
                line += u8(cell);
                line += '\t';
            }
            if (line.empty()) continue;
            doc += line;
            doc += '\n';
            if (doc.size() > kMaxDoc) break;
        }
    }
    // ok even when the budget or the size limit cut the text short.
    r.ok = true;
    return r;
}

ExtractResult from_compound(const std::vector<uint8_t>& bytes, Work* work) {
    ExtractResult r;
    cfb::CompDoc cd{bytes};
    std::string err;
    if (!cfb::open(cd, err)) {
        r.note = kDamagedNote;
        return r;
    }
    // Tested before the document streams, so an encrypted OOXML package gets the encrypted note
    // rather than the damaged one.
    if (cd.has_stream(L"EncryptedPackage")) {
        r.note = kEncryptedNote;
        return r;
    }
    if (cd.has_stream(L"WordDocument")) return from_doc(cd, work);
    if (cd.has_stream(L"PowerPoint Document")) return from_ppt(cd, work);
    // from_xls gets the original bytes and opens the workbook itself, not through cd.
    if (cd.has_stream(L"Workbook") || cd.has_stream(L"Book")) return from_xls(bytes, work);
    r.note = kDamagedNote;
    return r;
}
