/*
 * Gives tests a folder of their own under the system's temporary directory, and converts paths
 * between native and engine form. The file helpers resolve their relative paths through Native,
 * and ScratchFile reads and writes its one file through those helpers. The destructor deletes the
 * folder with its contents, and does nothing when the path is empty.
 */
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kaidomar-XXXXXX").string();
    // mkdtemp replaces the X's in place, so on success pattern holds the real folder name.
    if (mkdtemp(pattern.data()))
        m_Path = pattern;
    else
        ADD_FAILURE() << "cannot make a temporary folder";
}

TempDir::~TempDir() {
    if (m_Path.empty()) return;
    std::error_code error;
    // Folders made read-only by a test would stop the removal of what is inside them.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Path, error))
        if (entry.is_directory(error) && !entry.is_symlink(error))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_Path, error);
}

std::string TempDir::Native(const std::string& relative) const {
    return relative.empty() ? m_Path : m_Path + "/" + relative;
}

std::u16string TempDir::Engine(const std::string& relative) const {
    return ToEnginePath(Native(relative));
}

void TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path(Native(relative));
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string TempDir::ReadFile(const std::string& relative) const {
    std::ifstream in(Native(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& relative) const {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(Native(relative), error));
}

// Decodes UTF-8 by hand into UTF-16 and turns each slash into a backslash. The lead byte gives the
// length and the top bits, and each further byte adds six: C3 A9 gives 3, then 3 * 64 + 0x29 =
// 0xE9.
std::u16string ToEnginePath(const std::string& native) {
    std::u16string engine;
    for (size_t i = 0; i < native.size();) {
        const auto lead = static_cast<unsigned char>(native[i]);
        char32_t point = lead;
        size_t length = 1;
        if (lead >= 0xF0) {
            point = lead & 0x07;
            length = 4;
        } else if (lead >= 0xE0) {
            point = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xC0) {
            point = lead & 0x1F;
            length = 2;
        }
        // The second bound keeps a sequence cut off at the end of the string from reading past it.
        for (size_t k = 1; k < length && i + k < native.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(native[i + k]) & 0x3F);
        i += length;
        // Points beyond 16 bits become a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D
        // and DE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            engine += static_cast<char16_t>(0xD800 + (point >> 10));
            engine += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        } else {
            engine += point == U'/' ? u'\\' : static_cast<char16_t>(point);
        }
    }
    return engine;
}

std::string ShownPath(std::string engine) {
    for (char& c : engine)
        if (c == '\\') c = '/';
    return engine;
}

void ScratchFile::WriteBytes(const std::vector<uint8_t>& bytes) const {
    m_Dir.WriteFile(m_Name, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> ScratchFile::ReadBytes() const {
    const std::string bytes = m_Dir.ReadFile(m_Name);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace testing_support
