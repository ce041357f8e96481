#include "platform/ui/DrawnPictureStore.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/Log.h"
#include "platform/Paths.h"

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
constexpr char kMagic[8] = {'W', 'L', 'P', 'I', 'C', 'T', '1', '\0'};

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

QByteArray buildId() {
  static const QByteArray id = [] {
    QByteArray out;
    dl_iterate_phdr(findBuildId, &out);
    return out;
  }();
  return id;
}

QString root() { return Paths::cachePath(QStringLiteral("pictures")); }

// Made once per home; the folders of other builds nobody used for a day go
// when this build makes its own (an update leaves the last one behind).
QString ensuredFolder(const QString& folder) {
  static QMutex mutex;
  static QString made;
  QMutexLocker lock(&mutex);
  if (made == folder) return folder;
  if (!QFileInfo::exists(folder)) {
    if (!QDir().mkpath(folder)) return QString();
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    const QDir parent(root());
    for (const QFileInfo& other : parent.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      if (other.absoluteFilePath() != QFileInfo(folder).absoluteFilePath() && other.lastModified() < dayAgo)
        QDir(other.absoluteFilePath()).removeRecursively();
    }
  }
  made = folder;
  return folder;
}

}  // namespace

QString DrawnPictureStore::folder() {
  const QByteArray id = buildId();
  if (id.isEmpty()) return QString();
  return root() + QLatin1Char('/') + QString::fromLatin1(id) + QLatin1Char('-') + QString::fromLatin1(qVersion());
}

QString DrawnPictureStore::pathOf(const QString& key) {
  const QString dir = folder();
  if (dir.isEmpty()) return QString();
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
  return dir + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".pict");
}

QImage DrawnPictureStore::load(const QString& key) {
  const QString path = pathOf(key);
  if (path.isEmpty()) return {};
  auto* file = new QFile(path);
  Header h{};
  const bool headerRead = file->open(QIODevice::ReadOnly) &&
                          file->read(reinterpret_cast<char*>(&h), sizeof h) == qint64(sizeof h);
  const qint64 lines = qint64(h.bytesPerLine) * h.height;
  if (!headerRead || std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.width <= 0 || h.height <= 0 ||
      h.width > 16384 || h.height > 16384 || h.format != QImage::Format_ARGB32_Premultiplied ||
      h.bytesPerLine != h.width * 4 || !(h.scale > 0 && h.scale <= 16) || file->size() != qint64(sizeof h) + lines) {
    delete file;
    return {};
  }
  // The lines are read where the file lies in the page cache, not copied:
  // the picture is read-only (a painter on it draws on a copy) and the file
  // is never written in place, only replaced.
  const uchar* bits = file->map(sizeof h, lines);
  if (!bits) {
    delete file;
    return {};
  }
  QImage image(bits, h.width, h.height, h.bytesPerLine, QImage::Format_ARGB32_Premultiplied,
               [](void* f) { delete static_cast<QFile*>(f); }, file);
  image.setDevicePixelRatio(h.scale);
  return image;
}

void DrawnPictureStore::save(const QString& key, const QImage& image) {
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) return;
  const QString path = pathOf(key);
  if (path.isEmpty() || ensuredFolder(folder()).isEmpty()) return;
  // Written whole under a name of its own, then put in place: a reader never
  // sees half a file, and two threads keeping one picture do not mix.
  static std::atomic<int> serial{0};
  const QString part = QStringLiteral("%1.%2-%3.part").arg(path).arg(::getpid()).arg(serial++);
  QFile file(part);
  if (!file.open(QIODevice::WriteOnly)) return;
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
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
  if (!written || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(part);
    qCDebug(lcPlatform) << "drawn picture not kept:" << key;
  }
}
