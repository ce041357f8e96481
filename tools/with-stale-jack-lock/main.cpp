// with-stale-jack-lock COMMAND [ARG...]
//
// Runs COMMAND as on a machine where a JACK client was killed while it held
// the lock of JACK's metadata database: every later jack_client_open() of
// that user waits for the lock for ever (the media framework's JACK sink
// opens a client when it is tried).
//
// The machine's own /dev/shm is never touched: the command runs in a private
// user and mount namespace (the same user id inside) whose /dev/shm is an
// empty tmpfs, into which the database is written and left locked by a
// process that is then killed. The lock is checked to hold before COMMAND
// starts.
//
// Exit codes: COMMAND's own; 4 when the machine gives no private namespace
// (unprivileged user namespaces off, or a container that forbids them); 3
// when the lock could not be made.
#include <db.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int kNoNamespace = 4;
constexpr int kNoLock = 3;

bool writeFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return ok;
}

// A user and mount namespace of our own, the same ids inside, with an empty
// /dev/shm; what went wrong otherwise.
std::string privateShm() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + strerror(errno);
  if (!writeFile("/proc/self/setgroups", "deny")) return std::string("setgroups: ") + strerror(errno);
  if (!writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n"))
    return std::string("uid_map: ") + strerror(errno);
  if (!writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
    return std::string("gid_map: ") + strerror(errno);
  // Nothing mounted here reaches the machine's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("private mounts: ") + strerror(errno);
  if (mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
    return std::string("tmpfs on /dev/shm: ") + strerror(errno);
  return {};
}

// What libjack (JACK 2) does when a client opens: its metadata database in
// /dev/shm/jack_db-<uid>.
struct JackDb {
  DB_ENV* env = nullptr;
  DB* db = nullptr;
  std::string dir;

  std::string open(bool withDatabase) {
    dir = "/dev/shm/jack_db-" + std::to_string(getuid());
    mkdir(dir.c_str(), S_IRWXU | S_IRWXG);
    int r = db_env_create(&env, 0);
    if (r == 0) r = env->open(env, dir.c_str(), DB_CREATE | DB_INIT_LOCK | DB_INIT_MPOOL | DB_THREAD, 0);
    if (r != 0) return std::string("the environment: ") + db_strerror(r);
    if (!withDatabase) return {};
    r = db_create(&db, env, 0);
    const std::string file = dir + "/metadata.db";
    if (r == 0) r = db->open(db, nullptr, file.c_str(), nullptr, DB_HASH, DB_CREATE | DB_THREAD, 0666);
    if (r != 0) return std::string("the database: ") + db_strerror(r);
    return {};
  }
};

// The lock that opening the database asks for: its handle lock.
DB_LOCK_ILOCK handleLockOf(DB* db) {
  DB_LOCK_ILOCK object;
  memset(&object, 0, sizeof object);
  object.pgno = 0;
  object.type = DB_HANDLE_LOCK;
  DB_MPOOLFILE* file = db->get_mpf(db);
  file->get_fileid(file, object.fileid);
  return object;
}

DBT asDbt(DB_LOCK_ILOCK* object) {
  DBT d;
  memset(&d, 0, sizeof d);
  d.data = object;
  d.size = sizeof *object;
  return d;
}

// A client that opened the database, took its lock for writing and was
// killed: the lock stays. The object locked comes back through the pipe.
std::string leaveStaleLock(DB_LOCK_ILOCK* object) {
  int fds[2];
  if (pipe(fds) != 0) return std::string("pipe: ") + strerror(errno);
  const pid_t child = fork();
  if (child < 0) return std::string("fork: ") + strerror(errno);
  if (child == 0) {
    close(fds[0]);
    JackDb jack;
    if (!jack.open(true).empty()) _exit(1);
    DB_LOCK_ILOCK locked = handleLockOf(jack.db);
    jack.db->close(jack.db, 0);
    u_int32_t locker = 0;
    DB_LOCK lock;
    DBT d = asDbt(&locked);
    if (jack.env->lock_id(jack.env, &locker) != 0 ||
        jack.env->lock_get(jack.env, locker, 0, &d, DB_LOCK_WRITE, &lock) != 0)
      _exit(1);
    if (write(fds[1], &locked, sizeof locked) != ssize_t(sizeof locked)) _exit(1);
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  close(fds[1]);
  const bool read_ = read(fds[0], object, sizeof *object) == ssize_t(sizeof *object);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read_) return "the client did not take the lock";
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return "the client was not killed";
  return {};
}

// Whether a reader of the database would now wait: the lock is asked for
// without waiting.
std::string checkLockHolds(DB_LOCK_ILOCK* object) {
  JackDb jack;
  const std::string error = jack.open(false);
  if (!error.empty()) return error;
  u_int32_t locker = 0;
  DB_LOCK lock;
  DBT d = asDbt(object);
  std::string result;
  if (jack.env->lock_id(jack.env, &locker) != 0) {
    result = "no locker";
  } else {
    const int r = jack.env->lock_get(jack.env, locker, DB_LOCK_NOWAIT, &d, DB_LOCK_READ, &lock);
    if (r == 0) {
      jack.env->lock_put(jack.env, &lock);
      result = "the lock does not hold";
    } else if (r != DB_LOCK_NOTGRANTED) {
      result = std::string("asking for the lock: ") + db_strerror(r);
    }
    jack.env->lock_id_free(jack.env, locker);
  }
  jack.env->close(jack.env, 0);
  return result;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: with-stale-jack-lock COMMAND [ARG...]\n");
    return 2;
  }
  const std::string noNamespace = privateShm();
  if (!noNamespace.empty()) {
    fprintf(stderr, "with-stale-jack-lock: no private user and mount namespace on this machine (%s)\n",
            noNamespace.c_str());
    return kNoNamespace;
  }
  DB_LOCK_ILOCK object;
  std::string error = leaveStaleLock(&object);
  if (error.empty()) error = checkLockHolds(&object);
  if (!error.empty()) {
    fprintf(stderr, "with-stale-jack-lock: no stale JACK lock: %s\n", error.c_str());
    return kNoLock;
  }
  fprintf(stderr, "with-stale-jack-lock: /dev/shm is private; a killed JACK client's lock holds its database\n");
  execvp(argv[1], argv + 1);
  fprintf(stderr, "with-stale-jack-lock: %s: %s\n", argv[1], strerror(errno));
  return 127;
}
