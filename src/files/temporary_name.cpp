// SPDX-License-Identifier: BSD-3-Clause
#include "files/temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "edge/diagnostics.h"
#include "files/file_paths.h"
#include "edge/process_guard.h"
#include "edge/run_error.h"

namespace o3avk {

namespace {

// Names temporary files after the process that writes them, reads that writer back out of
// directory entries and unlinks the files whose writer is gone. create_temporary_file ties this
// together: it checks the target's length, sweeps leftovers beside it, then opens a fresh name and
// registers it. Naming and sweeping both go through temporary_stem with the directory's name
// limit, since a different stem on either side would hide leftovers from the sweep. The judgement
// rests on two values fixed for the process: the identity from this_writer and the start time in
// run_start.
constexpr char current_marker[] = ".tmp.";
constexpr char earlier_marker[] = ".tmp-";
constexpr char unknown_writer[] = "unknown";
constexpr std::size_t boot_id_digits = 32;
constexpr std::size_t random_characters = 8;
constexpr double earlier_form_age = 24 * 3600.0;  // seconds
// The longest part a temporary name adds: ".tmp.", the boot id, ".", a
// namespace inode of up to 20 digits, ".", a process id of up to 10 digits,
// "." and the random characters. The stem is chosen for this, whatever the
// writer's own numbers, so that every writer of one target uses one stem.
constexpr std::size_t longest_addition = 5 + boot_id_digits + 1 + 20 + 1 + 10 + 1 + random_characters;
// Must agree with the "%016llx" in temporary_stem, whose buffer is this plus one for the
// terminator.
constexpr std::size_t hash_digits = 16;
// Only a name that already exists uses up another attempt; other errors end the loop at once.
constexpr int temporary_name_attempts = 100;

// When this process started, as near as a library can tell: the moment its
// static objects were made, before main.
const std::timespec run_start = [] {
    // Wall-clock time, because it is compared with file modification times. Were the clock call to
    // fail, the zero left here would make present-day files look newer than the run, so they would
    // be kept.
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

// Empty text fails, so an empty field between two dots is rejected without a check of its own.
bool all_of(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

constexpr char decimal_digits[] = "0123456789";
constexpr char hex_digits[] = "0123456789abcdef";
constexpr char random_alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The boot id without its dashes, or empty.
std::string read_boot_id() {
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[64] = {};
    // A failed read gives -1, the loop below then does nothing, and the result is empty.
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    std::string digits;
    for (ssize_t i = 0; i < n; ++i) {
        if (text[i] != '-' && text[i] != '\n') digits += text[i];
    }
    // Anything but exactly 32 hex digits becomes empty, so a partial id never gets into a name.
    return digits.size() == boot_id_digits && all_of(digits, hex_digits) ? digits : std::string();
}

std::string read_pid_namespace() {
    // stat follows the link to the namespace itself, whose inode number is what two processes of
    // one namespace have in common.
    struct stat info {};
    if (::stat("/proc/self/ns/pid", &info) != 0) return {};
    return std::to_string(static_cast<unsigned long long>(info.st_ino));
}

// This host's name as earlier versions put it into names.
std::string read_host_name() {
    // The last byte is withheld from gethostname, so a truncated name still ends in a zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "host";
    std::string host(name);
    for (char& c : host) {
        // A slash would split the file name into directories.
        if (c == '/') c = '_';
    }
    return host;
}

// Signal 0 delivers nothing and only tests the id. A refusal such as EPERM still means that the
// process exists; ESRCH alone counts as gone.
bool process_exists(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// The digit limit is checked before the loop, so ten digits give at most 9999999999, which a
// 64-bit long holds. Signs are not digits, so "-5" is refused.
std::optional<long> number_of(std::string_view digits, std::size_t most_digits) {
    if (!all_of(digits, decimal_digits) || digits.size() > most_digits) return std::nullopt;
    long value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

// An inode number of up to 20 digits (64 bits), only checked: it is
// compared as text.
bool is_namespace_inode(std::string_view digits) { return all_of(digits, decimal_digits) && digits.size() <= 20; }

// BOOT.NAMESPACE.PID.XXXXXXXX
std::optional<temporary_owner> current_owner(std::string_view rest) {
    std::string_view fields[4];
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        // This also turns away names of unknown writers: "unknown.1234.ab12cd34" has two dots, so
        // the third search fails and the file is left alone.
        if (dot == std::string_view::npos) return std::nullopt;
        fields[i] = rest.substr(0, dot);
        rest.remove_prefix(dot + 1);
    }
    // Takes everything after the third dot; a further dot fails the alphabet check below.
    fields[3] = rest;
    const auto pid = number_of(fields[2], 10);
    if (fields[0].size() != boot_id_digits || !all_of(fields[0], hex_digits) || !is_namespace_inode(fields[1]) || !pid ||
        fields[3].size() != random_characters || !all_of(fields[3], random_alphabet)) {
        return std::nullopt;
    }
    return temporary_owner{false, std::string(fields[0]), std::string(fields[1]), *pid};
}

// PID-XXXXXXXX, what follows HOST- in the earlier form.
std::optional<temporary_owner> earlier_owner(std::string_view rest) {
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto pid = number_of(rest.substr(0, dash), 9);
    const std::string_view random = rest.substr(dash + 1);
    if (!pid || random.size() != random_characters || !all_of(random, random_alphabet)) return std::nullopt;
    // The earlier form carries no boot id or namespace, so both stay empty and provably_abandoned
    // judges it by age and process id.
    return temporary_owner{true, {}, {}, *pid};
}

// FNV-1a, 64 bits: a stable hash of a name, the same on every machine.
std::uint64_t name_hash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        // Without the cast, bytes above 0x7F would be sign-extended where char is signed, and the
        // hash would differ between machines.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

double seconds_between(const std::timespec& earlier, const std::timespec& later) {
    // The nanosecond part may be negative and still adds up: from 10.9 s to 12.1 s is 2 - 0.8 =
    // 1.2.
    return static_cast<double>(later.tv_sec - earlier.tv_sec) + 1e-9 * static_cast<double>(later.tv_nsec - earlier.tv_nsec);
}

}  // namespace

const writer_identity& this_writer() {
    // Read once: the answers do not change while the process lives.
    static const writer_identity identity{read_boot_id(), read_pid_namespace(), static_cast<long>(::getpid()),
                                          read_host_name()};
    return identity;
}

std::size_t longest_name_in(const std::string& directory) {
    const long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both on failure and when there is no limit; NAME_MAX serves for both.
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

std::string temporary_stem(std::string_view target_name, std::size_t longest_name) {
    // With a limit of 255 and an addition of 78, names up to 177 bytes stay whole. A longer one
    // keeps at most 255 - 78 - 1 - 16 = 160 bytes, and 160 + 1 + 16 + 78 is 255 again. With a
    // limit of 95 or less nothing is kept and the stem is "~" and the hash.
    if (target_name.size() + longest_addition <= longest_name) return std::string(target_name);
    // The beginning, cut where no UTF-8 character is split, then the hash.
    std::size_t kept = longest_name > longest_addition + 1 + hash_digits
                           ? std::min(target_name.size(), longest_name - longest_addition - 1 - hash_digits)
                           : 0;
    while (kept > 0 && (static_cast<unsigned char>(target_name[kept]) & 0xC0) == 0x80) --kept;
    char hash[hash_digits + 1];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(name_hash(target_name)));
    return std::string(target_name.substr(0, kept)) + "~" + hash;
}

void check_name_length(const std::string& target, const std::string& shown_name) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole target counts as the
    // name.
    const std::size_t name_bytes = target.size() - (target.rfind('/') + 1);
    const std::size_t longest = longest_name_in(directory_of(target));
    // Needed because the stem is shortened: an overlong target would still get a valid temporary
    // name, and the trouble would show only when the file takes its own name.
    if (name_bytes <= longest) return;
    throw run_error(failure_kind::output, shown_name, 0,
                    "the file name is " + diagnostic_number(name_bytes) + " bytes long; the file system takes " +
                        diagnostic_number(longest) + " at most",
                    ENAMETOOLONG);
}

std::string new_temporary_name(const std::string& target, const writer_identity& writer) {
    return new_temporary_name(target, writer, longest_name_in(directory_of(target)));
}

std::string new_temporary_name(const std::string& target, const writer_identity& writer, std::size_t longest_name) {
    const std::size_t name_start = target.rfind('/') + 1;
    const std::string stem = target.substr(0, name_start) +
                             temporary_stem(std::string_view(target).substr(name_start), longest_name);
    // One missing half makes the whole identity unknown, since neither alone identifies a process.
    const std::string known = writer.boot.empty() || writer.pid_namespace.empty()
                                  ? std::string(unknown_writer)
                                  : writer.boot + "." + writer.pid_namespace;
    std::random_device device;
    std::string random;
    // The array's size includes its terminating zero, hence the minus one: indices run from 0 to
    // 35.
    for (std::size_t i = 0; i < random_characters; ++i) random += random_alphabet[device() % (sizeof random_alphabet - 1)];
    return stem + current_marker + known + "." + std::to_string(writer.pid) + "." + random;
}

std::optional<temporary_owner> temporary_owner_of(std::string_view entry, std::string_view target_name,
                                                  std::string_view host) {
    // The marker must follow the name directly, so for target "out" the entry "out.txt.tmp.…" is
    // not a match.
    if (!entry.starts_with(target_name)) return std::nullopt;
    const std::string_view after = entry.substr(target_name.size());
    if (after.starts_with(current_marker)) return current_owner(after.substr(sizeof current_marker - 1));
    if (!after.starts_with(earlier_marker)) return std::nullopt;
    const std::string_view with_host = after.substr(sizeof earlier_marker - 1);
    // Host names may contain dashes, so the known host is matched instead of being split off. For
    // host "node", an entry of host "node-2" leaves "2-123-ab12cd34", whose part after the first
    // dash is too long for the random characters.
    if (!with_host.starts_with(host) || with_host.substr(host.size(), 1) != "-") return std::nullopt;
    return earlier_owner(with_host.substr(host.size() + 1));
}

bool provably_abandoned(const temporary_owner& owner, const writer_identity& self, double seconds_before_run,
                        bool (*exists)(long pid)) {
    if (owner.pid == self.pid) return false;  // this process, or one before it of the same id: not provably gone
    if (owner.earlier_form) return seconds_before_run > earlier_form_age && !exists(owner.pid);
    // The tests for empty keep two unknown identities from passing as equal. A process id means
    // something only within one boot and namespace.
    const bool same_namespace = !self.boot.empty() && !self.pid_namespace.empty() && owner.boot == self.boot &&
                                owner.pid_namespace == self.pid_namespace;
    return same_namespace && seconds_before_run > 0 && !exists(owner.pid);
}

temporary_file create_temporary_file(const std::string& target, const std::string& shown_name, int open_flags,
                                     unsigned mode, const std::string& failure_text) {
    check_name_length(target, shown_name);
    remove_abandoned_temporaries(target);
    const signals_held held;  // none between the file's creation and its registration
    temporary_file file;
    int error = 0;
    for (int attempt = 0; attempt < temporary_name_attempts && file.fd < 0; ++attempt) {
        file.path = new_temporary_name(target);
        file.fd = ::open(file.path.c_str(), open_flags | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        // Saved at once, before another call can overwrite errno; it is used only when the open
        // failed.
        error = errno;
        // O_EXCL makes an existing name fail with EEXIST instead of opening another writer's file,
        // and only that is worth a new name.
        if (file.fd < 0 && error != EEXIST) break;
    }
    if (file.fd < 0) throw run_error(failure_kind::output, shown_name, 0, failure_text + ": " + system_message(error), error);
    file.registration = register_new_file(file.fd, file.path, shown_name);
    return file;
}

void remove_abandoned_temporaries(const std::string& target) {
    const writer_identity& self = this_writer();
    const std::string directory = directory_of(target);
    const std::string target_name = target.substr(target.rfind('/') + 1);
    const std::string stem = temporary_stem(target_name, longest_name_in(directory));
    DIR* listing = ::opendir(directory.c_str());
    // The sweep is best effort: a directory that cannot be listed does not stop the caller.
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        auto owner = temporary_owner_of(entry->d_name, stem, self.host);
        // Earlier versions did not shorten names, so their files are found under the whole name.
        if (!owner && stem != target_name) owner = temporary_owner_of(entry->d_name, target_name, self.host);
        if (!owner) continue;
        struct stat info {};
        // Links are not followed, so a link with a matching name is skipped like a directory or
        // any other entry that is not a regular file.
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // The age is positive when the file was last changed before this process started.
        if (provably_abandoned(*owner, self, seconds_between(info.st_mtim, run_start), process_exists)) {
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

}  // namespace o3avk
