/*
 * Saves the reports as temporary files, passes them to one Python process and expects exit status
 * 0, with the script's output as the failure text.
 */
#pragma once
// Every report a test makes is checked against docs/report.schema.json by
// the validator script (Python's jsonschema), all of a test's reports in one run.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vellumark::test {

inline void expectValidReports(const std::vector<std::string>& reports)
{
    namespace fs = std::filesystem;
    // The process ID keeps test programs running at the same time out of each other's directories.
    const fs::path dir = fs::temp_directory_path() / ("vellumark-reports-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(std::rand()));
    fs::create_directories(dir);
    std::string command = std::string("python3 ") + VELLUMARK_SOURCE_DIR + "/tests/support/validate_reports.py " +
                          VELLUMARK_SOURCE_DIR + "/docs/report.schema.json";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const fs::path file = dir / ("report" + std::to_string(i) + ".json");
        // The temporary stream closes at the end of this statement, so the report is on disk
        // before the script starts.
        std::ofstream(file, std::ios::binary) << reports[i];
        command += " " + file.string();
    }
    command += " 2>&1";
    std::string output;
    // Stays -1 if popen fails, so a validator that could not be started fails the test.
    int status = -1;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
            output.append(buffer, n);
        status = ::pclose(p);
    }
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << output;
}

} // namespace vellumark::test
