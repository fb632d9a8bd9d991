// The sample-installation generator in one include: plan and write an
// office or a whole installation, and check it before or after a
// conversion.
//
//   sample::Options options;                        // 3 firms, 3 months, 5 records
//   sample::makeInstallation(dir, {.office = options});
//   ... run the conversion in `dir` ...
//   auto problems = sample::expectConverted(dir, options);
//   EXPECT_TRUE(problems.empty()) << sample::describe(problems);
#pragma once

#include "tools/sample/expect.h"
#include "tools/sample/installation.h"
#include "tools/sample/memfiles.h"
#include "tools/sample/office.h"
#include "tools/sample/plan.h"
#include "tools/sample/records.h"
#include "tools/sample/structure.h"
