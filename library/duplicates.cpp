/*
 * Turns duplicate groups into dialog text: a header with the count and the space that removing
 * extra copies would free, then each group's size, shortened digest and files.
 */
#include "library/duplicates.h"

#include "core/strings.h"

std::string duplicates_text(const std::vector<DuplicateGroup>& groups) {
    if (groups.empty())
        return "未发现内容完全重复的文件。\n\n提示：查重基于 SHA-256 指纹，只有内容完全一致的文件才会被判定为重复。";
    uint64_t saving = 0;
    for (const DuplicateGroup& g : groups)
        if (!g.files.empty()) saving += (g.files.size() - 1) * g.size;
    std::string t = "共发现 " + std::to_string(groups.size()) + " 组重复文件，可释放约 " +
                    format_size(saving) + " 空间。\r\n\r\n";
    for (size_t i = 0; i < groups.size(); ++i) {
        const DuplicateGroup& g = groups[i];
        t += "【第 " + std::to_string(i + 1) + " 组】" + format_size(g.size) + " ｜ SHA-256: " +
             g.sha256.substr(0, 24) + "…\r\n";
        for (const FileRow& f : g.files) {
            std::string rel = f.rel_path;
            // Relative paths are shown with forward slashes.
            replace_all(rel, "\\", "/");
            t += "   · " + f.name + "  (" + rel + ")\r\n";
        }
        t += "\r\n";
    }
    return t;
}
