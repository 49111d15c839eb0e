// The planning API of the edit core, in one include: every edit of a file
// is worked out as splices against its unedited text, over one parse.
//
//   hcl::File f = hcl::parseConfig(text, "");       // once per file
//   if (f.diags.hasErrors()) ...                      // the caller's error
//   auto at = tfh::locate(f, addr);                   // tree nodes, no copy
//   auto s = tfh::planSetAttribute(text, *at, "ami", value);
//   splices.insert(splices.end(), s->begin(), s->end());
//   ...                                               // more plans, same text
//   auto out = tfh::applyClean(text, std::move(splices), f.body);
//
// applyClean applies the splices and runs the re-parse guard, parsing only
// the block that every splice lies in when there is one (clean.h). Plans of
// several edits on one file go into one list as long as their ranges do not
// overlap; the spans and insertion rules they are built from are in
// layout.h. A plan that fails returns its error and no splices.
#pragma once

#include "helper/doc/address.h"
#include "helper/doc/append_block.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/clean.h"
#include "helper/doc/layout.h"
#include "helper/doc/map_list.h"
#include "helper/doc/splice.h"
