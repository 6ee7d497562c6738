#include "archive/zipwriter.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "archive/zipformat.h"
#include "archive/zlibwrap.h"
#include "core/bytes.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/utf.h"

namespace {

constexpr uint16_t kVersion = 20;
constexpr uint16_t kVersionZip64 = 45;
// "Made by" names VFAT (14), not MS-DOS (0): Info-ZIP unzip as Linux
// distributions ship it reads names from MS-DOS hosts as code page 437 even
// when bit 11 says UTF-8, and garbles Chinese names. Attributes read the same.
constexpr uint16_t kMadeByHost = 14 << 8;
constexpr uint16_t kFlagUtf8 = 0x0800;

// A 32-bit field holding this value (or a 16-bit count holding 0xFFFF) says
// the real value is in a ZIP64 field, so the value itself already needs one.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint64_t kMax16 = 0xFFFFu;

constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint32_t kDescriptorSig = 0x08074b50;

constexpr size_t kDeflateMin = 512;
// Below this a piece is deflated without a trial first.
constexpr size_t kTrialMin = 131072;
constexpr size_t kDictBytes = 32768;
// A streamed entry this large gets 64-bit sizes in its local header and
// descriptor: its stored blocks could carry it past 4 GiB.
constexpr uint64_t kZip64Streamed = 0xF0000000u;
constexpr int kMaxThreads = 8;
constexpr size_t kMaxSlots = 10;

const char kWriteFailed[] = "磁盘写入失败（空间不足或路径无权限）";

void put_bytes(std::vector<uint8_t>& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// The classic field's value: the number itself, or the marker when it goes
// to the ZIP64 extra field.
uint64_t field32(uint64_t v) { return v >= kMax32 ? kMax32 : v; }

std::tm local_now() {
    std::tm tm{};
    if (!os::local_time(os::now(), tm)) {
        tm.tm_year = 80;
        tm.tm_mday = 1;
    }
    return tm;
}

void put_central(std::vector<uint8_t>& b, const ZipWriter::Cent& c) {
    std::vector<uint8_t> extra;
    for (uint64_t v : {c.usize, c.csize, c.offset})
        if (v >= kMax32) put64(extra, v);
    uint16_t version = extra.empty() ? kVersion : kVersionZip64;

    put32(b, kZipCentralSig);
    put16(b, kMadeByHost | version);
    put16(b, version);
    put16(b, c.flags);
    put16(b, c.method);
    put16(b, c.time);
    put16(b, c.date);
    put32(b, c.crc);
    put32(b, field32(c.csize));
    put32(b, field32(c.usize));
    put16(b, c.name.size());
    put16(b, extra.empty() ? 0 : 4 + extra.size());
    put16(b, 0);  // comment length
    put16(b, 0);  // disk number start
    put16(b, 0);  // internal attributes
    put32(b, 0);  // external attributes
    put32(b, field32(c.offset));
    put_bytes(b, c.name);
    if (!extra.empty()) {
        put16(b, kZip64Tag);
        put16(b, extra.size());
        b.insert(b.end(), extra.begin(), extra.end());
    }
}

// The ZIP64 end record and its locator, placed right after the directory,
// then the classic end record with the values that fit.
void put_end(std::vector<uint8_t>& b, uint64_t count, uint64_t dir_size, uint64_t dir_offset) {
    if (count >= kMax16 || dir_size >= kMax32 || dir_offset >= kMax32) {
        uint64_t record = dir_offset + dir_size;
        put32(b, kZip64EndSig);
        put64(b, 44);  // size of the record after this field
        put16(b, kMadeByHost | kVersionZip64);
        put16(b, kVersionZip64);
        put32(b, 0);   // this disk
        put32(b, 0);   // disk where the directory starts
        put64(b, count);
        put64(b, count);
        put64(b, dir_size);
        put64(b, dir_offset);

        put32(b, kZip64LocatorSig);
        put32(b, 0);   // disk holding the ZIP64 end record
        put64(b, record);
        put32(b, 1);   // number of disks
    }
    uint64_t count16 = count >= kMax16 ? kMax16 : count;
    put32(b, kZipEndSig);
    put16(b, 0);
    put16(b, 0);
    put16(b, count16);
    put16(b, count16);
    put32(b, field32(dir_size));
    put32(b, field32(dir_offset));
    put16(b, 0);  // comment length
}

uint16_t dos_time_of(const std::tm& tm) {
    return static_cast<uint16_t>(tm.tm_hour * 2048 + tm.tm_min * 32 + tm.tm_sec / 2);
}

uint16_t dos_date_of(const std::tm& tm) {
    int year = tm.tm_year + 1900;
    if (year < 1980) year = 1980;
    return static_cast<uint16_t>((year - 1980) * 512 + (tm.tm_mon + 1) * 32 + tm.tm_mday);
}

}  // namespace


uint16_t dos_time_now() { return dos_time_of(local_now()); }

uint16_t dos_date_now() { return dos_date_of(local_now()); }

namespace {

// The local header. A streamed entry (bit 3) leaves CRC and sizes zero; they
// follow its data in the descriptor, 64-bit wide when `zip64`.
void put_local(std::vector<uint8_t>& h, const ZipWriter::Cent& c, bool zip64) {
    bool streamed = (c.flags & kFlagDescriptor) != 0;
    zip64 = zip64 || c.usize >= kMax32 || c.csize >= kMax32;
    put32(h, kZipLocalSig);
    put16(h, zip64 ? kVersionZip64 : kVersion);
    put16(h, c.flags);
    put16(h, c.method);
    put16(h, c.time);
    put16(h, c.date);
    put32(h, streamed ? 0 : c.crc);
    // A ZIP64 local header carries both sizes in its extra field.
    put32(h, zip64 ? kMax32 : streamed ? 0 : c.csize);
    put32(h, zip64 ? kMax32 : streamed ? 0 : c.usize);
    put16(h, c.name.size());
    put16(h, zip64 ? 20 : 0);
    put_bytes(h, c.name);
    if (zip64) {
        put16(h, kZip64Tag);
        put16(h, 16);
        put64(h, streamed ? 0 : c.usize);
        put64(h, streamed ? 0 : c.csize);
    }
}

void put_descriptor(std::vector<uint8_t>& b, const ZipWriter::Cent& c, bool zip64) {
    put32(b, kDescriptorSig);
    put32(b, c.crc);
    if (zip64) {
        put64(b, c.csize);
        put64(b, c.usize);
    } else {
        put32(b, static_cast<uint32_t>(c.csize));
        put32(b, static_cast<uint32_t>(c.usize));
    }
}

// How a piece of input becomes entry data.
enum class Job {
    Whole,   // a whole entry: deflated when that saves space, else stored
    Piece,   // one piece of a streamed entry: deflated, or stored blocks
             // where deflate does not shrink it
    Abort,   // reading the entry failed after some pieces went out
};

// One piece in flight: its input (after up to 32 KiB of the input before it),
// and what a worker made of it.
struct Slot {
    Job job = Job::Whole;
    size_t source = 0;
    bool last = true;
    bool zip64 = false;  // the entry may reach 4 GiB (said by its first piece)
    std::vector<uint8_t> buf;
    size_t dict_len = 0;
    size_t len = 0;
    std::string error;   // of an Abort

    bool done = false;
    uint32_t crc = 0;
    uint16_t method = 0;
    std::vector<uint8_t> out;
    std::string sha256;  // of a Whole entry

    const uint8_t* input() const { return buf.data() + dict_len; }
    const uint8_t* data() const { return method == 8 ? out.data() : input(); }
    size_t data_len() const { return method == 8 ? out.size() : len; }
};

size_t stored_size(size_t len) { return len + 5 * std::max<size_t>(1, (len + 65534) / 65535); }

// The worker's part: a pure function of the slot's input, so that the archive
// does not depend on which thread ran it.
void run_job(Slot& s, PieceDeflater& d) {
    const uint8_t* in = s.input();
    s.out.clear();
    s.method = 0;
    if (s.job == Job::Abort) return;
    s.crc = crc32_bytes(in, s.len);
    if (s.job == Job::Whole) {
        Sha256Stream sha;
        sha.update(in, s.len);
        s.sha256 = sha.finish_hex();
        if (s.len >= kDeflateMin && (s.len < kTrialMin || d.worth_deflating(in, s.len)) &&
            d.deflate(nullptr, 0, in, s.len, true, s.out) && s.out.size() < s.len)
            s.method = 8;
        else
            s.out.clear();
    } else if (s.job == Job::Piece) {
        s.method = 8;
        bool deflated = (s.len < kTrialMin || d.worth_deflating(in, s.len)) &&
                        d.deflate(s.buf.data(), s.dict_len, in, s.len, s.last, s.out) &&
                        s.out.size() < stored_size(s.len);
        if (!deflated) {
            s.out.clear();
            z_stored_piece(in, s.len, s.last, s.out);
        }
    }
}

// Worker threads taking slots from a queue; the writer waits for each slot
// in turn.
class Workers {
public:
    Workers(std::vector<Slot>& slots, int count) : slots_(slots) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { loop(); });
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(m_);
            quit_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    void submit(size_t k) {
        {
            std::lock_guard<std::mutex> lock(m_);
            slots_[k].done = false;
            queue_.push_back(k);
        }
        work_.notify_one();
    }
    void wait(size_t k) {
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [&] { return slots_[k].done; });
    }

private:
    void loop() {
        PieceDeflater d;
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            work_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) return;
            size_t k = queue_.front();
            queue_.pop_front();
            lock.unlock();
            run_job(slots_[k], d);
            lock.lock();
            slots_[k].done = true;
            done_.notify_all();
        }
    }

    std::vector<Slot>& slots_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable work_, done_;
    std::deque<size_t> queue_;
    bool quit_ = false;
};

std::string read_failed(const ZipSource& s) {
    return "读取失败，跳过：" + (s.path.empty() ? s.name : u8(path_filename(s.path)));
}

// Reads the sources in order, one piece per slot.
struct Reader {
    Reader(const std::vector<ZipSource>& sources_, std::vector<ZipPacked>& packed_,
           const std::atomic<bool>* cancel_, const std::function<void(size_t)>& progress_, size_t piece_size_)
        : sources(sources_), packed(packed_), cancel(cancel_), progress(progress_), piece_size(piece_size_) {}

    const std::vector<ZipSource>& sources;
    std::vector<ZipPacked>& packed;
    const std::atomic<bool>* cancel;
    const std::function<void(size_t)>& progress;
    size_t piece_size;

    size_t next = 0;
    bool reading = false;   // a source read in pieces is under way
    bool stopped = false;
    size_t cur = 0;
    bool first = true;
    os::File f;
    uint64_t left = 0;      // bytes still to read of the current source
    uint64_t mem_at = 0;
    std::vector<uint8_t> tail;

    bool cancelled() {
        if (cancel && cancel->load()) stopped = true;
        return stopped;
    }

    // Up to n bytes into p; false on a read error.
    bool read(uint8_t* p, size_t n, size_t& got) {
        got = 0;
        const ZipSource& s = sources[cur];
        if (s.path.empty()) {
            got = n;
            std::copy(s.bytes + mem_at, s.bytes + mem_at + n, p);
            mem_at += n;
            return true;
        }
        while (got < n) {
            size_t step = 0;
            if (!f.read(p + got, n - got, step)) return false;
            if (step == 0) break;
            got += step;
        }
        return true;
    }

    bool start(size_t i) {
        cur = i;
        const ZipSource& s = sources[i];
        mem_at = 0;
        first = true;
        tail.clear();
        if (s.path.empty()) {
            left = s.size;
            return true;
        }
        f.close();
        if (!f.open_read(s.path) || !f.size(left)) {
            packed[i].error = read_failed(s);
            return false;
        }
        return true;
    }

    // Fills the slot with the next piece; false when there is none (all read,
    // or stopped).
    bool fill(Slot& slot) {
        for (;;) {
            if (cancelled()) return false;
            if (!reading) {
                if (next == sources.size()) return false;
                size_t i = next++;
                if (progress) progress(i);
                if (sanitize_rel_path(sources[i].name).empty()) {
                    packed[i].ok = true;
                    continue;
                }
                if (!start(i)) continue;
                reading = true;
            }
            slot.source = cur;
            slot.error.clear();
            slot.dict_len = tail.size();
            size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece_size));
            slot.buf.resize(slot.dict_len + n);
            std::copy(tail.begin(), tail.end(), slot.buf.begin());
            size_t got = 0;
            if (!read(slot.buf.data() + slot.dict_len, n, got)) {
                reading = false;
                f.close();
                packed[cur].error = read_failed(sources[cur]);
                if (first) continue;
                slot.job = Job::Abort;
                slot.error = packed[cur].error;
                return true;
            }
            slot.len = got;
            slot.buf.resize(slot.dict_len + got);
            bool whole_at_once = first && left <= piece_size;
            slot.zip64 = first && left >= kZip64Streamed;
            left -= got;
            // A file that shrank while being read ends where its data ends.
            slot.last = left == 0 || got < n;
            if (whole_at_once) {
                slot.job = Job::Whole;
            } else {
                slot.job = Job::Piece;
                size_t keep = std::min(slot.buf.size(), kDictBytes);
                tail.assign(slot.buf.end() - static_cast<std::ptrdiff_t>(keep), slot.buf.end());
            }
            first = false;
            if (slot.last) {
                reading = false;
                f.close();
            }
            return true;
        }
    }
};

int thread_count(int wanted) {
    if (wanted > 0) return std::min(wanted, kMaxThreads);
    int n = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(n, 1, kMaxThreads);
}

}  // namespace

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter() {
    if (is_open) close();
}

bool ZipWriter::open(const std::wstring& p) {
    path = p;
    make_dirs(path_parent(path));
    total = 0;
    failed = false;
    sha256.clear();
    digest_ = Sha256Stream();
    entries.clear();
    // One reading of the clock, so that time and date agree (an entry written
    // at midnight does not pair 23:59 with the next day) and every entry of
    // the archive carries the same moment.
    const std::tm now = local_now();
    time = dos_time_of(now);
    date = dos_date_of(now);
    if (!file.create(path)) {
        is_open = false;
        error = "无法创建压缩文件：" + u8(path);
        return false;
    }
    is_open = true;
    return true;
}

bool ZipWriter::write_raw(const void* data, size_t length) {
    if (failed) {
        error = kWriteFailed;
        return false;
    }
    if (length == 0) return true;
    if (!file.write(data, length)) {
        // What reached the disk is unknown: nothing after it can be placed.
        failed = true;
        error = kWriteFailed;
        return false;
    }
    digest_.update(data, length);
    total += length;
    return true;
}

bool ZipWriter::add_entries(const std::vector<ZipSource>& sources, std::vector<ZipPacked>& packed,
                            const std::atomic<bool>* cancel, const std::function<void(size_t)>& progress) {
    packed.assign(sources.size(), ZipPacked{});
    if (!is_open) {
        error = "压缩文件尚未打开";
        return false;
    }
    if (failed) {
        error = kWriteFailed;
        return false;
    }
    bool small = sources.size() == 1 && sources[0].path.empty() && sources[0].size <= piece_size;
    int workers = small ? 1 : thread_count(threads);
    size_t window = workers == 1 ? 1 : std::min<size_t>(2 * workers + 2, kMaxSlots);
    std::vector<Slot> slots(window);
    if (!own_) own_ = std::make_unique<PieceDeflater>();
    PieceDeflater& own = *own_;
    Reader reader(sources, packed, cancel, progress, std::max<size_t>(piece_size, 1));
    std::unique_ptr<Workers> pool;
    if (workers > 1) pool = std::make_unique<Workers>(slots, workers);

    std::deque<size_t> order;
    std::vector<size_t> free_slots;
    for (size_t k = window; k > 0; --k) free_slots.push_back(k - 1);

    // The streamed entry being written.
    Cent c;
    Sha256Stream sha;
    bool zip64 = false;
    std::vector<uint8_t> h;

    bool more = true;
    for (;;) {
        while (more && !failed && !free_slots.empty()) {
            size_t k = free_slots.back();
            if (!reader.fill(slots[k])) {
                more = false;
                break;
            }
            free_slots.pop_back();
            order.push_back(k);
            if (pool) pool->submit(k);
        }
        if (order.empty()) break;
        size_t k = order.front();
        order.pop_front();
        free_slots.push_back(k);
        Slot& s = slots[k];
        if (pool)
            pool->wait(k);
        else
            run_job(s, own);
        if (failed) continue;  // draining what the workers hold

        const ZipSource& src = sources[s.source];
        ZipPacked& out = packed[s.source];
        if (s.job == Job::Abort) {
            c = Cent{};  // the bytes written stay, unlisted
            continue;
        }
        bool starts = s.job == Job::Whole || c.name.empty();
        if (starts) {
            c = Cent{};
            c.name = sanitize_rel_path(src.name);
            c.flags = kFlagUtf8;
            c.time = time;
            c.date = date;
            c.offset = total;
            c.crc = s.crc;
            c.method = s.method;
            sha = Sha256Stream();
            zip64 = false;
        } else {
            c.crc = crc32_join(c.crc, s.crc, s.len);
        }
        h.clear();
        if (s.job == Job::Whole) {
            c.usize = s.len;
            c.csize = s.data_len();
            put_local(h, c, false);
        } else {
            if (starts) {
                c.flags |= kFlagDescriptor;
                zip64 = s.zip64;
                put_local(h, c, zip64);
            }
            c.usize += s.len;
            c.csize += s.data_len();
            sha.update(s.input(), s.len);
        }
        if (!write_raw(h.data(), h.size()) || !write_raw(s.data(), s.data_len())) continue;
        if (!s.last) continue;
        if (s.job != Job::Whole) {
            h.clear();
            put_descriptor(h, c, zip64);
            if (!write_raw(h.data(), h.size())) continue;
        }
        out.ok = true;
        out.size = c.usize;
        out.sha256 = s.job == Job::Whole ? s.sha256 : sha.finish_hex();
        entries.push_back(std::move(c));
        c = Cent{};
    }
    if (failed) return false;
    if (reader.stopped) {
        error = "已取消";
        return false;
    }
    return true;
}

bool ZipWriter::add_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    ZipSource s{name, {}, bytes.data(), bytes.size()};
    std::vector<ZipPacked> packed;
    if (!add_entries({s}, packed)) return false;
    if (!packed[0].ok) error = packed[0].error;
    return packed[0].ok;
}

bool ZipWriter::add_text(const std::string& name, const std::string& text) {
    return add_bytes(name, std::vector<uint8_t>(text.begin(), text.end()));
}

bool ZipWriter::add_file(const std::string& name, const std::wstring& src) {
    ZipSource s{name, src, nullptr, 0};
    std::vector<ZipPacked> packed;
    if (!add_entries({s}, packed)) return false;
    if (!packed[0].ok) error = packed[0].error;
    return packed[0].ok;
}

bool ZipWriter::close() {
    if (!is_open) return true;
    is_open = false;
    uint64_t dir_offset = total;

    std::vector<uint8_t> dir;
    for (const Cent& c : entries) put_central(dir, c);
    std::vector<uint8_t> end;
    put_end(end, entries.size(), dir.size(), dir_offset);
    bool ok = write_raw(dir.data(), dir.size()) && write_raw(end.data(), end.size());
    file.close();
    if (ok) sha256 = digest_.finish_hex();
    return ok;
}
