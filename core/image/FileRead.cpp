#include "core/image/FileRead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumark {

namespace {

// Anonymous memory for a large file, pre-faulted in 2 MiB pages: a read into
// fresh memory spends its time taking a fault per 4 KiB page, not copying.
constexpr std::uint64_t kHugePage = std::uint64_t{2} << 20;
// Below this, ordinary allocation costs little and wastes no huge page.
constexpr std::uint64_t kMapFrom = std::uint64_t{4} << 20;
// From this size a second thread helps: both take parts of 32 MiB in turn,
// each clearing its part (the kernel zeroing fresh pages) and filling it
// from the page cache, so the work runs on two cores. Parts taken in turn,
// not fixed halves: when the other core is busy and the helper gets no
// time, the first thread takes every part instead of waiting for its half.
constexpr std::uint64_t kSplitFrom = std::uint64_t{32} << 20;
constexpr std::uint64_t kPart = std::uint64_t{32} << 20;
constexpr std::size_t kChunk = std::size_t{64} << 20;

// A private, writable region of at least n bytes aligned to a huge page; null
// when the system refuses it. The region is committed like any allocation, so
// a file larger than memory is refused here rather than faulted in. Its pages
// are faulted in by readSpan.
std::shared_ptr<std::uint8_t[]> mapAnonymous(std::uint64_t n)
{
    const std::uint64_t length = (n + kHugePage - 1) / kHugePage * kHugePage;
    const std::uint64_t slack = length + kHugePage;
    void* raw = ::mmap(nullptr, static_cast<std::size_t>(slack), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    // Trim the slack so that the region starts on a huge-page boundary.
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<std::uintptr_t>(kHugePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + length;
    const std::uintptr_t end = start + slack;
    if (end > tail)
        ::munmap(reinterpret_cast<void*>(tail), end - tail);
    auto* bytes = reinterpret_cast<std::uint8_t*>(aligned);
    // Advice only: where huge pages or pre-faulting are unavailable, the read
    // below faults the pages in as usual.
    (void)::madvise(bytes, static_cast<std::size_t>(length), MADV_HUGEPAGE);
    return std::shared_ptr<std::uint8_t[]>(
        bytes, [length](std::uint8_t* p) { ::munmap(p, static_cast<std::size_t>(length)); });
}

// Bytes [from, to) of the file into the same place of dst, by positioned
// reads; `prefault` first faults that part of a region of ours in at once.
// False when the file ends early: it shrank while being read.
bool readSpan(int fd, std::uint8_t* dst, std::uint64_t from, std::uint64_t to, bool prefault)
{
    // Pre-faulted one huge page at a time, each read straight after: the
    // page the kernel has just zeroed is still in the cache when the read
    // fills it, instead of going out to memory and back.
    const std::uint64_t step = prefault ? kHugePage : kChunk;
    while (from < to) {
        const std::uint64_t stop = std::min(to, from + step);
#ifdef MADV_POPULATE_WRITE
        // Advice only: where it is refused, the reads fault the pages in.
        if (prefault)
            (void)::madvise(dst + from, static_cast<std::size_t>(stop - from), MADV_POPULATE_WRITE);
#endif
        while (from < stop) {
            const ssize_t n = ::pread(fd, dst + from, static_cast<std::size_t>(stop - from), static_cast<off_t>(from));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            from += static_cast<std::uint64_t>(n);
        }
    }
    return true;
}

} // namespace

bool readWholeFile(const std::string& path, ImageBuffer& mem)
{
    // Other writers cannot be refused: the file is read whole at once, into
    // memory of our own rather than a mapping of the file that would change
    // or fault when another program rewrites or truncates it, and is never
    // kept open.
    struct File {
        int fd;
        ~File()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } const file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    const int fd = file.fd;
    if (fd < 0)
        return false;
    // A directory opens, and its end lies far past any real size.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    // The reads below name their offsets, so the position may stay at the end.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0)
        return false;
    const auto size = static_cast<std::uint64_t>(end);
    // Larger than memory: reported like any other unreadable file. The
    // previous buffer stays in `mem` until this read has succeeded.
    std::shared_ptr<std::uint8_t[]> data;
    if (size >= kMapFrom)
        data = mapAnonymous(size);
    const bool mapped = data != nullptr;
    if (!data) {
        data.reset(new (std::nothrow) std::uint8_t[size]);
        if (!data && size != 0)
            return false;
    }
    // Parts start on huge-page boundaries, so each thread faults in whole
    // pages of its own.
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&next, &failed, fd, bytes = data.get(), size, mapped] {
        for (;;) {
            const std::uint64_t from = next.fetch_add(kPart);
            if (from >= size || failed.load())
                return;
            if (!readSpan(fd, bytes, from, std::min(size, from + kPart), mapped))
                failed = true;
        }
    };
    std::thread helper;
    if (mapped && size >= kSplitFrom) {
        try {
            helper = std::thread(work);
        } catch (const std::system_error&) {
            // One thread then does it all.
        }
    }
    work();
    if (helper.joinable())
        helper.join();
    // Our choice: a file that shrinks while it is read is not loaded.
    if (failed)
        return false;
    mem.adopt(std::move(data), size, path);
    return true;
}

} // namespace vellumark
