#pragma once

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The stand-in server's sample catalogue, read from the JSON files of its
// data folder at start. Everything here is read-only after load().
struct CatalogueChapter {
    qint64 id = 0;
    qint64 storyId = 0;
    int index = 0;  // from 1
    QString name;
    QStringList text;
    bool free = false;
    QString songId() const { return QStringLiteral("%1_%2").arg(storyId).arg(id); }
};

struct CatalogueStory {
    qint64 id = 0;
    QString name;
    QString kind;  // "story" or "song" (songs carry timed lyrics)
    QStringList cats;
    int ageFrom = 0;
    int ageTo = 0;
    qint64 authorId = 0;
    QString writer;
    QString description;
    QString editorComment;
    QString tags;
    QStringList text;
    bool original = false;
    bool downloadable = true;
    bool hasText = true;
    QDate added;
    qint64 plays = 0;
    qint64 diggs = 0;
    qint64 listeners = 0;
    QString series;
    QList<CatalogueChapter> chapters;

    bool isMultichapter() const { return !chapters.isEmpty(); }
    QString songId() const { return QString::number(id); }
    // The story suits a child of the given age in years (fractional, may be negative).
    bool suitsAge(double years) const;
    QString ageLabel() const;
};

// One playable sound of the catalogue: a single story or one chapter.
struct CatalogueSound {
    QString songId;
    QString title;
    QStringList lines;
    bool timed = false;  // a song: its text comes with time tags
    bool hasText = true;
};

class Catalogue {
public:
    // Reads every data file of the folder; false with a message when a file is
    // missing or unreadable.
    bool load(const QString& dataDir, QString* error = nullptr);

    static QString defaultDataDir();

    const QList<CatalogueStory>& stories() const { return m_stories; }
    const CatalogueStory* story(qint64 id) const;
    const CatalogueChapter* chapter(qint64 storyId, qint64 chapterId) const;
    // Story or chapter by its text id ("12" or "12_345").
    bool findSound(const QString& songId, const CatalogueStory** story, const CatalogueChapter** chapter) const;
    QList<CatalogueSound> sounds() const;

    const QJsonArray& categories() const { return m_categories; }
    // The category codes a filter names, with its children (an alias such as a
    // banner's old code names its category).
    QStringList categoryCodes(const QString& filter) const;
    QString authorName(qint64 authorId) const;
    const QJsonArray& authors() const { return m_authors; }
    const QJsonArray& topics() const { return m_topics; }
    const QJsonArray& toplists() const { return m_toplists; }
    const QJsonArray& scenes() const { return m_scenes; }
    const QJsonObject& ads() const { return m_ads; }
    const QJsonObject& keywords() const { return m_keywords; }
    const QJsonObject& preload() const { return m_preload; }
    // The stories a member bought, as order entries (order_id, obj_id, price, paid).
    QJsonArray orders(const QString& userId) const;
    QStringList buyers() const;

private:
    QList<CatalogueStory> m_stories;
    QHash<qint64, int> m_storyIndex;
    QJsonArray m_categories;
    QHash<QString, QString> m_categoryAlias;
    QJsonArray m_authors;
    QJsonArray m_topics;
    QJsonArray m_toplists;
    QJsonArray m_scenes;
    QJsonObject m_ads;
    QJsonObject m_keywords;
    QJsonArray m_purchases;
    QJsonObject m_preload;
};
