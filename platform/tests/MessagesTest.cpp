/*
 * Tests the string table and the message sink: lookups by ID, %n placeholders, overridden and
 * added entries with a reset, and message boxes and exception reports that a recording sink
 * captures.
 */
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "Messages.h"
#include "StringTable.h"

TEST(StringTable, PlaceholdersAndIds) {
  EXPECT_EQ(LoadString(IDS_PLEASE_WAIT), "Please wait");
  EXPECT_EQ(LoadString(99999), "");
  EXPECT_EQ(FormatString("Number of polygons reduced from %1 to %2.", {"100", "50"}),
            "Number of polygons reduced from 100 to 50.");
  // Placeholders are filled by number, not by order. %% is left as two percent signs, and %3 stays
  // as text when no third argument is given.
  EXPECT_EQ(FormatString("%2 before %1", {"a", "b"}), "b before a");
  EXPECT_EQ(FormatString("%1%% and %3", {"x"}), "x%% and %3");
  EXPECT_EQ(FormatString("%", {"x"}), "%");
}

TEST(StringTable, ReplacementsAndReset) {
  SetString(IDS_CANCEL, "Abbrechen");
  EXPECT_EQ(LoadString(IDS_CANCEL), "Abbrechen");
  RegisterStrings({{50001, "extra %1"}});
  EXPECT_EQ(FormatStringId(50001, {"text"}), "extra text");
  // The table is global, so the reset brings back the built-in text and drops added IDs before
  // later tests run.
  ResetStringTable();
  EXPECT_EQ(LoadString(IDS_CANCEL), "Cancel");
  EXPECT_FALSE(HasString(50001));
}

TEST(Messages, SinkRecordsAndExceptionsReportThroughIt) {
  // The sink answers every box with IDYES and keeps each box's text and title.
  CRecordingMessageSink sink(IDYES);
  {
    // The sink is installed only while scope lives; leaving the block puts the earlier one back.
    CScopedMessageSink scope(&sink);
    EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNO), IDYES);
    ShowErrorBox("The system cannot find the file.");
    // ReportError sends the exception's text through the same sink.
    CFileException(CFileException::fileNotFound, 2, "/data/part.stl").ReportError();
  }
  ASSERT_EQ(sink.m_entries.size(), 3u);
  EXPECT_EQ(sink.m_entries[0].text, "Save changes?");
  EXPECT_EQ(sink.m_entries[1].title, "Error");
  EXPECT_EQ(sink.m_entries[2].text, "/data/part.stl was not found.");
  // The default sink is back and answers without asking anyone.
  EXPECT_EQ(&GetMessageSink() == &sink, false);
}
