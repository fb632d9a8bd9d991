#include "convert/journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>

#include "platform/failure/failure.h"

#include "tests/convert/convert_fixture.h"

namespace convert::testing {
namespace {

using JournalTest = ConvertTest;
namespace io = platform::fs::io;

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
  const RecordedFiles withMemo{{12, 3456, 1700000000123456789, 1700000000000000001},
                               io::FileStamp{13, 512, 1700000000123456790, 0}};
  const RecordedFiles withoutMemo{{99, 1, 2, 3}, std::nullopt};
  {
    auto j = Journal::open();
    EXPECT_TRUE(Journal::exists());
    j->recordIntent({"DORV3\\Baza", withMemo});
    j->recordDone("dorv3/baza");
    j->recordIntent({"bazza", withoutMemo});
    EXPECT_TRUE(j->done("dorv3\\BAZA"));
  }
  // Read as it is: this program's, this installation's, the files as recorded.
  const std::optional<JournalContents> read = Journal::read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->format, JournalContents::Format::Current);
  EXPECT_EQ(read->installation, Installation::here());
  ASSERT_EQ(read->intended.size(), 2u);
  EXPECT_EQ(read->intended.at("dorv3\\baza"), withMemo);
  EXPECT_EQ(read->intended.at("bazza"), withoutMemo);
  EXPECT_EQ(read->done, std::set<std::string>{"dorv3\\baza"});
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

// A journal whose first whole line does not say this format (the first
// format had none) is of another format, and open() refuses it; one with
// no whole line (its making cut short) records nothing and is made anew.
TEST_F(JournalTest, TheFirstLineSaysTheFormatAndTheInstallation) {
  Journal::open()->recordDone("banki");
  const std::string current = content();
  const std::string header = current.substr(0, current.find('\n') + 1);
  struct Case {
    const char* what;
    std::string bytes;
    JournalContents::Format format;
  } cases[] = {
      {"the first format: entries without a first line", current.substr(header.size()),
       JournalContents::Format::Other},
      {"not a journal", "hello\n", JournalContents::Format::Blank},  // no checksummed line: records nothing
      {"empty", "", JournalContents::Format::Blank},
      {"the first line cut short", header.substr(0, header.size() - 3), JournalContents::Format::Blank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(std::string(kJournalFile), std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    EXPECT_EQ(Journal::read()->format, c.format);
    EXPECT_EQ(content(), c.bytes);  // reading changes nothing
    if (c.format == JournalContents::Format::Other) {
      EXPECT_THROW(Journal::open(), platform::FailureError);
      EXPECT_EQ(content(), c.bytes);
    } else {
      auto j = Journal::open();
      EXPECT_FALSE(j->done("banki"));
      EXPECT_EQ(Journal::read()->format, JournalContents::Format::Current);
      EXPECT_EQ(Journal::read()->installation, Installation::here());
    }
  }
}

}  // namespace
}  // namespace convert::testing
