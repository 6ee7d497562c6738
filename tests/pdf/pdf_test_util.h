// Builders for small hand-made PDFs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/zlibwrap.h"

namespace pdftest {

inline std::string zlib(const std::string& s) {
    std::vector<uint8_t> in(s.begin(), s.end()), out;
    z_deflate(in, out, 9);
    return std::string(out.begin(), out.end());
}

// "n 0 obj" + body + "endobj".
inline std::string obj(int num, const std::string& body) {
    return std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
}

inline std::string stream_obj(int num, const std::string& data, const std::string& dict = "") {
    return obj(num, "<<" + dict + "/Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream");
}

inline std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A page with its content in object `content` and a Helvetica font F1
// (no ToUnicode) in inline resources.
inline std::string page_obj(int num, int content) {
    return obj(num, "<</Type/Page/Resources<</Font<</F1 99 0 R>>>>/Contents " + std::to_string(content) + " 0 R>>");
}

inline std::string doc(const std::string& objects) { return "%PDF-1.4\n" + objects + "trailer\n<</Root 1 0 R>>\n%%EOF\n"; }

}  // namespace pdftest
