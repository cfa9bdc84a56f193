/*
 * Decides where the data folder is and turns relative paths into real ones below it. The
 * candidates are tried in order and the result is cached for the process by data_root(). A path
 * from data goes through find() or a FolderIndex: safe_segments splits or refuses it, locate_under
 * tries it as written and then matches each segment without regard to ASCII case, using folder
 * listings cached by index_of. The shared mutex guards only the map of those listings; the
 * listings themselves are not changed once stored.
 */
#include "data_root/data_root.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "whorl/json_reader.hpp"
#include "whorl/log.hpp"
#include "whorl/once.hpp"

namespace data_root {

namespace {

constexpr whorl::Logger log{"data_root"};

// The error-code overload does not throw, so a candidate that cannot be examined is passed over
// and the next is tried.
bool is_directory_following_links(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec) && !ec;
}

// Folds A to Z only, without the locale. Bytes of 0x80 and above stay as they are, so UTF-8 names
// remain intact, but accented letters match only in their own case.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// 0 when `p` exists (links followed), else the system's error for it.
int stat_error(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? 0 : errno;
}

// ENOTDIR counts as well: the system reports it when a middle segment is a plain file, as in
// "a.txt/b".
bool is_not_found(int err) { return err == ENOENT || err == ENOTDIR; }

std::error_code system_error(int err) { return {err, std::generic_category()}; }

// The entries of a folder in byte order, or the system's error listing it.
std::expected<std::vector<fs::directory_entry>, std::error_code> list_folder(
    const fs::path& folder) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        out.push_back(*it);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    return out;
}

}  // namespace

std::vector<fs::path> data_root_candidates(const std::optional<std::string>& env_value,
                                           const std::optional<fs::path>& executable) {
    std::vector<fs::path> out;
    if (env_value) out.emplace_back(*env_value);
    if (executable && executable->has_parent_path()) {
        out.push_back(executable->parent_path() / kDefaultFolder);
    }
    out.emplace_back(kDefaultFolder);
    return out;
}

fs::path resolve_data_root(const std::optional<std::string>& env_value,
                           const std::optional<fs::path>& executable) {
    fs::path chosen = kDefaultFolder;
    for (const fs::path& candidate : data_root_candidates(env_value, executable)) {
        if (is_directory_following_links(candidate)) {
            chosen = candidate;
            break;
        }
    }
    std::error_code ec;
    // A canonical path is absolute, so a later change of the working directory does not move the
    // root.
    fs::path canonical = fs::canonical(chosen, ec);
    return ec ? chosen : canonical;
}

std::optional<fs::path> current_executable() {
    std::error_code ec;
    // This link exists on Linux; where it cannot be read, the candidate beside the executable is
    // left out.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

const fs::path& data_root() {
    static whorl::Once<fs::path> once;
    return once.get_or_init([] {
        std::optional<std::string> env;
        // The value is copied at once, because a later change of the environment may invalidate
        // the pointer from getenv.
        if (const char* v = std::getenv(kDataEnvVar)) env = std::string(v);
        return resolve_data_root(env, current_executable());
    });
}

std::string data_path(std::string_view relative) {
    // Joining an empty path would append a separator to the root, so that case is handled apart.
    const fs::path p = relative.empty() ? data_root() : data_root() / fs::path(relative);
    const std::string& raw = p.native();
    std::string out;
    out.reserve(raw.size());
    const char* at = raw.data();
    const char* const end = at + raw.size();
    while (at != end) {
        if (static_cast<unsigned char>(*at) < 0x80) {
            out += *at++;
            continue;
        }
        const char* after = whorl::json::detail::utf8_sequence_end(at, end);
        if (after != nullptr) {
            out.append(at, after);
            at = after;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // Moves on by one byte only, so valid text right after a bad byte is kept: 'a', 0xFF,
            // 'b' becomes a, U+FFFD, b.
            ++at;
        }
    }
    return out;
}

std::optional<std::vector<std::string>> safe_segments(std::string_view relative) {
    // The system would see a NUL as the end of the path, and a name that is
    // not well-formed UTF-8 cannot have come from the extraction.
    if (relative.find('\0') != std::string_view::npos) return std::nullopt;
    if (!whorl::json::is_valid_utf8(relative)) return std::nullopt;
    // Refused before splitting, since empty segments are dropped below and "/x" would otherwise
    // turn into plain "x".
    if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\'))
        return std::nullopt;
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound includes size() so that an empty path still makes one pass. After the last
    // segment, start becomes size() + 1 and the loop ends. "a//b/./c" gives a, b, c.
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view seg = relative.substr(start, end - start);
        if (seg == "..") return std::nullopt;
        // A drive letter ("C:") or any other colon form names another root.
        if (seg.find(':') != std::string_view::npos) return std::nullopt;
        if (!seg.empty() && seg != ".") out.emplace_back(seg);
        start = end + 1;
    }
    return out;
}

// Looks under the shared lock, lists the folder with no lock held so that slow disk work blocks
// nobody, then stores the result under the exclusive lock. A stored listing is not refreshed.
std::expected<std::shared_ptr<const FolderIndex::Index>, std::error_code> FolderIndex::index_of(
    const fs::path& folder) {
    {
        std::shared_lock lock(mutex_);
        auto it = indexes_.find(folder);
        if (it != indexes_.end()) return it->second;
    }
    auto entries = list_folder(folder);
    // A folder that cannot be listed is not indexed: it may be readable later.
    if (!entries) return std::unexpected(entries.error());
    auto index = std::make_shared<Index>();
    // Sorted, so that among names that differ only by case the first in byte
    // order wins, whatever order the file system lists them in.
    for (const auto& entry : *entries) {
        std::string name = entry.path().filename().string();
        index->emplace(ascii_lower(name), name);
    }
    std::unique_lock lock(mutex_);
    // Another thread may have built it meanwhile; keep the first.
    auto [it, inserted] = indexes_.emplace(folder, std::move(index));
    (void)inserted;
    return it->second;
}

std::expected<fs::path, std::error_code> FolderIndex::locate_under(const fs::path& root,
                                                                   std::string_view relative) {
    auto segments = safe_segments(relative);
    if (!segments) {
        log.debug("data path `{}` is not a safe path under the data root; read as missing",
                  relative);
        return std::unexpected(system_error(ENOENT));
    }
    fs::path exact = root;
    // Trying the path as written first answers the common case with one stat and no folder
    // listing.
    for (const auto& s : *segments) exact /= s;
    const int exact_error = stat_error(exact);
    if (exact_error == 0) return exact;
    // Anything but "not there" (a folder without permission) is the answer:
    // another spelling would not make the path readable.
    if (!is_not_found(exact_error)) return std::unexpected(system_error(exact_error));

    fs::path current = root;
    // At each level the exact name is preferred and the index asked only when it is absent. For
    // "Maps/a.bin" with "maps/a.bin" on disk, "Maps" fails, the root's index gives "maps", and
    // "a.bin" is then found directly. A choice made at one level is not reconsidered further down.
    for (const auto& s : *segments) {
        fs::path next = current / s;
        const int err = stat_error(next);
        if (err != 0 && !is_not_found(err)) return std::unexpected(system_error(err));
        if (err != 0) {
            auto index = index_of(current);
            if (!index) return std::unexpected(index.error());
            auto it = (*index)->find(ascii_lower(s));
            if (it == (*index)->end()) return std::unexpected(system_error(ENOENT));
            next = current / it->second;
        }
        current = std::move(next);
    }
    return current;
}

std::optional<fs::path> FolderIndex::resolve_under(const fs::path& root,
                                                   std::string_view relative) {
    auto found = locate_under(root, relative);
    if (!found) return std::nullopt;
    return std::move(*found);
}

FolderIndex& shared_index() {
    // Built on first use, once even when several threads arrive together.
    static FolderIndex index;
    return index;
}

std::optional<fs::path> find(std::string_view relative) {
    return shared_index().resolve_under(data_root(), relative);
}

// Drops the error, so an unreadable folder looks the same as an empty one.
std::vector<fs::directory_entry> sorted_entries(const fs::path& folder) {
    auto entries = list_folder(folder);
    if (!entries) return {};
    return std::move(*entries);
}

}  // namespace data_root
