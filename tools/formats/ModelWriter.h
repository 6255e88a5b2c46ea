#pragma once
// Writes the model system's files from the engine's own records, field by field as the readers
// read them: model definitions (every file and record version, each record written in the form
// its version word names), meshes, joint-animation files and skins. Used by `kdata model`, by
// the tests for their fixtures and by the fuzz seeds. Strings are written in the wide form, but
// for those a source gave exactly as stored (see UseStoredStrings).
#include <cstdint>
#include <string>
#include <vector>

class JointAnimData;
class K_String;
class MeshData;
class ModelDefinition;
class SkinData;

class ModelWriter {
public:
    // The definition's m_Version picks 12 or 13 counts and whether effects are written; the
    // counts written are the stored m_Counts, except those of sections the definition holds,
    // which are its record counts (the two reserved counts and a version 300/301 effect count
    // are written as stored). The name index is written from its stored block and values.
    static std::vector<uint8_t> BuildDefinition(const ModelDefinition& definition);
    static std::vector<uint8_t> BuildMesh(const MeshData& mesh);
    static std::vector<uint8_t> BuildJointAnim(const JointAnimData& data);
    static std::vector<uint8_t> BuildSkin(const SkinData& skin);

    static void AppendU32(std::vector<uint8_t>& out, uint32_t value);
    static void AppendF32(std::vector<uint8_t>& out, float value);
    static void AppendString(std::vector<uint8_t>& out, const K_String& text);
    // Each string written afterwards takes the next entry of stored, in order: an empty entry
    // writes the string in the wide form, any other is written as it stands (a narrow string or
    // one with units after its terminator, kept from a file). Null writes every string wide.
    static void UseStoredStrings(const std::vector<std::vector<uint8_t>>* stored);

    // Writes the bytes to a native (Linux) path, replacing any file there.
    static bool WriteFile(const std::string& nativePath, const std::vector<uint8_t>& bytes,
                          std::string* error = nullptr);
};
