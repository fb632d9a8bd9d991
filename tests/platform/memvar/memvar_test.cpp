/*
 * Tests the variable store, name masks and the .mem file format against exact byte layouts.
 * StoreTest checks how publics and the privates tied to a Routine's scope hide one another, and
 * how changeCount moves; MaskTest checks matchesMask case by case. MemFileTest builds the expected
 * files with header(), compares them in hex, restores hand-written files, and drives file locks
 * and the failure handler. Each fixture calls releaseAll before and after every test so that no
 * variable carries over, and MemFileTest also clears the failure handler and works inside its own
 * scratch directory.
 */
#include "platform/failure/failure.h"
#include "platform/memvar/mask.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

namespace stdfs = std::filesystem;
using namespace platform;
using namespace platform::memvar;

// ---- the store ----------------------------------------------------------

class StoreTest : public ::testing::Test {
 protected:
  // The store is reached through free functions, so clearing it on both sides keeps each test's
  // result independent of test order.
  void SetUp() override { releaseAll(); }
  void TearDown() override { releaseAll(); }
};

// Names compare without case, so pol1, POL1 and Pol1 reach one variable. A private made inside a
// Routine hides the public until that Routine's scope closes, and a nested Routine's private in
// turn hides the outer one.
TEST_F(StoreTest, PrivateHidesPublicUntilItsRoutineEnds) {
  setPublic("pol1", Value::integer(1));
  {
    Routine outer;
    setPrivate("POL1", Value::text("x"));
    EXPECT_TRUE(holdsText("Pol1"));
    {
      Routine inner;
      setPrivate("pol1", Value::logical(true));
      EXPECT_TRUE(get("POL1").isLogical());
      assign("POL1", Value::integer(7));  // the visible one: inner's private
      EXPECT_EQ(get("POL1").number(), 7);
    }
    // Leaving inner's scope drops its private, so outer's text shows again.
    EXPECT_EQ(get("POL1"), Value::text("x"));
  }
  // With outer gone, the public shows again; the assign never touched it.
  EXPECT_TRUE(holdsNumber("POL1"));
  EXPECT_EQ(get("POL1").number(), 1);
}

// assign on a name that doesn't exist yet makes a private of the innermost live Routine, or a
// public when no Routine is live.
TEST_F(StoreTest, AssignCreatesAPrivateOfTheInnermostRoutineOrAPublic) {
  {
    Routine r;
    assign("VER", Value::text("68.01"));
    setPublic("KATBAZ", Value::text(""));  // public even inside a routine
    EXPECT_TRUE(exists("ver"));
  }
  // VER was r's private and ended with r; KATBAZ stays because setPublic made it public.
  EXPECT_FALSE(exists("VER"));
  EXPECT_TRUE(exists("KATBAZ"));
  assign("NPOLLIT", Value::integer(2));  // no routine: public
  { Routine r; }
  EXPECT_TRUE(holdsNumber("NPOLLIT"));
}

// setPublic writes the public even while a private of the same name hides it, so get still sees 1,
// and names() lists the shared name only once, in upper case.
TEST_F(StoreTest, SetPublicUnderAPrivateAssignsTheHiddenPublic) {
  Routine r;
  setPrivate("X", Value::integer(1));
  setPublic("X", Value::integer(2));
  EXPECT_EQ(get("X").number(), 1);
  std::vector<std::string> expected{"X"};
  EXPECT_EQ(names(), expected);
}

// find and holdsNumber report a missing name quietly, but get throws a FailureError of kind
// MissingVariable whose text names the variable in upper case, though it was asked for in lower
// case.
TEST_F(StoreTest, ReadingAMissingVariableIsAnUnhandledFailure) {
  EXPECT_EQ(find("NONE"), nullptr);
  EXPECT_FALSE(holdsNumber("NONE"));
  try {
    get("none");
    FAIL();
  } catch (const FailureError& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::MissingVariable);
    EXPECT_NE(e.failure().what.find("NONE"), std::string::npos);
  }
}

// Each step is a lambda without captures so it fits the plain function pointer in Case; a step
// that only reads must leave changeCount where it was.
TEST_F(StoreTest, EveryChangeMovesTheChangeCountAndNoReadDoes) {
  setPublic("X", Value::integer(1));
  struct Case {
    const char* what;
    void (*step)();
    bool changes;
  } cases[] = {
      {"find", [] { find("X"); }, false},
      {"get", [] { get("X"); }, false},
      {"numberOr", [] { numberOr("X", 0); }, false},
      {"names", [] { names(); }, false},
      {"setPublic", [] { setPublic("X", Value::integer(2)); }, true},
      {"assign", [] { assign("Y", Value::integer(3)); }, true},
      {"a routine's private and its end", [] {
         Routine r;
         setPrivate("X", Value::integer(4));
       }, true},
      {"a routine that ends with nothing", [] { Routine r; }, true},
      {"releaseAll", [] { releaseAll(); }, true},
  };
  for (const Case& c : cases) {
    const unsigned long before = changeCount();
    c.step();
    // Only whether the count moved is checked, not by how much.
    EXPECT_EQ(changeCount() != before, c.changes) << c.what;
  }
  // A private that ends changes what a reader sees, so its end must count
  // on its own, after the count taken while it lived.
  setPublic("X", Value::integer(1));
  unsigned long whileHidden = 0;
  {
    Routine r;
    setPrivate("X", Value::integer(2));
    whileHidden = changeCount();
  }
  EXPECT_NE(changeCount(), whileHidden);
}

// ---- masks --------------------------------------------------------------

TEST(MaskTest, WholeNameWithOptionalCharacters) {
  // Masks compare without case, a '?' takes one character or none, and '.' stands only for itself;
  // a name with more characters than the mask's letters and '?'s fails, as VER12 against ver?
  // shows.
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"ver?", "VER", true},      {"ver?", "VER0", true},     {"ver?", "VER1", true},
      {"ver?", "VER12", false},   {"ver?", "VE", false},      {"ver?", "XVER", false},
      {"pol???", "POL1", true},   {"pol???", "POL2", true},   {"pol???", "POL", true},
      {"pol???", "POLEK1", true}, {"pol???", "POLEK12", false}, {"pol???", "NPOLLIT", false},
      {"*", "ANYTHING", true},    {"*xyz", "ABC", true},      {"a*", "A", true},
      {"a*c", "ABBBC", true},     {"a*c", "ABBBD", false},    {"A.B", "A.B", true},
      {"A.B", "AXB", false},      {"POL1", "pol1", true},     {"POL1", "POL", false},
      {"", "", true},             {"", "A", false},           {"??", "", true},
      {"?a?", "A", true},         {"?a?", "XAY", true},       {"?a?", "XYA", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesMask(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

// ---- files --------------------------------------------------------------

std::string hex(const std::string& bytes) {
  // Each byte becomes two upper-case digits, high nibble first, so a failing comparison shows the
  // differing byte.
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reads pairs of digits; a blank is skipped one character at a time because the decrement cancels
// half of the loop's step of 2, and a lone last digit is dropped.
std::string unhex(std::string_view h) {
  std::string out;
  // Only '0' to '9' and upper-case 'A' to 'F' give meaningful values.
  auto val = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    if (h[i] == ' ') {
      --i;
      continue;
    }
    out += static_cast<char>(val(h[i]) * 16 + val(h[i + 1]));
  }
  return out;
}

std::string zeros(int n) { return std::string(n, '\0'); }

// A record header as the file holds it.
std::string header(const std::string& name, unsigned char kind, unsigned char b16, unsigned char b17) {
  // The header is 32 bytes: the name zero-padded to 11, the kind byte, 4 zeros, b16 and b17, then
  // 14 zeros. For texts the tests put the length plus its terminating zero, little-endian, in b16
  // and b17, so LONG's 32766 characters give 32767, that is 0xFF then 0x7F.
  std::string h = name + zeros(11 - static_cast<int>(name.size()));
  h += static_cast<char>(kind);
  h += zeros(4);
  h += static_cast<char>(b16);
  h += static_cast<char>(b17);
  h += zeros(14);
  return h;
}

const std::string kTwo = unhex("0000000000000040");  // the double 2.0, little-endian

class MemFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    releaseAll();
  }
  // The handler is cleared because the tests' lambdas capture their locals by reference and must
  // not be called after those locals are gone.
  void TearDown() override {
    setFailureHandler(nullptr);
    releaseAll();
  }
  // Reads the whole file as raw bytes; a file that can't be opened reads as empty.
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const std::string& name, const std::string& bytes) {
    // Creates or truncates the file; the temporary stream flushes and closes at the end of the
    // statement.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::vector<std::string> files() {
    std::vector<std::string> out;
    // Lists the scratch working directory, sorted so that comparisons don't depend on directory
    // order.
    for (const auto& e : stdfs::directory_iterator(".")) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  test_support::ScratchDir root_{"memvar_test"};  // the working directory
};

TEST_F(MemFileTest, PolliMemIsExactly81Bytes) {
  setPublic("POL2", Value::integer(2));
  setPublic("POL1", Value::integer(2));
  setPublic("NPOLLIT", Value::integer(2));  // longer than the mask allows
  setPublic("POLEK123", Value::integer(2));
  ASSERT_TRUE(save("polli", "pol???"));
  std::string expected = header("POL1", 0xCE, 10, 0) + kTwo + header("POL2", 0xCE, 10, 0) + kTwo + "\x1A";
  ASSERT_EQ(expected.size(), 81u);
  EXPECT_EQ(hex(read("polli.mem")), hex(expected));
}

// An additive restore inside start makes VER from the file a private of start, while VER0 and VER1
// stay the publics that were set before it.
TEST_F(MemFileTest, WersjaMemListsVerVer0Ver1AndRestoresThem) {
  write("wersja.mem", header("VER", 0xC3, 6, 0) + std::string("68.01", 6) + "\x1A");
  {
    Routine start;
    setPublic("VER0", Value::text(""));
    setPublic("VER1", Value::logical(false));
    ASSERT_TRUE(restore("WERSJA", true));
    EXPECT_FALSE(get("VER1").isText());  // the file had no VER1
    EXPECT_EQ(get("VER"), Value::text("68.01"));
    assign("VER1", Value::text("68.04"));
    // The save runs inside start, so start's private VER is still visible and is written along
    // with the publics.
    ASSERT_TRUE(save("wersja", "ver?"));
  }
  EXPECT_FALSE(exists("VER"));  // START's private ended with it
  // An empty text still takes one byte, its terminating zero, and its header says 1.
  std::string expected = header("VER", 0xC3, 6, 0) + std::string("68.01", 6) +
                         header("VER0", 0xC3, 1, 0) + zeros(1) +
                         header("VER1", 0xC3, 6, 0) + std::string("68.04", 6) + "\x1A";
  EXPECT_EQ(hex(read("wersja.mem")), hex(expected));
}

// Restore follows assign's rule: a new name becomes a private of the innermost live Routine, or a
// public with none, and a name already visible is written in place.
TEST_F(MemFileTest, RestoreCreatesPrivatesOfTheInnermostRoutineOrPublics) {
  write("polli.mem", header("POL1", 0xCE, 10, 0) + kTwo + "\x1A");
  {
    Routine main;
    {
      Routine start;
      ASSERT_TRUE(restore("polli", true));
      EXPECT_TRUE(exists("POL1"));
    }
    EXPECT_FALSE(exists("POL1"));  // it was start's
    ASSERT_TRUE(restore("polli", true));
    {
      Routine start;
      assign("POL1", Value::integer(1));  // the same variable, main's
    }
    EXPECT_EQ(get("POL1").number(), 1);
  }
  EXPECT_FALSE(exists("POL1"));
  ASSERT_TRUE(restore("polli", true));  // no routine: public
  { Routine r; }
  // The value is the file's 2, and POL1 outlives the empty Routine because it is public.
  EXPECT_EQ(get("POL1").number(), 2);
}

// Restore writes into the visible variable of that name, here the public, even from inside a
// Routine, and the kind comes from the file.
TEST_F(MemFileTest, RestoreReplacesTheKindOfAnExistingVariable) {
  write("wersja.mem", header("VER1", 0xC3, 6, 0) + std::string("68.02", 6) + "\x1A");
  setPublic("VER1", Value::logical(false));
  {
    Routine r;
    ASSERT_TRUE(restore("wersja", true));
  }
  EXPECT_EQ(get("VER1"), Value::text("68.02"));  // still the public, now a text
}

// Saves one variable of each kind under * and checks the exact bytes. The array, code block and
// nil values, and TOOLONG at 32767 characters, get no record, yet the save still succeeds; LONG at
// 32766 characters fits. Names are cut to their first 10 characters.
TEST_F(MemFileTest, EveryStorableKindRoundTripsWithItsHeaderBytes) {
  std::string longText(32766, 'x');
  setPublic("T", Value::text("ab"));
  setPublic("E", Value::text(""));
  setPublic("LONG", Value::text(longText));
  setPublic("TOOLONG", Value::text(longText + "y"));
  setPublic("D", Value::date(2451545));
  setPublic("DE", Value::date(0));
  setPublic("L", Value::logical(true));
  setPublic("N", Value::number(-3.25, 5, 2));
  setPublic("ARR", Value::array());
  setPublic("BLK", Value::code());
  setPublic("NIL", Value());
  setPublic("ABCDEFGHIJKL", Value::integer(5));
  ASSERT_TRUE(save("all", "*"));

  std::string file = read("all.mem");
  // Records appear in name order; the date 0 in DE is stored as eight zero bytes.
  std::string expected =
      header("ABCDEFGHIJ", 0xCE, 10, 0) + unhex("0000000000001440") +
      header("D", 0xC4, 1, 0) + unhex("000000802CB44241") +
      header("DE", 0xC4, 1, 0) + zeros(8) +
      header("E", 0xC3, 1, 0) + zeros(1) +
      header("L", 0xCC, 1, 0) + "\x01" +
      header("LONG", 0xC3, 0xFF, 0x7F) + longText + zeros(1) +
      header("N", 0xCE, 8, 2) + unhex("0000000000000AC0") +
      header("T", 0xC3, 3, 0) + std::string("ab", 3) + "\x1A";
  EXPECT_EQ(file.size(), expected.size());
  // Comparing with == and printing only the first 200 bytes in hex keeps a failure message short
  // despite the 32 KB text.
  EXPECT_TRUE(file == expected) << hex(file.substr(0, 200));

  // After releaseAll, every variable that follows can only come from the file; the upper-case name
  // with its extension still finds all.mem.
  releaseAll();
  ASSERT_TRUE(restore("ALL.MEM", true));
  EXPECT_EQ(get("ABCDEFGHIJ"), Value::integer(5));  // restored under the cut name
  EXPECT_FALSE(exists("ABCDEFGHIJKL"));
  EXPECT_EQ(get("D"), Value::date(2451545));
  EXPECT_EQ(get("DE"), Value::date(0));
  EXPECT_EQ(get("E"), Value::text(""));
  EXPECT_EQ(get("L"), Value::logical(true));
  EXPECT_EQ(get("LONG").text(), longText);
  EXPECT_EQ(get("N"), Value::number(-3.25, 5, 2));
  EXPECT_EQ(get("T"), Value::text("ab"));
  // Eight names: the three kinds without a record and TOOLONG never reached the file.
  EXPECT_EQ(names().size(), 8u);
}

// A false last argument to save or restore makes the mask select every name that doesn't match. A
// save that matches nothing still writes a file holding only the end byte, and restoring that file
// leaves the three variables as they were.
TEST_F(MemFileTest, MasksSelectRecordsOnSaveAndRestore) {
  setPublic("POL1", Value::integer(1));
  setPublic("POL2", Value::integer(1));
  setPublic("VER1", Value::text("68.04"));
  ASSERT_TRUE(save("rest", "pol?", false));  // everything but POL?
  EXPECT_EQ(read("rest.mem"), header("VER1", 0xC3, 6, 0) + std::string("68.04", 6) + "\x1A");

  ASSERT_TRUE(save("none", "xyz"));
  EXPECT_EQ(read("none.mem"), "\x1A");
  ASSERT_TRUE(restore("none", true));
  EXPECT_EQ(names().size(), 3u);

  ASSERT_TRUE(save("all", "*"));
  releaseAll();
  ASSERT_TRUE(restore("all", true, "pol2"));
  EXPECT_EQ(names(), std::vector<std::string>{"POL2"});
  ASSERT_TRUE(restore("all", true, "pol2", false));
  EXPECT_EQ(names(), (std::vector<std::string>{"POL1", "POL2", "VER1"}));
}

// A non-additive restore drops every existing variable before reading, so only the file's
// variables remain.
TEST_F(MemFileTest, NonAdditiveRestoreReleasesEverythingFirst) {
  write("polli.mem", header("POL1", 0xCE, 10, 0) + kTwo + "\x1A");
  setPublic("OTHER", Value::integer(1));
  ASSERT_TRUE(restore("polli", false));
  EXPECT_EQ(names(), std::vector<std::string>{"POL1"});
}

// restore finds POLLI.MEM from PolLi, and save overwrites that same file instead of creating a
// lower-case polli.mem beside it. Offset 32 is where the first record's 8 data bytes begin, right
// after its header.
TEST_F(MemFileTest, FileNamesIgnoreCaseAndKeepTheExistingSpelling) {
  write("POLLI.MEM", header("POL1", 0xCE, 10, 0) + kTwo + "\x1A");
  ASSERT_TRUE(restore("PolLi", true));
  EXPECT_EQ(get("POL1").number(), 2);
  setPublic("POL1", Value::integer(1));
  ASSERT_TRUE(save("polli", "pol???"));
  EXPECT_EQ(files(), std::vector<std::string>{"POLLI.MEM"});
  EXPECT_EQ(read("POLLI.MEM").substr(32, 8), unhex("000000000000F03F"));  // 1.0
}

// Restore stops at the end byte or after the last complete 40-byte record, whichever comes first;
// the 31-byte tail is shorter than a header and is ignored, as is anything after an end byte.
TEST_F(MemFileTest, AFileWithoutEndByteIsReadToItsLastWholeRecord) {
  std::string two = header("POL1", 0xCE, 10, 0) + kTwo + header("POL2", 0xCE, 10, 0) + kTwo;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no end byte", two},
      {"short tail", two + std::string(31, 'x')},
      {"end byte then junk", two + "\x1A" + std::string(40, 'x')},
  };
  for (const Case& c : cases) {
    releaseAll();
    write("polli.mem", c.bytes);
    ASSERT_TRUE(restore("polli", true)) << c.what;
    EXPECT_EQ(names(), (std::vector<std::string>{"POL1", "POL2"})) << c.what;
  }
}

// Each case damages the second record with an unknown kind byte or with data shorter than its
// header promises. Restore throws Damaged, naming the variable and the file; POL1, read before the
// damage, is kept, and the existing POL2 is left as it was.
TEST_F(MemFileTest, DamagedRecordsStopTheRestoreNamingTheVariable) {
  std::string first = header("POL1", 0xCE, 10, 0) + kTwo;
  struct Case {
    const char* what;
    std::string bad;
  } cases[] = {
      {"unknown kind", header("POL2", 0x41, 10, 0) + kTwo + "\x1A"},
      {"number cut short", header("POL2", 0xCE, 10, 0) + kTwo.substr(0, 7)},
      {"text cut short", header("POL2", 0xC3, 6, 0) + "68.0"},
      {"logical missing", header("POL2", 0xCC, 1, 0)},
  };
  for (const Case& c : cases) {
    releaseAll();
    setPublic("POL2", Value::integer(1));
    write("polli.mem", first + c.bad);
    try {
      restore("polli", true);
      ADD_FAILURE() << c.what;
    } catch (const FailureError& e) {
      EXPECT_EQ(e.failure().kind, FailureKind::Damaged) << c.what;
      EXPECT_NE(e.failure().what.find("POL2"), std::string::npos) << e.what();
      EXPECT_NE(e.failure().file.find("polli.mem"), std::string::npos);
    }
    EXPECT_EQ(get("POL1").number(), 2) << c.what;  // restored before the damage
    EXPECT_EQ(get("POL2"), Value::integer(1)) << c.what;  // untouched
  }
}

// Another program's lock: an open file description lock on a second open of
// the file conflicts even inside this process.
class OtherHolder {
 public:
  // A second descriptor with an open file description lock conflicts with the code under test
  // although both run in one process. The zeroed flock gives l_start and l_len 0, covering the
  // whole file, and the l_pid of 0 that the OFD commands require.
  OtherHolder(const char* name, short type) : fd_(::open(name, O_RDWR)) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLK, &fl), 0);
  }
  ~OtherHolder() { release(); }
  // Closing the descriptor drops its lock; setting fd_ to -1 makes a second release, and the
  // destructor after it, do nothing.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// While a write lock is held elsewhere, restore returns false without throwing and restores
// nothing; once the lock is released, the same call succeeds.
TEST_F(MemFileTest, RestoreGivesUpSilentlyOnAFileHeldByAnotherProgram) {
  write("polli.mem", header("POL1", 0xCE, 10, 0) + kTwo + "\x1A");
  OtherHolder other("polli.mem", F_WRLCK);
  EXPECT_FALSE(restore("polli", true));
  EXPECT_FALSE(exists("POL1"));
  other.release();
  EXPECT_TRUE(restore("polli", true));
  EXPECT_TRUE(exists("POL1"));
}

// The handler takes the answers in order, one per call; on Retry it first writes polli.mem, so the
// retried open finds it. A missing file, a directory named dir.mem and a save into a missing
// directory each reach the handler with kind Open, and answers ending empty shows that the last
// two each asked.
TEST_F(MemFileTest, OpenFailuresOfferRetryAndDefault) {
  std::vector<FailureOptions> offered;
  std::vector<FailureAnswer> answers;
  setFailureHandler([&](const Failure& f, FailureOptions o) {
    EXPECT_EQ(f.kind, FailureKind::Open);
    offered.push_back(o);
    FailureAnswer a = answers.front();
    answers.erase(answers.begin());
    if (a == FailureAnswer::Retry) write("polli.mem", header("POL1", 0xCE, 10, 0) + kTwo + "\x1A");
    return a;
  });

  answers = {FailureAnswer::Default};
  EXPECT_FALSE(restore("polli", true));  // missing: Default gives up
  EXPECT_FALSE(exists("POL1"));
  answers = {FailureAnswer::Retry};
  EXPECT_TRUE(restore("polli", true));  // the retry finds the file
  EXPECT_TRUE(exists("POL1"));
  ASSERT_EQ(offered.size(), 2u);
  // A failed open offers both Retry and Default.
  EXPECT_TRUE(offered[0].retry && offered[0].byDefault);

  stdfs::create_directory("dir.mem");  // opens, cannot be read
  answers = {FailureAnswer::Default};
  EXPECT_FALSE(restore("dir", true));
  answers = {FailureAnswer::Default};
  EXPECT_FALSE(save("nosuchdir/polli", "*"));  // cannot be created
  EXPECT_TRUE(answers.empty());
}

// The first save gets Default and fails, leaving the old three bytes and no stray temporary file;
// on the second attempt the handler releases the read lock and answers Retry, and the new file is
// 32 + 8 + 1 = 41 bytes.
TEST_F(MemFileTest, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
  write("polli.mem", "old");
  setPublic("POL1", Value::integer(2));
  OtherHolder other("polli.mem", F_RDLCK);  // another program writing it in place would hold this
  int calls = 0;
  setFailureHandler([&](const Failure& f, FailureOptions) {
    EXPECT_EQ(f.kind, FailureKind::Open);
    if (++calls == 1) return FailureAnswer::Default;
    other.release();
    return FailureAnswer::Retry;
  });
  EXPECT_FALSE(save("polli", "pol???"));
  EXPECT_EQ(read("polli.mem"), "old");
  EXPECT_EQ(files(), std::vector<std::string>{"polli.mem"});
  EXPECT_TRUE(save("polli", "pol???"));  // Retry after the holder let go
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(read("polli.mem").size(), 41u);
  EXPECT_EQ(files(), std::vector<std::string>{"polli.mem"});
}

// The replacing save keeps the old file's permission bits, owner read and write plus group read,
// instead of setting new ones.
TEST_F(MemFileTest, SaveKeepsTheModeOfTheFileItReplaces) {
  write("polli.mem", "old");
  stdfs::permissions("polli.mem", stdfs::perms::owner_read | stdfs::perms::owner_write |
                                      stdfs::perms::group_read);
  setPublic("POL1", Value::integer(2));
  ASSERT_TRUE(save("polli", "*"));
  EXPECT_EQ(stdfs::status("polli.mem").permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
}

}  // namespace
