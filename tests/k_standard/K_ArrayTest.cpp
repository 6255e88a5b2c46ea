#include "k_standard/K_Array.h"
#include "k_standard/K_String.h"

#include "support/TestHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karray_test {

using WordArray = K_Array<uint32_t>;

std::vector<uint32_t> Elements(const WordArray& array) {
    return std::vector<uint32_t>(array.GetData(), array.GetData() + array.GetCount());
}

// Arrays in the default set-up (capacity 4, step 4) holding 1 .. filled before the call.
struct GrowCase {
    bool initialised; // Init called first (capacity 4) or not (capacity 0)
    uint32_t filled;
    uint32_t index;
    uint32_t capacity;
    uint32_t count;
};

const GrowCase kGrowCases[] = {
    {true, 0, 10, 12, 11}, // several steps at once
    {true, 2, 3, 4, 4},    // inside the capacity: only the count moves
    {true, 3, 1, 4, 3},    // below the count: nothing moves
    {true, 4, 4, 8, 5},    // one past the capacity: one step
    {true, 4, 11, 12, 12}, {true, 4, 12, 16, 13},
    {false, 0, 0, 4, 1}, // never initialised: grows from nothing
    {false, 0, 7, 8, 8},
};

TEST(KArray, GetAtGrowGrowsByWholeStepsAndKeepsTheElements) {
    for (const GrowCase& c : kGrowCases) {
        SCOPED_TRACE(::testing::Message() << "filled " << c.filled << ", index " << c.index);
        WordArray array;
        if (c.initialised) array.Init();
        for (uint32_t value = 1; value <= c.filled; ++value) array.AddUnique(value);

        uint32_t* pElement = array.GetAtGrow(c.index);
        EXPECT_EQ(array.GetCapacity(), c.capacity);
        EXPECT_EQ(array.GetCount(), c.count);
        EXPECT_EQ(pElement, array.GetData() + c.index);
        *pElement = 99;

        std::vector<uint32_t> expected(c.count, 0); // new elements of the plain array read 0
        for (uint32_t i = 0; i < c.filled; ++i) expected[i] = i + 1;
        expected[c.index] = 99;
        EXPECT_EQ(Elements(array), expected);
    }
}

TEST(KArray, AddUniqueFindsTheFirstEqualElementOrAppends) {
    WordArray array;
    array.Init();
    EXPECT_EQ(array.AddUnique(5), 0u);
    EXPECT_EQ(array.AddUnique(7), 1u);
    *array.GetAtGrow(2) = 5;
    *array.GetAtGrow(3) = 9;
    const uint32_t* pBlock = array.GetData();
    EXPECT_EQ(array.AddUnique(5), 0u) << "first of two equal elements";
    EXPECT_EQ(array.AddUnique(9), 3u);
    EXPECT_EQ(array.GetData(), pBlock) << "a value already present must not grow the array";
    EXPECT_EQ(array.GetCapacity(), 4u);

    EXPECT_EQ(array.AddUnique(0), 4u) << "a full array grows by one step";
    EXPECT_EQ(array.GetCapacity(), 8u);
    EXPECT_EQ(Elements(array), (std::vector<uint32_t>{5, 7, 5, 9, 0}));
}

TEST(KArray, InitAndFreeStartOver) {
    WordArray array;
    array.Init();
    *array.GetAtGrow(9) = 3;
    array.Init();
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetCapacity(), 4u);
    EXPECT_EQ(array.AddUnique(3), 0u);

    array.Free();
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 0u);
    EXPECT_EQ(array.GetCount(), 0u);
}

// Indexes reach GetAtGrow from files: one whose size would not fit in 32 bits, or growing an
// array whose step was zeroed by Free, must stop on the fatal path rather than wrap round.
TEST(KArray, SizesPastThirtyTwoBitsAndZeroStepsAreFatal) {
    WordArray array;
    array.Init();
    EXPECT_THROW(array.GetAtGrow(UINT32_MAX), testing_support::ExitRequested);
    EXPECT_THROW(array.GetAtGrow(UINT32_MAX - 2), testing_support::ExitRequested);
    EXPECT_EQ(array.GetCapacity(), 4u);
    EXPECT_EQ(array.GetCount(), 0u);

    array.Free();
    EXPECT_THROW(array.GetAtGrow(0), testing_support::ExitRequested);
    EXPECT_THROW(array.AddUnique(1), testing_support::ExitRequested);
    testing_support::ClearBoxes();
}

// The record instance: constructed with the block, destroyed with it, copied when it grows.
struct Tracked {
    static int s_Constructed;
    static int s_Destroyed;
    uint32_t m_Value = 0;
    std::string m_Text;
    Tracked() { ++s_Constructed; }
    Tracked(const Tracked& other) : m_Value(other.m_Value), m_Text(other.m_Text) {
        ++s_Constructed;
    }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { ++s_Destroyed; }
};
int Tracked::s_Constructed = 0;
int Tracked::s_Destroyed = 0;

// Longer than a small string; appended, as a literal + std::to_string makes GCC 12 at -O3 warn
// of bounds it keeps.
std::string RecordText(uint32_t i) {
    std::string text = "record text that does not fit in a small string ";
    text += std::to_string(i);
    return text;
}

TEST(KArray, RecordsLiveWithTheirBlockAndGrowInOneReallocation) {
    Tracked::s_Constructed = Tracked::s_Destroyed = 0;
    {
        K_Array<Tracked> array;
        array.Init();
        EXPECT_EQ(Tracked::s_Constructed, 4);
        for (uint32_t i = 0; i < 3; ++i) {
            Tracked* pRecord = array.GetAtGrow(i);
            pRecord->m_Value = i + 1;
            pRecord->m_Text = RecordText(i);
        }

        Tracked::s_Constructed = Tracked::s_Destroyed = 0;
        array.GetAtGrow(10);
        EXPECT_EQ(Tracked::s_Constructed, 12) << "one block of 12, not 8 and then 12";
        EXPECT_EQ(Tracked::s_Destroyed, 4);
        EXPECT_EQ(array.GetCount(), 11u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(array.GetData()[i].m_Value, i + 1);
            EXPECT_EQ(array.GetData()[i].m_Text, RecordText(i));
        }
        EXPECT_EQ(array.GetData()[7].m_Value, 0u) << "records are value-initialised";

        Tracked::s_Destroyed = 0;
        array.Init();
        EXPECT_EQ(Tracked::s_Destroyed, 12);
        Tracked::s_Constructed = Tracked::s_Destroyed = 0;
    }
    EXPECT_EQ(Tracked::s_Destroyed, 4) << "the destructor frees the block";
}

// The shape the game keeps: a 32-bit value followed by an engine string.
struct NamedValue {
    uint32_t m_Value;
    K_String m_Name;
};

TEST(KArray, EngineStringRecordsSurviveGrowth) {
    K_Array<NamedValue> array;
    array.Init();
    for (uint32_t i = 0; i < 9; ++i) {
        NamedValue* pRecord = array.GetAtGrow(i);
        pRecord->m_Value = i;
        pRecord->m_Name = K_String("name %u", i);
    }
    EXPECT_EQ(array.GetCapacity(), 12u);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(array.GetData()[i].m_Value, i);
        EXPECT_STREQ(array.GetData()[i].m_Name.GetNarrow(), ("name " + std::to_string(i)).c_str());
    }
}

} // namespace karray_test
