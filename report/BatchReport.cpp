#include "report/BatchReport.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/image/FileRead.h"

namespace vellumark {

namespace fs = std::filesystem;

namespace {

// Why a path cannot be read, in one sentence.
std::string unreadableReason(const std::string& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st))
        return "the file does not exist or cannot be reached";
    if (fs::is_directory(st))
        return "the directory cannot be listed";
    if (!fs::is_regular_file(st))
        return "not a regular file";
    return "the file cannot be read";
}

bool sameFile(const std::string& a, const std::string& b)
{
    if (b.empty())
        return false;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

} // namespace

std::vector<std::string> expandArguments(const std::vector<std::string>& args, bool recursive)
{
    std::vector<std::string> out;
    for (const std::string& arg : args) {
        std::error_code ec;
        if (!fs::is_directory(arg, ec)) {
            out.push_back(arg);
            continue;
        }
        std::vector<std::string> found;
        bool listed = true;
        const auto add = [&](const fs::directory_entry& e) {
            std::error_code fileEc;
            // Anything that is not a directory is reported: a special file says why it is not read.
            if (!e.is_directory(fileEc))
                found.push_back(e.path().string());
        };
        if (recursive) {
            fs::recursive_directory_iterator it(arg, fs::directory_options::skip_permission_denied, ec), end;
            listed = !ec;
            for (; !ec && it != end; it.increment(ec))
                add(*it);
        } else {
            fs::directory_iterator it(arg, fs::directory_options::skip_permission_denied, ec), end;
            listed = !ec;
            for (; !ec && it != end; it.increment(ec))
                add(*it);
        }
        if (!listed) {
            out.push_back(arg);
            continue;
        }
        // Sorted by bytes, whatever the locale: the same order on every machine.
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

std::string reportOfFile(const std::string& path, ReportFormat format, const ReportOptions& options, bool& passed)
{
    const auto out = makeReportOut(format);
    ImageBuffer buffer;
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && readWholeFile(path, buffer)) {
        passed = writeFileReport(*out, buffer, path, options);
    } else {
        passed = false;
        writeUnreadableReport(*out, path, unreadableReason(path));
    }
    return std::move(out->text());
}

// How far jobs may run ahead of the writer beyond one file each.
constexpr std::size_t kWaitingBytes = std::size_t{16} << 20;
constexpr std::size_t kWaitingFiles = 1024;

bool writeReports(const std::vector<std::string>& files, const BatchOptions& options, bool array, std::FILE* out)
{
    const std::size_t n = files.size();
    const unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(std::max<std::size_t>(n, 1))));
    struct Result {
        std::string text;
        bool passed;
    };
    std::vector<std::optional<Result>> results(n);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t claimed = 0, written = 0;
    // The text of the reports made and not yet written.
    std::size_t waiting = 0;

    const auto work = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                // A job holds one file's bytes at a time. It runs ahead of the
                // writer while the finished reports waiting for their turn
                // stay small: file sizes vary a thousandfold, and a job kept
                // within `jobs` files of the writer sat idle behind every
                // large file.
                changed.wait(lock, [&] {
                    return claimed >= n || claimed < written + jobs ||
                           (waiting < kWaitingBytes && claimed < written + kWaitingFiles);
                });
                if (claimed >= n)
                    return;
                i = claimed++;
            }
            Result r;
            if (!options.skip.empty() && sameFile(files[i], options.skip)) {
                const auto o = makeReportOut(options.format);
                writeUnreadableReport(*o, files[i], "the report is being written to this file");
                r = {std::move(o->text()), false};
            } else {
                r.text = reportOfFile(files[i], options.format, options.report, r.passed);
            }
            {
                std::lock_guard lock(mutex);
                waiting += r.text.size();
                results[i] = std::move(r);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < jobs; ++k)
        threads.emplace_back(work);

    bool allPassed = true;
    const bool json = options.format == ReportFormat::Json;
    if (json && array)
        std::fputs("[\n", out);
    for (std::size_t i = 0; i < n; ++i) {
        Result r;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return results[i].has_value(); });
            r = std::move(*results[i]);
            results[i].reset();
            waiting -= r.text.size();
        }
        allPassed = allPassed && r.passed;
        if (i > 0)
            std::fputs(json && array ? ",\n" : (options.format == ReportFormat::Text ? "\n" : ""), out);
        std::fwrite(r.text.data(), 1, r.text.size(), out);
        if (!json || !array)
            if (r.text.empty() || r.text.back() != '\n')
                std::fputc('\n', out);
        {
            std::lock_guard lock(mutex);
            ++written;
        }
        changed.notify_all();
    }
    if (json && array)
        std::fputs(n ? "\n]\n" : "]\n", out);
    for (std::thread& t : threads)
        t.join();
    return allPassed;
}

int runReportCommand(const std::vector<std::string>& args, ReportFormat format, const std::string& output,
                     unsigned jobs, bool recursive, const ReportOptions& options)
{
    const std::vector<std::string> files = expandArguments(args, recursive);
    // A report never replaces a file it reads: refused before anything is written.
    if (!output.empty()) {
        for (const std::string& arg : args)
            if (sameFile(arg, output)) {
                std::fprintf(stderr, "vellumark: the output '%s' is one of the files to report on\n", output.c_str());
                return 2;
            }
    }
    BatchOptions batch;
    batch.format = format;
    batch.report = options;
    batch.recursive = recursive;
    batch.jobs = jobs ? jobs : std::max(1u, std::thread::hardware_concurrency());
    std::FILE* out = stdout;
    if (!output.empty()) {
        out = std::fopen(output.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "vellumark: cannot write '%s'\n", output.c_str());
            return 2;
        }
        batch.skip = output;
    }
    // Our choice: one JSON object only for exactly one argument that is not a
    // directory; a directory gives an array however many files it holds.
    std::error_code ec;
    const bool array = !(args.size() == 1 && !fs::is_directory(args.front(), ec));
    const bool passed = writeReports(files, batch, array, out);
    const bool writeFailed = std::ferror(out) != 0;
    if (out != stdout ? std::fclose(out) != 0 || writeFailed : std::fflush(out) != 0 || writeFailed) {
        std::fprintf(stderr, "vellumark: the reports could not be written\n");
        return 2;
    }
    return passed ? 0 : 1;
}

} // namespace vellumark
