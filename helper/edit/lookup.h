// Finding the block an operation names, by the address forms of the canvas:
//
//   aws_instance.web        a resource          data.aws_ami.ubuntu  a data source
//   var.region              a variable          output.ip            an output
//   module.network          a module            local.tags           the locals block defining tags
//   provider.aws.west       a provider by name  terraform.versions.tf the first terraform block of a file
//
// and the questions about blocks and references that several operations ask.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/ast.h"
#include "helper/core/result.h"
#include "helper/doc/address.h"
#include "helper/edit/fileset.h"

namespace tfh {

// A block of the file set: which file, the block, and its address in that
// file as the document edits take it.
struct Target {
  size_t file = 0;
  const hcl::Block* block = nullptr;
  BlockAddr addr;
};

// The one top-level block of that type and labels in the whole set;
// errNotFound or errAmbiguous, unwrapped.
Result<Target> find(const FileSet& set, std::string_view type, const std::vector<std::string_view>& labels);

// A resource ("T.N") or data source ("data.T.N") address; other forms fail
// with errNotFound naming the address.
Result<Target> lookup(const FileSet& set, std::string_view address);

// lookup, refusing a block that has count or for_each (errExpression): for
// the second block an operation names.
Result<Target> lookupPlain(const FileSet& set, std::string_view address);

// Every address form above.
Result<Target> lookupAny(const FileSet& set, std::string_view address);

// The address by which lookupAny names the block (of the file `file`): the
// forms above; none for a block that has no such form (a block type of its
// own, a locals block without attributes, labels in the wrong number). Only
// the first block of an address is found by it.
std::optional<std::string> canvasAddr(const hcl::Block& block, std::string_view file);

// A provider block's name: its first label, then "." and the alias when the
// block has a literal alias.
std::string providerName(const hcl::Block& provider);

// The first ".json" file that holds the address: with `declared`, one of
// whose graph nodes has that id; otherwise one whose text contains the
// address anywhere. Empty when none.
std::string jsonHolding(const std::vector<File>& files, std::string_view address, bool declared);

// The traversals of an expression whose graph address is `address`, in the
// parser's order (aws_instance.web.id and aws_instance.web[0] both name
// aws_instance.web).
std::vector<const hcl::ScopeTraversalExpr*> refsTo(const hcl::Expr* expr, std::string_view address);

// Visits every attribute of the body, then those of its nested blocks, depth
// first, nested blocks in source order.
void eachAttr(const hcl::Body& body, const std::function<void(const hcl::Attribute&)>& visit);

// The name of the attribute that makes the block repeat ("count", checked
// first, or "for_each"), or empty.
std::string_view repeatAttr(const hcl::Block& block);

}  // namespace tfh
