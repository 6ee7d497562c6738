#include "shell/search_page.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/strings.h"
#include "core/utf.h"
#include "library/list_text.h"
#include "library/preview.h"
#include "library/search.h"
#include "shell/lists.h"
#include "shell/main.h"
#include "shell/preview.h"
#include "shell/tasks.h"

std::string g_viewQuery;
std::string g_viewNote;

namespace {

constexpr int kMaxHits = 500;
constexpr UINT_PTR kTypingTimer = 5;
constexpr UINT kTypingMs = 300;

struct SearchJob {
    uint64_t seq = 0;
    std::string query;
    int64_t course_id = 0;
    std::string type;

    bool same_search(const SearchJob& o) const {
        return query == o.query && course_id == o.course_id && type == o.type;
    }
};

// One search thread with its own connection, so that a slow query never
// holds the window: the newest query waits in `g_next`, and a result that a
// later edit has overtaken is dropped when it arrives.
std::mutex g_mutex;
std::condition_variable g_wake;
std::optional<SearchJob> g_next;
// The text a preview asks for; a newer request replaces one still waiting.
struct PreviewJob {
    int64_t file_id = 0;
    std::string query;
};
std::optional<PreviewJob> g_nextPreview;
bool g_quit = false;
std::thread g_thread;
uint64_t g_seq = 0;  // UI thread: the newest query asked for
SearchJob g_shown;   // UI thread: the search whose hits the list shows

std::string control_text(HWND h, int max_chars) {
    std::wstring buf(static_cast<size_t>(max_chars) + 1, L'\0');
    int n = GetWindowTextW(h, buf.data(), max_chars + 1);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return u8(buf);
}

void show_hits(const SearchJob& job, std::vector<SearchHit> hits, std::string note) {
    if (job.seq != g_seq) return;
    g_searchMode = true;
    g_shown = job;
    g_viewQuery = job.query;
    g_viewNote = std::move(note);
    g_viewHits = std::move(hits);
    SetFileRowCount(g_viewHits.size(), false);
    AdjustColumns();
    g_filesStatus = u16(search_status_text(job.query, g_viewHits.size(), g_viewNote));
    SetStatusText(0, g_filesStatus);
    Log(search_log_line(job.query, g_viewHits.size(), job.type));
}

void search_loop() {
    WorkerDb db(g_db);
    for (;;) {
        SearchJob job;
        std::optional<PreviewJob> preview;
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            g_wake.wait(lock, [] { return g_quit || g_next.has_value() || g_nextPreview.has_value(); });
            if (g_quit) return;
            // A search goes first: its hits are what the preview follows.
            if (g_next) {
                job = std::move(*g_next);
                g_next.reset();
            } else {
                preview = std::move(g_nextPreview);
                g_nextPreview.reset();
            }
        }
        if (preview) {
            Preview p = load_preview(db.get(), preview->file_id, preview->query);
            PostToUi([p = std::move(p)]() mutable { ShowPreview(std::move(p)); });
            continue;
        }
        std::string note;
        std::vector<SearchHit> hits = search_library(db.get(), job.query, job.course_id, job.type, kMaxHits, &note);
        PostToUi([job, hits = std::move(hits), note = std::move(note)]() mutable {
            show_hits(job, std::move(hits), std::move(note));
        });
    }
}

void wake_worker() {
    if (!g_thread.joinable()) g_thread = std::thread(search_loop);
    g_wake.notify_one();
}

void post_job(SearchJob job) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_next = std::move(job);
    }
    wake_worker();
}

// The search that the box, the scope and the type ask for now.
SearchJob wanted() {
    SearchJob job;
    job.query = trim(control_text(g_searchEdit, 511));
    std::optional<Course> c = CurrentCourse();
    job.course_id = SearchesOneCourse() && c ? c->id : 0;
    job.type = search_type_filter(control_text(g_typeCombo, 63));
    return job;
}

bool hits_are_wanted() { return g_searchMode && g_shown.same_search(wanted()); }

// Down and Enter move to the hits once they are the box's: the first is
// selected, and Enter there opens it.
void focus_hits() {
    if (!g_searchMode || g_viewHits.empty()) return;
    SetFocus(g_fileList);
    LVITEMW sel = {};
    sel.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    sel.state = sel.stateMask;
    if (SendMessageW(g_fileList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) < 0)
        SendMessageW(g_fileList, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&sel));
}

}  // namespace

LRESULT CALLBACK SearchEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        KillTimer(g_hwnd, kTypingTimer);
        if (hits_are_wanted()) focus_hits();
        else PostMessageW(g_hwnd, WM_COMMAND, MAKEWPARAM(kIdSearch, BN_CLICKED), 0);
        return 0;
    }
    if (msg == WM_KEYDOWN && wp == VK_DOWN) {
        focus_hits();
        return 0;
    }
    if (msg == WM_KEYDOWN && wp == VK_ESCAPE) {
        SetWindowTextW(h, L"");
        PostMessageW(g_hwnd, WM_COMMAND, MAKEWPARAM(kIdReset, BN_CLICKED), 0);
        return 0;
    }
    // The edit would beep at the Enter and Escape characters that follow the keys.
    if (msg == WM_CHAR && (wp == L'\r' || wp == 27)) return 0;
    return DefSubclassProc(h, msg, wp, lp);
}

void OnSearchTyped() {
    if (g_hwnd) SetTimer(g_hwnd, kTypingTimer, kTypingMs, nullptr);
}

bool OnSearchTimer(UINT_PTR id) {
    if (id != kTypingTimer) return false;
    KillTimer(g_hwnd, kTypingTimer);
    // A box emptied by a course click or a reset has already shown the files.
    if (GetWindowTextLengthW(g_searchEdit) == 0 && !g_searchMode) return true;
    if (!hits_are_wanted()) DoSearch();
    return true;
}

void DoSearch() {
    SearchJob job = wanted();
    job.seq = ++g_seq;
    if (job.query.empty()) {
        g_viewQuery.clear();
        g_viewNote.clear();
        g_shown = SearchJob{};
        g_shown.seq = job.seq;
        ShowCurrentCourseFiles();
        return;
    }
    post_job(std::move(job));
}

void RequestPreview(int64_t file_id, const std::string& query) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_nextPreview = PreviewJob{file_id, query};
    }
    wake_worker();
}

bool SearchesOneCourse() { return SendMessageW(g_scopeCombo, CB_GETCURSEL, 0, 0) == 1; }

void SearchAllCourses() {
    SendMessageW(g_scopeCombo, CB_SETCURSEL, 0, 0);
    DoSearch();
}

bool SearchPending() { return g_seq != g_shown.seq; }

void StopSearchWorker() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_quit = true;
        g_next.reset();
        g_nextPreview.reset();
    }
    g_wake.notify_one();
    if (g_thread.joinable()) g_thread.join();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_quit = false;
}
