// Sound, speech, music and dialogue tables: stored forms, a round trip of every table through
// the writer and the loader, rows written by hand, and the choice tables built from the weighted
// choices of sound and speech events.
#include "database/Data_Audio.h"

#include "DataRowTesting.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

namespace data_audio_test {
using namespace data_row_testing;

// Each table is listed by the part of its name that follows Data_ and kDat_, and a test passes in
// a one-argument macro that is expanded once per entry. Adding a table here brings it into the
// column name check and the round trip, but its stored form still needs a row of its own in the
// cases below.
#define AUDIO_TABLES(X)                                                                            \
    X(SoundEvents)                                                                                 \
    X(Sounds)                                                                                      \
    X(SpeechFXEvents)                                                                              \
    X(SpeechFX)                                                                                    \
    X(ClanSFX)                                                                                     \
    X(Music)                                                                                       \
    X(Themes)                                                                                      \
    X(DialogueResources)

// ExpandForm spells out a short notation: a bare number is a run of that many numeric columns, s
// is a string column, and a count before s repeats it. "1 2s 3" therefore means one number, two
// strings and three numbers, six columns in all.
TEST(Data_Audio, StoredFormsFollowTheDataDescription) {
    struct FormCase {
        const char* table;
        std::vector<std::string> stored;
        const char* readAs;
    };
    const FormCase cases[] = {
        {"Data_SoundEvents", StoredForm<Data_SoundEvents>(), "1 s 23"},
        {"Data_Sounds", StoredForm<Data_Sounds>(), "1 s 3"},
        {"Data_SpeechFXEvents", StoredForm<Data_SpeechFXEvents>(), "24"},
        {"Data_SpeechFX", StoredForm<Data_SpeechFX>(), "1 s 3"},
        {"Data_ClanSFX", StoredForm<Data_ClanSFX>(), "25"},
        {"Data_Music", StoredForm<Data_Music>(), "1 s 5"},
        {"Data_Themes", StoredForm<Data_Themes>(), "1 s"},
        {"Data_DialogueResources", StoredForm<Data_DialogueResources>(), "1 2s 3"},
    };
    for (const FormCase& c : cases) EXPECT_EQ(c.stored, ExpandForm(c.readAs)) << c.table;

#define AUDIO_NAMES(Name) ExpectUsableColumnNames<Data_##Name>("Data_" #Name);
    AUDIO_TABLES(AUDIO_NAMES)
#undef AUDIO_NAMES
}

// All tables go into one data file that is loaded once, so each is read back with the others
// beside it.
TEST(Data_Audio, EveryTableRoundTripsThroughWriterAndLoader) {
    TestDataFile file;
#define AUDIO_PUT(Name) file.PutFilled<Data_##Name>(kDat_##Name);
    AUDIO_TABLES(AUDIO_PUT)
#undef AUDIO_PUT
    DatLoader loader;
    // An ASSERT, so that no rows are looked up in a loader whose load failed.
    ASSERT_EQ(file.Load(loader), 1);
#define AUDIO_CHECK(Name) ExpectFilled<Data_##Name>(loader, kDat_##Name);
    AUDIO_TABLES(AUDIO_CHECK)
#undef AUDIO_CHECK
}

// Each column of a numbered row holds its own position, counted from 1: column 7 reads 7, a string
// in column 2 reads "F2", and a column listed in the braces is a float with a half added. A member
// that reads the wrong value thus shows which column it came from.
TEST(Data_Audio, EventRowsWrittenByHandKeepEachChoiceWithItsWeight) {
    Data_SoundEvents sound;
    ASSERT_EQ(ReadHandRow(NumberedRow("1 s 23", {}).Bytes(), sound), 1);
    EXPECT_EQ(RowText(sound.m_Open2), "F2");
    EXPECT_EQ(sound.m_Looped, 3);
    EXPECT_EQ(sound.m_Open5, 5);
    // Choice i takes columns 6 + 2i and 7 + 2i, so choice 9 ends the row at 24 and 25. Checking
    // the first and last pair catches a wrong stride as well as a swapped id and weight.
    EXPECT_EQ(sound.m_Choices[0].m_Sound, 6);
    EXPECT_EQ(sound.m_Choices[0].m_Weight, 7);
    EXPECT_EQ(sound.m_Choices[9].m_Sound, 24);
    EXPECT_EQ(sound.m_Choices[9].m_Weight, 25);

    Data_SpeechFXEvents speech;
    ASSERT_EQ(ReadHandRow(NumberedRow("24", {}).Bytes(), speech), 1);
    EXPECT_EQ(speech.m_WaitsForSpeech, 3);
    EXPECT_EQ(speech.m_ChancePercent, 4);
    // With no string column, the pairs start at column 5 here, and choice 9 lands on 23 and 24.
    EXPECT_EQ(speech.m_Choices[0].m_Speech, 5);
    EXPECT_EQ(speech.m_Choices[0].m_Weight, 6);
    EXPECT_EQ(speech.m_Choices[9].m_Speech, 23);
    EXPECT_EQ(speech.m_Choices[9].m_Weight, 24);

    Data_DialogueResources actor;
    ASSERT_EQ(ReadHandRow(NumberedRow("1 2s 3", {4, 5, 6}).Bytes(), actor), 1);
    EXPECT_EQ(RowText(actor.m_Name), "F2");
    EXPECT_EQ(RowText(actor.m_Archive), "F3");
    // The half shows that the column was read as a float and not converted from an integer.
    EXPECT_EQ(actor.m_SubtitleRed, 4.5f);
    EXPECT_EQ(actor.m_SubtitleBlue, 6.5f);
}

namespace {

using Choices = std::vector<std::pair<int32_t, int32_t>>; // (id, weight)

struct ChoiceCase {
    const char* what;
    Choices choices; // the rest of the ten are end markers (-1, 0)
    // Running percentages, one per choice expected in the table. There are fewer than in choices
    // when the list ends early, and none when the event is silent.
    std::vector<int32_t> totals;
    // 1 also covers an event that is silent by design; 0 means the weights were at fault, even if
    // a usable table came out.
    int result;
};

// Writes all ten slots, so no slot depends on what a new row holds. Pairs beyond the tenth would
// be dropped.
Data_SoundEvents SoundEvent(const Choices& choices) {
    Data_SoundEvents row;
    for (int i = 0; i < kDatEventChoices; ++i) {
        row.m_Choices[i].m_Sound = i < int(choices.size()) ? choices[i].first : -1;
        row.m_Choices[i].m_Weight = i < int(choices.size()) ? choices[i].second : 0;
    }
    return row;
}

Data_SpeechFXEvents SpeechEvent(const Choices& choices) {
    Data_SpeechFXEvents row;
    for (int i = 0; i < kDatEventChoices; ++i) {
        // A short list is closed by -1 here too, which is all that a speech list needs to end.
        row.m_Choices[i].m_Speech = i < int(choices.size()) ? choices[i].first : -1;
        row.m_Choices[i].m_Weight = i < int(choices.size()) ? choices[i].second : 0;
    }
    return row;
}

void ExpectTable(const ChoiceCase& c, const DatChoiceTable& table, int result) {
    EXPECT_EQ(result, c.result) << c.what;
    // The count must match before the loop runs, because it indexes the expected totals by the
    // table's own count. A failure leaves only this helper, and the caller goes on to its next
    // case.
    ASSERT_EQ(table.m_Count, int(c.totals.size())) << c.what;
    for (int i = 0; i < table.m_Count; ++i) {
        EXPECT_EQ(table.m_Totals[i], c.totals[i]) << c.what << ", choice " << i;
        EXPECT_EQ(table.m_Ids[i], c.choices[i].first) << c.what << ", choice " << i;
    }
}

} // namespace

TEST(Data_Audio, SoundEventChoiceTables) {
    // Fills every slot, so the builder has to stop at the end of the array without meeting a
    // marker.
    Choices ten;
    for (int i = 0; i < 10; ++i) ten.push_back({100 + i, 1});
    // A share is weight x 100 / sum, cut to a whole number before it is added to the running
    // total. Seven weights of 1 give 14 each, so the fourth total is 56, where cutting the total
    // itself would give 57; the last becomes 100 instead of 98. Weights 1, 7, 1 give shares of 11
    // and 77, hence 11, 88, 100. The sum of two INT_MAX weights does not fit in 32 bits.
    const ChoiceCase cases[] = {
        {"three equal weights", {{5, 1}, {6, 1}, {7, 1}}, {33, 66, 100}, 1},
        {"one choice", {{5, 9}}, {100}, 1},
        {"shares cut down, the last made 100", {{5, 1}, {6, 2}}, {33, 100}, 1},
        {"exact shares", {{5, 3}, {6, 3}, {7, 3}, {8, 1}}, {30, 60, 90, 100}, 1},
        {"sevenths",
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}},
         {14, 28, 42, 56, 70, 84, 100},
         1},
        {"ten choices and no end marker", ten, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 1},
        {"sound -1 with a weight is a choice", {{-1, 3}, {6, 1}}, {75, 100}, 1},
        {"sound -1 with weight 7 is not the end", {{5, 1}, {-1, 7}, {6, 1}}, {11, 88, 100}, 1},
        {"largest weights do not overflow", {{1, INT_MAX}, {2, INT_MAX}}, {50, 100}, 1},
        {"no choices: silent as designed", {}, {}, 1},
        {"weights summing to 0: silent, reported", {{5, 0}, {6, 0}}, {}, 0},
        {"a negative weight counts as 0, reported", {{5, -5}, {6, 5}}, {0, 100}, 0},
        {"only negative weights: silent, reported", {{5, -5}}, {}, 0},
    };
    for (const ChoiceCase& c : cases) {
        DatChoiceTable table;
        const int result = BuildSoundEventChoices(SoundEvent(c.choices), table);
        ExpectTable(c, table, result);
    }
}

// Unlike a sound list, where -1 needs weight 0 to be the end, a speech list stops at -1 alone. The
// same pairs (5, 1), (-1, 7), (6, 1) make three sound choices but one speech choice.
TEST(Data_Audio, SpeechEventChoiceTablesEndAtTheFirstSpeechMinusOne) {
    const ChoiceCase cases[] = {
        {"three equal weights", {{5, 1}, {6, 1}, {7, 1}}, {33, 66, 100}, 1},
        {"speech -1 ends the list whatever its weight", {{5, 1}, {-1, 7}, {6, 1}}, {100}, 1},
        {"first speech -1: silent as designed", {{-1, 4}, {6, 1}}, {}, 1},
        {"weights summing to 0: silent, reported", {{5, 0}}, {}, 0},
    };
    for (const ChoiceCase& c : cases) {
        DatChoiceTable table;
        const int result = BuildSpeechFXEventChoices(SpeechEvent(c.choices), table);
        ExpectTable(c, table, result);
    }
}

TEST(Data_Audio, ChoiceTablePicksTheFirstTotalReachingTheDraw) {
    DatChoiceTable table;
    ASSERT_EQ(BuildSoundEventChoices(SoundEvent({{5, 1}, {6, 1}, {7, 1}}), table), 1);
    // The totals are 33, 66 and 100, and a draw equal to a total still belongs to that choice.
    // Draws 0 to 33 give choice 0, 34 to 66 choice 1, and 67 to 99 choice 2.
    const std::pair<int, int> draws[] = {{0, 0}, {33, 0}, {34, 1}, {66, 1}, {67, 2}, {99, 2}};
    for (const auto& [draw, index] : draws) EXPECT_EQ(table.Pick(draw), index) << draw;

    // Every draw from 0 to 99 finds a choice, however the shares were cut.
    ASSERT_EQ(BuildSoundEventChoices(SoundEvent({{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}}),
                                     table),
              1);
    // Six shares of 16 add up to 96, so without the last total being raised to 100 the draws 97 to
    // 99 would find nothing.
    for (int draw = 0; draw < 100; ++draw) EXPECT_GE(table.Pick(draw), 0) << draw;

    // The table still holds six choices from the build above, so the builder has to empty it even
    // when it reports 0.
    ASSERT_EQ(BuildSoundEventChoices(SoundEvent({{5, 0}}), table), 0);
    EXPECT_EQ(table.Pick(0), -1);
    EXPECT_EQ(table.Pick(50), -1);
}

} // namespace data_audio_test
