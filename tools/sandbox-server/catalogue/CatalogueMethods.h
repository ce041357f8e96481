#pragma once

#include "Catalogue.h"
#include "SoundLibrary.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

// Who makes a call: the member of its token, or nobody when it carries none;
// a token the server does not know is rejected.
struct CatalogueCaller {
    QString userId;
    bool tokenRejected = false;
};

// The catalogue and playback methods of the stand-in server. Each answers the
// decoded parameter map of one call with the JSON object the app reads; the
// addresses in it start with the given base ("http://host:port").
class CatalogueMethods {
public:
    CatalogueMethods(const Catalogue& catalogue, const SoundLibrary& sounds);

    // Every method name answered here, the local routing names of the list
    // call included ("wenlo.getAudioList.sameage-play").
    static QStringList methodNames();
    bool handles(const QString& method) const;
    QJsonObject call(const QString& method, const QJsonObject& params, const QString& baseUrl,
                     const CatalogueCaller& caller = CatalogueCaller());

    // The story record as the lists and the detail answer carry it.
    QJsonObject storyRecord(const CatalogueStory& s, const QString& baseUrl, bool detail) const;
    static QString coverUrl(const QString& baseUrl, const QString& kind, const QString& id);
    static QString sizeLabel(qint64 bytes);

private:
    QJsonObject preload(const QJsonObject& p, const QString& base) const;
    QJsonObject catList(const QString& base) const;
    QJsonObject audioList(const QString& method, const QJsonObject& p, const QString& base) const;
    QJsonObject audioInfo(const QJsonObject& p, const QString& base) const;
    QJsonObject search(const QJsonObject& p, const QString& base) const;
    QJsonObject textContent(const QJsonObject& p, const QString& base) const;
    QJsonObject scenes(const QJsonObject& p, const QString& base) const;
    QJsonObject toplists(const QString& base) const;
    QJsonObject topics(const QJsonObject& p, const QString& base) const;
    QJsonObject authors(const QJsonObject& p, const QString& base) const;
    QJsonObject hotKeywords() const;
    QJsonObject ads(const QJsonObject& p, const QString& base) const;
    QJsonObject checkNewCount(const QJsonObject& p, const CatalogueCaller& caller) const;
    QJsonObject digg(const QJsonObject& p, const CatalogueCaller& caller);
    QJsonObject objAttrs(const QJsonObject& p) const;
    QJsonObject orderedGoods(const QJsonObject& p, const QString& base, const CatalogueCaller& caller) const;

    QJsonObject chapterRecord(const CatalogueStory& s, const CatalogueChapter& c, const QString& base) const;
    QJsonArray related(const QList<const CatalogueStory*>& list, const QString& base) const;
    QJsonObject page(const QList<const CatalogueStory*>& list, const QJsonObject& p, int defaultSize, const QString& base) const;
    QString taxonomy(const CatalogueStory& s) const;
    qint64 diggsOf(const CatalogueStory& s) const;

    const Catalogue& m_catalogue;
    const SoundLibrary& m_sounds;
    mutable QMutex m_mutex;
    QSet<QString> m_diggs;          // who liked what
    QHash<qint64, qint64> m_extraDiggs;
};
