#include "transfer/own_places.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "tests/support/bind_mount.h"
#include "tests/support/tree_compare.h"
#include "tests/transfer/office_fixture.h"
#include "text/tilde.h"
#include "transfer/firm_dirs.h"

namespace transfer {
namespace {

using namespace office_testing;
using test_support::BindMount;

constexpr const char* kSame = "to ten sam katalog co";
constexpr const char* kInside = "le~zy w katalogu";
constexpr const char* kMount = "jest punktem montowania innego katalogu";

// An office "biuro" (the working directory) and a previous installation
// "stara" side by side in the scratch directory, which holds files of its
// own under the firm's table names, and "poza", outside both. Firms 1, 2
// and 3; the firm transfer writes "carried" into the firm directory.
class OwnPlacesTest : public OfficeTest {
 protected:
  void SetUp() override {
    OfficeTest::SetUp();
    root = fs::current_path().string();
    fs::remove_all("prev");
    for (const char* f : {"BAZA.DBF", "K_WYDRUK.DBF", "MIESIACE.DBF"}) writeFile(f, "the parent's own file");
    for (int n : {1, 2, 3}) writeFile("stara/dorv" + std::to_string(n) + "/BAZA.DBF", "old firm");
    writeFile("stara/kopia/dorv2/BAZA.DBF", "a copy kept below the previous installation");
    writeFile("stara/kopia/dorv2/PIT11.DBF", "a copy kept below the previous installation");
    writeFile("poza/firma/BAZA.DBF", "outside both");
    writeFile("poza/inne/plik", "outside both");
    fs::create_directories("biuro/archiwum/2006");
    fs::current_path("biuro");
    for (const TemplateCopy& c : officeTemplates()) writeFile(std::string(c.source), "template");
    std::vector<Record> firms;
    for (int n : {1, 2, 3}) firms.push_back({{"NR", num(n)}, {"NAZWA", txt("firma")}});
    makeTable("bazza", officeFields(), firms);
    auto t = table::Table::open("bazza", table::OpenMode::Exclusive);
    t->buildIndex("nazzak", "upper(nazwa)");
    t->buildIndex("bazza", "nr");
    t->close();
    makeTable("banki", officeFields());
    makeTable("..\\stara\\bazza", officeFields());
    memvar::setPublic("KATBAZ1", memvar::Value::text("..\\stara\\" + std::string(40, ' ')));
  }

  struct Refused {
    const char* dir;
    const char* relation;
  };
  struct Layout {
    const char* what;
    // Makes the layout's links and mounts (from the office directory).
    std::function<std::vector<std::unique_ptr<BindMount>>()> make;
    std::vector<std::string> carried;
    std::vector<Refused> refused;
    std::vector<std::string> targets;  // below the scratch directory: where the carried firms write
  };

  // Runs the firm half on the layout: the firms carried, the boxes, and
  // every file outside the carried firms' directories byte for byte.
  void check(const Layout& l) {
    SCOPED_TRACE(l.what);
    const std::vector<std::unique_ptr<BindMount>> mounts = l.make();
    for (const auto& m : mounts) ASSERT_TRUE(m->mounted());
    const std::map<std::string, std::string> before = test_support::readTree(root);
    std::vector<std::string> transferred;
    EXPECT_TRUE(inst1biur([&](const std::string& ckat) {
      transferred.push_back(ckat);
      writeFile(ckat.substr(0, ckat.size() - 1) + "/BAZA.DBF", "carried");
    }));
    EXPECT_EQ(transferred, l.carried);
    size_t at = 0;
    for (const Refused& r : l.refused) {
      const std::string box = text::polek("Katalog ") + r.dir;
      while (at < screens.size() && screens[at].find(box) == std::string::npos) ++at;
      if (at + 1 >= screens.size()) {
        ADD_FAILURE() << "no box for " << r.dir;
        break;
      }
      EXPECT_NE(screens[at].find(text::polek(r.relation)), std::string::npos) << screens[at];
      EXPECT_NE(screens[at + 1].find(text::polek("B~l~ad w instalacji programu.")), std::string::npos);
    }
    EXPECT_EQ(screens.size(), 2 * l.refused.size());

    std::map<std::string, std::string> after = test_support::readTree(root);
    auto outsideTargets = [&](std::map<std::string, std::string> files) {
      std::erase_if(files, [&](const auto& f) {
        for (const std::string& t : l.targets)
          if (f.first.starts_with(t + "/")) return true;
        return false;
      });
      return files;
    };
    const std::map<std::string, std::string> was = outsideTargets(before), is = outsideTargets(after);
    for (const auto& [name, bytes] : was) {
      auto it = is.find(name);
      EXPECT_TRUE(it != is.end() && it->second == bytes) << name << " changed or gone";
    }
    for (const auto& [name, bytes] : is) EXPECT_TRUE(was.contains(name)) << name << " written";
    for (const std::string& t : l.targets) {
      if (t.starts_with("poza/")) {
        EXPECT_EQ(fileBytes(root + "/" + t + "/BAZA.DBF"), "carried") << t;
      }
    }
  }

  std::string root;
};

std::vector<std::unique_ptr<BindMount>> none() { return {}; }

// Links made by the operator where a firm directory is expected: the
// firm's directory is its own only when it is no directory of either
// installation nor one above them.
TEST_F(OwnPlacesTest, FirmDirectoriesThatAreLinks) {
  const Layout layouts[] = {
      {"a firm directory linked to the office's parent, which holds files under the firm's table names",
       [&] {
         fs::create_directory_symlink(root, "dorv2");
         return none();
       },
       {"dorv1\\", "dorv3\\"}, {{"dorv2", kSame}}, {"biuro/dorv1", "biuro/dorv3"}},
      {"a firm directory linked into a directory of the office",
       [&] {
         fs::create_directory_symlink(root + "/biuro/archiwum/2006", "dorv2");
         return none();
       },
       {"dorv1\\", "dorv3\\"}, {{"dorv2", kInside}}, {"biuro/dorv1", "biuro/dorv3"}},
      {"a firm directory linked into a directory whose name differs from its own in letter case only",
       [&] {
         fs::create_directories("DORV2/stare");
         fs::create_directory_symlink(root + "/biuro/DORV2/stare", "dorv2");
         return none();
       },
       {"dorv1\\", "dorv3\\"}, {{"dorv2", kInside}}, {"biuro/dorv1", "biuro/dorv3"}},
      {"a firm directory linked outside both installations is carried there",
       [&] {
         fs::create_directory_symlink(root + "/poza/firma", "dorv2");
         return none();
       },
       {"dorv1\\", "dorv2\\", "dorv3\\"}, {}, {"biuro/dorv1", "poza/firma", "biuro/dorv3"}},
  };
  for (const Layout& l : layouts) {
    screens.clear();
    check(l);
    fs::remove_all("dorv1");
    fs::remove("dorv2");
    fs::remove_all("dorv3");
    fs::remove_all("DORV2");
    fs::remove_all(root + "/poza/firma");
    writeFile(root + "/poza/firma/BAZA.DBF", "outside both");
  }
}

// Directories mounted where the transfer expects a firm directory or the
// hidden directory it fills: a mount shows the identity of what is mounted
// there, and a mount point is never emptied.
TEST_F(OwnPlacesTest, FirmDirectoriesThatAreMountPoints) {
  fs::create_directories("probe");
  if (const BindMount probe(root + "/poza", "probe"); !probe.mounted())
    GTEST_SKIP() << "a bind mount is refused here: " << std::strerror(probe.error());
  fs::remove("probe");
  auto mount = [](const std::string& from, const std::string& at) {
    fs::create_directories(at);
    std::vector<std::unique_ptr<BindMount>> m;
    m.push_back(std::make_unique<BindMount>(from, at));
    return m;
  };
  const Layout layouts[] = {
      {"a firm directory that is a firm directory kept below the previous installation",
       [&] { return mount(root + "/stara/kopia/dorv2", "dorv2"); },
       {"dorv1\\", "dorv3\\"}, {{"dorv2", kInside}}, {"biuro/dorv1", "biuro/dorv3"}},
      {"the hidden directory of a new firm directory is the previous installation's firm directory",
       [&] { return mount(root + "/stara/dorv2", ".dorv3.new"); },
       {"dorv1\\", "dorv2\\"}, {{".dorv3.new", kSame}}, {"biuro/dorv1", "biuro/dorv2"}},
      {"the hidden directory of a new firm directory is a directory outside both installations",
       [&] { return mount(root + "/poza/inne", ".dorv3.new"); },
       {"dorv1\\", "dorv2\\"}, {{".dorv3.new", kMount}}, {"biuro/dorv1", "biuro/dorv2"}},
  };
  for (const Layout& l : layouts) {
    screens.clear();
    check(l);
    for (const char* d : {"dorv1", "dorv2", "dorv3", ".dorv3.new"}) fs::remove_all(d);
  }
}

// An office kept inside the previous installation's directory: its own
// directories are not the previous installation's, while a link from it
// into the rest of the previous installation is.
TEST(OwnPlacesCollectTest, AnOfficeInsideThePreviousInstallationKeepsItsOwnDirectories) {
  const test_support::ScratchDir scratch("own_places_inside");
  for (const char* d : {"stara/dorv7/HOMEBANK", "stara/nowa/dorv2/ZUS"}) fs::create_directories(d);
  fs::current_path("stara/nowa");
  for (const auto& [link, to] : {std::pair{"dorv5", "stara/dorv7"}, {"dorv6", "stara/dorv7/HOMEBANK"},
                                 {"dorv8", "stara"}, {"dorv2/EXCEL", "stara/dorv7/HOMEBANK"}})
    fs::create_directory_symlink(scratch.path() / to, link);
  memvar::setPublic("KATBAZ1", memvar::Value::text("..\\   "));

  const OwnPlaces places = OwnPlaces::collect();
  const std::map<std::string, Refusal> refused = places.firmRefusals({"dorv2", "dorv5", "dorv6", "dorv8"});
  EXPECT_FALSE(refused.contains("dorv2"));
  ASSERT_TRUE(refused.contains("dorv5"));
  EXPECT_EQ(refused.at("dorv5").relation, Relation::Same);
  EXPECT_EQ(refused.at("dorv5").other, "..\\dorv7");
  ASSERT_TRUE(refused.contains("dorv6"));
  EXPECT_EQ(refused.at("dorv6").relation, Relation::Inside);
  EXPECT_EQ(refused.at("dorv6").other, "..\\");
  ASSERT_TRUE(refused.contains("dorv8"));
  EXPECT_EQ(refused.at("dorv8").other, "..\\");
  for (const auto& [name, r] : refused) EXPECT_EQ(r.code, -2) << name;

  EXPECT_FALSE(places.notOwn("dorv2\\ZUS", "dorv2").has_value());
  EXPECT_FALSE(places.notOwn("dorv2\\NFZ", "dorv2").has_value());  // none of that name
  const std::optional<Refusal> linked = places.notOwn("dorv2\\EXCEL", "dorv2");
  ASSERT_TRUE(linked.has_value());
  EXPECT_EQ(linked->relation, Relation::Inside);
  memvar::releaseAll();
}

}  // namespace
}  // namespace transfer
