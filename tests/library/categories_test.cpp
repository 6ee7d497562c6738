/*
 * Tests the fixed category list and the two name classifiers: suggest_category, which picks a
 * category folder from a file's relative path, name and extension, and detect_version_tag, which
 * turns version markers in a file name into comma-joined tags.
 */
#include <gtest/gtest.h>

#include "library/categories.h"

TEST(Categories, ListHasTheSixFoldersInOrder) {
    const std::vector<std::string> want = {"课件", "作业", "草稿", "参考文献", "归档", "未分类"};
    EXPECT_EQ(category_list(), want);
    // Comparing addresses checks that every call returns a reference to one and the same vector,
    // not a fresh copy.
    EXPECT_EQ(&category_list(), &category_list());
}

TEST(Categories, SuggestTakesFolderThenKeywordThenExtension) {
    struct Case {
        const char* rel;
        const char* name;
        const char* ext;
        const char* want;
    } cases[] = {
        {"", "第一章 绪论.pdf", "pdf", "课件"},
        {"作业\\hw1.zip", "hw1.zip", "zip", "作业"},
        {"", "hw1.zip", "zip", "作业"},
        {"", "data.zip", "zip", "归档"},
        {"未分类\\x.txt", "x.txt", "txt", "草稿"},
        {"", "photo.HEIC", "heic", "未分类"},
        {"资料/参考文献资料/a.pdf", "a.pdf", "pdf", "参考文献"},
        {"作业\\第3次\\report.pdf", "report.pdf", "pdf", "作业"},
        {"作业\\第3次\\slides.pdf", "slides.pdf", "pdf", "课件"},
        {"Homework\\notes.txt", "notes.txt", "txt", "课件"},
        {"", "schwarz.txt", "txt", "作业"},
        {"", "preface.docx", "docx", "参考文献"},
        {"", "作业报告草稿.docx", "docx", "作业"},
        {"", "DRAFT.md", "md", "草稿"},
        {"课件\\第1讲\\intro.pdf", "intro.pdf", "pdf", "课件"},
        {"", "a.PDF", "PDF", "未分类"},
        // The formats students get go where their Office twins go; books and
        // saved pages are reading.
        {"", "信号与系统.dps", "dps", "课件"},
        {"", "第2次.odt", "odt", "作业"},
        {"", "信号与系统.epub", "epub", "参考文献"},
        {"", "教务通知.html", "html", "参考文献"},
    };
    // Some expected results worth tracing: "未分类\x.txt" gets 草稿 from its extension; slides.pdf
    // under 作业 is expected as 课件 while report.pdf there stays 作业; the extension is matched as
    // passed, so "PDF" and "heic" fall to 未分类; "schwarz" and "preface" contain "hw" and "ref"
    // inside longer words.
    for (const Case& c : cases)
        EXPECT_EQ(suggest_category(c.rel, c.name, c.ext), c.want) << c.rel << " | " << c.name;
}

TEST(Categories, VersionTagsFollowThePatternTable) {
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"终稿v3.docx", "版本:终稿,版本:v3,版本:V3"},
        {"Report_final.docx", "版本:final,版本:Final,版本:FINAL"},
        {"plain.txt", ""},
        {"", ""},
        {"修订稿-Rev2.pdf", "版本:修订,版本:rev,版本:Rev,版本:v2,版本:V2"},
    };
    // Each marker yields a fixed run of spellings, such as "v3" giving both v3 and V3. An empty
    // name, or one with no marker, gives "".
    for (const Case& c : cases) EXPECT_EQ(detect_version_tag(c.name), c.want) << c.name;
}
