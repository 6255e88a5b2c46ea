// kdata path: the saved parts of the path pool and of the pathing groups as editable text and
// back, read and written by the engine's own loaders and savers. One item a line:
//   kdata path dump paths FILE          FirstMarker n, then per path "Path index" followed by
//   kdata path build paths SRC FILE     its "Waypoint lx ly lz flags word dx dy dz x y z" lines
//   kdata path dump groups FILE         FirstMarker n, then per group "Group index speed x y z"
//   kdata path build groups SRC FILE    followed by its "Member handle" lines
//   kdata path plan GRID SX SY GX GY    plans from (SX, SY) to (GX, GY) (world units) on a map
//                                       drawn as text ('.' passable, '#' blocked, top row first,
//                                       one character a 2 x 2 cell, a letter a roadblock's cell,
//                                       in capitals a closed one) through the engine's finder
//   kdata path plan LEVEL CAT SX SY GX GY  the same on a level file's pathing category CAT (0 to
//                                       3, or its name), over its sector map and grid
// FirstMarker is the saved game's marker counter at the part's first marker. Items are in file
// order. Floats print with nine digits, or as their bits (0xXXXXXXXX) when that would not read
// back to the same bits. A refused file prints the loader's refusal line on stderr.
#include "kdata/KdataCommands.h"

#include "k_standard/K_File.h"
#include "formats/SectorMapDerive.h"
#include "k_standard/K_String.h"
#include "world/BitGrid.h"
#include "world/LevelMap.h"
#include "world/PathFinder.h"
#include "world/SectorMap.h"
#include "world/Path.h"
#include "world/PathingGroup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

const char* const kPathUsage =
    "  kdata path dump KIND FILE         a saved part as lines of text (KIND: paths, groups)\n"
    "  kdata path build KIND SRC FILE    a saved part from lines in the dump's form\n"
    "  kdata path plan GRID SX SY GX GY  a path on a drawn map: waypoints, sectors, length\n"
    "  kdata path plan LEVEL CATEGORY SX SY GX GY\n"
    "                                    the same on a level's pathing category (0 to 3)\n";

namespace kdata_path {

int Fail(const std::string& message) {
    return KdataFail("path", message);
}

std::string Vector(const K_Vector3& v) {
    return KdataFloatText(v.x) + " " + KdataFloatText(v.y) + " " + KdataFloatText(v.z);
}

bool ParseWord(const std::string& token, uint32_t& out) {
    char* end = nullptr;
    const long long v = std::strtoll(token.c_str(), &end, 0);
    if (!end || *end || token.empty() || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out = uint32_t(v);
    return true;
}

// One parsed line: its name and values, with the line number for messages.
struct Line {
    int number;
    std::string name;
    std::vector<std::string> values;
};

bool ReadLines(const std::string& source, std::vector<Line>& lines, std::string& error) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error = "cannot read " + source;
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        std::istringstream words(text);
        Line line{number, {}, {}};
        if (!(words >> line.name) || line.name[0] == '#') continue;
        for (std::string v; words >> v;) line.values.push_back(v);
        lines.push_back(line);
    }
    return true;
}

std::string At(const Line& line, const std::string& what) {
    return "line " + std::to_string(line.number) + ": " + what;
}

// Floats from values[first..first+count).
bool Floats(const Line& line, size_t first, size_t count, float* pOut) {
    for (size_t i = 0; i < count; ++i)
        if (!KdataParseFloat(line.values[first + i], pOut[i])) return false;
    return true;
}

int DumpPaths(K_File& file) {
    uint32_t counter = 0;
    // The marker byte is the counter's low byte: start the count there.
    uint8_t marker[5] = {};
    if (file.Read(marker, 5, 1)) counter = marker[4];
    file.Seek(0);
    const uint32_t first = counter;
    if (!InitPathPool(0.0f, 0.0f)) return Fail("cannot make the path pool");
    if (!LoadPathList(file, counter, nullptr)) return 1;
    std::printf("FirstMarker %u\n", first);
    for (Path* pPath = GetFirstActivePath(); pPath; pPath = GetNextActivePath(pPath)) {
        std::printf("Path %d\n", pPath->GetPoolIndex());
        for (PathWaypoint* p = pPath->FirstWaypoint(); p; p = p->GetNext())
            std::printf("Waypoint %s %u %u %s %s\n", Vector(p->m_LookAhead).c_str(), p->m_Flags,
                        p->m_Word, Vector(p->m_LegDirection).c_str(),
                        Vector(p->m_Position).c_str());
    }
    return 0;
}

int DumpGroups(K_File& file) {
    uint8_t marker[5] = {};
    uint32_t counter = file.Read(marker, 5, 1) ? marker[4] : 0;
    file.Seek(0);
    const uint32_t first = counter;
    gPathingGroupManager.Init();
    if (!gPathingGroupManager.Load(file, counter)) return 1;
    std::printf("FirstMarker %u\n", first);
    // Loading keeps the file's order in the active list.
    for (auto* pNode = gPathingGroupManager.GetActiveGroups().GetHeadNode(); pNode;
         pNode = pNode->m_pNext) {
        const PathingGroup* pGroup = pNode->m_Data;
        std::printf("Group %d %s %s\n", pGroup->m_PoolIndex, KdataFloatText(pGroup->m_Speed).c_str(),
                    Vector(pGroup->m_Centroid).c_str());
        for (auto* pMember = pGroup->m_Members.GetHeadNode(); pMember; pMember = pMember->m_pNext)
            std::printf("Member 0x%08X\n", pMember->m_Data);
    }
    return 0;
}

bool BuildPaths(const std::vector<Line>& lines, uint32_t& counter, std::string& error) {
    if (!InitPathPool(0.0f, 0.0f)) {
        error = "cannot make the path pool";
        return false;
    }
    Path* pPath = nullptr;
    for (const Line& line : lines) {
        if (line.name == "FirstMarker") {
            if (line.values.size() != 1 || !ParseWord(line.values[0], counter)) {
                error = At(line, "FirstMarker takes one number");
                return false;
            }
        } else if (line.name == "Path") {
            uint32_t index = 0;
            if (line.values.size() != 1 || !ParseWord(line.values[0], index) ||
                !(pPath = TakePathByIndex(int(index)))) {
                error = At(line, "Path takes a free pool index below 2000");
                return false;
            }
        } else if (line.name == "Waypoint") {
            float look[3], leg[3], at[3];
            uint32_t flags = 0, word = 0;
            if (!pPath || line.values.size() != 11 || !Floats(line, 0, 3, look) ||
                !ParseWord(line.values[3], flags) || !ParseWord(line.values[4], word) ||
                !Floats(line, 5, 3, leg) || !Floats(line, 8, 3, at)) {
                error = At(line, "Waypoint takes 3 floats, 2 words and 6 floats, after a Path");
                return false;
            }
            PathWaypoint* p = pPath->AppendWaypoint(K_Vector3(at[0], at[1], at[2]));
            if (!p) {
                error = At(line, "more than 40000 waypoints");
                return false;
            }
            p->m_LookAhead = K_Vector3(look[0], look[1], look[2]);
            p->m_Flags = flags;
            p->m_Word = word;
            p->m_LegDirection = K_Vector3(leg[0], leg[1], leg[2]);
        } else {
            error = At(line, "unknown item " + line.name);
            return false;
        }
    }
    return true;
}

struct GroupText {
    int index;
    float speed;
    float centre[3];
    std::vector<uint32_t> members;
};

bool BuildGroups(const std::vector<Line>& lines, uint32_t& counter, std::string& error) {
    std::vector<GroupText> groups;
    for (const Line& line : lines) {
        if (line.name == "FirstMarker") {
            if (line.values.size() != 1 || !ParseWord(line.values[0], counter)) {
                error = At(line, "FirstMarker takes one number");
                return false;
            }
        } else if (line.name == "Group") {
            GroupText g{};
            uint32_t index = 0;
            if (line.values.size() != 5 || !ParseWord(line.values[0], index) ||
                index >= kPathingGroupPoolSize || !Floats(line, 1, 1, &g.speed) ||
                !Floats(line, 2, 3, g.centre)) {
                error = At(line, "Group takes a pool index below 500, a speed and a centre");
                return false;
            }
            g.index = int(index);
            groups.push_back(g);
        } else if (line.name == "Member") {
            uint32_t handle = 0;
            if (groups.empty() || line.values.size() != 1 || !ParseWord(line.values[0], handle)) {
                error = At(line, "Member takes one handle, after a Group");
                return false;
            }
            groups.back().members.push_back(handle);
        } else {
            error = At(line, "unknown item " + line.name);
            return false;
        }
    }
    gPathingGroupManager.Init();
    // Taking puts a group at the head of the active list, which is saved head first.
    for (size_t i = groups.size(); i-- > 0;) {
        PathingGroup* pGroup = gPathingGroupManager.TakeGroupByIndex(groups[i].index);
        if (!pGroup) {
            error = "group " + std::to_string(groups[i].index) + " given twice";
            return false;
        }
        pGroup->m_Speed = groups[i].speed;
        pGroup->m_Centroid =
            K_Vector3(groups[i].centre[0], groups[i].centre[1], groups[i].centre[2]);
        for (uint32_t handle : groups[i].members) pGroup->m_Members.AddTail(handle);
    }
    return true;
}

int Dump(const std::string& kind, const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    const int result = kind == "paths" ? DumpPaths(file) : DumpGroups(file);
    if (result) return result;
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the part in " + path);
    return 0;
}

int Build(const std::string& kind, const std::string& source, const std::string& path) {
    std::vector<Line> lines;
    std::string error;
    if (!ReadLines(source, lines, error)) return Fail(error);
    uint32_t counter = 0;
    const bool built =
        kind == "paths" ? BuildPaths(lines, counter, error) : BuildGroups(lines, counter, error);
    if (!built) return Fail(source + ": " + error);
    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    const int saved =
        kind == "paths" ? SavePathList(file, counter) : gPathingGroupManager.Save(file, counter);
    if (!saved || !file.Close()) return Fail("cannot write " + path);
    return 0;
}

// The drawn map's rows, top row first.
bool ReadRows(const std::string& source, std::vector<std::string>& rows, std::string& error) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error = "cannot read " + source;
        return false;
    }
    for (std::string row; std::getline(in, row);) {
        if (!row.empty() && row.back() == '\r') row.pop_back();
        if (!row.empty()) rows.push_back(row);
    }
    return true;
}

int PlanOn(const SectorMap& map, const BitGrid& grid, const float* coordinates);

int Plan(int argc, char** argv) {
    std::vector<std::string> rows;
    std::string error;
    if (!ReadRows(argv[0], rows, error)) return Fail(error);
    DrawnPassability drawn;
    if (!ReadDrawnPassability(rows, drawn, error)) return Fail(std::string(argv[0]) + ": " + error);
    const uint32_t width = drawn.width, height = drawn.height;
    const std::vector<bool>& passable = drawn.passable;
    float coordinates[4];
    for (int i = 0; i < 4; ++i)
        if (!KdataParseFloat(argv[1 + i], coordinates[i]))
            return Fail("not a number: " + std::string(argv[1 + i]));
    (void)argc;
    SectorMapSource source;
    if (!DeriveSectorMap(width, height, passable, drawn.roadblocks, source))
        return Fail("the map has too many sectors");
    const std::vector<uint8_t> block = WriteSectorMapBlock(source);
    // The sector map loads from a file, as the level's does.
    std::random_device entropy;
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("kdata-path-" + std::to_string(entropy()) + ".bin");
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        if (!out) return Fail("cannot write " + scratch.string());
    }
    SectorMap map;
    K_File file;
    const int loaded = file.Open(KdataEnginePath(scratch.string()).GetWide()) && map.Load(file);
    file.Close();
    std::filesystem::remove(scratch);
    if (!loaded) return Fail("the derived sector map did not load");
    for (int32_t key : drawn.closedKeys) map.SetRoadblockOpen(key, 0);
    BitGrid grid;
    grid.m_Width = int32_t(width);
    grid.m_Height = int32_t(height);
    grid.m_Bits.Resize(width * height);
    for (uint32_t i = 0; i < width * height; ++i)
        if (passable[i]) grid.m_Bits.Set(i);
    std::printf("map %u x %u cells, %u sectors, %u areas\n", width, height, map.GetSectorCount(),
                map.GetAreaCount());
    for (int32_t key : drawn.closedKeys)
        std::printf("roadblock %c closed\n", char('a' + key - 1));
    return PlanOn(map, grid, coordinates);
}

// Plans on a level's pathing category: its sector map over its passability grid, the map's
// own size in world units.
int PlanOnLevel(char** argv) {
    float coordinates[4];
    for (int i = 0; i < 4; ++i)
        if (!KdataParseFloat(argv[2 + i], coordinates[i]))
            return Fail("not a number: " + std::string(argv[2 + i]));
    const std::string name = argv[1];
    int32_t category = -1;
    for (int32_t i = 0; i < int32_t(kPathingCategoryCount); ++i)
        if (name == std::to_string(i) || name == kPathingCategoryNames[i]) category = i;
    if (category < 0)
        return Fail("unknown pathing category \"" + name + "\" (0 to 3, or its name)");
    LevelMap level;
    if (!level.Load(KdataEnginePath(std::filesystem::absolute(argv[0]).string())))
        return Fail("\"" + std::string(argv[0]) + "\" does not load");
    const SectorMap* pMap = level.GetSectorMap(category);
    const PassabilityGrid* pCells = level.GetPassabilityGrid(category);
    if (!pMap || !pMap->GetSectorCount())
        return Fail(std::string(kPathingCategoryNames[category]) + " has no sector map");
    // A category without a grid (or a smaller one) has no passable cell outside it.
    BitGrid grid;
    grid.m_Width = pCells ? int32_t(pCells->m_Width) : 0;
    grid.m_Height = pCells ? int32_t(pCells->m_Height) : 0;
    grid.m_Bits.Resize(uint32_t(grid.m_Width * grid.m_Height));
    for (uint32_t y = 0; y < uint32_t(grid.m_Height); ++y)
        for (uint32_t x = 0; x < uint32_t(grid.m_Width); ++x)
            if (pCells->IsPassable(x, y)) grid.m_Bits.Set(x + y * uint32_t(grid.m_Width));
    std::printf("%s\n", kPathingCategoryNames[category]);
    std::printf("map %u x %u cells, %u sectors, %u areas, grid %d x %d\n", pMap->GetWidth(),
                pMap->GetHeight(), pMap->GetSectorCount(), pMap->GetAreaCount(), grid.m_Width,
                grid.m_Height);
    return PlanOn(*pMap, grid, coordinates);
}

int PlanOn(const SectorMap& map, const BitGrid& grid, const float* coordinates) {
    const float worldWidth = 2.0f * float(map.GetWidth()),
                worldHeight = 2.0f * float(map.GetHeight());
    if (!InitPathPool(worldWidth, worldHeight)) return Fail("cannot make the path pool");
    SectorPathFinder finder(&map, &grid, worldWidth, worldHeight);
    const K_Vector3 start(coordinates[0], coordinates[1], 0.0f);
    const K_Vector3 goal(coordinates[2], coordinates[3], 0.0f);
    finder.ResetSectorsExpanded();
    Path* pPath = Path::Create(start, goal, &finder, 0);
    std::printf("sectors expanded %u\n", finder.GetSectorsExpanded());
    if (!pPath) {
        std::printf("no path\n");
        return 1;
    }
    for (PathWaypoint* p = pPath->FirstWaypoint(); p; p = p->GetNext())
        std::printf("waypoint %s %s\n", KdataFloatText(p->m_Position.x).c_str(),
                    KdataFloatText(p->m_Position.y).c_str());
    std::printf("length %s\n", KdataFloatText(pPath->GetLength(start)).c_str());
    Path::Release(pPath);
    return 0;
}

} // namespace kdata_path

int RunPathCommand(int argc, char** argv) {
    using namespace kdata_path;
    if (argc < 3) {
        std::fprintf(stderr, "%s", kPathUsage);
        return 2;
    }
    const std::string command = argv[0];
    if (command == "plan") {
        if (argc != 6 && argc != 7) {
            std::fprintf(stderr, "%s", kPathUsage);
            return 2;
        }
        const int result = argc == 6 ? Plan(argc - 1, argv + 1) : PlanOnLevel(argv + 1);
        ShutdownPathPool();
        return result;
    }
    const std::string kind = argv[1];
    if (kind != "paths" && kind != "groups") {
        std::fprintf(stderr, "kdata path: unknown kind \"%s\" (paths, groups)\n", kind.c_str());
        return 2;
    }
    int result = 2;
    if (command == "dump" && argc == 3)
        result = Dump(kind, argv[2]);
    else if (command == "build" && argc == 4)
        result = Build(kind, argv[2], argv[3]);
    else
        std::fprintf(stderr, "%s", kPathUsage);
    gPathingGroupManager.Shutdown();
    ShutdownPathPool();
    return result;
}
