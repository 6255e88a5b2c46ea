/*
 * Keeps a fixed pool of objects that sit on an active or a free list and stay at one address, so
 * that a slot number or handle can stand for an object. Init builds the pool; the level creation
 * methods decode placement records and go through CreateObject, which takes a slot off the free
 * list, and Update, DestroyObject and Reset give slots back. Type models and the three rice models
 * are shared between objects and freed here. DrawRice batches the rice fields into quads,
 * WriteStates feeds the sync check or the log, and SaveObject and LoadObject carry single objects
 * through a file.
 */
#include "world/ObjectManager.h"

#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "world/FOW.h"
#include "world/GameLog.h"
#include "world/GameTimer.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"
#include "world/LevelRecords.h"
#include "world/RecordRefusal.h"
#include "world/SyncChecksum.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <new>
#include <string>

namespace object_manager_internal {

constexpr int32_t kRiceModelCount = 3;
constexpr float kPlacementMargin = 0.01f;

// x and y of a placement kept inside [0.01, size - 0.01].
K_Vector3 KeepInside(K_Vector3 p) {
    TerrainSeam& terrain = GetTerrainSeam();
    const float w = terrain.GetWorldWidth(), h = terrain.GetWorldHeight();
    auto clamp = [](float v, float size) {
        // The negated test sends a NaN to the lower margin as well. On a map 100 wide, -3 becomes
        // 0.01 and 100 becomes 99.99; z is left as it was.
        if (!(v >= kPlacementMargin)) return kPlacementMargin;
        if (v > size - kPlacementMargin) return size - kPlacementMargin;
        return v;
    };
    p.x = clamp(p.x, w);
    p.y = clamp(p.y, h);
    return p;
}

K_Matrix Placement(const K_Quaternion& rotation, const K_Vector3& position) {
    K_Matrix m(rotation);
    m.SetTranslation(position);
    return m;
}

struct PointQuery {
    Object* pFound;
};

// Callback for the sweep index, whose key is the pool slot. The first live object is kept and
// later calls change nothing. The free and removed tests are needed because GetObjectBySlot
// returns the slot whatever its state.
int FindAtPoint(uint32_t key, void* pUser) {
    PointQuery& query = *static_cast<PointQuery*>(pUser);
    if (query.pFound) return 0;
    Object* pObject = gObjectManager.GetObjectBySlot(key);
    if (pObject && !pObject->IsFree() && !pObject->m_Removed) query.pFound = pObject;
    return 0;
}

// A linear walk, so its cost grows with the length of the list. Null means the object is not on
// this list, which callers use as their test for active or free.
K_List<Object*>::Node* FindNode(const K_List<Object*>& list, const Object* pObject) {
    for (K_List<Object*>::Node* n = list.GetHeadNode(); n; n = n->m_pNext)
        if (n->m_Data == pObject) return n;
    return nullptr;
}

} // namespace object_manager_internal

// The index pattern and the normals are the same for each rice quad, so they are filled in once
// here and DrawRice writes the remaining vertex fields.
ObjectManager::ObjectManager()
    : m_Version(kObjectManagerVersion), m_Initialised(0),
      m_pObjects(nullptr), m_RiceLookFrames{0, 1, 2}, m_pTypeModels(), m_pRiceModels(),
      m_RiceGrowthEnabled(1), m_RiceMaterials(0), m_RiceFrameU(), m_RiceFrameV(),
      m_RiceFrameWidth(0.0f), m_RiceFrameHeight(0.0f), m_RiceVertices(), m_RiceIndices(),
      m_RiceQuadCount(0) {
    for (uint32_t quad = 0; quad < kRiceQuadsPerDraw; ++quad) {
        const uint16_t first = uint16_t(4 * quad);
        // Two triangles over the corners low left, low right, high left, high right, the order in
        // which DrawRice writes them. Quad 2 gets 8, 9, 10 and 9, 11, 10.
        const uint16_t order[6] = {0, 1, 2, 1, 3, 2};
        for (int k = 0; k < 6; ++k) m_RiceIndices[6 * quad + k] = uint16_t(first + order[k]);
    }
    for (RiceVertex& vertex : m_RiceVertices) {
        // A unit vector leaning towards negative y, the side the quads face.
        vertex.nx = 0.0f;
        vertex.ny = -0.5736f;
        vertex.nz = 0.8192f;
        vertex.specular = 0;
    }
}

ObjectManager::~ObjectManager() {
    Shutdown();
}

// Shutdown comes first, so a second Init starts from nothing instead of leaking the old pool.
// Returns 0 only when the pool cannot be allocated; missing rice art or rice models do not fail
// it.
int ObjectManager::Init() {
    Shutdown();
    m_pObjects = static_cast<Object*>(K_Alloc(sizeof(Object) * kMaxObjects));
    if (!m_pObjects) return 0;
    m_ActiveList.Init(kMaxObjects, 0);
    m_FreeList.Init(kMaxObjects, 0);
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        // K_Alloc gives raw memory, so each object is constructed in place; Shutdown calls the
        // destructors by hand to match. Filling the free list in slot order makes the first object
        // created take slot 0.
        new (&m_pObjects[i]) Object();
        m_pObjects[i].InitId(i, kObjectKindObject);
        m_FreeList.AddTail(&m_pObjects[i]);
    }
    m_RiceMaterials = GetObjectSeam().LoadRiceAnimation(m_RiceFrameU, m_RiceFrameV,
                                                        m_RiceFrameWidth, m_RiceFrameHeight);
    LoadRiceModels();
    m_Initialised = 1;
    return 1;
}

// Active objects are removed while the pool, its lists and the shared models still exist; the
// models go only after the objects that point to them are destroyed. With no pool, the object
// steps are skipped, so it can be called before Init and again from the destructor.
void ObjectManager::Shutdown() {
    if (m_pObjects) {
        for (K_List<Object*>::Node* n = m_ActiveList.GetHeadNode(); n; n = n->m_pNext)
            n->m_Data->Remove();
        for (uint32_t i = 0; i < kMaxObjects; ++i) m_pObjects[i].~Object();
        K_Free(m_pObjects);
    }
    m_pObjects = nullptr;
    FreeModels();
    m_ActiveList.Release();
    m_FreeList.Release();
    m_Initialised = 0;
    m_Version = kObjectManagerVersion;
    m_RiceGrowthEnabled = 1;
}

// Every slot back in slot order with generation 0, so a new game hands them out as the first did.
void ObjectManager::Reset() {
    if (!m_pObjects) return;
    // DestroyObject unlinks the head, so asking for the head again is what moves the loop on and
    // ends it.
    while (Object* pObject =
               m_ActiveList.GetHeadNode() ? m_ActiveList.GetHeadNode()->m_Data : nullptr)
        DestroyObject(pObject);
    // The loop above put slots back in the order they were freed. The list is rebuilt by slot
    // number because that order decides which handles new objects get, and handles enter the sync
    // checksums.
    m_FreeList.RemoveAll();
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
        m_pObjects[i].InitId(i, kObjectKindObject);
        m_pObjects[i].Reset();
        m_FreeList.AddTail(&m_pObjects[i]);
    }
    // Type models load again on demand in GetTypeModel, the rice models in CreatePlacedObjects.
    FreeModels();
    m_RiceGrowthEnabled = 1;
}

// The pointers are cleared along with the models, since GetTypeModel takes a non-null entry as
// already loaded and LoadRiceModels would free it a second time.
void ObjectManager::FreeModels() {
    ModelSeam& models = GetModelSeam();
    for (ModelInstance*& pModel : m_pTypeModels) {
        if (pModel) models.FreeModel(pModel);
        pModel = nullptr;
    }
    for (ModelInstance*& pModel : m_pRiceModels) {
        if (pModel) models.FreeModel(pModel);
        pModel = nullptr;
    }
}

// Loads the rice field type's model three times, one copy for each look, and sets the copies to
// animation positions 0, 0.5 and 1. A copy left from an earlier call is freed first, so the method
// can run at Init and again for each level. A look whose model does not load is reported and stays
// null while the others go on.
void ObjectManager::LoadRiceModels() {
    const Data_Objects* pRice = gDatLoader.FindObjectsRecord(kObjectTypeRiceField);
    if (!pRice || pRice->m_Model == -1) return;
    const Data_Models* pRow = gDatLoader.FindModelsRecord(pRice->m_Model);
    ModelSeam& models = GetModelSeam();
    ObjectSeam& seam = GetObjectSeam();
    const uint32_t now = gGameTimer.GetGameTime();
    for (int look = 0; look < object_manager_internal::kRiceModelCount; ++look) {
        if (m_pRiceModels[look]) models.FreeModel(m_pRiceModels[look]);
        m_pRiceModels[look] = pRow ? models.LoadModel(pRow->m_Name) : nullptr;
        if (!m_pRiceModels[look]) {
            const char* name = pRow && pRow->m_Name.GetNarrow() ? pRow->m_Name.GetNarrow() : "";
            const std::string message =
                std::string("Rice Model Initialization Failed : (") + name + ")";
            K_ReportRefusal("object manager", message.c_str(), -1);
            continue;
        }
        seam.SetAnimationPosition(m_pRiceModels[look], 0.5f * float(look));
        models.StartFirstAnimation(m_pRiceModels[look], now);
        models.Place(m_pRiceModels[look], now, K_Vector3(), K_Quaternion());
    }
}

// Loads on first use and then hands out the same instance for the type until FreeModels. A type
// without a model of its own gives null, and a failed load leaves the entry null, so the next call
// tries again.
ModelInstance* ObjectManager::GetTypeModel(int32_t type) {
    if (type < 0 || type >= kObjectTypeCount) return nullptr;
    if (m_pTypeModels[type]) return m_pTypeModels[type];
    const Data_Objects* pRecord = gDatLoader.FindObjectsRecord(type);
    if (!pRecord || !pRecord->m_HasOwnModel || pRecord->m_Model == -1) return nullptr;
    const Data_Models* pRow = gDatLoader.FindModelsRecord(pRecord->m_Model);
    if (!pRow) return nullptr;
    ModelInstance* pModel = GetModelSeam().LoadModel(pRow->m_Name);
    if (pModel) GetModelSeam().StartFirstAnimation(pModel, gGameTimer.GetGameTime());
    m_pTypeModels[type] = pModel;
    return pModel;
}

ModelInstance* ObjectManager::GetRiceModel(int look) const {
    return look >= 0 && look < object_manager_internal::kRiceModelCount ? m_pRiceModels[look]
                                                                        : nullptr;
}

Object* ObjectManager::CreateObject(int32_t type, int32_t owner, const K_Matrix& transform,
                                    int32_t handle) {
    // The type is checked before a slot is taken, so Setup below cannot refuse it and leave a slot
    // on neither list.
    if (!m_pObjects || !gDatLoader.FindObjectsRecord(type)) return nullptr;
    Object* pObject = nullptr;
    if (handle == -1) {
        if (!m_FreeList.RemoveHead(&pObject) || !pObject) return nullptr;
    } else {
        // Only the slot bits of the handle count here; 0x4005 asks for slot 5 whatever its
        // generation. A slot in use is not on the free list and gives null.
        const uint32_t slot = GetHandleSlot(uint32_t(handle));
        if (slot >= kMaxObjects) return nullptr;
        K_List<Object*>::Node* pNode =
            object_manager_internal::FindNode(m_FreeList, &m_pObjects[slot]);
        if (!pNode) return nullptr;
        pObject = pNode->m_Data;
        m_FreeList.Remove(pNode);
    }
    pObject->Setup(type, owner, transform);
    pObject->SetTransform(transform);
    // Update and WriteStates walk this list from the head, so the order of creation is the order
    // of updates, of their gObjectRand draws and of the checksum.
    m_ActiveList.AddTail(pObject);
    return pObject;
}

// An object that is not active is left alone, so a second call for it does nothing and cannot put
// its slot on the free list twice. The slot joins the tail and is reused after the slots already
// waiting there.
void ObjectManager::DestroyObject(Object* pObject) {
    K_List<Object*>::Node* pNode = object_manager_internal::FindNode(m_ActiveList, pObject);
    if (!pNode) return;
    m_ActiveList.Remove(pNode);
    pObject->Remove();
    m_FreeList.AddTail(pObject);
}

// Gives the slot's object even when it is free or removed; callers test that themselves.
Object* ObjectManager::GetObjectBySlot(uint32_t slot) const {
    return m_pObjects && slot < kMaxObjects ? &m_pObjects[slot] : nullptr;
}

Object* ObjectManager::FirstObject(K_List<Object*>::Node*& pCursor) const {
    pCursor = m_ActiveList.GetHeadNode();
    return pCursor ? pCursor->m_Data : nullptr;
}

// The cursor is a list node, so step past an object before destroying it. Once null it stays null.
Object* ObjectManager::NextObject(K_List<Object*>::Node*& pCursor) const {
    if (pCursor) pCursor = pCursor->m_pNext;
    return pCursor ? pCursor->m_Data : nullptr;
}

// Returns the first hit in list order and compares no distances. An object with an image is tested
// through the image's model alone; one without falls back to its own IntersectRay.
Object* ObjectManager::PickObject(const K_Vector3& origin, const K_Vector3& direction) const {
    ObjectSeam& seam = GetObjectSeam();
    for (K_List<Object*>::Node* n = m_ActiveList.GetHeadNode(); n; n = n->m_pNext) {
        Object* pObject = n->m_Data;
        const int hit = pObject->m_pImage
                            ? (seam.ImageHasModel(pObject->m_pImage) &&
                               seam.ImageIntersectsRay(pObject->m_pImage, origin, direction))
                            : pObject->IntersectRay(origin, direction);
        if (hit) return pObject;
    }
    return nullptr;
}

Object* ObjectManager::FindObjectAt(float x, float y) {
    object_manager_internal::PointQuery query = {nullptr};
    gSweepIndexes[kSweepObjects].QueryPoint(object_manager_internal::FindAtPoint, &query, x, y);
    return query.pFound;
}

void ObjectManager::SetSkin(int skin) {
    for (K_List<Object*>::Node* n = m_ActiveList.GetHeadNode(); n; n = n->m_pNext)
        if (n->m_Data->m_pModel) GetModelSeam().SetSkin(n->m_Data->m_pModel, skin);
}

// ---------------------------------------------------------------------------------------------
// Level creation

Object* ObjectManager::CreatePlaced(int32_t type, const K_Matrix& transform, int32_t nameIndex) {
    // Placed objects have owner -1 and take whichever slot heads the free list. A name is
    // registered only when the level gives one that is not empty.
    Object* pObject = CreateObject(type, -1, transform, -1);
    if (!pObject) return nullptr;
    K_String name;
    GetLevelSeam().GetObjectName(nameIndex, name);
    if (!name.IsEmpty()) GetLevelSeam().AddNamedObject(name, pObject);
    return pObject;
}

// Each record makes two objects with the same type, rotation and name index, one at each of its
// positions.
void ObjectManager::CreatePairedObjects() {
    ObjectSeam& seam = GetObjectSeam();
    uint32_t count = 0;
    const uint8_t* p = seam.GetObjectPlacements(kPairedObjects, count);
    if (count > kMaxObjectPlacements) count = kMaxObjectPlacements;
    // The pointer advances in the loop header, so a skipped record of type -1 still moves on to
    // the next one. A null block runs no passes, and the release after the loop still follows.
    for (uint32_t i = 0; p && i < count; ++i, p += PairedObjectRecord::kSize) {
        PairedObjectRecord record;
        record.Decode(p);
        if (record.m_Type == -1) continue;
        CreatePlaced(record.m_Type,
                     object_manager_internal::Placement(record.m_Rotation, record.m_Position),
                     int32_t(record.m_NameIndex));
        CreatePlaced(
            record.m_Type,
            object_manager_internal::Placement(
                record.m_Rotation, object_manager_internal::KeepInside(record.m_SecondPosition)),
            int32_t(record.m_NameIndex));
    }
    seam.ReleaseObjectPlacements(kPairedObjects);
}

// The scale applies to a point first, then the rotation, then the move to the position.
void ObjectManager::CreatePlacedObjects() {
    // Reset frees the rice models between games, so they are loaded here before the fields of the
    // new level exist.
    LoadRiceModels();
    ObjectSeam& seam = GetObjectSeam();
    // Start-up runs before a game's presentation answers the object seam: the rice art that Init
    // could not find is looked for again with the first game's level.
    if (!m_RiceMaterials)
        m_RiceMaterials =
            seam.LoadRiceAnimation(m_RiceFrameU, m_RiceFrameV, m_RiceFrameWidth, m_RiceFrameHeight);
    uint32_t count = 0;
    const uint8_t* p = seam.GetObjectPlacements(kPlacedObjects, count);
    if (count > kMaxObjectPlacements) count = kMaxObjectPlacements;
    for (uint32_t i = 0; p && i < count; ++i, p += ScaledPlacementRecord::kSize) {
        ScaledPlacementRecord record;
        record.Decode(p);
        if (record.m_Type == -1) continue;
        K_Matrix transform(record.m_Rotation);
        transform.Scale(record.m_Scale);
        transform.SetTranslation(object_manager_internal::KeepInside(record.m_Position));
        CreatePlaced(record.m_Type, transform, int32_t(record.m_NameIndex));
    }
    seam.ReleaseObjectPlacements(kPlacedObjects);
}

void ObjectManager::CreateSpawners() {
    ObjectSeam& seam = GetObjectSeam();
    uint32_t count = 0;
    const uint8_t* p = seam.GetObjectPlacements(kForestAlerts, count);
    if (count > kMaxObjectPlacements) count = kMaxObjectPlacements;
    for (uint32_t i = 0; p && i < count; ++i, p += PlacementRecord::kSize) {
        PlacementRecord record;
        record.Decode(p);
        if (record.m_Type == -1) continue;
        // The second value of the record is the row number in the forest alerts and the first,
        // read as a float, is the trigger radius. Without a row nothing is created, since the
        // spawner's sounds and alert settings come from there.
        const Data_ForestAlerts* pAlert =
            gDatLoader.FindForestAlertsRecord(int32_t(record.m_Values[1]));
        if (!pAlert) continue;
        Object* pObject = CreatePlaced(
            record.m_Type, K_Matrix(object_manager_internal::KeepInside(record.m_Position)),
            int32_t(record.m_NameIndex));
        if (!pObject) continue;
        pObject->m_TriggerRadius = record.GetValueF(0);
        pObject->m_AlertParameter = pAlert->m_AlertParameter;
        pObject->SetAmbientSound(pAlert->m_AmbientSound);
        pObject->m_AlertSoundEvent = pAlert->m_AlertSound;
        pObject->m_AmbientLifeId = pAlert->m_AmbientLife;
    }
    seam.ReleaseObjectPlacements(kForestAlerts);
}

// ---------------------------------------------------------------------------------------------
// Turns, state records, saved objects

void ObjectManager::Update(uint32_t now) {
    for (K_List<Object*>::Node* n = m_ActiveList.GetHeadNode(); n;) {
        // The next node is read before the update because the current one may be taken off the
        // list below.
        K_List<Object*>::Node* pNext = n->m_pNext;
        Object* pObject = n->m_Data;
        pObject->Update(now);
        // Objects that were marked removed, in this update or before it, leave the active list
        // here, and their slots become free for later CreateObject calls.
        if (pObject->m_Removed) {
            pObject->Remove();
            m_ActiveList.Remove(n);
            m_FreeList.AddTail(pObject);
        }
        n = pNext;
    }
    ObjectSeam& seam = GetObjectSeam();
    if (!seam.IsApplicationActivated()) seam.UpdateObjectImages(now);
}

// Draws what has been gathered and starts again at vertex 0. With no quads it makes no draw call,
// so the closing flush in DrawRice may come right after a full one.
void ObjectManager::FlushRice() {
    if (m_RiceQuadCount)
        GetObjectSeam().DrawRiceQuads(m_RiceVertices, m_RiceIndices, uint32_t(m_RiceQuadCount));
    m_RiceQuadCount = 0;
}

void ObjectManager::DrawRice() {
    ObjectSeam& seam = GetObjectSeam();
    if (!m_RiceMaterials) return;
    const int snowy = seam.IsExpansionGame() && GetTerrainSeam().GetClimate() == 4;
    // A refused pass returns before anything is gathered, and EndRicePass is reached only after a
    // pass that began.
    if (!seam.BeginRicePass(snowy)) return;
    // Brightness falls with humidity: 100 gives 0.35, which becomes grey level 89 and diffuse
    // 0xFF595959. In climate 4 it does not fall below 0.33.
    float b = 1.0f - float(seam.GetHumidity()) * 0.0065f;
    if (GetTerrainSeam().GetClimate() == 4) b = b < 0.33f ? 0.33f : (b > 1.0f ? 1.0f : b);
    const uint32_t level = uint32_t((b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b)) * 255.0f + 0.5f);
    const uint32_t diffuse = 0xFF000000u | level << 16 | level << 8 | level;
    const uint32_t fog = seam.GetFogColour() & 0x00FFFFFFu;
    m_RiceQuadCount = 0;
    for (K_List<Object*>::Node* n = m_ActiveList.GetHeadNode(); n; n = n->m_pNext) {
        Object* pObject = n->m_Data;
        if (!pObject->IsRiceField() || !pObject->m_pImage) continue;
        K_Vector3 p;
        // The image reports both the look and the position to draw at, so the quads follow the
        // display side and not the simulation's position. A look outside 0 - 2 has no frame and is
        // skipped.
        const int look = seam.RefreshImageRiceLook(pObject->m_pImage, p);
        if (look < 0 || look > 2) continue;
        float shade = gFOW.GetDisplayedLitShade(p.x, p.y);
        shade = shade < 0.0f ? 0.0f : (shade > 1.0f ? 1.0f : shade);
        // The low 24 bits carry the fog colour and the top byte the shade of the fog of war at
        // this point; a shade of 0.5 is stored as 0x80.
        const uint32_t specular = fog | uint32_t(shade * 255.0f + 0.5f) << 24;
        const int frame = m_RiceLookFrames[look];
        const float u = m_RiceFrameU[frame], v = m_RiceFrameV[frame];
        const float w = m_RiceFrameWidth, h = m_RiceFrameHeight;
        // One upright card per field, 2.4 wide, with its upper edge 0.6 higher and further along
        // y, so it leans back. The lower corners take v + h because v grows downwards in the
        // frame.
        const float corners[4][5] = {{p.x - 1.2f, p.y - 0.584788f, p.z, u, v + h},
                                     {p.x + 1.2f, p.y - 0.584788f, p.z, u + w, v + h},
                                     {p.x - 1.2f, p.y + 0.872189f, p.z + 0.6f, u, v},
                                     {p.x + 1.2f, p.y + 0.872189f, p.z + 0.6f, u + w, v}};
        RiceVertex* pVertex = &m_RiceVertices[4 * m_RiceQuadCount];
        for (int k = 0; k < 4; ++k, ++pVertex) {
            pVertex->x = corners[k][0], pVertex->y = corners[k][1], pVertex->z = corners[k][2];
            pVertex->u = corners[k][3], pVertex->v = corners[k][4];
            pVertex->diffuse = diffuse;
            pVertex->specular = specular;
        }
        // The vertex array holds kRiceQuadsPerDraw quads, so it must be drawn as soon as it is
        // full, before the next field writes past its end.
        if (++m_RiceQuadCount == int32_t(kRiceQuadsPerDraw)) FlushRice();
    }
    FlushRice();
    seam.EndRicePass();
}

// When not logging, each record's checksum is the seed of the next, so the result depends on the
// order of the active list as well as on the contents. When logging, the seed comes back
// unchanged.
uint32_t ObjectManager::WriteStates(int toLog, uint32_t seed) {
    uint8_t record[kObjectStateRecordSize];
    for (K_List<Object*>::Node* n = m_ActiveList.GetHeadNode(); n; n = n->m_pNext) {
        n->m_Data->BuildStateRecord(record);
        if (toLog)
            Log::WriteDataRecord(kObjectStateLogKind, record, kObjectStateRecordSize);
        else
            seed = ComputeSyncChecksum(record, kObjectStateRecordSize, seed);
    }
    return seed;
}

// Writes 12 bytes of type, owner and handle ahead of the object's own part, in the order
// LoadObject reads them. A failed head write skips the part.
int ObjectManager::SaveObject(Object& object, K_File& file) {
    const int32_t head[3] = {object.m_Type, object.m_Owner, int32_t(object.GetHandle())};
    return file.Write(head, 4, 3) && object.Save(file);
}

// The object is set up again in its slot (taking the slot's next generation), then its saved
// part read over it. A slot outside the pool or not free, a type without a row, or a part that
// does not read leaves the pool as it was.
int ObjectManager::LoadObject(K_File& file) {
    if (!m_pObjects) return 0;
    const int64_t start = file.Tell();
    int32_t type = 0, owner = 0, handle = 0;
    if (!ReadRecordField(file, &type, 4, "saved object type") ||
        !ReadRecordField(file, &owner, 4, "saved object owner") ||
        !ReadRecordField(file, &handle, 4, "saved object handle"))
        return 0;
    if (!gDatLoader.FindObjectsRecord(type)) {
        ReportRecordRefusal(file, "saved object type has no Data_Objects row", start);
        return 0;
    }
    // The object must return to the slot it was saved from, because other saved handles refer to
    // it by that slot.
    const uint32_t slot = GetHandleSlot(uint32_t(handle));
    K_List<Object*>::Node* pNode =
        slot < kMaxObjects ? object_manager_internal::FindNode(m_FreeList, &m_pObjects[slot])
                           : nullptr;
    if (!pNode) {
        ReportRecordRefusal(file, "saved object slot is not a free slot of the pool", start + 8);
        return 0;
    }
    Object& object = m_pObjects[slot];
    // The slot stays on the free list until the part has been read, so a failure below needs only
    // Remove and no change to either list.
    object.Remove();
    object.Reset();
    object.Setup(type, owner, K_Matrix());
    const int64_t partAt = file.Tell();
    // The saved part carries a type of its own that replaces the one from the head, so the table
    // is asked again.
    if (!object.Load(file) || !gDatLoader.FindObjectsRecord(object.m_Type)) {
        if (object.m_Type >= 0 && !gDatLoader.FindObjectsRecord(object.m_Type))
            ReportRecordRefusal(file, "object type has no Data_Objects row", partAt + 4);
        object.Remove();
        return 0;
    }
    // The row pointer is looked up anew, as Load may have changed the type that Setup worked from.
    object.m_pTypeRecord = gDatLoader.FindObjectsRecord(object.m_Type);
    m_FreeList.Remove(pNode);
    m_ActiveList.AddTail(&object);
    // Setup filed the object under an identity transform and Load then changed its position, so
    // both spatial indexes have to file it again.
    if (object.IsInSweepIndex()) gSweepIndexes[kSweepObjects].Update(&object);
    if (object.IsInGridTree()) gObjectGridTree.MoveObject(&object);
    return 1;
}

// ---------------------------------------------------------------------------------------------

Object* GetObjectByHandle(uint32_t handle, int anyGeneration) {
    // Free and removed objects count as dead, so an object marked during a turn stops resolving
    // before Update recycles its slot. Handle 0x4005 finds slot 5 only while that slot is at
    // generation 1, unless anyGeneration is set.
    return ResolveHandle<Object>(
        handle, anyGeneration, kMaxObjects,
        [](uint32_t slot) { return gObjectManager.GetObjectBySlot(slot); },
        [](Object* pObject) { return pObject->IsFree() || pObject->m_Removed; });
}

namespace objectmanager_magic {
// Magic objects live outside this pool, so their lookup is installed through SetMagicObjectLookup.
// Until then, or after a null is set, such handles resolve to null.
MagicObjectLookup sLookup = nullptr;
} // namespace objectmanager_magic

WorldObject* GetMagicObjectByHandle(uint32_t handle, int anyGeneration) {
    return objectmanager_magic::sLookup ? objectmanager_magic::sLookup(handle, anyGeneration) : nullptr;
}

void SetMagicObjectLookup(MagicObjectLookup lookup) {
    objectmanager_magic::sLookup = lookup;
}

namespace object_manager_globals {

GlobalSlot<ObjectManager> sObjectManager;

void BuildObjectManager() {
    BuildGlobalSlot<ObjectManager, sObjectManager>();
}
void DestroyObjectManager() {
    DestroyGlobalSlot<ObjectManager, sObjectManager>();
}

} // namespace object_manager_globals

// constinit makes the compiler refuse a binding that needs code at start-up, so static
// initialisers elsewhere cannot meet the reference unbound.
constinit ObjectManager& gObjectManager = object_manager_globals::sObjectManager.m_Object;
