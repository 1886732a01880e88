/*
 * Gives each test its own directory through SetUp and TearDown, and lets it read and write files
 * there as raw bytes. A derived fixture that overrides either method must call the one here as
 * well.
 */
#pragma once
// A fresh directory per test, removed afterwards, and whole-file helpers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tw::test {

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-unit-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the pattern needs a writable buffer and
        // holds the real name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // A test may have taken away permissions on the directory; without them back, its contents
        // could not be deleted. Errors are ignored.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // A missing file reads as an empty string.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Spit(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static unsigned Mode(const std::string& path) {
        struct stat st {};
        // Zero means that the file could not be examined.
        if (stat(path.c_str(), &st) != 0) return 0;
        return st.st_mode & 07777;
    }
    // Every name in the directory, hidden ones included.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }
    static bool IsRoot() { return geteuid() == 0; }

    std::filesystem::path dir_;
};

}  // namespace tw::test
