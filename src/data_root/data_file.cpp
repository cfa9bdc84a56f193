/*
 * Passes the kind's limit and name to whorl::read_file_limited, and hands back its text or
 * failure.
 */
#include "data_root/data_file.hpp"

namespace data_root {

std::expected<std::string, ReadFailure> read_data_file(const std::filesystem::path& path,
                                                       const FileKind& kind) {
    return whorl::read_file_limited(path, kind.max_bytes, kind.name);
}

}  // namespace data_root
