/*
 * Makes the block do nothing: no state is saved or restored.
 */
#include "capture/sigpipe_block.h"

namespace kld {

struct SigpipeBlock::Saved {};

SigpipeBlock::SigpipeBlock() = default;
SigpipeBlock::~SigpipeBlock() = default;

}  // namespace kld
