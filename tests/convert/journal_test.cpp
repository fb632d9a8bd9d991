#include "convert/journal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/convert/convert_fixture.h"

namespace convert::testing {
namespace {

using JournalTest = ConvertTest;

std::string content() {
  std::ifstream in(std::string(kJournalFile), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void appendRaw(std::string_view bytes) {
  std::ofstream out(std::string(kJournalFile), std::ios::binary | std::ios::app);
  out << bytes;
}

TEST_F(JournalTest, EntriesSurviveAReopenUnderAnySpelling) {
  EXPECT_FALSE(Journal::exists());
  {
    auto j = Journal::open();
    EXPECT_TRUE(Journal::exists());
    j->recordIntent("DORV3\\Baza");
    j->recordDone("dorv3/baza");
    j->recordIntent("bazza");
    EXPECT_TRUE(j->done("dorv3\\BAZA"));
  }
  auto j = Journal::open();
  EXPECT_TRUE(j->done("Dorv3\\baza"));
  EXPECT_TRUE(j->intended("dorv3\\baza"));
  EXPECT_TRUE(j->intended("BAZZA"));
  EXPECT_FALSE(j->done("bazza"));
  EXPECT_FALSE(j->done("dorv3\\baza2"));
  j->remove();
  EXPECT_FALSE(Journal::exists());
}

TEST_F(JournalTest, ALineCutShortIsDroppedAndTheEntriesBeforeItKept) {
  {
    auto j = Journal::open();
    j->recordDone("banki");
    j->recordDone("port");
  }
  const std::string whole = content();
  // Every cut of a third line, as a crash in its write would leave it.
  Journal::open()->recordDone("ster_dru");
  const std::string full = content();
  const std::string line = full.substr(whole.size());
  for (size_t cut = 1; cut < line.size(); ++cut) {
    SCOPED_TRACE(cut);
    {
      std::ofstream out(std::string(kJournalFile), std::ios::binary | std::ios::trunc);
      out << whole << line.substr(0, cut);
    }
    auto j = Journal::open();
    EXPECT_TRUE(j->done("banki"));
    EXPECT_TRUE(j->done("port"));
    EXPECT_FALSE(j->done("ster_dru"));
    EXPECT_EQ(content(), whole);  // the cut line is gone
    j->recordDone("bazskarb");    // and the next entry is whole
    auto again = Journal::open();
    EXPECT_TRUE(again->done("bazskarb"));
  }
}

TEST_F(JournalTest, ADamagedLineCountsAsNotWritten) {
  {
    auto j = Journal::open();
    j->recordDone("banki");
    j->recordDone("port");
    j->recordDone("tytub");
  }
  std::string bytes = content();
  size_t at = bytes.find("port");
  bytes[at] = 'q';  // "qort" no longer matches its checksum
  {
    std::ofstream out(std::string(kJournalFile), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  appendRaw("garbage without a checksum\n");
  auto j = Journal::open();
  EXPECT_TRUE(j->done("banki"));
  EXPECT_FALSE(j->done("port"));
  EXPECT_FALSE(j->done("qort"));
  EXPECT_TRUE(j->done("tytub"));
}

}  // namespace
}  // namespace convert::testing
