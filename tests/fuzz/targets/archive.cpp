// The archive reader with the shapes the app saves: the play queue
// ("playlist.tmp": a map with "playingsong" and "playlist"), the downloads
// ("downloaders.tmp": a list of records), the categories ("catlist.tmp") and
// the small caches (maps and lists as the server sent them).
#include <cstdlib>

#include "FuzzSupport.h"
#include "model/Audio.h"
#include "platform/Archiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  const QByteArray bytes = FuzzSupport::bytes(data, size);
  const std::optional<QVariant> root = Archiver::unarchive(bytes);
  if (!root) {
    // A damaged saved list gives the records that read whole, each one a
    // record that can be written and read again.
    if (const std::optional<QVariantList> records = Archiver::salvageList(bytes)) {
      for (const QVariant& r : *records)
        if (r.typeId() != QMetaType::QVariantMap || !Archiver::unarchive(Archiver::archivedData(r))) abort();
      for (const AudioPtr& item : Audio::decodeList(*records)) Audio::initWithCoder(item->encodeWithCoder());
    }
    return 0;
  }
  // What was read can be written and read again.
  if (!Archiver::unarchive(Archiver::archivedData(*root))) abort();

  const QVariantMap queue = root->toMap();
  const QList<AudioPtr> playlist = Audio::decodeList(queue.value(QStringLiteral("playlist")));
  const AudioPtr playing = Audio::initWithCoder(queue.value(QStringLiteral("playingsong")));
  if (playing) Audio::encodeList({playing});
  Audio::encodeList(playlist);

  for (const AudioPtr& item : Audio::decodeList(*root)) {
    // A restored download is written back at the next save.
    Audio::initWithCoder(item->encodeWithCoder());
  }
  return 0;
}
