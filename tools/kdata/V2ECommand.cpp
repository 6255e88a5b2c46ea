// kdata v2e: lists, extracts and packs V2E data archives. Reading goes through the engine's own
// K_ArchiveRegistry and K_File, so the tool sees an archive exactly as the game does.
#include "formats/V2EWriter.h"
#include "k_standard/K_Archive.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "kdata/KdataCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

const char* const kV2EUsage =
    "  kdata v2e list ARCHIVE          every member path, one a line (directory\\name)\n"
    "  kdata v2e extract ARCHIVE DIR   every member into DIR ('\\' becomes '/')\n"
    "  kdata v2e pack DIR ARCHIVE      the files under DIR (names starting with '.' left out),\n"
    "                                  compressed where that makes them smaller\n";

namespace v2e_command {

// GetNarrow may give null, from which a std::string must not be made, so that case becomes an
// empty string. The result is a copy and outlives the local K_String.
std::string ToUtf8(const char16_t* text) {
    K_String string;
    string.SetWide(text);
    const char* narrow = string.GetNarrow();
    return narrow ? narrow : "";
}

// The registry node of an archive opened for the tool's use, released when done.
class OpenedArchive {
public:
    // Does not report a failed open: the node is then null, and OpenOrExplain has to be called
    // before the archive is used.
    explicit OpenedArchive(const std::string& nativePath) {
        m_pNode = K_ArchiveRegistry::Open(KdataEnginePath(nativePath), 0, 0);
    }
    ~OpenedArchive() { K_ArchiveRegistry::Release(m_pNode); }
    // A copy would release the same node a second time.
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;

    K_ArchiveNode* GetNode() const { return m_pNode; }
    // Returns an empty list when the node has no archive, the same result as for an archive
    // without members.
    std::vector<std::string> ListMembers() const {
        std::vector<std::string> names;
        K_Archive* pArchive = K_ArchiveRegistry::GetArchive(m_pNode);
        if (!pArchive) return names;
        // The callback is a plain function pointer and cannot capture, so the vector's address
        // travels through the user argument and is cast back inside.
        pArchive->ForEachMember(
            [](const char16_t* path, void* user) {
                static_cast<std::vector<std::string>*>(user)->push_back(ToUtf8(path));
            },
            &names, 1);
        return names;
    }

private:
    K_ArchiveNode* m_pNode;
};

// The cause is worked out only after the open has failed: missing path first, then folder, and
// what is left is blamed on the contents. The error_code overloads keep the file checks from
// throwing.
bool OpenOrExplain(const std::string& path, OpenedArchive& archive) {
    if (archive.GetNode()) return true;
    std::error_code error;
    if (!fs::exists(path, error))
        KdataFail("v2e", path + ": no such file");
    else if (fs::is_directory(path, error))
        KdataFail("v2e", path + ": is a folder, not an archive");
    else
        KdataFail("v2e",
                  path + ": not a readable V2E archive (wrong version, truncated or damaged)");
    return false;
}

// Member names come from the archive and are not trusted: each must stay inside the target
// folder. Empty when the name is fine, else why it is refused.
std::string UnsafeNameReason(const std::string& name) {
    if (name.empty()) return "an empty name";
    if (name[0] == '\\' || name[0] == '/') return "an absolute path";
    if (name.size() >= 2 && name[1] == ':') return "a drive letter";
    size_t start = 0;
    // The bound is <= so that a trailing separator is seen: for "a\" (size 2) start becomes 2, the
    // part is empty and the name is refused. For "a\b" start goes 0, 2, 4 and the loop ends.
    while (start <= name.size()) {
        // Both separators split the name, because Extract turns '\' into '/' and a '/' already in
        // the name would act as a separator too.
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty()) return "an empty path component";
        if (part == "..") return "a \"..\" component";
        if (part == ".") return "a \".\" component";
        start = end + 1;
    }
    return "";
}

// Makes the folders of a member under root one level at a time, never through a symbolic link
// (a link already in the target folder could lead out of it). False when one is in the way.
bool MakePlainFolders(const fs::path& root, const fs::path& relative) {
    // A member at the top level has an empty relative path: the loop does not run and the answer
    // is true. The root itself is not tested here; Extract passes it already resolved.
    fs::path at = root;
    for (const fs::path& part : relative) {
        at /= part;
        std::error_code error;
        // symlink_status looks at the link itself, where status would report what it points to.
        const fs::file_status status = fs::symlink_status(at, error);
        if (fs::is_symlink(status)) return false;
        // The existence test comes first because create_directory also returns false for a folder
        // that is already there.
        if (!fs::exists(status) && !fs::create_directory(at, error)) return false;
        // Looks again after the creation, and also turns down a plain file standing where a folder
        // is needed.
        if (!fs::is_directory(fs::symlink_status(at, error))) return false;
    }
    return true;
}

bool ReadMember(K_ArchiveNode* pNode, const std::string& name, std::vector<uint8_t>& bytes) {
    K_File file;
    if (!file.OpenIn(KdataEnginePath(name).GetWide(), pNode)) return false;
    uint32_t size = 0;
    if (!file.GetSize32(size)) return false;
    bytes.resize(size);
    // Asks for one block of size bytes, so anything but 1 means the member did not arrive whole.
    return file.Read(bytes.data(), size, 1) == 1;
}

int List(const std::string& archivePath) {
    OpenedArchive archive(archivePath);
    if (!OpenOrExplain(archivePath, archive)) return 1;
    for (const std::string& name : archive.ListMembers()) std::printf("%s\n", name.c_str());
    // Output is buffered, so a full disk or a closed pipe may show only at the flush; it then
    // becomes exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Extract(const std::string& archivePath, const std::string& folder) {
    OpenedArchive archive(archivePath);
    if (!OpenOrExplain(archivePath, archive)) return 1;
    const std::vector<std::string> names = archive.ListMembers();

    // Every name is checked before anything is written: a crafted archive writes nothing.
    bool refused = false;
    // The loop goes on after a refusal, so one run reports every bad name.
    for (const std::string& name : names) {
        const std::string reason = UnsafeNameReason(name);
        if (reason.empty()) continue;
        KdataFail("v2e", "refusing member \"" + name + "\" of " + archivePath + ": " + reason +
                             " could write outside " + folder);
        refused = true;
    }
    if (refused) {
        KdataFail("v2e", archivePath + ": nothing extracted");
        return 1;
    }

    std::error_code error;
    fs::create_directories(folder, error);
    // Tests the outcome, not the return value of create_directories, which is false when the
    // folder already existed.
    if (!fs::is_directory(folder, error)) {
        KdataFail("v2e", folder + ": cannot be created as a folder");
        return 1;
    }
    // Links in the path the user gave are resolved once here, so the target folder may itself be a
    // link; below it none is followed.
    const fs::path root = fs::canonical(folder, error);
    if (error) {
        KdataFail("v2e", folder + ": cannot be resolved");
        return 1;
    }

    int failures = 0;
    std::vector<uint8_t> bytes;
    for (const std::string& name : names) {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const fs::path target = root / relative;
        // Folders first, then the last component: opening a link for writing would write to the
        // file it points to. For "ui/a.kui" the folder part is "ui".
        if (!v2e_command::MakePlainFolders(root, fs::path(relative).parent_path()) ||
            fs::is_symlink(fs::symlink_status(target, error)) || fs::is_directory(target, error)) {
            KdataFail("v2e",
                      "refusing member \"" + name + "\": its place in " + folder +
                          " is not a plain file inside it (a link or a folder is in the way)");
            // From here on a failure costs only its own member: the others are still extracted,
            // and the exit code becomes 1.
            ++failures;
            continue;
        }
        // The member is read completely before the output is opened, since opening truncates: a
        // damaged member leaves an existing file as it was.
        if (!ReadMember(archive.GetNode(), name, bytes)) {
            KdataFail("v2e", "member \"" + name + "\" cannot be read (damaged: bad size or CRC)");
            ++failures;
            continue;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closed before the test, because the last buffered bytes are written by close and their
        // failure would otherwise be missed.
        out.close();
        if (!out) {
            KdataFail("v2e", target.string() + ": cannot be written");
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

int Pack(const std::string& folder, const std::string& archivePath) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        KdataFail("v2e", folder + ": not a folder");
        return 1;
    }
    const fs::path root(folder);
    std::vector<fs::path> files;
    fs::recursive_directory_iterator walk(root, error), end;
    if (error) {
        KdataFail("v2e", folder + ": cannot be read");
        return 1;
    }
    // increment sets error anew each time, so whatever the file tests in the body left there does
    // not count as a failed walk.
    for (; walk != end; walk.increment(error)) {
        if (error) {
            KdataFail("v2e", folder + ": cannot be read to the end (" + error.message() + ")");
            return 1;
        }
        const fs::path& path = walk->path();
        if (path.filename().string().rfind('.', 0) == 0) {
            // Skipping the entry alone would still walk into it: for ".git" the recursion has to
            // be turned off too.
            if (walk->is_directory(error)) walk.disable_recursion_pending();
            continue;
        }
        // Folders are not stored themselves, so an empty one leaves no trace in the archive. The
        // test follows links, so a link to a regular file is packed with that file's contents.
        if (walk->is_regular_file(error)) files.push_back(path);
    }
    // A failed increment makes the iterator equal to end, and the loop stops as if it were done.
    // Only error tells the two apart.
    if (error) {
        KdataFail("v2e", folder + ": cannot be read to the end (" + error.message() + ")");
        return 1;
    }
    // Directory order is unspecified; sorting gives the same member order for the same files.
    std::sort(files.begin(), files.end());

    V2EWriter writer;
    for (const fs::path& path : files) {
        std::error_code same;
        // Compares the files themselves, not the spelling of their paths. When the archive does
        // not exist yet the call gives false and nothing is skipped.
        if (fs::equivalent(path, archivePath, same)) continue; // the archive being replaced
        const std::string relative = path.lexically_relative(root).generic_string();
        // Checked before the separators are swapped: afterwards a file named "a\b" could not be
        // told from a file b in a folder a.
        if (relative.find('\\') != std::string::npos) {
            KdataFail("v2e", "\"" + relative +
                                 "\": a backslash in a name cannot be stored (archives use it " +
                                 "between folder names)");
            return 1;
        }
        std::string name = relative;
        std::replace(name.begin(), name.end(), '/', '\\');
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        if (in.bad()) {
            KdataFail("v2e", path.string() + ": cannot be read");
            return 1;
        }
        std::string message;
        if (!writer.AddMember(name, bytes, V2EStorage::Compressed, &message)) {
            KdataFail("v2e", message);
            return 1;
        }
    }
    std::string message;
    // The target path reaches the writer only now, after every member was read and accepted, so an
    // earlier failure leaves an existing archive untouched.
    if (!writer.WriteFile(archivePath, &message)) {
        KdataFail("v2e", message);
        return 1;
    }
    std::printf("packed %zu files into %s\n", writer.GetMemberCount(), archivePath.c_str());
    return 0;
}

} // namespace v2e_command

int RunV2ECommand(int argc, char** argv) {
    const std::string command = argc > 0 ? argv[0] : "";
    // 2 stands for wrong usage, while the commands themselves return 0 or 1. argc counts the
    // command word, so "list ARCHIVE" has 2.
    int result = 2;
    if (command == "list" && argc == 2)
        result = v2e_command::List(argv[1]);
    else if (command == "extract" && argc == 3)
        result = v2e_command::Extract(argv[1], argv[2]);
    else if (command == "pack" && argc == 3)
        result = v2e_command::Pack(argv[1], argv[2]);
    else
        std::fprintf(stderr, "usage:\n%s", kV2EUsage);
    // Runs after the command has returned, when its OpenedArchive is already destroyed and has
    // released its node.
    K_ArchiveRegistry::CloseAll();
    return result;
}
