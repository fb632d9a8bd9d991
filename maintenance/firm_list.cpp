/*
 * Builds the on-screen browse of client firms over whatever table is open in the current work
 * area, and formats a firm's address as one line. The movement callbacks and column readers
 * capture only the area number and look its table up again on every call, so an area that no
 * longer holds a table stops with an unhandled failure. tbBiuro checks the area once while
 * building, then orders the columns by layout.
 */
#include "maintenance/firm_list.h"

#include "platform/failure/failure.h"
#include "platform/runtime/strings.h"
#include "platform/table/workarea.h"

namespace maintenance {

namespace {

namespace rt = platform::runtime;
namespace table = platform::table;
using platform::console::Browse;
using platform::console::BrowseColumn;
using platform::console::BrowseSource;

// The table of the work area the browse was built on.
table::Table& areaTable(int area) {
  table::Table* t = table::areaTable(area);
  if (!t)
    platform::unhandled(platform::Failure{platform::FailureKind::Other,
                                          "przegl~adanie listy firm czyta obszar roboczy " + std::to_string(area) +
                                              ", w kt~orym nie ma zbioru",
                                          ""});
  return *t;
}

// Moves as the old browse's default skipper did: one record at a time,
// stopping on the last record (not past it) and on the first.
BrowseSource tableSource(int area) {
  return BrowseSource{
      [area] { areaTable(area).goTop(); },
      [area] { areaTable(area).goBottom(); },
      [area](long n) {
        table::Table& t = areaTable(area);
        long moved = 0;
        // Zero steps, or a table already past its end (as when it is empty), moves nothing and
        // reports 0.
        if (n == 0 || t.eof()) return moved;
        while (moved < n) {
          t.skip(1);
          // The step onto end-of-file is undone, so the browse stays on the last record; with two
          // records ahead and n = 3 the result is 2.
          if (t.eof()) {
            t.skip(-1);
            break;
          }
          ++moved;
        }
        while (moved > n) {
          t.skip(-1);
          // At the top no step is counted, so from the second record n = -2 reports -1.
          if (t.bof()) break;
          --moved;
        }
        return moved;
      },
      [area] { return areaTable(area).eof(); },
  };
}

BrowseColumn numberColumn(int area) {
  return {"Nr firmy", [area] { return rt::alltrim(areaTable(area).text("NR")); }, 8, true};
}
BrowseColumn nameColumn(int area) {
  return {"Nazwa firmy", [area] { return areaTable(area).text("NAZWA"); }, 56, false};
}
BrowseColumn addressColumn(int area) {
  return {"Adres firmy",
          [area] {
            const table::Table& t = areaTable(area);
            return adresK(t.text("MIEZAM"), t.text("ULIC"), t.text("DOM"), t.text("MIESZK"), t.text("POCZTA"),
                          t.text("KOD"));
          },
          56, false};
}

// Only spaces count as blank; an empty view is blank too.
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

Browse tbBiuro(int gRog, int lRog, int dRog, int pRog, int nuklad) {
  const int area = table::currentArea();
  // Called only so that a missing table fails before any browse exists.
  areaTable(area);  // the firm list must be open here
  Browse b(gRog, lRog, dRog, pRog, tableSource(area));
  switch (nuklad) {
    case 1:
      b.addColumn(numberColumn(area));
      b.addColumn(nameColumn(area));
      break;
    case 2:
      b.addColumn(nameColumn(area));
      b.addColumn(numberColumn(area));
      break;
    default:
      b.addColumn(nameColumn(area));
      break;
  }
  b.addColumn(addressColumn(area));
  b.setHeadSep("\xD1\xCD");
  b.setColSep("\xB3");
  return b;
}

std::string adresK(std::string_view miejscowosc, std::string_view ulica, std::string_view dom,
                   std::string_view mieszk, std::string_view poczta, std::string_view kod) {
  const std::string flatMark = blank(mieszk) ? "" : "/";
  std::string line = std::string(kod) + " " + rt::alltrim(poczta) + ", ";
  // With a blank street the town is always added. "Lipki" with post office "LIPKI" is left out,
  // since trimmed upper-cased names compare equal.
  if ((!blank(miejscowosc) && rt::upper(rt::alltrim(miejscowosc)) != rt::upper(rt::alltrim(poczta))) || blank(ulica))
    line += rt::alltrim(miejscowosc) + ", ";
  line += rt::alltrim(ulica) + " " + rt::alltrim(dom) + flatMark + rt::alltrim(mieszk);
  return line;
}

}  // namespace maintenance
