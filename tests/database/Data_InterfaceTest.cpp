// Interface and input tables: stored forms, a round trip of every table through the writer and
// the loader, and the string-heavy rows written by hand.
#include "database/Data_Interface.h"

#include "DataRowTesting.h"

#include <gtest/gtest.h>

namespace data_interface_test {
using namespace data_row_testing;

// Each entry must be spelled as in both `Data_<name>` and `kDat_<name>`, because the macros below
// paste it onto those prefixes. A table added here gets the name check and the round trip, but its
// stored form has to be added to `cases` by hand.
#define INTERFACE_TABLES(X)                                                                        \
    X(Screens)                                                                                     \
    X(Controls)                                                                                    \
    X(ConsoleToolTips)                                                                             \
    X(Cursors)                                                                                     \
    X(HotKeys)                                                                                     \
    X(HotKeyGroups)                                                                                \
    X(ScriptCommands)                                                                              \
    X(Buttons)                                                                                     \
    X(ControlScripts)                                                                              \
    X(GameTriggers)

TEST(Data_Interface, StoredFormsFollowTheDataDescription) {
    struct FormCase {
        const char* table;
        std::vector<std::string> stored;
        // The expected layout in short form, expanded before the comparison: "1 s 5" stands for
        // one number, one string and five more numbers, seven columns in all.
        const char* readAs;
    };
    const FormCase cases[] = {
        {"Data_Screens", StoredForm<Data_Screens>(), "1 s"},
        {"Data_Controls", StoredForm<Data_Controls>(), "1 s 5"},
        {"Data_ConsoleToolTips", StoredForm<Data_ConsoleToolTips>(), "2"},
        {"Data_Cursors", StoredForm<Data_Cursors>(), "1 4s"},
        {"Data_HotKeys", StoredForm<Data_HotKeys>(), "5"},
        {"Data_HotKeyGroups", StoredForm<Data_HotKeyGroups>(), "2"},
        {"Data_ScriptCommands", StoredForm<Data_ScriptCommands>(), "1 25s"},
        {"Data_Buttons", StoredForm<Data_Buttons>(), "3"},
        {"Data_ControlScripts", StoredForm<Data_ControlScripts>(), "1 s"},
        {"Data_GameTriggers", StoredForm<Data_GameTriggers>(), "1 s"},
    };
    for (const FormCase& c : cases) EXPECT_EQ(c.stored, ExpandForm(c.readAs)) << c.table;

// `#Name` turns the entry into text, so the helper gets the row type and its printable name from
// the same list entry.
#define INTERFACE_NAMES(Name) ExpectUsableColumnNames<Data_##Name>("Data_" #Name);
    INTERFACE_TABLES(INTERFACE_NAMES)
#undef INTERFACE_NAMES
}

TEST(Data_Interface, EveryTableRoundTripsThroughWriterAndLoader) {
    TestDataFile file;
// The macro lives only for one expansion of the list; putting every table first lets one load
// serve all the checks.
#define INTERFACE_PUT(Name) file.PutFilled<Data_##Name>(kDat_##Name);
    INTERFACE_TABLES(INTERFACE_PUT)
#undef INTERFACE_PUT
    DatLoader loader;
    ASSERT_EQ(file.Load(loader), 1);
#define INTERFACE_CHECK(Name) ExpectFilled<Data_##Name>(loader, kDat_##Name);
    INTERFACE_TABLES(INTERFACE_CHECK)
#undef INTERFACE_CHECK
}

TEST(Data_Interface, StringRowsWrittenByHandReadFieldByField) {
    Data_Cursors cursor;
    // The empty set means that no column is a float, so each number column holds its own place,
    // counted from 1, and each string column holds "F" and that place.
    ASSERT_EQ(ReadHandRow(NumberedRow("1 4s", {}).Bytes(), cursor), 1);
    EXPECT_EQ(cursor.m_Id, 1);
    // The four strings fill one array: column 2 lands in element 0 and column 5 in element 3, so
    // the index is the column number less 2.
    EXPECT_EQ(RowText(cursor.m_Image[0]), "F2");
    EXPECT_EQ(RowText(cursor.m_Image[3]), "F5");

    Data_ScriptCommands command;
    ASSERT_EQ(ReadHandRow(NumberedRow("1 25s", {}).Bytes(), command), 1);
    EXPECT_EQ(RowText(command.m_Name), "F2");
    EXPECT_EQ(RowText(command.m_Open3), "F3");
    // One number and 25 strings make 26 columns, so this is the last one. A string dropped or read
    // twice on the way would leave another text here.
    EXPECT_EQ(RowText(command.m_Open26), "F26");

    Data_Controls control;
    ASSERT_EQ(ReadHandRow(NumberedRow("1 s 5", {}).Bytes(), control), 1);
    EXPECT_EQ(RowText(control.m_Open2), "F2");
    // The string takes column 2, so the numbers after it run from 3 to 7; `m_Building` is the
    // first of them and `m_Open7` the last.
    EXPECT_EQ(control.m_Building, 3);
    EXPECT_EQ(control.m_Technique, 6);
    EXPECT_EQ(control.m_Open7, 7);
}

} // namespace data_interface_test
