#include "avi/file_io_temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace zembrel {
namespace {

std::atomic<bool> unnamedAllowed{true};

std::string ErrnoText(int error) { return std::strerror(error); }

// A slot goes from free to filling to active and back to free. Filling keeps other threads off the
// slot while its path is copied, and cleanup passes over it because the path may be half written.
constexpr int kFree = 0;
constexpr int kFilling = 1;
constexpr int kActive = 2;

struct NamedFileSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

// The named temporary files that exist right now, so that an interrupted or
// exiting program removes them. The signal handler reads the table, so it is
// fixed in size, needs no lock and holds the names in place.
class NamedFiles {
 public:
  static bool Add(const std::string& path) {
    // The ending zero must fit as well: with a PATH_MAX of 4096, 4095 characters are the longest
    // path taken.
    if (path.size() >= PATH_MAX) return false;
    InstallCleanup();
    for (NamedFileSlot& slot : slots_) {
      int expected = kFree;
      // The exchange lets just one thread claim a free slot; the loser moves on to the next.
      if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      // Stored after the copy, so whoever sees kActive also sees the whole path.
      slot.state.store(kActive);
      return true;
    }
    // All 64 slots are in use; the callers treat this as a failure to create the file.
    return false;
  }

  static void Remove(const std::string& path) {
    for (NamedFileSlot& slot : slots_) {
      // The state is tested first, since the path of a slot being filled must not be read.
      if (slot.state.load() == kActive && path == slot.path) {
        slot.state.store(kFree);
        return;
      }
    }
  }

  // Async-signal-safe: only loads and unlink.
  static void UnlinkAll() {
    for (NamedFileSlot& slot : slots_) {
      if (slot.state.load() == kActive) ::unlink(slot.path);
    }
  }

 private:
  static constexpr size_t kSlots = 64;
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

  // The names go, then the signal does what it did before: by default it
  // ends the program.
  static void OnSignal(int signal) {
    UnlinkAll();
    // The signal is blocked while its own handler runs, so the raise below stays pending and is
    // delivered to the restored action once this returns.
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (kSignals[i] == signal) ::sigaction(signal, &previous_[i], nullptr);
    }
    ::raise(signal);
  }

  // A signal the program ignores (nohup) stays ignored.
  static void InstallCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
      std::atexit(UnlinkAll);
      for (size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction action {};
        // The old action is stored before OnSignal is installed, so the handler has something to
        // restore from its first run.
        if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0) continue;
        if (previous_[i].sa_handler == SIG_IGN) continue;
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignals[i], &action, nullptr);
      }
    });
  }

  static inline std::array<NamedFileSlot, kSlots> slots_;
  static inline std::array<struct sigaction, kSignals.size()> previous_;
};

// Six letters or digits, as mkstemp takes them, from the kernel's randomness.
std::string RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<uint8_t, 6> random{};
  // Without kernel randomness, the process id and a counter vary the seed between processes and
  // calls. A clash does no harm: creating or linking fails with EEXIST and the callers draw
  // another name.
  if (::getrandom(random.data(), random.size(), 0) != ssize_t(random.size())) {
    static std::atomic<unsigned> counter{0};
    unsigned seed = unsigned(::getpid()) * 2654435761u + counter++;
    for (uint8_t& r : random) r = uint8_t(seed = seed * 1103515245u + 12345u);
  }
  std::string suffix;
  // sizeof counts the ending zero, so the divisor is 62: a byte of 200 gives 200 % 62 = 14, the
  // letter 'o'.
  for (uint8_t r : random) suffix += kLetters[r % (sizeof kLetters - 1)];
  return suffix;
}

// The writer's process id is part of the name, so that a later run can tell
// the leftovers of a writer that was killed from the files of one at work.
std::string HiddenPrefix(const std::string& target) {
  std::string prefix(1, '.');
  prefix.append(NameOf(target)).append(".zembrel-");
  return prefix;
}

std::string HiddenSibling(const std::string& target) {
  return FolderOf(target) + "/" + HiddenPrefix(target) + std::to_string(::getpid()) + "-" +
         RandomSuffix();
}

// When this run began: files older than it were not made by it.
const std::time_t runStart = std::time(nullptr);

// The writer's process id in a hidden name of `prefix`, 0 when the name is
// not one of ours.
pid_t WriterOf(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  size_t dash = name.find('-', prefix.size());
  if (dash == std::string::npos || dash == prefix.size() || name.size() != dash + 7) return 0;
  pid_t pid = 0;
  for (size_t i = prefix.size(); i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Hidden files of `target` that a writer killed before it could remove them
// (kill -9, a crash) left behind: older than this run, their writer gone.
void RemoveLeftovers(const std::string& target) {
  std::string folder = FolderOf(target);
  std::string prefix = HiddenPrefix(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    pid_t writer = WriterOf(name, prefix);
    if (writer <= 0 || writer == ::getpid() || !ProcessGone(writer)) continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= runStart)
      continue;
    ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// A replaced file keeps its permissions, and its group where the user may
// give it; a new one has those open() and the umask give it.
void TakeOverAttributes(int fd, const std::string& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (::fchown(fd, uid_t(-1), st.st_gid) != 0) {
    // Not a member of the file's group: the new file keeps the user's.
  }
  ::fchmod(fd, st.st_mode & 0777);
}

// An unnamed file can be linked into place through /proc, which every Linux
// system has mounted; without it the named way is taken from the start.
int OpenUnnamed(const std::string& folder, int access) {
  if (!unnamedAllowed.load()) return -1;
  // `access` must allow writing, as O_TMPFILE demands. O_EXCL is left out because it would forbid
  // linking the file later.
  int fd = ::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::access(proc.c_str(), F_OK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A new hidden file beside `target`, its name registered for removal.
int OpenNamed(const std::string& target, int access, std::string& name, int& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = HiddenSibling(target);
    // Registered before the file is created, so that a signal between the two steps cannot leave
    // it behind.
    if (!NamedFiles::Add(name)) {
      error = EMFILE;
      return -1;
    }
    int fd = ::open(name.c_str(), O_CREAT | O_EXCL | access | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    error = errno;
    // No file of ours has this name, so cleanup must not unlink it.
    NamedFiles::Remove(name);
    // Only a name already taken is worth another try; other errors would come back each time.
    if (error != EEXIST) return -1;
  }
  return -1;
}

// The system error that stands for a target that cannot be replaced, 0 when it can.
int TargetError(const std::string& target) {
  // Makes the same distinctions as CheckTargetKind, as an errno value: a path ending in a slash
  // counts as a folder.
  if (NameOf(target).empty()) return EISDIR;
  struct stat st;
  if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

Status CheckTargetKind(const std::string& target) {
  if (NameOf(target).empty()) return Status::Error("cannot write " + target + ": no file name");
  struct stat st;
  // A target that stat cannot find may be created; other stat failures pass too and are left to
  // the creation to report.
  if (::stat(target.c_str(), &st) != 0) return Status::Ok();
  if (S_ISREG(st.st_mode)) return Status::Ok();
  const char* kind = S_ISDIR(st.st_mode)    ? "it is a folder"
                     : S_ISFIFO(st.st_mode) ? "it is a FIFO, not a regular file"
                                            : "it is a device or other special file, not a "
                                              "regular file";
  return Status::Error("cannot write " + target + ": " + kind);
}

// Makes a rename or a link survive a crash.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is not reported: by now the file already has its name.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// The setting holds for the whole process; a write past the limit then fails with EFBIG.
void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

void SetUnnamedTemporaryFiles(bool allowed) { unnamedAllowed.store(allowed); }

Status CheckReplaceable(const std::string& target) { return CheckTargetKind(target); }

// "a/b.avi" gives "a", "/b.avi" gives "/" and "b.avi" gives ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Empty for a path that ends in a slash, which the target checks refuse.
std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TemporaryFile::TemporaryFile(int fd, std::string target, std::string name)
    : fd_(fd), target_(std::move(target)), name_(std::move(name)) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(other.fd_), target_(std::move(other.target_)), name_(std::move(other.name_)) {
  // The source must hold nothing, or its destructor would close the descriptor and unlink the file
  // now owned here. A moved-from string has no promised value, hence the clear.
  other.fd_ = -1;
  other.name_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is dropped, as if this object had been destroyed.
    Discard();
    fd_ = other.fd_;
    target_ = std::move(other.target_);
    name_ = std::move(other.name_);
    other.fd_ = -1;
    other.name_.clear();
  }
  return *this;
}

TemporaryFile::~TemporaryFile() { Discard(); }

Result<TemporaryFile> TemporaryFile::Create(const std::string& target, int* errorOut) {
  IgnoreFileSizeSignal();
  if (Status s = CheckReplaceable(target); !s) {
    if (errorOut) *errorOut = TargetError(target);
    return s;
  }
  RemoveLeftovers(target);
  std::string folder = FolderOf(target);
  int fd = OpenUnnamed(folder, O_WRONLY);
  if (fd >= 0) return TemporaryFile(fd, target, "");
  std::string name;
  int error = 0;
  fd = OpenNamed(target, O_WRONLY, name, error);
  if (fd < 0) {
    if (errorOut) *errorOut = error;
    return Status::Error(
        "cannot create a file in " + folder + " for " + target + ": " +
        (error == EMFILE ? std::string("too many files being written at once") : ErrnoText(error)));
  }
  return TemporaryFile(fd, target, std::move(name));
}

// A link cannot replace a file, so the unnamed file gets a unique hidden name
// first, which the rename then moves over the target.
Status TemporaryFile::LinkUnnamed(std::string& linked) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    linked = HiddenSibling(target_);
    // As in OpenNamed, the name is registered before it exists on disk.
    if (!NamedFiles::Add(linked)) return Status::Error("too many files being written at once");
    int done = ::linkat(fd_, "", AT_FDCWD, linked.c_str(), AT_EMPTY_PATH);
    // Linking by descriptor alone needs a privilege that ordinary processes lack, and Linux then
    // answers ENOENT. The /proc path reaches the same file without it; AT_SYMLINK_FOLLOW makes the
    // link go to the file rather than to the /proc entry.
    if (done != 0 && (errno == ENOENT || errno == EPERM)) {
      done = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, linked.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (done == 0) return Status::Ok();
    // Kept before Remove; after a second linkat it is the error of that one.
    int error = errno;
    NamedFiles::Remove(linked);
    if (error != EEXIST) return Status::Error(ErrnoText(error));
  }
  return Status::Error(ErrnoText(EEXIST));
}

Status TemporaryFile::Commit(bool sync) {
  if (fd_ < 0) return Status::Error("cannot write " + target_ + ": the file is closed");
  auto failed = [&](const std::string& step, int error) {
    Discard();
    return Status::Error("cannot write " + target_ + ": " + step + ": " + ErrnoText(error));
  };
  TakeOverAttributes(fd_, target_);
  if (sync && ::fsync(fd_) != 0 && errno != EINVAL) return failed("syncing", errno);
  std::string placed = name_;
  if (placed.empty()) {
    if (Status s = LinkUnnamed(placed); !s) {
      Discard();
      return Status::Error("cannot write " + target_ +
                           ": linking it into its folder: " + s.message());
    }
    name_ = placed;  // from here on it has a name to remove on failure
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return failed("closing", errno);
  if (::rename(placed.c_str(), target_.c_str()) != 0) return failed("renaming", errno);
  NamedFiles::Remove(placed);
  name_.clear();
  if (sync) SyncFolder(FolderOf(target_));
  return Status::Ok();
}

// May be called repeatedly or after Commit, when it finds nothing to do. The file is unlinked
// before its slot is freed, so that an interruption between the two still removes it.
void TemporaryFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (name_.empty()) return;
  ::unlink(name_.c_str());
  NamedFiles::Remove(name_);
  name_.clear();
}

// The caller owns the descriptor and must close it. In the named way the file loses its name at
// once but lives on until that close.
Result<int> CreateScratchFile(const std::string& folder) {
  IgnoreFileSizeSignal();
  int fd = OpenUnnamed(folder, O_RDWR);
  if (fd >= 0) return fd;
  std::string name;
  int error = 0;
  fd = OpenNamed(folder + "/scratch", O_RDWR, name, error);
  if (fd < 0)
    return Status::Error("cannot create a scratch file in " + folder + ": " + ErrnoText(error));
  ::unlink(name.c_str());
  NamedFiles::Remove(name);
  return fd;
}

// With empty `bytes` the loop does not run and an empty file is committed.
Status WriteFileReplacing(const std::string& path, const std::string& bytes) {
  Result<TemporaryFile> file = TemporaryFile::Create(path);
  if (!file) return file.status();
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(file->fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Taken before Discard, whose calls may change errno; 0 bytes written sets none, so a full
      // disk is reported.
      int error = n == 0 ? ENOSPC : errno;
      file->Discard();
      return Status::Error("cannot write " + path + ": " + ErrnoText(error));
    }
    done += size_t(n);
  }
  return file->Commit(true);
}

}  // namespace zembrel
