#pragma once
// Writes V2E data archives as the engine's K_Archive reads them: preamble ended by 0x1A, header
// version 6, the entry table twice (sets A and B alike), the four name tables sorted in the
// engine's case-insensitive order and packed with our DCL encoder, empty index arrays, no
// records, then the member data. Used by `kdata v2e pack` and by tests to make their fixtures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class V2EStorage {
    Stored,     // the raw bytes
    Compressed, // imploded when that is strictly smaller, else stored (flag 0)
};

class V2EWriter {
public:
    V2EWriter();

    // Any bytes; the first 0x1A ends the preamble, so the text should hold none before its end.
    // A preamble without 0x1A gets one appended.
    void SetPreamble(const std::string& preamble);

    // path: relative to the archive root in engine form, UTF-8 with '\' between components; the
    // text after the last '\' is the file name (not empty). Fails (with a message) for an empty
    // file name, data of 4 GB or more, or a path already added (compared case-insensitively, as
    // the engine looks names up).
    bool AddMember(const std::string& path, const uint8_t* data, size_t size, V2EStorage storage,
                   std::string* error = nullptr);
    bool AddMember(const std::string& path, const std::vector<uint8_t>& data, V2EStorage storage,
                   std::string* error = nullptr) {
        return AddMember(path, data.data(), data.size(), storage, error);
    }
    // An entry whose bytes are written exactly as given, with the given flag and sizes: for a
    // compressed entry the 12-byte head and the packed bytes (stored size = bytes - 12). Lets
    // tests write entries a reader must refuse or must still accept.
    bool AddRawEntry(const std::string& path, bool compressed, uint32_t unpackedSize,
                     const std::vector<uint8_t>& bytes, std::string* error = nullptr);

    size_t GetMemberCount() const { return m_Members.size(); }

    bool Build(std::vector<uint8_t>& out, std::string* error = nullptr) const;
    // Writes the archive to a native (Linux) path, replacing any file there.
    bool WriteFile(const std::string& nativePath, std::string* error = nullptr) const;

private:
    struct Member {
        std::u16string directory; // meaningful when hasDirectory
        std::u16string fileName;
        bool hasDirectory;
        bool compressed;
        uint32_t unpackedSize;
        uint32_t storedSize;
        std::vector<uint8_t> bytes; // as written at the entry's offset
    };
    bool AddPrepared(const std::string& path, Member member, std::string* error);

    std::string m_Preamble;
    std::vector<Member> m_Members;
};
