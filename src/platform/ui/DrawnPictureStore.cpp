#include "platform/ui/DrawnPictureStore.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/Log.h"
#include "platform/LeftoverFiles.h"
#include "platform/ui/ImageDiskCache.h"
#include "platform/Paths.h"
#include "platform/ui/UIFont.h"

namespace {

// The file: this header, then the picture's lines as they lie in memory.
struct Header {
  char magic[8];  // "WLPICT1\0"
  qint32 width;
  qint32 height;
  qint32 bytesPerLine;
  qint32 format;  // QImage::Format
  double scale;
};
static_assert(sizeof(Header) == 32, "the lines that follow stay aligned");
constexpr char kPictureMagic[8] = {'W', 'L', 'P', 'I', 'C', 'T', '1', '\0'};

// The GNU build id of the program (not of the libraries it loaded), as hex.
int findBuildId(dl_phdr_info* info, size_t, void* out) {
  // The first object listed is the program itself.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
    const char* end = p + ph.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const char* name = p + sizeof(ElfW(Nhdr));
      const char* desc = name + ((note->n_namesz + 3) & ~3u);
      const char* next = desc + ((note->n_descsz + 3) & ~3u);
      if (next > end) break;
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        *static_cast<QByteArray*>(out) = QByteArray(desc, int(note->n_descsz)).toHex();
        return 1;
      }
      p = next;
    }
  }
  return 1;
}

// What the drawing takes from outside the program: the fonts. Installing,
// updating or removing a font rewrites fontconfig's caches, and an update of
// the icon font replaces its files.
QByteArray fontStamp() {
  QByteArray seen;
  const QString userCache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QStringList inputs{QStringLiteral("/var/cache/fontconfig"), userCache + QStringLiteral("/fontconfig"),
                     QStringLiteral("/etc/fonts"), QStringLiteral("/etc/fonts/conf.d"),
                     userConfig + QStringLiteral("/fontconfig"), UIFont::iconNamesFile()};
  inputs += UIFont::iconFontFiles();
  for (const QString& path : inputs) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
      seen += QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) +
              '.' + QByteArray::number(qint64(st.st_ino)) + '.' + QByteArray::number(qint64(st.st_size));
    seen += ';';
  }
  return QCryptographicHash::hash(seen, QCryptographicHash::Sha1).toHex().left(12);
}

// This build's part of the folder name: empty when the program has no build id.
QString stamp() {
  static const QString s = [] {
    QByteArray id;
    dl_iterate_phdr(findBuildId, &id);
    if (id.isEmpty()) return QString();
    return QString::fromLatin1(id + '-' + qVersion() + '-' + fontStamp());
  }();
  return s;
}

QString root() { return Paths::cachePath(QStringLiteral("pictures")); }

// Writes are made lasting and put in place by one thread of their own: the
// drawing thread only writes the bytes.
QThreadPool& syncer() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    qAddPostRoutine([] { DrawnPictureStore::finishWriting(); });
    return p;
  }();
  return *pool;
}

QMutex g_folderMutex;
QString g_made;           // the folder known to exist in this run
QString g_touchedFolder;        // the folder last marked as used in this run

// Files of a folder of ours only: other builds' folders nobody used for a day
// go (an update leaves the last one behind), and so do parts of files an
// earlier run left (one that ended early), and any part an hour old. Entries
// that are links, or not named as ours, stay.
void tidy(const QString& rootPath, const QString& current) {
  static const QRegularExpression ours(QStringLiteral("^[0-9a-f]+-[0-9.]+(-[0-9a-f]+)?$"));
  const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
  const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
  const QDir parent(rootPath);
  for (const QFileInfo& dir : parent.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    if (!ours.match(dir.fileName()).hasMatch()) continue;
    const bool isCurrent = dir.fileName() == current;
    if (!isCurrent && dir.lastModified() >= dayAgo) continue;
    QDir folder(dir.absoluteFilePath());
    for (const QFileInfo& f : folder.entryInfoList({QStringLiteral("*.pict"), QStringLiteral("*.part")},
                                                   QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
      if (!isCurrent || (f.suffix() == QLatin1String("part") &&
                         (LeftoverFiles::isLeftover(f, LeftoverFiles::kAnyName, true) || f.lastModified() < hourAgo)))
        QFile::remove(f.absoluteFilePath());
    }
    if (!isCurrent) parent.rmdir(dir.fileName());
  }
}

// Marks this build's folder as used (once a run, again after the home moved;
// a build that only reads is in use as much as one that writes), and tidies
// the others then.
void touch(const QString& folder) {
  {
    QMutexLocker lock(&g_folderMutex);
    if (g_touchedFolder == folder) return;
    g_touchedFolder = folder;
  }
  ::utimes(QFile::encodeName(folder).constData(), nullptr);
  const QString rootPath = root();
  const QString current = QFileInfo(folder).fileName();
  syncer().start([rootPath, current] { tidy(rootPath, current); });
}

bool folderEnsured(const QString& folder, bool again) {
  QMutexLocker lock(&g_folderMutex);
  if (again) g_made.clear();
  if (g_made == folder) return true;
  if (!Paths::makePrivateFolder(folder)) return false;
  g_made = folder;
  return true;
}

// The file of the picture kept under key in dir.
QString fileIn(const QString& dir, const QString& key) {
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
  return dir + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".pict");
}

// A mapped file, let go with the picture that shows it.
struct Mapping {
  void* address;
  size_t length;
};

}  // namespace

QString DrawnPictureStore::folder() {
  const QString s = stamp();
  if (s.isEmpty()) return QString();
  return root() + QLatin1Char('/') + s;
}

QImage DrawnPictureStore::load(const QString& key, const QSize& pixels, qreal scale) {
  const QString dir = folder();
  if (dir.isEmpty()) return {};
  touch(dir);
  const QString path = fileIn(dir, key);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  Header h{};
  const bool headerRead = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          ::pread(fd, &h, sizeof h, 0) == ssize_t(sizeof h);
  const qint64 lines = qint64(pixels.width()) * 4 * pixels.height();
  if (!headerRead || std::memcmp(h.magic, kPictureMagic, sizeof kPictureMagic) != 0 || h.width != pixels.width() ||
      h.height != pixels.height() || h.width <= 0 || h.height <= 0 || h.width > 16384 || h.height > 16384 ||
      h.format != QImage::Format_ARGB32_Premultiplied || h.bytesPerLine != h.width * 4 || h.scale != scale ||
      qint64(st.st_size) != qint64(sizeof h) + lines) {
    ::close(fd);
    return {};
  }
  // The lines are read where the file lies in the page cache, not copied.
  // The picture is read-only (a painter on it draws on a copy), and a file is
  // never written in place, only replaced; the mapping outlives the file
  // handle.
  void* address = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (address == MAP_FAILED) return {};
  auto* mapping = new Mapping{address, size_t(st.st_size)};
  QImage image(static_cast<const uchar*>(address) + sizeof h, h.width, h.height, h.bytesPerLine,
               QImage::Format_ARGB32_Premultiplied,
               [](void* m) {
                 auto* map = static_cast<Mapping*>(m);
                 ::munmap(map->address, map->length);
                 delete map;
               },
               mapping);
  image.setDevicePixelRatio(h.scale);
  return image;
}

void DrawnPictureStore::save(const QString& key, const QImage& image) {
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied ||
      image.bytesPerLine() != image.width() * 4)
    return;
  const QString dir = folder();
  if (dir.isEmpty()) return;
  touch(dir);
  const QString path = fileIn(dir, key);
  // Written whole under a name no other writer uses, then made lasting and
  // put in place: a reader never sees part of a file, nor, after a power
  // cut, a file of the right size whose lines never reached the disk.
  static std::atomic<int> serial{0};
  const QString part = QStringLiteral("%1.%2-%3.part").arg(path).arg(::getpid()).arg(serial++);
  // Within the bound of the caches on disk, the oldest pictures going first;
  // a picture that does not fit is drawn again next time.
  if (!ImageDiskCache::admit(dir, qint64(sizeof(Header)) + image.sizeInBytes())) return;
  QFile file(part);
  constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  bool open = folderEnsured(dir, false) && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
  if (!open) open = folderEnsured(dir, true) && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
  if (!open) return;
  Header h{};
  std::memcpy(h.magic, kPictureMagic, sizeof kPictureMagic);
  h.width = image.width();
  h.height = image.height();
  h.bytesPerLine = int(image.bytesPerLine());
  h.format = image.format();
  h.scale = image.devicePixelRatio();
  const bool written = file.write(reinterpret_cast<const char*>(&h), sizeof h) == qint64(sizeof h) &&
                       file.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) ==
                           image.sizeInBytes() &&
                       file.flush();
  file.close();
  if (!written) {
    QFile::remove(part);
    qCDebug(lcPlatform) << "drawn picture not kept:" << key;
    return;
  }
  syncer().start([part, path] {
    const QByteArray from = QFile::encodeName(part), to = QFile::encodeName(path);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    const bool lasting = fd >= 0 && ::fdatasync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!lasting || std::rename(from.constData(), to.constData()) != 0) QFile::remove(part);
  });
}

void DrawnPictureStore::waitForWrites() { syncer().waitForDone(); }

void DrawnPictureStore::finishWriting() {
  QThreadPool& pool = syncer();
  if (pool.waitForDone(3000)) return;
  // What no thread began is left: its part file goes when a later run
  // tidies, and the picture is drawn again then.
  pool.clear();
  pool.waitForDone(2000);
}
