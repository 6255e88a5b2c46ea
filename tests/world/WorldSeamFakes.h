/*
 * Lets world code run against plain in-memory data. A test creates a FakeWorld, which points the
 * global seams at its members, then sets their public fields, runs the code and reads back what
 * was recorded. Opaque pointers handed out for models, effects, images and projectiles are really
 * addresses or numbers of the fakes' own records, so they mean something only to these fakes. The
 * object services reach the terrain and render fakes through the global seams, so those must be
 * installed too. Observers are held by bare pointer and stay the test's to keep alive.
 */
#pragma once
// Recording fakes of the world model's seams: a terrain with settable heights and cover, players
// with alliances, exposure and set-up slots, units, buildings and magic objects as plain sight
// objects, and a presentation that counts minimap redraws. FakeWorld installs them all and puts
// the empty world back when it goes.
#include "world/SightObject.h"
#include "world/WorldSeams.h"

#include "k_standard/K_OrientedBox.h"

#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace world_fakes {

// A unit, building or magic object as the fog sees it.
class FakeObserver : public SightObject {
public:
    // The handle is acquired at once, so GetUnitByHandle can find the observer. In slot 3 the
    // first handle is 0x4003.
    FakeObserver(uint32_t slot, uint32_t kind, int player) : m_Player(player) {
        InitId(slot, kind);
        AcquireHandle();
    }
    float GetCoverSightFactor() override { return m_CoverFactor; }
    // Moves the sight position directly, without UpdateSightPosition, so it follows even while
    // m_HoldSightPosition is set. A radius of 40 gives 20 cells.
    void Place(float x, float y, float radius) {
        m_Position = K_Vector3(x, y, 0.0f);
        m_SightPosition = m_Position;
        SetSightRadius(radius);
    }

    int m_Player;
    float m_CoverFactor = 1.0f;
    int m_IgnoresCover = 0;
    int m_Inactive = 0;
};

class FakeTerrain : public TerrainSeam {
public:
    // Call this first: it gives every other method its arrays, one entry per vertex, row after
    // row. It flattens the ground, removes the cover and empties the visible list, so Randomise
    // and ShowAllVertices have to come after it.
    void Resize(int32_t w, int32_t h) {
        m_W = w;
        m_H = h;
        m_Heights.assign(size_t(w * h), 0.0f);
        m_Cover.assign(size_t(w * h), 0);
        m_FogColours.assign(size_t(w * h), 0u);
        m_Visible.clear();
    }
    // Heights 0..maxHeight and cover on coverPercent of the vertices, from a fixed seed.
    void Randomise(uint32_t seed, float maxHeight, int coverPercent) {
        K_Random random;
        random.Seed(seed);
        for (size_t k = 0; k < m_Heights.size(); ++k) {
            m_Heights[k] = float(random.NextBelow(1000)) * maxHeight / 1000.0f;
            m_Cover[k] = int(random.NextBelow(100)) < coverPercent;
        }
    }
    // Lists the vertices of the current size, so it has to be called again after a Resize.
    void ShowAllVertices() {
        m_Visible.clear();
        for (int32_t k = 0; k < m_W * m_H; ++k) m_Visible.push_back(uint32_t(k));
    }

    int32_t GetVertexColumns() override { return m_W; }
    int32_t GetVertexRows() override { return m_H; }
    // Vertices stand two world units apart, and w columns have w - 1 gaps: 5 columns span 8 units.
    float GetWorldWidth() override { return 2.0f * float(m_W - 1); }
    float GetWorldHeight() override { return 2.0f * float(m_H - 1); }
    // The nearest vertex's height, inside the grid.
    float GetHeight(float x, float y) override {
        // Halving turns world units into columns and the added 0.5 rounds to the nearest: x = 2.9
        // gives 1.95 and so column 1, x = 3 gives column 2.
        int32_t cx = int32_t(x * 0.5f + 0.5f), cy = int32_t(y * 0.5f + 0.5f);
        if (!(x >= 0.0f)) cx = 0;
        if (!(y >= 0.0f)) cy = 0;
        // Points past the far edge take the height of the edge vertex, so the index below stays
        // inside the array for a terrain of at least one vertex.
        if (cx > m_W - 1) cx = m_W - 1;
        if (cy > m_H - 1) cy = m_H - 1;
        return m_Heights[size_t(cy * m_W + cx)];
    }
    // The checked access throws on a vertex outside the grid, so a wrong index in the code under
    // test surfaces as an exception instead of a stray read.
    float GetVertexHeight(uint32_t vertex) override { return m_Heights.at(vertex); }
    int IsCoverVertex(uint32_t vertex) override { return m_Cover.at(vertex); }
    // The same heights and cover in place, when m_OfferView is set (the cover as bits).
    TerrainVertexView GetVertexView() override {
        if (!m_OfferView) return {};
        // One word more than the whole words needed, which covers a remainder and keeps the array
        // from being empty. Vertex 37 is bit 5 of word 1.
        m_CoverWords.assign(m_Cover.size() / 32 + 1, 0u);
        for (size_t k = 0; k < m_Cover.size(); ++k)
            if (m_Cover[k]) m_CoverWords[k / 32] |= 1u << (k % 32);
        TerrainVertexView view;
        view.m_pHeights = reinterpret_cast<const uint8_t*>(m_Heights.data());
        view.m_Stride = uint32_t(sizeof(float));
        view.m_VertexCount = uint32_t(m_Heights.size());
        view.m_pCoverWords = m_CoverWords.data();
        view.m_CoverCount = uint32_t(m_Cover.size());
        return view;
    }
    void SetVertexFogColour(uint32_t vertex, uint32_t argb) override {
        // An invalid vertex throws here, before the count goes up, so m_FogColourWrites holds only
        // writes that took place.
        m_FogColours.at(vertex) = argb;
        ++m_FogColourWrites;
    }
    // Hands out at most nine vertices a call, starting at first. With 20 visible, starts of 0, 9
    // and 18 give 9, 9 and 2, and a start at or past the end gives 0. The caller advances by the
    // returned count.
    int GetVisibleVertices(int first, uint32_t* pIndexes) override {
        int n = 0;
        for (size_t k = size_t(first); k < m_Visible.size() && n < 9; ++k) pIndexes[n++] = m_Visible[k];
        return n;
    }
    void GetLevelFogColour(float* pRgb) override {
        pRgb[0] = m_FogRgb[0];
        pRgb[1] = m_FogRgb[1];
        pRgb[2] = m_FogRgb[2];
    }
    float GetLevelFogShadeBase() override { return m_ShadeBase; }
    int32_t GetClimate() override { return m_Climate; }
    // Only x decides, so the water is a half plane. The region is written only for a point in the
    // water.
    int GetWaterRegionAt(float x, float, int32_t& region) override {
        if (x >= m_WaterFromX) {
            region = m_WaterRegion;
            return 1;
        }
        return 0;
    }
    void SetCoverBit(uint32_t vertex) override { m_Cover.at(vertex) = 1; }
    void ClearCoverBit(uint32_t vertex) override { m_Cover.at(vertex) = 0; }
    // Just notes the object. The cover array stays as it is, unlike with the two methods above.
    void RemoveCover(WorldObject* pObject) override { m_CoverRemoved.push_back(pObject); }

    int32_t m_W = 0, m_H = 0;
    std::vector<float> m_Heights;
    std::vector<int> m_Cover;
    int m_OfferView = 0;
    std::vector<uint32_t> m_CoverWords;
    std::vector<uint32_t> m_FogColours;
    std::vector<uint32_t> m_Visible;
    int m_FogColourWrites = 0;
    float m_FogRgb[3] = {0.5f, 0.25f, 0.125f};
    float m_ShadeBase = 0.25f;
    int32_t m_Climate = 0;
    float m_WaterFromX = 1.0e9f; // points from this x on lie in water region m_WaterRegion
    int32_t m_WaterRegion = 0;
    std::vector<WorldObject*> m_CoverRemoved;
};

// Units and magic objects per player; logs "u<p>" for each walk of a player's units and "s<p>"
// for each selection question.
class FakeUnits : public UnitSeam {
public:
    // Only the start of a walk is logged, so the number of "u" entries counts walks and not units
    // visited.
    SightObject* GetFirstPlayerUnit(int player, int& cursor) override {
        m_Log.push_back(std::string(1, 'u') += std::to_string(player));
        cursor = 0;
        return Walk(m_Units, player, cursor);
    }
    SightObject* GetNextPlayerUnit(int player, int& cursor) override {
        return Walk(m_Units, player, cursor);
    }
    SightObject* GetFirstPlayerMagicObject(int player, int& cursor) override {
        cursor = 0;
        return Walk(m_MagicObjects, player, cursor);
    }
    SightObject* GetNextPlayerMagicObject(int player, int& cursor) override {
        return Walk(m_MagicObjects, player, cursor);
    }
    int GetUnitPlayer(SightObject* pUnit) override {
        // The cast needs every sight object passed in to be a FakeObserver. The same holds for the
        // other questions about a unit or building.
        return static_cast<FakeObserver*>(pUnit)->m_Player;
    }
    int IgnoresCover(SightObject* pUnit) override {
        return static_cast<FakeObserver*>(pUnit)->m_IgnoresCover;
    }
    int IsInactive(SightObject* pUnit) override {
        return static_cast<FakeObserver*>(pUnit)->m_Inactive;
    }
    // Compares the whole handle with its generation, so the handle of an earlier tenant of the
    // slot finds nothing. Inactive units are found like others.
    SightObject* GetUnitByHandle(uint16_t handle) override {
        for (FakeObserver* p : m_Units)
            if (p->GetHandle() == handle) return p;
        return nullptr;
    }
    int HasSelection(int player) override {
        m_Log.push_back(std::string(1, 's') += std::to_string(player));
        // The player indexes a table of ten directly, so it must be 0 to 9.
        return m_Selected[player];
    }

    // The cursor is the next entry to look at and moves on before the comparison, so the following
    // call resumes behind the unit just returned. For players 1, 2, 1 a walk for player 1 returns
    // the first entry with the cursor at 1, then the third with the cursor at 3, then null.
    static SightObject* Walk(std::vector<FakeObserver*>& list, int player, int& cursor) {
        while (cursor < int(list.size())) {
            FakeObserver* p = list[size_t(cursor++)];
            if (p->m_Player == player) return p;
        }
        return nullptr;
    }

    // Projectiles: each creation and launch is recorded.
    struct Thrown {
        int32_t type;
        int player;
        uint16_t source;
        int32_t mode;
        K_Vector3 start, velocity;
    };
    Projectile* CreateProjectile(int32_t type, int player, uint16_t source, int32_t mode) override {
        // A refusal leaves no record, so m_Thrown lists only projectiles that the caller really
        // got.
        if (m_RefuseProjectiles) return nullptr;
        m_Thrown.push_back({type, player, source, mode, K_Vector3(), K_Vector3()});
        // The pointer is the record's number counted from 1, not an address. It is therefore never
        // null and stays valid when the vector grows, but it must not be dereferenced.
        return reinterpret_cast<Projectile*>(m_Thrown.size());
    }
    void LaunchProjectile(Projectile* pProjectile, const K_Vector3& start,
                          const K_Vector3& velocity) override {
        // Turns the number back into an index. A null pointer wraps to a huge index, and the
        // checked access throws.
        Thrown& t = m_Thrown.at(reinterpret_cast<size_t>(pProjectile) - 1);
        t.start = start;
        t.velocity = velocity;
    }

    std::vector<Thrown> m_Thrown;
    int m_RefuseProjectiles = 0;
    std::vector<FakeObserver*> m_Units;
    std::vector<FakeObserver*> m_MagicObjects;
    int m_Selected[10] = {};
    std::vector<std::string> m_Log;
};

class FakePlayers : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return m_Active[player]; }
    // The table is read in one direction only: setting m_Allied[1][2] does not make 2 allied with
    // 1. A player isn't allied with itself either unless the test says so.
    int AreAllied(int player, int other) override { return m_Allied[player][other]; }
    int GetExposureState(int player) override { return m_Exposure[player]; }
    int GetSetupSlotTeam(int player) override { return m_Team[player]; }
    int GetLocalPlayer() override { return m_Local; }
    SightObject* GetFirstPlayerBuilding(int player, int& cursor) override {
        cursor = 0;
        // Uses the same walker as the units, so buildings come in list order and the cursor
        // follows the same rules.
        return FakeUnits::Walk(m_Buildings, player, cursor);
    }
    SightObject* GetNextPlayerBuilding(int player, int& cursor) override {
        return FakeUnits::Walk(m_Buildings, player, cursor);
    }
    int GetBuildingPlayer(SightObject* pBuilding) override {
        return static_cast<FakeObserver*>(pBuilding)->m_Player;
    }

    int m_Active[10] = {};
    int m_Allied[10][10] = {};
    int m_Exposure[10] = {};
    int m_Team[10] = {};
    int m_Local = 0;
    std::vector<FakeObserver*> m_Buildings;
};

class FakePresentation : public PresentationSeam {
public:
    // Each entry is one redraw request, so the size gives their number and the values show which
    // were forced.
    void RefreshMiniMap(int forced) override { m_Refreshes.push_back(forced); }
    int GetFrameRate() override { return m_FrameRate; }

    std::vector<int> m_Refreshes;
    int m_FrameRate = 30;
};

// Models by name: a name in m_Failing fails to load; every model has the attach boxes and bones
// set here. Loads and frees are recorded.
class FakeModels : public ModelSeam {
public:
    struct Model {
        std::string name;
        WorldObject* pOwner = nullptr;
        // A count and not a flag, so a model freed twice shows up as 2.
        int freed = 0;
        uint32_t placedAt = 0;
        int skin = -1;
    };
    ModelInstance* LoadModel(const K_String& name) override {
        // A name without narrow text is treated as the empty string, since a std::string can't be
        // built from null.
        const std::string text = name.GetNarrow() ? name.GetNarrow() : "";
        for (const std::string& failing : m_Failing)
            if (failing == text) return nullptr;
        // Each model is allocated on its own, so the address given out stays valid as the list
        // grows. A name that fails returns before this and leaves no entry.
        m_Models.push_back(std::make_unique<Model>());
        m_Models.back()->name = text;
        return reinterpret_cast<ModelInstance*>(m_Models.back().get());
    }
    // The record outlives the free, so a test can still inspect the model afterwards.
    void FreeModel(ModelInstance* pModel) override { Get(pModel).freed++; }
    void SetOwner(ModelInstance* pModel, WorldObject* pOwner) override { Get(pModel).pOwner = pOwner; }
    void Place(ModelInstance* pModel, uint32_t time, const K_Vector3&, const K_Quaternion&) override {
        // Keeps only the time of the latest placement. Position and rotation are dropped.
        Get(pModel).placedAt = time;
    }
    // The first entry with this kind and index wins, whichever model asks. When there is none, box
    // is left untouched.
    int GetAttachPoint(ModelInstance*, int kind, int index, AttachBox& box) override {
        for (const auto& a : m_Attach)
            if (a.kind == kind && a.index == index) {
                box = a.box;
                return 1;
            }
        return 0;
    }
    int GetBoneCount(ModelInstance*) override { return int(m_Bones.size()); }
    void GetBonePosition(ModelInstance*, int bone, K_Vector3& out) override {
        out = m_Bones.at(size_t(bone));
    }
    void SetSkin(ModelInstance* pModel, int skin) override { Get(pModel).skin = skin; }

    // Valid only for pointers that came from LoadModel of this fake.
    static Model& Get(ModelInstance* pModel) { return *reinterpret_cast<Model*>(pModel); }

    struct Attach {
        int kind, index;
        AttachBox box;
    };
    std::vector<std::unique_ptr<Model>> m_Models;
    std::vector<std::string> m_Failing;
    std::vector<Attach> m_Attach;
    std::vector<K_Vector3> m_Bones;
};

// Effects and images; every call is recorded.
class FakeWorldRender : public WorldRenderSeam {
public:
    struct FakeEffect {
        int32_t id;
        K_Vector3 position;
        int stopped = 0;
        // Starts at a negative value, so a test can tell an intensity that was never set from one
        // set to 0.
        float intensity = -1.0f;
    };
    struct FakeImage {
        WorldObject* pObject;
        int destroyed = 0;
        ModelInstance* pOldModel = nullptr;
        int32_t type = -1;
        std::vector<int> draws; // lighting flags
    };
    Effect* CreateEffect(int32_t id, Effect**) override {
        // Creation succeeds every time. The second argument is ignored, so the caller's pointer is
        // set only through the return value.
        m_Effects.push_back(std::make_unique<FakeEffect>());
        m_Effects.back()->id = id;
        return reinterpret_cast<Effect*>(m_Effects.back().get());
    }
    void SetEffectPosition(Effect* pEffect, const K_Vector3& p) override { E(pEffect).position = p; }
    void StopEffect(Effect* pEffect) override { E(pEffect).stopped = 1; }
    // Effects run on for good here, even after StopEffect, which only marks the record.
    int HasEffectEnded(Effect*) override { return 0; }
    void SetEffectIntensity(Effect* pEffect, float v) override { E(pEffect).intensity = v; }
    float GetRainFraction() override { return m_Rain; }
    VisualObject* CreateStaticImage(WorldObject* pObject) override {
        m_Images.push_back(std::make_unique<FakeImage>());
        m_Images.back()->pObject = pObject;
        return reinterpret_cast<VisualObject*>(m_Images.back().get());
    }
    // The image is only marked, so its record and any pointer to it last as long as the fake.
    void DestroyImage(VisualObject* pImage) override { I(pImage).destroyed = 1; }
    void SetImageOldModel(VisualObject* pImage, ModelInstance* pOld) override {
        I(pImage).pOldModel = pOld;
    }
    void SetImageType(VisualObject* pImage, int32_t type) override { I(pImage).type = type; }
    int IsImageMarkedVisible(VisualObject*) override { return m_MarkedVisible; }
    int ImageNeedsBlending(VisualObject*) override { return 0; }
    // Recorded twice: the image keeps the lighting flag of each of its draws, and m_DrawOrder
    // keeps the order across all images by their object.
    void DrawImage(VisualObject* pImage, int lighting) override {
        I(pImage).draws.push_back(lighting);
        m_DrawOrder.push_back(I(pImage).pObject);
    }
    void BeginSceneryPass() override { ++m_Passes; }

    static FakeEffect& E(Effect* p) { return *reinterpret_cast<FakeEffect*>(p); }
    static FakeImage& I(VisualObject* p) { return *reinterpret_cast<FakeImage*>(p); }
    std::vector<int32_t> EffectIds() const {
        std::vector<int32_t> ids;
        for (const auto& e : m_Effects) ids.push_back(e->id);
        return ids;
    }

    std::vector<std::unique_ptr<FakeEffect>> m_Effects;
    std::vector<std::unique_ptr<FakeImage>> m_Images;
    std::vector<WorldObject*> m_DrawOrder;
    float m_Rain = 0.0f;
    int m_MarkedVisible = 1;
    int m_Passes = 0;
};

// The five placement lists as byte arrays laid out by hand; names by index.
class FakeLevel : public LevelSeam {
public:
    const uint8_t* GetStaticPlacements(int list, uint32_t& count) override {
        // The count is not derived from the bytes, so a test that fills m_Lists has to set
        // m_Counts to match. An empty list gives null. The pointer lasts until the list is
        // released or changed.
        count = m_Counts[list];
        return m_Lists[list].empty() ? nullptr : m_Lists[list].data();
    }
    void ReleaseStaticPlacements(int list) override {
        m_Lists[list].clear();
        m_Counts[list] = 0;
        m_Released.push_back(list);
    }
    void GetObjectName(int32_t index, K_String& name) override {
        // The name is emptied first, so an index that isn't listed yields an empty name and not
        // the caller's old text. If an index is listed twice, the last entry wins.
        name = K_String();
        for (const auto& n : m_Names)
            if (n.first == index) name.SetNarrow(n.second.c_str());
    }
    void AddNamedObject(const K_String& name, WorldObject* pObject) override {
        m_Named.push_back({name.GetNarrow() ? name.GetNarrow() : "", pObject});
    }

    std::vector<uint8_t> m_Lists[kStaticPlacementListCount];
    uint32_t m_Counts[kStaticPlacementListCount] = {};
    std::vector<int> m_Released;
    std::vector<std::pair<int32_t, std::string>> m_Names;
    std::vector<std::pair<std::string, WorldObject*>> m_Named;
};

// What objects ask of the world: units and buildings by slot (boxes for hit tests), sounds,
// projectiles, magic objects, effects, images, a flat ground with one normal, water from an x
// on, the weather and the game set-up. Everything asked is recorded.
class FakeObjectServices : public ObjectSeam {
public:
    struct Thing : WorldObject {
        int owner = 0;
        int dead = 0;
        int isProtected = 0;
        int alert = 0;
        float sightRange = 10.0f;
        K_Vector3 half = K_Vector3(1, 1, 1);
        // Ten in steps of 1 << 16, the same scale as the damage taken off it.
        int32_t hitPoints = 10 << 16;
        int killed = 0;
        std::vector<int32_t> damage;
    };
    struct Sound {
        int32_t event;
        K_Vector3 at;
        int twoD;
    };
    struct Launch {
        K_Vector3 start, target;
    };
    Thing& AddUnit(uint32_t slot, float x, float y) { return Add(m_UnitsBySlot, slot, x, y); }
    Thing& AddBuilding(uint32_t slot, float x, float y) { return Add(m_BuildingsBySlot, slot, x, y); }

    WorldObject* GetUnitBySlot(uint32_t slot) override { return Find(m_UnitsBySlot, slot); }
    int GetUnitOwner(WorldObject* p) override { return Of(p).owner; }
    int IsUnitDeadOrDying(WorldObject* p) override { return Of(p).dead; }
    int GetUnitHitBox(WorldObject* p, K_OrientedBox& box) override { return BoxOf(p, box); }
    int IsUnitProtected(WorldObject* p) override { return Of(p).isProtected; }
    void KillUnit(WorldObject* p) override { Of(p).killed = 1; }
    // Only the return value reports a kill: neither dead nor killed is set here. Three hits of 4
    // << 16 on a fresh unit leave 6, 2 and then -2 steps, so the third returns 1. The two vectors
    // are ignored.
    int DamageUnit(WorldObject* p, int32_t amount, const K_Vector3&, const K_Vector3&) override {
        Thing& t = Of(p);
        t.damage.push_back(amount);
        t.hitPoints -= amount;
        return t.hitPoints <= 0;
    }
    int IsInAlertAnimState(WorldObject* p) override { return Of(p).alert; }
    float GetUnitSightRange(WorldObject* p) override { return Of(p).sightRange; }
    WorldObject* CreateUnit(int32_t type, int player, const K_Vector3& at, const K_Quaternion& q) override {
        m_Created.push_back({type, player, at, q});
        // Every call returns the same object, so creations can be told apart only by their entries
        // in m_Created.
        return &m_Creature;
    }
    void StartAmbientCreature(WorldObject*, float height, uint32_t now) override {
        m_Creatures.push_back({height, now});
    }
    WorldObject* GetBuildingBySlot(uint32_t slot) override { return Find(m_BuildingsBySlot, slot); }
    int GetBuildingOwner(WorldObject* p) override { return Of(p).owner; }
    int IsBuildingDestroyed(WorldObject* p) override { return Of(p).dead; }
    // Each building has exactly one box, and the index passed to GetBuildingHitBox is ignored.
    int GetBuildingHitBoxCount(WorldObject*) override { return 1; }
    int GetBuildingHitBox(WorldObject* p, int, K_OrientedBox& box) override { return BoxOf(p, box); }
    void AddBuildingHitPoints(WorldObject* p, int32_t amount) override {
        Of(p).hitPoints += amount;
        // Stored with the sign turned, so damage reads as positive for buildings as for units:
        // adding -3 points records 3, and a repair records a negative number.
        Of(p).damage.push_back(-amount);
    }
    int32_t GetBuildingHitPoints(WorldObject* p) override { return Of(p).hitPoints; }
    void LaunchProjectileAt(Projectile*, const K_Vector3& start, const K_Vector3& target) override {
        m_Launches.push_back({start, target});
    }
    void CreateMagicObject(int32_t type, int player, const K_Vector3& at) override {
        // Shares the record type of the units, with a default rotation because the call passes
        // none.
        m_Magic.push_back({type, player, at, K_Quaternion()});
    }
    int32_t PlayEventAt(int32_t event, const K_Vector3& at, float) override {
        m_Sounds.push_back({event, at, 0});
        m_Playing.insert(int32_t(m_Sounds.size()));
        // The handle is the sound's place in m_Sounds counted from 1, so it is never 0.
        // Two-dimensional sounds use up places too: after one of them, the next placed sound gets
        // handle 2.
        return int32_t(m_Sounds.size());
    }
    void PlayEvent2D(int32_t event) override { m_Sounds.push_back({event, K_Vector3(), 1}); }
    int IsSoundPlaying(int32_t handle) override { return m_Playing.count(handle) != 0; }
    // The stop is recorded even for a handle that isn't playing. A sound counts as playing until
    // this call or until the test takes it out of m_Playing.
    void StopSound(int32_t handle, float) override {
        m_Stopped.push_back(handle);
        m_Playing.erase(handle);
    }
    void SetEffectTrailValue(Effect*, float value) override { m_TrailValues.push_back(value); }
    // Made by the render fake, which records their destruction.
    VisualObject* CreateObjectImage(WorldObject* pObject) override {
        m_Images.push_back(pObject);
        // Goes through the global seam, and ImageIntersectsRay later reads the result as a
        // FakeImage. The installed render seam must therefore be FakeWorldRender.
        return GetWorldRenderSeam().CreateStaticImage(pObject);
    }
    int ImageHasModel(VisualObject*) override { return m_ImagesHaveModels; }
    void CutImageLink(VisualObject* pImage) override { m_CutImages.push_back(pImage); }
    // A ray hits the images of the objects listed here.
    int ImageIntersectsRay(VisualObject* pImage, const K_Vector3&, const K_Vector3&) override {
        for (WorldObject* p : m_HitByRay)
            if (FakeWorldRender::I(pImage).pObject == p) return 1;
        return 0;
    }
    void UpdateObjectImages(uint32_t now) override { m_ImageUpdates.push_back(now); }
    void GetHeightAndNormal(float x, float y, float& height, K_Vector3& normal) override {
        // The height follows the installed terrain, but the normal is one fixed value that does
        // not follow its slopes.
        height = GetTerrainSeam().GetHeight(x, y);
        normal = m_Normal;
    }
    // This shore is separate from the terrain fake's own m_WaterFromX, so a test that needs both
    // to agree has to set both.
    int IsWaterAt(float x, float) override { return x >= m_WaterFromX; }
    int GetWaterLevelAt(float x, float, float& surface) override {
        // The surface is written on dry land as well, so the return value is what tells whether
        // there is water.
        surface = m_WaterSurface;
        return x >= m_WaterFromX;
    }
    int32_t GetHumidity() override { return m_Humidity; }
    int32_t GetRainThreshold() override { return m_RainThreshold; }
    float GetRainAmount() override { return m_RainAmount; }
    float GetMaxRainAmount() override { return m_MaxRainAmount; }
    int32_t GetRiceGrowthOption() override { return m_GrowthOption; }
    // Kind 1 has as many points as m_LooseBones has entries. Any other kind has one.
    int GetAttachPointCount(ModelInstance*, int kind) override { return kind == 1 ? int(m_LooseBones.size()) : 1; }
    int GetAttachBone(ModelInstance*, int index, int& bone) override {
        bone = m_LooseBones.at(size_t(index));
        return 1;
    }
    void AddObjectMarker(const K_Vector3& at) override { m_Markers.push_back(at); }
    // The rice pass: frames 0, 1, 2 at u = 0.25 x frame, v = 0.5, 0.25 x 0.5 in size. The look of
    // a field is its m_RiceLookOf entry by x (1 by default); draws are recorded.
    int LoadRiceAnimation(float* pU, float* pV, float& width, float& height) override {
        // Writes three entries to each array, so both must have room for them: u is 0, 0.25 and
        // 0.5.
        for (int i = 0; i < 3; ++i) pU[i] = 0.25f * float(i), pV[i] = 0.5f;
        width = 0.25f, height = 0.5f;
        return m_RiceMaterials;
    }
    int BeginRicePass(int snowy) override {
        m_RicePasses.push_back(snowy);
        return m_RiceMaterials;
    }
    void DrawRiceQuads(const RiceVertex* pVertices, const uint16_t* pIndices, uint32_t quads) override {
        m_RiceBatches.push_back(quads);
        // A quad is four vertices and six indices. Vertices pile up over all batches while the
        // indices are replaced by each one: batches of 3 and 2 quads leave 20 vertices but only
        // the last 12 indices.
        m_RiceVertices.insert(m_RiceVertices.end(), pVertices, pVertices + 4 * quads);
        m_RiceIndices.assign(pIndices, pIndices + 6 * quads);
    }
    void EndRicePass() override { ++m_RicePassesEnded; }
    uint32_t GetFogColour() override { return 0x00336699; }
    int IsExpansionGame() override { return m_Expansion; }
    int RefreshImageRiceLook(VisualObject* pImage, K_Vector3& position) override {
        position = FakeWorldRender::I(pImage).pObject->m_Position;
        // The result is 3 from m_NoRiceFromX on and 1 before it. The position handed back is that
        // of the image's object at the time of the call.
        return position.x >= m_NoRiceFromX ? 3 : 1;
    }
    const uint8_t* GetObjectPlacements(int list, uint32_t& count) override {
        count = m_PlacementCounts[list];
        return m_Placements[list].empty() ? nullptr : m_Placements[list].data();
    }
    void ReleaseObjectPlacements(int list) override {
        // Works like the release in FakeLevel, except that no record of it is kept.
        m_Placements[list].clear();
        m_PlacementCounts[list] = 0;
    }

    struct Created {
        int32_t type;
        int player;
        K_Vector3 at;
        K_Quaternion rotation;
    };
    std::vector<std::unique_ptr<Thing>> m_UnitsBySlot, m_BuildingsBySlot;
    // A plain WorldObject and not a Thing, so it must not be passed to the unit methods that read
    // a Thing's fields.
    WorldObject m_Creature;
    std::vector<Created> m_Created, m_Magic;
    std::vector<std::pair<float, uint32_t>> m_Creatures;
    std::vector<Launch> m_Launches;
    std::vector<Sound> m_Sounds;
    std::set<int32_t> m_Playing;
    std::vector<int32_t> m_Stopped;
    std::vector<float> m_TrailValues;
    std::vector<WorldObject*> m_Images;
    std::vector<VisualObject*> m_CutImages;
    std::vector<WorldObject*> m_HitByRay;
    std::vector<uint32_t> m_ImageUpdates;
    std::vector<K_Vector3> m_Markers;
    std::vector<int> m_LooseBones;
    int m_RiceMaterials = 1;
    int m_Expansion = 0;
    float m_NoRiceFromX = 1.0e9f;
    std::vector<int> m_RicePasses;
    int m_RicePassesEnded = 0;
    std::vector<uint32_t> m_RiceBatches;
    std::vector<RiceVertex> m_RiceVertices;
    std::vector<uint16_t> m_RiceIndices;
    int m_ImagesHaveModels = 1;
    K_Vector3 m_Normal = K_Vector3(0, 0, 1);
    float m_WaterFromX = 1.0e9f;
    float m_WaterSurface = 0.0f;
    int32_t m_Humidity = 0, m_RainThreshold = 50;
    float m_RainAmount = 0.0f, m_MaxRainAmount = 100.0f;
    int32_t m_GrowthOption = 2;
    std::vector<uint8_t> m_Placements[kObjectPlacementListCount];
    uint32_t m_PlacementCounts[kObjectPlacementListCount] = {};

private:
    // Slots skipped over stay null: adding slot 5 to an empty list makes six entries with 0 to 4
    // empty. References to other slots survive the growth because each Thing is allocated on its
    // own, but adding a slot again destroys its old Thing. InitId isn't called, so a test that
    // needs a handle must do that itself.
    Thing& Add(std::vector<std::unique_ptr<Thing>>& list, uint32_t slot, float x, float y) {
        if (list.size() <= slot) list.resize(slot + 1);
        list[slot] = std::make_unique<Thing>();
        list[slot]->m_Position = K_Vector3(x, y, 0.0f);
        return *list[slot];
    }
    static WorldObject* Find(std::vector<std::unique_ptr<Thing>>& list, uint32_t slot) {
        // A slot past the end and a gap in the list both give null.
        return slot < list.size() && list[slot] ? list[slot].get() : nullptr;
    }
    // The pointer must be a Thing made by Add and not null, since nothing is checked at run time.
    static Thing& Of(WorldObject* p) { return *static_cast<Thing*>(p); }
    static int BoxOf(WorldObject* p, K_OrientedBox& box) {
        // Built afresh from the current position, so the box moves with the object. It keeps the
        // default orientation. At (10, 20, 0) with the default half extents it reaches from 9 to
        // 11 in x.
        box = K_OrientedBox();
        box.m_Centre = p->m_Position;
        box.m_HalfExtents = Of(p).half;
        return 1;
    }
};

struct FakeWorld {
    FakeWorld() {
        // The order has to match the members of gWorldSeams. The object services hang on a pointer
        // of their own and are installed separately.
        gWorldSeams = {&m_Terrain, &m_Units,  &m_Players, &m_Presentation,
                       &m_Models,  &m_Render, &m_Level};
        gObjectSeam = &m_Objects;
    }
    // The body runs before the members are destroyed, so the seams are reset while the fakes still
    // exist. Objects that call a seam in their destructors should be declared after the FakeWorld,
    // so that they go first.
    ~FakeWorld() { ResetWorldSeams(); }
    // A copy would hold fakes that the seams don't point at, and its destructor would reset the
    // seams while the first world is still in use.
    FakeWorld(const FakeWorld&) = delete;
    FakeWorld& operator=(const FakeWorld&) = delete;

    FakeTerrain m_Terrain;
    FakeUnits m_Units;
    FakePlayers m_Players;
    FakePresentation m_Presentation;
    FakeModels m_Models;
    FakeWorldRender m_Render;
    FakeLevel m_Level;
    FakeObjectServices m_Objects;
};

} // namespace world_fakes
