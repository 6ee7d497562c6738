/*
 * Suggests a material category for a file and gathers version tags from its name, all by substring
 * search on text whose ASCII letters are lower-cased. suggest_category tries three sources in
 * order and returns the first hit: the folder directly holding the file, matched against the
 * category names themselves; then the file name, matched against each rule's keywords in table
 * order; then the extension, matched exactly. contains_ic is the shared test: callers lower-case
 * the text once and it lower-cases each pattern. When nothing matches, the result is "未分类".
 */
#include "library/categories.h"

#include "core/strings.h"

namespace {

// keywords holds up to 20 entries; the unlisted ones are null, and the scan stops at the first
// null or at the array's end.
struct Rule {
    const char* category;
    const char* keywords[20];   // ends at the first null
};

// Order decides ties: "lab_draft" goes to 作业 because "lab" is in the first rule. Short keywords
// match inside longer words, so "preface" contains "ref".
const Rule RULES[] = {
    {"作业", {"作业", "homework", "hw", "实验", "报告", "report", "lab", "assignment", "习题",
              "课程设计", "期末", "quiz", "essay", "提交", "大作业"}},
    {"草稿", {"草稿", "draft", "未完", "临时", "tmp", "temp", "备份", "bak", "废弃", "wip", "未定",
              "初稿"}},
    {"参考文献", {"参考", "ref", "文献", "bibliography", "bib", "paper", "论文", "引用", "source",
                  "阅读", "reading", "survey"}},
    {"课件", {"课件", "讲义", "lecture", "slide", "幻灯片", "chapter", "章", "syllabus", "大纲",
              "教案", "handout", "notes", "笔记", "教材", "tutorial"}},
};

struct ExtCategory {
    const char* ext;
    const char* category;
};

// Used only when neither folder nor name decided. The comparison is exact, so ext must be
// lower-case and without the dot.
const ExtCategory EXT_FALLBACK[] = {
    {"ppt", "课件"},  {"pptx", "课件"}, {"key", "课件"},  {"doc", "作业"}, {"docx", "作业"},
    {"xls", "作业"},  {"xlsx", "作业"}, {"csv", "作业"},  {"pdf", "课件"}, {"zip", "归档"},
    {"rar", "归档"},  {"7z", "归档"},   {"txt", "草稿"},  {"md", "草稿"},  {"jpg", "课件"},
    {"png", "课件"},  {"jpeg", "课件"}, {"gif", "课件"},  {"bmp", "课件"}, {"mp4", "课件"},
    {"mp3", "课件"},  {"mov", "课件"},  {"odp", "课件"},  {"dps", "课件"}, {"odt", "作业"},
    {"wps", "作业"},  {"ods", "作业"},  {"et", "作业"},   {"epub", "参考文献"}, {"html", "参考文献"},
    {"htm", "参考文献"}, {"markdown", "草稿"},
};

const char* const kUncategorised = "未分类";

// ASCII letters compared without case, Chinese text byte for byte; the text
// comes lower-cased once by the caller, as it is tried against many patterns.
bool contains_ic(const std::string& lowered_text, const std::string& pattern) {
    // An empty pattern is refused, since find would otherwise match it at position 0.
    if (pattern.empty()) return false;
    return lowered_text.find(lower_ascii(pattern)) != std::string::npos;
}

}  // namespace

const std::vector<std::string>& category_list() {
    // Order matters for folder matching: when a folder name contains several categories, the
    // earlier one wins.
    static const std::vector<std::string> cats = {"课件", "作业", "草稿", "参考文献", "归档", "未分类"};
    return cats;
}

std::string suggest_category(const std::string& rel_path, const std::string& name,
                             const std::string& ext) {
    std::string rel = rel_path;
    // Backslashes become slashes, so Windows paths and slash paths split alike.
    replace_all(rel, "\\", "/");
    std::vector<std::string> parts = split(rel, '/');
    // Only the direct parent counts: "作业/第三周/a.doc" looks at "第三周". A bare name has one part and
    // skips this step, and "未分类" is never taken from a folder.
    if (parts.size() >= 2) {
        const std::string folder = lower_ascii(parts[parts.size() - 2]);
        for (const std::string& cat : category_list()) {
            if (cat == kUncategorised) continue;
            if (contains_ic(folder, cat)) return cat;
        }
    }
    const std::string lname = lower_ascii(name);
    for (const Rule& rule : RULES) {
        for (const char* kw : rule.keywords) {
            // A null entry ends the rule's list.
            if (!kw) break;
            if (contains_ic(lname, kw)) return rule.category;
        }
    }
    for (const ExtCategory& e : EXT_FALLBACK)
        if (ext == e.ext) return e.category;
    return kUncategorised;
}

std::string detect_version_tag(const std::string& name) {
    // Mixed-case spellings match the same lowered text, so "Final_v2.doc" yields
    // "版本:final,版本:Final,版本:FINAL,版本:v2,版本:V2".
    static const char* const pats[] = {"终稿", "定稿", "最终", "final", "Final", "FINAL", "修订",
                                       "修改", "rev",  "Rev",  "v1",   "v2",    "v3",    "v4",
                                       "v5",   "V1",   "V2",   "V3",   "V4",    "V5"};
    const std::string lname = lower_ascii(name);
    std::string tags;
    for (const char* p : pats) {
        if (!contains_ic(lname, p)) continue;
        // Tags are joined by commas in table order, each prefixed "版本:".
        if (!tags.empty()) tags += ",";
        tags += "版本:";
        tags += p;
    }
    return tags;
}
