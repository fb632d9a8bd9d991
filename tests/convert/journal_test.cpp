#include "convert/journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>
#include <optional>
#include <set>

#include "platform/failure/failure.h"
#include "tests/support/table_files.h"

#include <unistd.h>

#include "tests/convert/convert_fixture.h"
#include "tests/convert/journal_text.h"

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
    auto j = Journal::open({});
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
  auto j = Journal::open({});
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
    auto j = Journal::open({});
    j->recordDone("banki");
    j->recordDone("port");
  }
  const std::string whole = content();
  // Every cut of a third line, as a crash in its write would leave it.
  Journal::open({})->recordDone("ster_dru");
  const std::string full = content();
  const std::string line = full.substr(whole.size());
  for (size_t cut = 1; cut < line.size(); ++cut) {
    SCOPED_TRACE(cut);
    {
      std::ofstream out(std::string(kJournalFile), std::ios::binary | std::ios::trunc);
      out << whole << line.substr(0, cut);
    }
    auto j = Journal::open({});
    EXPECT_TRUE(j->done("banki"));
    EXPECT_TRUE(j->done("port"));
    EXPECT_FALSE(j->done("ster_dru"));
    EXPECT_EQ(content(), whole);  // the cut line is gone
    j->recordDone("bazskarb");    // and the next entry is whole
    auto again = Journal::open({});
    EXPECT_TRUE(again->done("bazskarb"));
  }
}

void writeRaw(std::string_view bytes) {
  std::ofstream out(std::string(kJournalFile), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Only the last line can be cut short by a crash: any other damage, and a
// journal without its first line, leaves unknown which tables were
// converted. The journal is then unreadable, and opening it refuses.
TEST_F(JournalTest, DamageOtherThanACutLastLineMakesTheJournalUnreadable) {
  {
    auto j = Journal::open({});
    j->recordIntent({"banki", {{1, 2, 3, 4}, std::nullopt}});
    j->recordDone("banki");
    j->recordDone("port");
  }
  const std::string good = content();
  const std::string header = good.substr(0, good.find('\n') + 1);
  std::string middleDamaged = good;
  middleDamaged[good.find("banki")] = 'q';  // no longer matches its checksum
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string withoutDone = good;
  const size_t port = withoutDone.rfind('\n', withoutDone.find(" port")) + 1;
  const struct {
    const char* what;
    std::string bytes;
    JournalContents::Format format;
  } cases[] = {
      {"a middle line damaged", middleDamaged, JournalContents::Format::Unreadable},
      {"line ends of another system", crlf, JournalContents::Format::Unreadable},
      {"a line without a checksum", good + "garbage without a checksum\n", JournalContents::Format::Unreadable},
      {"emptied", "", JournalContents::Format::Unreadable},
      {"zeroed", std::string(good.size(), '\0'), JournalContents::Format::Unreadable},
      {"cut inside its first line", header.substr(0, 20), JournalContents::Format::Unreadable},
      {"its first line removed", good.substr(header.size()), JournalContents::Format::Unreadable},
      {"a cut last line: readable", good.substr(0, port + 5), JournalContents::Format::Current},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeRaw(c.bytes);
    EXPECT_EQ(Journal::read()->format, c.format);
    EXPECT_EQ(content(), c.bytes);  // reading changes nothing
    if (c.format == JournalContents::Format::Current) {
      auto j = Journal::open({});
      EXPECT_TRUE(j->done("banki"));
      EXPECT_FALSE(j->done("port"));
    } else {
      EXPECT_THROW(Journal::open({}), platform::FailureError);
      EXPECT_EQ(content(), c.bytes);
    }
  }
}

// The first line says the format, the installation and when the
// conversion began; a journal of another format number is Other.
TEST_F(JournalTest, TheFirstLineSaysTheFormatTheInstallationAndTheBeginning) {
  std::ofstream("before") << "x";
  io::FileStamp before;
  ASSERT_TRUE(io::stamp("before", before));
  Journal::open({});
  std::ofstream("after") << "x";
  io::FileStamp after;
  ASSERT_TRUE(io::stamp("after", after));
  const JournalContents read = *Journal::read();
  EXPECT_EQ(read.format, JournalContents::Format::Current);
  EXPECT_EQ(read.installation, Installation::here());
  EXPECT_GE(read.began, before.modified);
  EXPECT_LE(read.began, after.modified);

  // The same line under another format number.
  const std::string current = content();
  const size_t at = current.find("J 5");
  writeRaw(checkedLine("J 3" + current.substr(at + 3, current.find('\n') - at - 3)));
  EXPECT_EQ(Journal::read()->format, JournalContents::Format::Other);
  EXPECT_THROW(Journal::open({}), platform::FailureError);
}

// The journal is made with the stamps of the tables listed then, table
// file and memo file; a table gone since it was listed has none. They are
// the beginning's: a later open does not take them again.
TEST_F(JournalTest, TheTablesListedAtTheBeginningAreStampedWhenItIsMade) {
  for (const char* file : {"baza.dbf", "baza.dbt", "kasa.dbf"}) std::ofstream(file) << file;
  const std::vector<ListedTable> listed = {
      {"dorv3\\baza", "baza.dbf", "baza.dbt", {}}, {"kasa", "kasa.dbf", "", {}}, {"gone", "gone.dbf", "", {}}};
  auto stampOf = [](const char* file) {
    io::FileStamp s;
    EXPECT_TRUE(io::stamp(file, s)) << file;
    return s;
  };
  const RecordedFiles baza{stampOf("baza.dbf"), stampOf("baza.dbt")};
  const RecordedFiles kasa{stampOf("kasa.dbf"), std::nullopt};
  EXPECT_EQ(Journal::open(listed)->contents().before.size(), 2u);

  std::ofstream("kasa.dbf", std::ios::app) << "more";
  const std::map<std::string, RecordedFiles> expected = {{"dorv3\\baza", baza}, {"kasa", kasa}};
  EXPECT_EQ(Journal::open({{"kasa", "kasa.dbf", "", {}}})->contents().before, expected);
  EXPECT_EQ(Journal::read()->before, expected);
}

TEST_F(JournalTest, StopsAndTheEndOfARunSurviveAReopen) {
  {
    auto j = Journal::open({});
    EXPECT_FALSE(j->contents().left);
    EXPECT_TRUE(j->contents().leftUnconverted("dorv3\\"));
    EXPECT_TRUE(j->recordStopped("DORV3\\Baza", "damaged file"));
    j->recordEnd({".", "dorv3\\"});
  }
  auto j = Journal::open({});
  const JournalContents& c = j->contents();
  EXPECT_EQ(c.stopped.at("dorv3\\baza"), "damaged file");
  ASSERT_TRUE(c.left);
  EXPECT_TRUE(c.leftUnconverted("."));
  EXPECT_TRUE(c.leftUnconverted("dorv3\\"));
  EXPECT_FALSE(c.leftUnconverted("dorv4\\"));
  j->recordEnd({});  // the last end counts
  EXPECT_FALSE(Journal::open({})->contents().leftUnconverted("."));
  j->recordEnd({"*"});
  EXPECT_TRUE(Journal::open({})->contents().leftUnconverted("dorv4\\"));
  EXPECT_FALSE(Journal::open({})->contents().leftUnconverted("."));
}

// A table's key may hold whatever a file name holds: it comes back from the
// journal as it went in, in every kind of entry, and the journal stays
// readable.
TEST_F(JournalTest, KeysOfAnyBytesComeBackAsTheyWentIn) {
  const std::vector<std::string> keys = {
      "dorv1\\za maj",                    // a blank
      "dorv1\\lum07 1",
      "dorv1\\ za  ",                     // blanks first and last
      "dorv1\\za\tmaj\rx\ny",            // other control bytes
      "dorv1\\\x8d\xa9\xa0\xff\x7f",      // bytes above 127 and DEL
      "dorv1\\a%41b%",                    // the escape character itself
      "dorv1\\-",                         // what stands for "no memo file"
      "dorv1\\lum0701.dbf d x",          // what looks like another entry
      "dorv12345678901234567890\\" + std::string(255, '\xe9'),  // the longest file name
  };
  std::vector<ListedTable> listed;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string file = "t" + std::to_string(i) + ".dbf";
    std::ofstream(file) << i;
    listed.push_back({keys[i], file, "", {}});
  }
  const RecordedFiles files{{7, 8, 9, 10}, std::nullopt};
  std::set<std::string> parts;
  {
    auto j = Journal::open(listed);
    for (const std::string& k : keys) {
      j->recordIntent({k, files});
      j->recordDoneLater(k, ".");
      EXPECT_TRUE(j->recordStopped(k, "damaged file"));
      parts.insert(Journal::partOf(k));
    }
    j->recordEnd(parts);  // the waiting done entries go first
  }
  const std::optional<JournalContents> read = Journal::read();
  ASSERT_TRUE(read);
  ASSERT_EQ(read->format, JournalContents::Format::Current) << read->damage;
  EXPECT_EQ(read->before.size(), keys.size());
  EXPECT_EQ(read->intended.size(), keys.size());
  EXPECT_EQ(read->done.size(), keys.size());
  EXPECT_EQ(read->stopped.size(), keys.size());
  for (const std::string& k : keys) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(read->before.count(k));
    EXPECT_EQ(read->intended.count(k) ? read->intended.at(k) : RecordedFiles{}, files);
    EXPECT_TRUE(read->done.count(k));
    EXPECT_EQ(read->stopped.count(k) ? read->stopped.at(k) : "", "damaged file");
  }
  EXPECT_EQ(read->left, parts);
  // Taken up again, the run finds every table done.
  auto j = Journal::open({});
  for (const std::string& k : keys) EXPECT_TRUE(j->done(k)) << k;
}

// A journal with another name (a snapshot made with "cp -al") is never
// written into: the other name keeps its bytes, also when a cut last line
// is dropped.
TEST_F(JournalTest, AJournalWithAnotherNameIsNotWrittenInto) {
  Journal::open({})->recordDone("banki");
  appendRaw("0123");  // a cut last line
  const std::string before = content();
  ASSERT_EQ(::link(std::string(kJournalFile).c_str(), "snapshot.jrn"), 0);
  {
    auto j = Journal::open({});
    j->recordDone("port");
    j->recordStopped("tytub", "missing file");
  }
  EXPECT_EQ(test_support::fileBytes("snapshot.jrn"), before);
  auto j = Journal::open({});
  EXPECT_TRUE(j->done("banki"));
  EXPECT_TRUE(j->done("port"));
}

}  // namespace
}  // namespace convert::testing
