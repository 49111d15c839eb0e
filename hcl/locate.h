// Lines and columns of byte offsets, worked out from a text's tokens.
//
// Syntax trees keep byte offsets only; messages that show a position (the
// diagnostics) ask for its line and column here. Each look-up is a binary
// search over the tokens, then a walk over at most one token's bytes.
#pragma once

#include <cstdint>

#include "hcl/pos.h"
#include "hcl/token.h"

namespace hcl {

// The position of a byte offset (counting from the start the text was lexed
// from) of the text the tokens were lexed from.
Pos positionAt(const Tokens& tokens, int64_t byte);

// The positions of both ends of an extent.
Range rangeAt(const Tokens& tokens, const Extent& e);

}  // namespace hcl
