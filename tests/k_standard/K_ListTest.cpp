/*
 * Checks K_List through four groups of tests: the shared cursor, the links, the node pool and the
 * sort. TrackedList pairs a list with a map from value to node, so the cursor and edit tests can
 * compare real node addresses with the expected neighbours. The pool tests read block sizes and
 * node reuse from the addresses that adds return. The sort tests give the same keys to the list
 * and to ReferenceSort and demand the same order, ties included. Integer lists hold non-zero
 * values, because GetNext reports the end as 0.
 */
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include "support/TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace klist_test {

using IntList = K_List<uint32_t>;
using IntNode = IntList::Node;

// A list of non-zero values that remembers which node each value went into, so tests can check
// the links and which pooled node was handed out.
class TrackedList {
public:
    // Both sizes count nodes: the first block holds firstSize, later ones growthSize.
    TrackedList(uint32_t firstSize, uint32_t growthSize) : m_List(firstSize, growthSize) {}

    // The map is keyed by value, so a test must use distinct values; adding one twice would lose
    // track of its first node.
    IntNode* Add(uint32_t value) { return m_Nodes[value] = m_List.AddTail(value); }
    IntNode* AddHead(uint32_t value) { return m_Nodes[value] = m_List.AddHead(value); }
    // The value named by before must have been added through this class, or at() throws.
    IntNode* InsertBefore(uint32_t value, uint32_t before) {
        return m_Nodes[value] = m_List.InsertBefore(value, m_Nodes.at(before));
    }
    // The map entry stays behind after the removal and still gives the old node's address, which
    // the pool may since have handed to another value.
    void Remove(uint32_t value) { m_List.Remove(m_Nodes.at(value)); }
    IntNode* NodeOf(uint32_t value) const { return m_Nodes.at(value); }

    // Order through GetAt and both links of every node; a trailing AddTail proves the tail.
    void ExpectContents(const std::vector<uint32_t>& expected) {
        // A failed ASSERT here leaves only this helper, not the calling test, but it stops the
        // index checks from running on a list of the wrong length.
        ASSERT_EQ(m_List.GetCount(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            IntNode* pNode = m_Nodes.at(expected[i]);
            // GetAt moves the list's cursor, so a test has to finish its walk before it calls
            // ExpectContents.
            EXPECT_EQ(m_List.GetAt(uint32_t(i)), &pNode->m_Data) << "index " << i;
            // The ends must hold null. For {10, 20, 30}, index 0 has no previous node, index 1 has
            // the nodes of 10 and 30, and index 2 has no next node.
            EXPECT_EQ(pNode->m_pPrev, i ? m_Nodes.at(expected[i - 1]) : nullptr) << "index " << i;
            EXPECT_EQ(pNode->m_pNext,
                      i + 1 < expected.size() ? m_Nodes.at(expected[i + 1]) : nullptr)
                << "index " << i;
        }
        // The probe goes straight into m_List without a map entry and is removed below, so the
        // contents are unchanged afterwards. It does take a node from the pool and give it back.
        IntNode* pProbe = m_List.AddTail(999);
        EXPECT_EQ(pProbe->m_pPrev, expected.empty() ? nullptr : m_Nodes.at(expected.back()));
        EXPECT_EQ(m_List.GetAt(uint32_t(expected.size())), &pProbe->m_Data);
        m_List.Remove(pProbe);
    }

    IntList m_List;

private:
    std::map<uint32_t, IntNode*> m_Nodes;
};

// Values handed out by GetNext until the end (the end's 0 not included).
std::vector<uint32_t> RestOfWalk(IntList& list) {
    // The walk starts with the node after the cursor, so the value last given by GetFirst or GetAt
    // is not in the result. A stored 0 would end it early.
    std::vector<uint32_t> values;
    for (uint32_t value = list.GetNext(); value; value = list.GetNext()) values.push_back(value);
    return values;
}

// --- Cursor -------------------------------------------------------------------------------------

enum class HeadOp { Remove, PopFront, RemoveHead, PopFrontValue };

// One removal made while the cursor stands on a chosen node of {10, 20, 30, 40, 50}.
struct CursorCase {
    const char* name;
    uint32_t cursorAt; // index given to GetAt before the removal
    HeadOp op;
    uint32_t removed;                // the value Remove takes out (head operations take the head)
    std::vector<uint32_t> walkAfter; // what GetNext hands out after the removal
    std::vector<uint32_t> contents;
};

// GetNext steps first and then reads. In the first row the cursor is on 30; removing 30 moves it
// to 40, and the next GetNext steps on to 50, so 40 is never handed out. Removing 20 or 40 instead
// leaves the cursor on 30, and the walk continues with whatever follows it. With the tail removed
// there is no next node, so the walk is empty.
const CursorCase kCursorCases[] = {
    {"under cursor: successor is skipped", 2, HeadOp::Remove, 30, {50}, {10, 20, 40, 50}},
    {"tail under cursor: cursor ends", 4, HeadOp::Remove, 50, {}, {10, 20, 30, 40}},
    {"head under cursor", 0, HeadOp::Remove, 10, {30, 40, 50}, {20, 30, 40, 50}},
    {"before cursor", 2, HeadOp::Remove, 20, {40, 50}, {10, 30, 40, 50}},
    {"after cursor", 2, HeadOp::Remove, 40, {50}, {10, 20, 30, 50}},
    {"PopFront of head under cursor", 0, HeadOp::PopFront, 10, {30, 40, 50}, {20, 30, 40, 50}},
    {"PopFront elsewhere", 2, HeadOp::PopFront, 10, {40, 50}, {20, 30, 40, 50}},
    {"RemoveHead under cursor", 0, HeadOp::RemoveHead, 10, {30, 40, 50}, {20, 30, 40, 50}},
    {"PopFrontValue under cursor", 0, HeadOp::PopFrontValue, 10, {30, 40, 50}, {20, 30, 40, 50}},
};

TEST(KListCursor, RemovalMovesTheSharedCursorToTheNextNode) {
    for (const CursorCase& c : kCursorCases) {
        SCOPED_TRACE(c.name);
        TrackedList list(4, 2);
        // Five values need a second block, as the first one holds four nodes.
        for (uint32_t value : {10u, 20u, 30u, 40u, 50u}) list.Add(value);
        // This call does more than check the index: it places the cursor for the removal.
        ASSERT_NE(list.m_List.GetAt(c.cursorAt), nullptr);

        uint32_t out = 0;
        switch (c.op) {
        case HeadOp::Remove:
            list.Remove(c.removed);
            break;
        case HeadOp::PopFront:
            out = list.m_List.PopFront();
            break;
        case HeadOp::RemoveHead:
            EXPECT_EQ(list.m_List.RemoveHead(&out), 1);
            break;
        case HeadOp::PopFrontValue:
            EXPECT_EQ(list.m_List.PopFrontValue(&out), 1);
            break;
        }
        // Remove hands no value back, so out is compared only for the three head operations, which
        // must give the old head, 10.
        if (c.op != HeadOp::Remove) {
            EXPECT_EQ(out, c.removed);
        }

        // The walk has to come first, because ExpectContents moves the cursor with its own GetAt
        // calls.
        EXPECT_EQ(RestOfWalk(list.m_List), c.walkAfter);
        list.ExpectContents(c.contents);
    }
}

// GetFirst puts the cursor on the only node, and popping that node leaves the cursor with nowhere
// to go. GetNext must then report the end instead of reading the freed node, and adds at both ends
// must still link correctly.
TEST(KListCursor, LastElementPoppedUnderCursorLeavesAnEmptyUsableList) {
    TrackedList list(4, 2);
    list.Add(10);
    EXPECT_EQ(list.m_List.GetFirst(), 10u);
    EXPECT_EQ(list.m_List.PopFront(), 10u);
    EXPECT_EQ(list.m_List.GetNext(), 0u);
    list.ExpectContents({});
    list.Add(20);
    list.AddHead(30);
    list.ExpectContents({30, 20});
}

// An empty list answers GetFirst with 0 and GetAt with null, and the same end values come back
// once a walk has passed the last node.
TEST(KListCursor, WalkGetAtAndEndOfList) {
    TrackedList list(4, 2);
    EXPECT_EQ(list.m_List.GetFirst(), 0u);
    EXPECT_EQ(list.m_List.GetAt(0), nullptr);
    for (uint32_t value : {10u, 20u, 30u}) list.Add(value);

    EXPECT_EQ(list.m_List.GetFirst(), 10u);
    EXPECT_EQ(RestOfWalk(list.m_List), (std::vector<uint32_t>{20, 30}));
    EXPECT_EQ(list.m_List.GetNext(), 0u) << "a second GetNext past the end reports the end again";

    EXPECT_EQ(list.m_List.GetAt(3), nullptr);
    // The cast gives 4294967295, the largest index, which must be refused just like 3, the first
    // index past the end.
    EXPECT_EQ(list.m_List.GetAt(uint32_t(-1)), nullptr);
    EXPECT_EQ(list.m_List.GetAt(1), &list.NodeOf(20)->m_Data);
    EXPECT_EQ(list.m_List.GetNext(), 30u) << "GetAt leaves the cursor on its node";
}

// --- Editing ------------------------------------------------------------------------------------

TEST(KListEdit, HeadTailAndInsertBeforeKeepEveryLink) {
    TrackedList list(4, 2);
    list.AddHead(2); // an AddHead on an empty list also sets the tail
    list.Add(4);
    list.ExpectContents({2, 4});
    list.InsertBefore(1, 2); // before the head: becomes the head
    list.InsertBefore(3, 4); // in the middle
    list.AddHead(7);
    list.ExpectContents({7, 1, 2, 3, 4});
    // Takes out the tail and then the head, so both ends of {7, 1, 2, 3, 4} have to move inward.
    list.Remove(4);
    list.Remove(7);
    list.ExpectContents({1, 2, 3});
    list.m_List.RemoveAll();
    list.ExpectContents({});
    EXPECT_EQ(list.m_List.GetFirst(), 0u);
}

// The value 77 is a marker: it must survive both calls, so on an empty list a return of 0 also
// means that the output was not touched.
TEST(KListEdit, EmptyHeadRemovalsReportNothingAndWriteNothing) {
    IntList list(4, 2);
    uint32_t out = 77;
    EXPECT_EQ(list.PopFront(), 0u);
    EXPECT_EQ(list.RemoveHead(&out), 0);
    EXPECT_EQ(list.PopFrontValue(&out), 0);
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(list.GetCount(), 0u);
}

// Five 4-byte members make 20 bytes. The defaulted comparison covers all of them, so a copy that
// stops short is noticed.
struct Record20 {
    uint32_t a, b, c, d, e;
    bool operator==(const Record20&) const = default;
};

// AddTailCopy takes the record by address and AddTail takes it directly. Popping the first must
// copy it out whole and leave the second at index 0.
TEST(KListEdit, TwentyByteRecordsCopyInAndOut) {
    K_List<Record20> list(4, 2);
    const Record20 first{1, 2, 3, 4, 5};
    const Record20 second{6, 7, 8, 9, 10};
    K_List<Record20>::Node* pNode = list.AddTailCopy(&first);
    EXPECT_EQ(pNode->m_Data, first);
    list.AddTail(second);
    Record20 out{};
    EXPECT_EQ(list.PopFrontValue(&out), 1);
    EXPECT_EQ(out, first);
    EXPECT_EQ(*list.GetAt(0), second);
}

// LinkTail joins the node to the list but does not raise the count, so code that uses this pair
// has to account for the node itself. The count stays 1 here while GetFirst and GetNext, which
// follow the links, still reach the value 2.
TEST(KListEdit, AllocNodeAndLinkTailLeaveTheCountToTheCaller) {
    IntList list(4, 2);
    list.AddTail(1);
    IntNode* pNode = list.AllocNode();
    EXPECT_EQ(pNode->m_pNext, nullptr);
    EXPECT_EQ(pNode->m_pPrev, nullptr);
    pNode->m_Data = 2;
    EXPECT_EQ(list.LinkTail(pNode), pNode);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetFirst(), 1u);
    EXPECT_EQ(list.GetNext(), 2u);
}

// --- Node pool ----------------------------------------------------------------------------------

// Lengths of the runs of nodes that sit one after another in memory, highest address first, in
// the order they were handed out: one run per block, as new blocks give their last node first.
std::vector<size_t> BlockRuns(const std::vector<IntNode*>& nodes) {
    // A node exactly one Node below the one before it extends the current run, and anything else
    // starts a new run. Addresses p+3, p+2, p+1, p, q+1 give {4, 1}. This reads as block sizes
    // only for fresh nodes, since reused ones come back in the order they were freed.
    std::vector<size_t> runs;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i && nodes[i] == nodes[i - 1] - 1)
            ++runs.back();
        else
            runs.push_back(1);
    }
    return runs;
}

// Values run from 1 to count, so none is the 0 that ends a walk.
std::vector<IntNode*> AddMany(IntList& list, uint32_t count) {
    std::vector<IntNode*> nodes;
    for (uint32_t i = 1; i <= count; ++i) nodes.push_back(list.AddTail(i));
    return nodes;
}

// Without sizes, blocks hold 128 nodes: 300 adds split into 128 + 128 + 44. A first size of 0
// still yields a first block of one node, so sizes 0 and 5 split 12 adds into 1 + 5 + 5 + 1.
TEST(KListPool, BlocksComeInTheirConfiguredSizes) {
    IntList byDefault;
    EXPECT_EQ(BlockRuns(AddMany(byDefault, 300)), (std::vector<size_t>{128, 128, 44}));

    IntList sized;
    EXPECT_EQ(sized.Init(0, 5), 5u) << "Init returns the growth size";
    EXPECT_EQ(BlockRuns(AddMany(sized, 12)), (std::vector<size_t>{1, 5, 5, 1}));

    IntList sizedByConstructor(0, 3);
    EXPECT_EQ(BlockRuns(AddMany(sizedByConstructor, 5)), (std::vector<size_t>{1, 3, 1}));
}

// Reset and FreeStorage drop the blocks but remember their sizes, so the next add starts again
// with a block of 4 and goes on with blocks of 2. Release forgets the sizes too, and the list
// cannot supply a node until Init sets them.
TEST(KListPool, ResetKeepsTheBlockSizesAndReleaseNeedsInit) {
    IntList list(4, 2);
    AddMany(list, 5);
    list.Reset();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetFirst(), 0u);
    EXPECT_EQ(BlockRuns(AddMany(list, 7)), (std::vector<size_t>{4, 2, 1}));
    list.FreeStorage();
    EXPECT_EQ(BlockRuns(AddMany(list, 5)), (std::vector<size_t>{4, 1}));

    list.Release();
    EXPECT_EQ(list.GetCount(), 0u);
    // The failed add asks the program to exit, which the test hooks turn into an exception that
    // can be caught here.
    EXPECT_THROW(list.AddTail(1), testing_support::ExitRequested);
    testing_support::ClearBoxes();

    list.Init(2, 1);
    EXPECT_EQ(BlockRuns(AddMany(list, 4)), (std::vector<size_t>{2, 1, 1}));
}

// With a growth size of 0 the first size is used again, so seven adds take 3 + 3 + 1 nodes. The
// walk from 1 to 7 shows that the links run on across the blocks.
TEST(KListPool, FixedCapacityListGrowsByItsFirstBlockWhenOverfilled) {
    IntList list;
    list.Init(3, 0);
    EXPECT_EQ(BlockRuns(AddMany(list, 7)), (std::vector<size_t>{3, 3, 1}));
    EXPECT_EQ(list.GetCount(), 7u);
    EXPECT_EQ(list.GetFirst(), 1u);
    for (uint32_t i = 2; i <= 7; ++i) EXPECT_EQ(list.GetNext(), i);
}

// A script of operations on a list of sizes 4 and 2: a letter adds it at the tail, "^x" adds x
// at the head, "-x" removes x's node, "<" pops the head, "*" removes all. For every add in
// order, reuse names the letter whose freed node it must get, or '.' for a node never used.
struct ReuseCase {
    const char* script;
    const char* reuse;
};

// In the fifth row, f takes the node that e gave up. Then a and f are freed in that order, so g
// gets f's node, h gets a's, and i gets one never used before, which gives ".....efa.".
const ReuseCase kReuseCases[] = {
    {"a b c -b d", "...b"},
    {"a b c -a -c d e f", "...ca."}, // most recently freed first, then fresh ones
    {"a b c * d e f g", "...cba."},  // RemoveAll frees from the head: tail reused first
    {"a b < c", "..a"},
    {"a b c d e -e f -a -f g h i", ".....efa."}, // freed nodes of any block, newest first
    {"a b -a ^c -b ^d e", "..ab."},
    {"a b c d e f g", "......."}, // a second block's nodes come after the first's
};

TEST(KListPool, FreedNodesAreReusedNewestFirst) {
    for (const ReuseCase& c : kReuseCases) {
        SCOPED_TRACE(c.script);
        IntList list(4, 2);
        // Maps each letter to the node it was put in. Entries outlive the removal, which is how a
        // reused node is traced back to the letter that freed it.
        std::map<char, IntNode*> nodeOf;
        std::vector<IntNode*> seen;
        std::string reuse;
        std::istringstream tokens(c.script);
        std::string token;
        while (tokens >> token) {
            if (token == "*") {
                list.RemoveAll();
            } else if (token == "<") {
                list.PopFront();
            } else if (token[0] == '-') {
                list.Remove(nodeOf.at(token[1]));
            } else {
                // For both "c" and "^c" the letter is the last character of the token.
                const bool atHead = token[0] == '^';
                const char letter = token.back();
                IntNode* pNode =
                    atHead ? list.AddHead(uint32_t(letter)) : list.AddTail(uint32_t(letter));
                char previous = '.';
                // At most one letter can match, because the old name of a reused node is erased
                // below.
                for (const auto& [name, pOld] : nodeOf)
                    if (pOld == pNode) previous = name;
                // A '.' claims that the node was never used, so that is confirmed against every
                // node handed out so far.
                if (previous == '.') {
                    EXPECT_EQ(std::count(seen.begin(), seen.end(), pNode), 0) << "node reused";
                }
                reuse += previous;
                // Drops the former owner before the node gets its new name. For a fresh node
                // previous is '.', which is never a key, so nothing is erased.
                nodeOf.erase(previous);
                nodeOf[letter] = pNode;
                seen.push_back(pNode);
            }
        }
        EXPECT_EQ(reuse, c.reuse);
    }
}

// Payloads with constructors are built once per block and destroyed only when the block goes.
struct Counted {
    // Every constructor adds one and the destructor takes one away, so this is the number of
    // objects alive, including those inside unused nodes.
    static int s_Live;
    std::string m_Text;
    Counted() { ++s_Live; }
    explicit Counted(const char* text) : m_Text(text) { ++s_Live; }
    Counted(const Counted& other) : m_Text(other.m_Text) { ++s_Live; }
    // Assignment creates no object and leaves the count alone, so storing a value in an existing
    // node does not show up in s_Live.
    Counted& operator=(const Counted&) = default;
    ~Counted() { --s_Live; }
};
int Counted::s_Live = 0;

TEST(KListPool, ConstructedPayloadsLiveAsLongAsTheirBlock) {
    Counted::s_Live = 0;
    {
        const Counted text("a string long enough to live on the heap, not inside the object");
        K_List<Counted> list(4, 2);
        // Only text is alive: constructing the list makes no block yet.
        EXPECT_EQ(Counted::s_Live, 1);
        K_List<Counted>::Node* pNode = list.AddTail(text);
        // The first add builds a whole block, so four payloads appear for one stored value.
        EXPECT_EQ(Counted::s_Live, 1 + 4);
        EXPECT_EQ(pNode->m_Data.m_Text, text.m_Text);
        list.Remove(pNode);
        EXPECT_EQ(Counted::s_Live, 1 + 4) << "a removed node keeps its payload object";
        // Four of these adds fit in the first block, in the node just freed and the three never
        // used. The fifth needs a second block, which brings two more payloads.
        for (int i = 0; i < 5; ++i) list.AddTail(text);
        EXPECT_EQ(Counted::s_Live, 1 + 4 + 2);
        EXPECT_EQ(list.PopFront().m_Text, text.m_Text);
        list.RemoveAll();
        list.Reset();
        // Both blocks are gone after Reset, leaving only text. The next add builds a block of the
        // first size, 4, again.
        EXPECT_EQ(Counted::s_Live, 1);
        list.AddTail(text);
        EXPECT_EQ(Counted::s_Live, 1 + 4);
    }
    EXPECT_EQ(Counted::s_Live, 0) << "the destructor releases every block";
}

// The node freed by "first" comes back for "reused" at the other end of the list, and its payload
// must hold the new text only. Three strings with blocks of two also put the last one in a second
// block.
TEST(KListPool, EngineStringPayloadsAreAssignedIntoReusedNodes) {
    K_List<K_String> list(2, 2);
    K_List<K_String>::Node* pFirst = list.AddTail(K_String("first"));
    list.AddTail(K_String("second"));
    list.AddTail(K_String("third, from the second block"));
    list.Remove(pFirst);
    EXPECT_EQ(list.AddHead(K_String("reused")), pFirst);
    EXPECT_STREQ(list.PopFront().GetNarrow(), "reused");
    EXPECT_STREQ(list.GetFirst().GetNarrow(), "second");
    EXPECT_STREQ(list.GetAt(1)->GetNarrow(), "third, from the second block");
}

// The pointers refer to a local array, which the list must not try to delete. Reading the array
// after the list is gone confirms that the objects are intact.
TEST(KListPool, PointerPayloadsAreNotOwned) {
    int objects[3] = {1, 2, 3};
    {
        K_List<int*> list(2, 2);
        for (int& object : objects) list.AddTail(&object);
        EXPECT_EQ(list.GetFirst(), &objects[0]);
        EXPECT_EQ(list.PopFront(), &objects[0]);
    }
    EXPECT_EQ(objects[2], 3);
}

// --- Sort ---------------------------------------------------------------------------------------

// The reference: the same sort written over a plain array, as quicksort on index ranges and a
// textbook insertion sort (an out-of-order element goes before the first element of the sorted
// part whose key is not before its own). Written apart from the list code.
template <typename Key> struct RefItem {
    // Identifies the element after sorting; it takes no part in comparisons.
    uint32_t value;
    Key key;
};

// The constructor does the whole sort, in place, on the caller's vector, so callers create a
// temporary and discard it.
template <typename Key> class ReferenceSort {
public:
    ReferenceSort(std::vector<RefItem<Key>>& items, bool ascending)
        : m_Items(items), m_Ascending(ascending) {
        // For an empty vector size() - 1 would wrap to the largest size_t, so Range is not called.
        if (!items.empty()) Range(0, items.size() - 1);
    }

private:
    // After and Before are strict while NotBefore includes equal keys; that difference decides
    // where ties end up. Descending order flips the comparisons instead of reversing the result:
    // 17 equal keys come out in the same order either way.
    bool After(Key a, Key b) const { return m_Ascending ? a > b : a < b; }
    bool Before(Key a, Key b) const { return m_Ascending ? a < b : a > b; }
    bool NotBefore(Key a, Key b) const { return m_Ascending ? a >= b : a <= b; }
    Key K(size_t i) const { return m_Items[i].key; }

    // Both bounds are inclusive. More than 16 elements are partitioned, fewer go straight to the
    // insertion sort below. The split point always lies from lo + 1 to hi - 1, so neither part is
    // empty and j - 1 cannot fall below lo.
    void Range(size_t lo, size_t hi) {
        auto& a = m_Items;
        while (hi - lo + 1 > 16) {
            const size_t second = lo + 1;
            // Orders the first, second and last keys so that the middle one becomes the pivot:
            // ascending 5, 1, 3 turn into 1, 3, 5 and the pivot is 3. It is then parked at hi - 1.
            if (After(K(lo), K(second))) std::swap(a[lo], a[second]);
            if (After(K(lo), K(hi))) std::swap(a[lo], a[hi]);
            if (After(K(second), K(hi))) std::swap(a[second], a[hi]);
            std::swap(a[second], a[hi - 1]);
            const Key pivot = K(hi - 1);
            size_t j = lo;
            size_t i = hi - 1;
            // Neither scan needs a bounds check: the pivot at hi - 1 stops j, and the key at lo,
            // which is not after the pivot, stops i. Both also stop on equal keys, so 17 equal
            // keys are swapped in pairs from 1 and 14 up to 7 and 8, and split evenly around index
            // 8.
            for (;;) {
                do ++j;
                while (Before(K(j), pivot));
                do --i;
                while (After(K(i), pivot));
                if (j >= i) break;
                std::swap(a[j], a[i]);
            }
            // Puts the pivot in its final place. The left part is sorted by recursion and the
            // right part by the next turn of the loop.
            std::swap(a[j], a[hi - 1]);
            Range(lo, j - 1);
            lo = j + 1;
        }
        // Keys {2, 1, 2, 1} ascending: element 1 moves before 0; element 2 equals its neighbour
        // and stays; element 3 moves before the first key not below 1, which is element 1. The
        // order becomes 3, 1, 0, 2, so a moved element lands in front of its equals.
        for (size_t n = lo + 1; n <= hi; ++n) {
            if (!After(K(n - 1), K(n))) continue;
            size_t q = lo;
            while (!NotBefore(K(q), K(n))) ++q;
            // Moves element n to position q and shifts those between up by one, keeping their
            // order.
            std::rotate(a.begin() + q, a.begin() + n, a.begin() + n + 1);
        }
    }

    std::vector<RefItem<Key>>& m_Items;
    bool m_Ascending;
};

struct ValueKey {
    uint32_t m_Value;
    float m_Key;
};
using SortList = K_List<ValueKey>;

std::vector<uint32_t> SortWithList(const std::vector<RefItem<float>>& items, bool ascending) {
    SortList list(8, 8);
    for (const RefItem<float>& item : items) list.AddTail({item.value, item.key});
    list.Sort(ascending ? 1 : 0);

    // Walk the nodes: previous links must mirror the next links, and the tail must be the last.
    std::vector<uint32_t> values;
    const SortList::Node* pPrevious = nullptr;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        ValueKey* pData = list.GetAt(i);
        // GetAt gives only the payload's address, so the node is found by stepping back over the
        // offset of m_Data.
        auto* pNode = reinterpret_cast<const SortList::Node*>(reinterpret_cast<char*>(pData) -
                                                              offsetof(SortList::Node, m_Data));
        EXPECT_EQ(pNode->m_pPrev, pPrevious) << "index " << i;
        pPrevious = pNode;
        values.push_back(pData->m_Value);
    }
    if (pPrevious) {
        EXPECT_EQ(pPrevious->m_pNext, nullptr);
        // The extra element is added only after all values are collected, so it does not appear in
        // the result.
        EXPECT_EQ(list.AddTail({0, 0.0f})->m_pPrev, pPrevious) << "tail not the last node";
    }
    return values;
}

// Takes a copy because the reference sorts in place, and callers still need the items in input
// order to look up keys.
std::vector<uint32_t> SortWithReference(std::vector<RefItem<float>> items, bool ascending) {
    ReferenceSort<float>(items, ascending);
    std::vector<uint32_t> values;
    for (const RefItem<float>& item : items) values.push_back(item.value);
    return values;
}

// Each value is the element's input index, which makes the order of equal keys visible in the
// results.
std::vector<RefItem<float>> FromKeys(const std::vector<float>& keys) {
    std::vector<RefItem<float>> items;
    for (size_t i = 0; i < keys.size(); ++i) items.push_back({uint32_t(i), keys[i]});
    return items;
}

// Traced by hand from the steps, so the reference is checked too. Values are the input indexes.
struct HandSortCase {
    const char* name;
    std::vector<float> keys;
    bool ascending;
    std::vector<uint32_t> order;
};

// Sixteen elements are the most that insertion sort handles alone, and 17 are the fewest that get
// partitioned.
const HandSortCase kHandSortCases[] = {
    {"1 element", {5}, true, {0}},
    {"4, insertion reverses ties", {2, 1, 2, 1}, true, {3, 1, 0, 2}},
    {"4 descending", {2, 1, 2, 1}, false, {2, 0, 1, 3}},
    {"16 alternating keys",
     {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
     true,
     {15, 13, 11, 9, 7, 5, 3, 1, 0, 2, 4, 6, 8, 10, 12, 14}},
    {"16 alternating keys descending",
     {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
     false,
     {14, 12, 10, 8, 6, 4, 2, 0, 1, 3, 5, 7, 9, 11, 13, 15}},
    {"17 equal keys: one partition, no insertion moves",
     std::vector<float>(17, 3.0f),
     true,
     {0, 14, 13, 12, 11, 10, 9, 8, 1, 6, 5, 4, 3, 2, 15, 7, 16}},
    {"17 equal keys descending",
     std::vector<float>(17, 3.0f),
     false,
     {0, 14, 13, 12, 11, 10, 9, 8, 1, 6, 5, 4, 3, 2, 15, 7, 16}},
    {"17 keys of two values: the right part's head moves",
     {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
     true,
     {0, 14, 12, 10, 8, 6, 16, 2, 4, 7, 9, 3, 11, 13, 15, 5, 1}},
};

TEST(KListSort, HandTracedTieOrders) {
    for (const HandSortCase& c : kHandSortCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SortWithReference(FromKeys(c.keys), c.ascending), c.order) << "reference";
        EXPECT_EQ(SortWithList(FromKeys(c.keys), c.ascending), c.order) << "list";
    }
}

enum class Shape { Random, Rising, Falling };

// The keys depend only on the arguments, so a failure can be repeated. Rising and Falling spread
// the distinct keys evenly: 15 elements with 3 keys give five of each. Random drops the low 8 bits
// of the state, which repeat soonest in such a generator.
std::vector<float> MakeKeys(size_t count, uint32_t distinct, Shape shape, uint32_t seed) {
    std::vector<float> keys;
    uint32_t state = seed;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        uint32_t k = 0;
        switch (shape) {
        case Shape::Random:
            k = (state >> 8) % distinct;
            break;
        case Shape::Rising:
            k = uint32_t(i * distinct / count);
            break;
        case Shape::Falling:
            k = uint32_t((count - 1 - i) * distinct / count);
            break;
        }
        // Halves are exact in a float, so different k stay different keys; k = 0 gives -3 and k =
        // 6 gives 0, so negative keys occur too.
        keys.push_back(float(k) * 0.5f - 3.0f);
    }
    return keys;
}

TEST(KListSort, MatchesTheReferenceOnManyTies) {
    const size_t kSizes[] = {1, 2, 15, 16, 17, 18, 33, 100, 1000, 4000};
    const uint32_t kDistinct[] = {1, 3, 10, 100000};
    for (size_t size : kSizes)
        for (uint32_t distinct : kDistinct)
            for (Shape shape : {Shape::Random, Shape::Rising, Shape::Falling})
                for (bool ascending : {true, false}) {
                    SCOPED_TRACE(::testing::Message()
                                 << size << " elements, " << distinct << " keys, shape "
                                 << int(shape) << (ascending ? " ascending" : " descending"));
                    const std::vector<RefItem<float>> items =
                        FromKeys(MakeKeys(size, distinct, shape, uint32_t(size * 31 + distinct)));
                    const std::vector<uint32_t> sorted = SortWithList(items, ascending);
                    ASSERT_EQ(sorted, SortWithReference(items, ascending));
                    // Checks the order of the keys themselves, independent of the reference. The
                    // values are input indexes, so they lead back to the original items.
                    for (size_t i = 1; i < sorted.size(); ++i) {
                        const float earlier = items[sorted[i - 1]].key;
                        const float later = items[sorted[i]].key;
                        ASSERT_TRUE(ascending ? earlier <= later : earlier >= later) << i;
                    }
                }
}

TEST(KListSort, EmptyListIsLeftAlone) {
    SortList list(4, 4);
    list.Sort(1);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetAt(0), nullptr);
}

struct Unit {
    uint32_t m_Id;
    int32_t m_Priority;
};

// The extreme keys expose a comparison done by subtraction, which would overflow, and the negative
// ones expose an unsigned comparison, which would put -1 after 2. Seven keys over up to 200
// objects also give many ties.
TEST(KListSort, PointerListsSortBySignedKeyOfTheObjects) {
    const int32_t kKeys[] = {INT32_MIN, -2, -1, 0, 1, 2, INT32_MAX};
    for (size_t size : {5u, 17u, 200u})
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << size << (ascending ? " ascending" : " descending"));
            std::vector<Unit> units;
            std::vector<RefItem<int32_t>> items;
            uint32_t state = uint32_t(size);
            for (uint32_t i = 0; i < size; ++i) {
                state = state * 1664525u + 1013904223u;
                units.push_back({i, kKeys[(state >> 8) % 7]});
                items.push_back({i, units.back().m_Priority});
            }
            K_List<Unit*> list(16, 16);
            // Addresses are taken only once units is complete, because push_back may move its
            // elements while it grows.
            for (Unit& unit : units) list.AddTail(&unit);
            list.Sort(ascending ? 1 : 0, &Unit::m_Priority);

            ReferenceSort<int32_t>(items, ascending);
            std::vector<uint32_t> expected, actual;
            for (const RefItem<int32_t>& item : items) expected.push_back(item.value);
            for (Unit* pUnit = list.GetFirst(); pUnit; pUnit = list.GetNext())
                actual.push_back(pUnit->m_Id);
            EXPECT_EQ(actual, expected);
            EXPECT_EQ(list.GetCount(), size);
        }
}

} // namespace klist_test
