// SPDX-License-Identifier: MIT
#include "board_match.h"

namespace ctl {

BoardMatch BoardMatch::Of(const CommonOptions& common) {
    BoardMatch match;
    match.vendor_id = common.vendor_id;
    match.product_id = common.product_id;
    match.device = common.device;
    match.serial = common.serial;
    return match;
}

}  // namespace ctl
