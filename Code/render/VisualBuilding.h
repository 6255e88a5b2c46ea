#pragma once
// Buildings as the local player last saw them. Buildings are never drawn directly: each has a
// VisualBuilding, a drawn copy that follows the building (state, construction, owner, ruin
// fade) while the local player sees its spot and keeps its last look under the fog, and that
// outlives its building until the player sees that it is gone. VisualBuildingManager (one
// global, gVisualBuildingManager) owns the pool of 500 copies, updates and draws them. Display
// state only: copies draw their variants from the display stream, fire no events, and no turn
// code asks them anything.
//
// Beside the copies the manager draws what the local player sees at them: the rally flag of
// the selected building, the horses standing in a stable and the units waiting in a docking
// building (their models are the manager's, shared by every copy), and the flashing corners
// round an own building under attack.
//
// Each frame the update marks the copies in the view volume; only those are posed, drawn and
// found by the mouse, and the mouse finds only copies the local player has seen, so a building
// never seen under the fog cannot be hovered or selected. The passes fog each model by the fog's
// shade at its spot.
//
// A copy seen by everybody (or by the local player) casts a shadow on the ground: a raw decal
// of the decal pool spanning the two shadow-corner bones of its model (flags 2 and 1), in the
// material its type's row names for the copy's state and the level's climate. The decal is
// drawn by the copies, after the other decals, and made again whenever the state changes.
#include "K_Rasterizer/K_TextureMgr.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class Building;
class DatLoader;
class Decal;
struct Data_Buildings;
class ModelInstance;
class ModelSystem;
class K_String;

constexpr uint32_t kVisualBuildingPoolSize = 500;
constexpr uint32_t kVisualBuildingFadeIn = 1200; // ms

// What the local view knows of a building's spot; unset, every spot is seen and nobody is
// local.
class VisualBuildingSight {
public:
    virtual ~VisualBuildingSight() = default;
    virtual int GetLocalPlayer() { return -1; }
    // The local player sees the spot, or owns the building there.
    virtual int IsSpotVisible(float, float, int /*owner*/) { return 1; }
    virtual float GetHumidity() { return 0.0f; } // the weather's, 0..100
    virtual int GetClimate() { return 0; }        // the terrain's climate
    virtual float GetGroundHeight(float, float) { return 0.0f; }
    // The fog's lit shade at a point, 0..1 (1: in full sight).
    virtual float GetLitShade(float, float) { return 1.0f; }
    // 1 with the fog's colour while the fog is drawn; 0 (no fog on the models) otherwise.
    virtual int GetFogColour(K_Color&) { return 0; }
    // The sphere lies in the view volume of the frame.
    virtual int IsSphereInView(const K_Vector3&, float) { return 1; }
};

// Clan-5 buildings colour four parts of their models through shared materials; the type that
// looks like the other clans' does not.
constexpr int32_t kClanPartsClan = 5;
constexpr int32_t kPlainClanPartsType = 87;
constexpr int kClanPartCount = 4;
// A copy without a building's box (a planned building) is in view while this sphere round its
// place is.
constexpr float kPlannedViewRadius = 10.0f;

constexpr uint32_t kBuildingFlashTime = 1000; // ms an attacked building's corners flash
constexpr uint32_t kBuildingFlashBlink = 250; // ms on, then as long off
constexpr float kStableHorseScale = 0.9f;
constexpr uint32_t kDockedUnitFadeIn = 1000; // ms
constexpr uint32_t kDockedUnitBoneFlag = 0x80;
// The two corners of a building's shadow on the ground.
constexpr uint32_t kShadowCornerBoneFlagA = 2;
constexpr uint32_t kShadowCornerBoneFlagB = 1;

// The shadow material a building type's row names for a state and climate (-1: none): the
// row's words 100..114 (fields Open86..Open100), five per state (construction, complete, ruin),
// within them one per climate (1 -> +1, 2 -> +4, 4 -> +3, others +0). -1 for a state outside
// 0..2.
int32_t BuildingShadowMaterial(const Data_Buildings& row, int32_t state, int32_t climate);

// The opacity of a copy under construction from the building's hit points (16.16) and
// maximum (whole points): 1 above a third, else max(0, 3f - 0.3) / 0.7.
float ConstructionAlpha(int32_t hitPoints, int32_t maxHitPoints);
// The opaque pass's grey from the weather's humidity: 1 - humidity x 0.0065, held to 0.33..1
// in climate 4.
float BuildingHumidityShade(float humidity, int climate);

class VisualBuilding {
public:
    VisualBuilding();
    ~VisualBuilding();
    VisualBuilding(VisualBuilding&&) noexcept;
    VisualBuilding& operator=(VisualBuilding&&) noexcept;

    void Init(Building* pBuilding, int hiddenAtCreation);
    void Release(); // the shadow decal goes back to the pool
    // The shadow decal while it is still the one made for this copy; null otherwise.
    Decal* GetShadowDecal() const;
    void ReleaseShadowDecal();
    // The decal at the offset turned by the copy's orientation plus its position, turned with
    // the building.
    void PlaceShadowDecal();
    int IsActive() const { return m_BuildingType != -1; }
    // A clan-5 building other than type 87: its parts are coloured through the clan materials.
    int HasClanParts() const { return m_Clan == kClanPartsClan && m_BuildingType != kPlainClanPartsType; }
    // 1 when the ray meets one of the model's pick boxes placed at the copy; never for a ruin,
    // and a box whose top lies more than 0.5 under the ground at its centre is skipped.
    int HitTest(const K_Vector3& origin, const K_Vector3& direction, VisualBuildingSight& ground) const;

    Building* m_pBuilding = nullptr;
    int32_t m_BuildingType = -1;
    std::unique_ptr<ModelInstance> m_pModel;
    int32_t m_Seen = 0;
    int32_t m_OwnerChanged = 0;
    int32_t m_State = -1;
    int32_t m_Owner = -1;
    int32_t m_Viewer = -1;
    int32_t m_Clan = 4;
    int32_t m_ModelId = -1;
    uint32_t m_FadeStart = 0;
    int32_t m_Fading = 0;
    int32_t m_HiddenAtCreation = 0;
    float m_Alpha = 1.0f;
    int32_t m_SightLost = 0;
    int32_t m_Revealed = 0; // a script's switch: the copy follows its building as if seen
    // The look last copied: placement, animation position and the building's ruin fade.
    K_Vector3 m_Position;
    K_Quaternion m_Rotation;
    float m_AnimationPosition = 0.0f;
    float m_BuildingFade = 1.0f;
    K_Vector3 m_HalfExtents; // the building's box, for the view test
    // The owner's colour on the completed building: the recoloured textures of the type's two
    // team-texture names (shared through the team colours' cache) and the colour index they were
    // made for (-1: none yet).
    K_TextureHandle m_TeamTextureA = nullptr;
    K_TextureHandle m_TeamTextureB = nullptr;
    int32_t m_TeamColour = -1;
    // Clan-5 parts: the four clan textures in the owner's colour (from the clan's row) and the
    // part materials' colours after the last binding.
    K_TextureHandle m_ClanTextures[kClanPartCount] = {};
    K_Color m_PartColours[kClanPartCount];
    // The shadow on the ground: a decal of the decal pool by its slot and the id it was made
    // with (the pool may have been reset under it; -1: none), and its centre in the building's
    // own frame.
    int32_t m_ShadowDecalSlot = -1;
    uint32_t m_ShadowDecalId = 0;
    K_Vector3 m_ShadowOffset;
    // An own building under attack: its corners blink from the start for a second.
    int32_t m_Flashing = 0;
    uint32_t m_FlashStart = 0;
};

struct VisualBuildingCounts {
    uint32_t m_Opaque = 0;
    uint32_t m_Blended = 0;
    uint32_t m_Bars = 0; // buildings given meters
    uint32_t m_Corners = 0;     // copies given ground corners (selected or flashing)
    uint32_t m_RallyFlags = 0;
    uint32_t m_Horses = 0;      // stabled horses drawn
    uint32_t m_DockedUnits = 0; // waiting units drawn
};

class VisualBuildingManager {
    friend struct VisualBuildingSavedPart; // the saved game's part (VisualBuilding_FileIO.cpp)

public:
    VisualBuildingManager();
    ~VisualBuildingManager();
    VisualBuildingManager(const VisualBuildingManager&) = delete;
    VisualBuildingManager& operator=(const VisualBuildingManager&) = delete;

    // 1, or 0 without a model system.
    int Init(ModelSystem* pModels, const K_List<K_ArchiveNode*>* pArchives,
             const DatLoader* pData);
    void Shutdown();
    void Reset(); // end of a game: every copy released, the free list in pool order again
    int IsReady() const { return m_pModels != nullptr; }
    void SetSight(VisualBuildingSight* pSight);
    // The copies' models are made again at the level; with the global detail option not 0 every
    // copy the local player sees casts its shadow again.
    void SetModelDetail(int level);
    int GetModelDetail() const { return m_ModelDetail; }

    // Null when every copy is in use (the building is then not drawn).
    VisualBuilding* CreateVisualBuilding(Building* pBuilding);
    // The planned building a local player's peasant was sent to lay under the fog: an image of
    // the type seen by that player alone, at the plan's place in its first construction look,
    // until the player sees the spot (the foundation, once laid, has its own copy). Null for
    // another player's plan, where an image already stands exactly there, or with every copy in
    // use.
    VisualBuilding* ShowPlannedBuilding(int32_t type, int32_t player, const K_Vector3& at,
                                        const K_Quaternion& rotation);
    void Release(VisualBuilding* pCopy);
    VisualBuilding* FindByBuilding(const Building* pBuilding);
    // The building is gone: its copy stays as the remembered image until its spot is seen.
    void ForgetBuilding(const Building* pBuilding);
    // A script forgets what the local player does not see now: every copy whose building is
    // gone becomes unseen; every copy whose spot the player cannot see becomes unseen, loses its
    // shadow and shows its building's look again only once the spot is seen (sight lost).
    void ForgetUnseen();
    void MarkOwnerChanged(const Building* pBuilding);
    VisualBuilding* GetBySlot(uint32_t slot);
    // The first seen copy in view exactly at the point; null without one.
    VisualBuilding* FindAt(float x, float y, float z);
    // The first seen copy in view whose pick boxes the ray meets (mouse picking): a building the
    // local player never saw is not found, a remembered one is. Null without one.
    VisualBuilding* FindByRay(const K_Vector3& origin, const K_Vector3& direction);
    // The copy of a building when the local player may pick it: seen and shown to the local
    // player. Null otherwise.
    VisualBuilding* FindSeenByBuilding(const Building* pBuilding);
    // The copies in the view volume, by pool slot: this frame's and the previous frame's.
    // UpdateAll begins the frame's set and marks the copies in view.
    void BeginInView();
    void MarkInView(const VisualBuilding* pCopy);
    int IsInView(const VisualBuilding* pCopy) const;
    int WasInView(const VisualBuilding* pCopy) const;
    uint32_t GetActiveCount() const { return uint32_t(m_Active.size()); }
    // After an order on a building: its copy takes the building's state (look, construction,
    // opacity) at once instead of at the next frame, when the local player sees its spot.
    // Nothing for a copy not yet seen, or under the fog, which keeps its remembered look.
    void Refresh(const Building* pBuilding);
    // The local player selected a building whose rally point is at another of its buildings:
    // that one shows its meters as a highlighted building does while the first stays the
    // selected building. A new call moves the highlight.
    void HighlightRallyBuilding(const Building* pSelected, const Building* pRally);
    // The rally building highlighted now, or null once its building is no longer selected,
    // either building is gone or destroyed.
    const Building* GetRallyHighlight();
    // An own building under attack (the local player's copies only): its ground corners blink
    // 250 ms on and off for a second from the time. Flashing again restarts it.
    void Flash(VisualBuilding* pCopy, uint32_t time);
    int IsFlashOn(const VisualBuilding& copy) const; // at the manager's clock
    uint32_t GetFlashCount() const { return uint32_t(m_Flashing.size()); }

    void UpdateAll(uint32_t now);
    void DrawPass1(); // opaque copies; the see-through ones wait for the second pass
    void DrawPass2();
    // The seen copies' shadow decals with the decal pool's ground mesh: lighting and depth
    // writes off, vertex colour on, restored afterwards.
    void DrawShadows();
    // The meters over the selected and highlighted buildings the local player sees, and the
    // ground corners round the selected one (status meters); after the scene.
    void DrawStatusBars();

    // The model of a building type as the copies show it: the state's variant of animation 1
    // (or, for models without those variants, the state's animation) started at `now`, drawing
    // from the display stream and firing nothing. Null when the type has no model row or its
    // model does not load; the row's model name in *pName either way.
    std::unique_ptr<ModelInstance> MakeTypeModel(int32_t type, int state, uint32_t now,
                                                 K_String* pName = nullptr) const;
    // The set-up both share: the named model at that detail (its textures in the clan's
    // category when a clan is given), events off, drawing from the display stream, no
    // animation; null when it does not load.
    std::unique_ptr<ModelInstance> LoadDisplayModel(const K_String& name, int level, int32_t clan = -1) const;

    // The team texture A of a building type in a player's colour (the placement ghost wears its
    // player's colour as the building will); null for buildings of no clan, a type without the
    // name, or a player without a colour.
    K_TextureHandle GetTeamTexture(int32_t type, int32_t player) const;

    const VisualBuildingCounts& GetCounts() const { return m_Counts; }
    void ClearCounts() { m_Counts = VisualBuildingCounts(); }

    // The models of a Data_Models row as the copies' extras show them: the row's first
    // animation started at `now`, drawing from the display stream and firing nothing; null
    // without a row or when the model does not load.
    std::unique_ptr<ModelInstance> MakeRowModel(int32_t modelRow, int level, uint32_t now) const;
    // The docking models of building types 3 and 31 (Data_Models rows 26 and 80), by the
    // docking manager's number 1 or 2; null for others or while not loaded.
    ModelInstance* GetDockingModel(int which);
    int LoadDockingModels(int32_t& failed, const char*& pName);
    void ReleaseDockingModels();

private:
    void Update(VisualBuilding& copy, uint32_t now);
    void SyncState(VisualBuilding& copy, uint32_t now);
    int MakeModel(VisualBuilding& copy, uint32_t now);
    void LoadTeamTextures(VisualBuilding& copy);
    // The four clan textures in the owner's colour: the clan-5 row's four texture names.
    void LoadClanTextures(VisualBuilding& copy, int32_t colour);
    // The clan part materials take their textures for the copy's look and the colour.
    void BindClanParts(VisualBuilding& copy, const K_Color& colour);
    // The fog shade of the copy's spot goes on the model (the back end fogs by it).
    void ShadeByFog(VisualBuilding& copy);
    void PoseModel(VisualBuilding& copy, uint32_t now);
    int IsTransparentModel(const VisualBuilding& copy) const;
    int IsSpotSeen(const VisualBuilding& copy);
    // Nothing without a building, at global detail 0, for a state or climate whose material
    // word is -1, or a model without the two corner bones.
    void CreateShadowDecal(VisualBuilding& copy);
    void SetShadowAlpha(VisualBuilding& copy, float alpha);
    int NeedsAlphaPass(const VisualBuilding& copy);
    void Draw(VisualBuilding& copy, int blended);
    void UpdateFlash(VisualBuilding& copy);
    ModelInstance* GetRallyFlagModel(int32_t clan);
    ModelInstance* GetHorseModel();
    void DrawRallyFlag();
    void DrawStableHorses(const VisualBuilding& copy);
    void DrawDockedUnits(const VisualBuilding& copy);
    void DrawAttachments(const VisualBuilding& copy);
    void ReleaseExtraModels(); // the rally flags and the horse, made again when next drawn

    ModelSystem* m_pModels = nullptr;
    const K_List<K_ArchiveNode*>* m_pArchives = nullptr;
    const DatLoader* m_pData = nullptr;
    VisualBuildingSight m_NoSight;
    VisualBuildingSight* m_pSight = &m_NoSight;
    int m_ModelDetail = 0;
    int32_t m_NextFreeColour = 0; // copies of no player record take the colours in turn
    uint32_t m_Now = 0;
    std::vector<VisualBuilding> m_Copies;
    std::vector<VisualBuilding*> m_Active; // in creation order
    std::vector<VisualBuilding*> m_Free;   // taken from the front
    std::vector<VisualBuilding*> m_Deferred;
    K_BitArray m_InView;      // this frame's, by slot
    K_BitArray m_WasInView;   // the previous frame's
    VisualBuildingCounts m_Counts;
    // The rally highlight: both buildings with the handles they had (records are reused).
    const Building* m_pRallyFrom = nullptr;
    const Building* m_pRallyTo = nullptr;
    uint32_t m_RallyFromHandle = 0, m_RallyToHandle = 0;
    std::vector<VisualBuilding*> m_Flashing; // the flash list
    // The extras' shared models, made when first drawn: the rally flags of clans 0, 3, 2, 5
    // (Data_Objects rows 9, 24, 10, 37), the stabled horse (Data_Models row 92), the two
    // docking models; a row that failed is not tried again until the next game.
    std::unique_ptr<ModelInstance> m_RallyFlags[4];
    int32_t m_RallyFlagTried[4] = {};
    std::unique_ptr<ModelInstance> m_HorseModel;
    int32_t m_HorseTried = 0;
    std::unique_ptr<ModelInstance> m_DockingModels[2];
};

extern VisualBuildingManager gVisualBuildingManager;
