// The tool builds the command table and serves no page: it links without the
// front end, whose command types it writes.
#include "shell/asset_table.hpp"

namespace shell {

std::span<const AssetRecord> embedded_asset_records() { return {}; }
const unsigned char* embedded_asset_blob() { return nullptr; }

}  // namespace shell
