// The firm half of a transfer from a previous installation: a directory for
// every firm of the firm list, filled from the office templates when it is
// new, and then each firm's tables carried over (przenfir.h).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace transfer {

// The directory of a firm: "dorv" and the firm number without blanks
// ("dorv12"), directly under the office directory. Only digits (and a
// sign) follow "dorv", so the name never leaves the office directory.
std::string firmDirectory(double number);

// INST1BIUR: works on the firm list "bazza.dbf" (opened exclusively and
// locked in work area 8) as the office-wide transfer left it. The first
// pass creates each missing firm directory and fills it with the office
// templates, under a hidden name beside its own, renamed once filled: a
// firm directory appears whole, and one left half filled by a run that was
// ended is filled and put in place by the next. Such a hidden directory is
// emptied only when it is a plain directory of the office itself; a link
// under the hidden name loses the name (what it leads to is never
// emptied), and a mount point or a directory that is another one there
// means the firm is not carried (a box names it, then -2). When a directory
// cannot be created the operator chooses Next
// (the firm gets none), Exit or Esc (give up: result false, no message),
// or Help (topic 9006, then the same question). The second pass carries
// the tables of every firm of the first pass over, showing "ZAK~LAD nr "
// and the firm number on the header line meanwhile. Before it carries any
// firm it collects, by identity, the places the transfer may write
// (own_places.h): a firm whose new directory is not its own (the office
// directory, the previous installation's or any directory of it, another
// firm's directory, a directory above either installation), or whose old
// directory is the office directory, the previous installation's or
// another firm's, is not carried. A link that leads outside both
// installations, and not above them, is the firm's own directory. A box
// names both directories, the firm's failure message follows (-3 when its
// old directory is involved, -2 otherwise) and the other firms go on; both
// firms of a shared directory are refused, so neither of them is changed.
// True when both passes
// ran to their end; false after a failure, with its message shown: 0 Exit
// in a Retry/Exit question, -2 no firm list in the office directory, -3
// the previous installation is this one (checked before anything is
// touched) or has no firm list. Work areas 8 and 61 are closed at
// the end, whatever the outcome.
bool inst1biur();

// The same, with `transferFirm` in place of the firm table transfer; it is
// given the firm directory's prefix ("dorv12\").
using FirmTransfer = std::function<void(const std::string& ckat)>;
bool inst1biur(const FirmTransfer& transferFirm);

// One office template and the name it gets in a firm directory.
struct TemplateCopy {
  std::string_view source;
  std::string_view target;
};
// The 61 copies that fill a new firm directory, in order.
std::span<const TemplateCopy> officeTemplates();

// BAZYBIUR: copies every office template from the directory prefix `source`
// to the prefix `target` (each "" or ending in "\"), keeping date and time;
// a template that is missing is skipped without a message, and any other
// failed copy is asked about in the failure box (Retry until it succeeds, or
// Quit), never passed over.
void bazybiur(std::string_view source, std::string_view target);

}  // namespace transfer
