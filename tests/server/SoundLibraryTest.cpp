// The generated audio of every story and chapter and the texts served with it.
#include "SandboxFixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include "player/LrcParser.h"

#include <gtest/gtest.h>

// Walks the whole catalogue and compares what the library reports for a sound with the bytes on
// disk, so a wrong size, digest or line count shows up together with the id of its sound.
TEST(SoundLibrary, MakesAShortMp3OfSpeechForEverySound)
{
    SandboxData& d = SandboxData::shared();
    // Without prepared sounds the lookups below mean nothing, so the test stops here and prints
    // the reason the preparation gave.
    ASSERT_TRUE(d.soundsReady) << d.soundError.toStdString();
    for (const CatalogueSound& s : d.catalogue.sounds()) {
        const SoundFile* f = d.sounds.file(s.songId);
        ASSERT_NE(f, nullptr) << s.songId.toStdString();
        QFile file(f->path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f->path.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.size(), f->size);
        // The digest is worked out again from the bytes just read, so it checks the file as it is
        // now and not merely the value the library remembers.
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()), f->md5);
        // an MPEG audio frame (or an ID3 tag) at the start
        EXPECT_TRUE(bytes.startsWith("ID3") || (quint8(bytes.at(0)) == 0xff && (quint8(bytes.at(1)) & 0xe0) == 0xe0)) << s.songId.toStdString();
        EXPECT_GT(f->seconds, 1.0);
        EXPECT_LT(f->seconds, 20.0);
        // A sound without lines still has one start. With 0 lines the expected size is max(1, 0) =
        // 1, with 4 lines it is 4.
        EXPECT_EQ(f->lineStarts.size(), qMax<qsizetype>(1, s.lines.size()));
        for (int i = 1; i < f->lineStarts.size(); ++i)
            EXPECT_GT(f->lineStarts.at(i), f->lineStarts.at(i - 1));
    }
}

TEST(SoundLibrary, SecondStartReusesTheCacheQuickly)
{
    SandboxData& d = SandboxData::shared();
    ASSERT_TRUE(d.soundsReady) << d.soundError.toStdString();
    // A fresh library on the same folder stands for a second start: it shares nothing in memory
    // with the fixture's library, so it can know the finished files from the cache folder alone.
    SoundLibrary again;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(again.prepare(d.catalogue.sounds(), SandboxData::cacheDir()));
    EXPECT_LT(t.elapsed(), 1500);
    // Zero is the real proof that the cache was used; the time limit above would not tell a fast
    // generation from a reuse.
    EXPECT_EQ(again.generatedCount(), 0);
    const QString id = d.catalogue.sounds().first().songId;
    EXPECT_EQ(again.file(id)->md5, d.sounds.file(id)->md5);
}

TEST(SoundLibrary, ChangedTextIsMadeAgain)
{
    QTemporaryDir dir;
    CatalogueSound s{QStringLiteral("77"), QStringLiteral("测试"), {QStringLiteral("你好。")}, false, true};
    SoundLibrary a;
    ASSERT_TRUE(a.prepare({s}, dir.path()));
    EXPECT_EQ(a.generatedCount(), 1);
    // Id, title and folder stay the same and the spoken line alone changes. A cache that looked at
    // the id by itself would find the old file and report 0 made.
    s.lines = QStringList{QStringLiteral("你好，小朋友。")};
    SoundLibrary b;
    ASSERT_TRUE(b.prepare({s}, dir.path()));
    EXPECT_EQ(b.generatedCount(), 1);
    EXPECT_NE(a.file(QStringLiteral("77"))->md5, b.file(QStringLiteral("77"))->md5);
}

// Two libraries prepare the same two sounds in one empty folder at the same time, each on a pool
// thread.
TEST(SoundLibrary, ServersStartingTogetherMakeEachFileOnce)
{
    QTemporaryDir dir;
    const QList<CatalogueSound> sounds{{QStringLiteral("81"), QStringLiteral("一"), {QStringLiteral("小猫。")}, false, true},
                                       {QStringLiteral("82"), QStringLiteral("二"), {QStringLiteral("小狗。")}, false, true}};
    SoundLibrary a, b;
    auto fa = QtConcurrent::run([&] { return a.prepare(sounds, dir.path()); });
    auto fb = QtConcurrent::run([&] { return b.prepare(sounds, dir.path()); });
    // result() blocks until its run has ended, so both libraries are complete before they are read
    // and before the locals captured by reference go away.
    EXPECT_TRUE(fa.result());
    EXPECT_TRUE(fb.result());
    // The sum is fixed but not the split: 2 + 0 and 1 + 1 both pass, while 3 or 4 would mean that
    // a file was made twice.
    EXPECT_EQ(a.generatedCount() + b.generatedCount(), 2);
    EXPECT_EQ(a.file(QStringLiteral("82"))->md5, b.file(QStringLiteral("82"))->md5);
}

TEST(SoundLibrary, SongsHaveTimedLinesAndStoriesPlainText)
{
    SandboxData& d = SandboxData::shared();
    // Counts how many sounds took each path, so that the checks at the end fail if a catalogue
    // change leaves one kind of text untested.
    int timed = 0, plain = 0, none = 0;
    for (const CatalogueSound& s : d.catalogue.sounds()) {
        const QString text = d.sounds.textContent(s.songId);
        if (!s.hasText) {
            EXPECT_TRUE(text.isEmpty());
            ++none;
            continue;
        }
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (s.timed) {
            ++timed;
            // the title tag, then one "[mm:ss.xx]" line per spoken line
            ASSERT_EQ(lines.size(), s.lines.size() + 1) << s.songId.toStdString();
            EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[ti:")));
            for (int i = 1; i < lines.size(); ++i) {
                const QString& l = lines.at(i);
                // The part before the bracket keeps its opening "[", so "[00:03.25" gives the
                // least length of 9.
                EXPECT_GE(l.section(QLatin1Char(']'), 0, 0).size(), 9) << l.toStdString();
                EXPECT_EQ(l.at(3), QLatin1Char(':'));
                EXPECT_EQ(l.at(6), QLatin1Char('.'));
                // Takes everything after the first "]", so a spoken line that holds a bracket
                // itself is still compared whole.
                EXPECT_EQ(l.section(QLatin1Char(']'), 1), s.lines.at(i - 1));
                // Turns the tag back into seconds: in "[01:02.50]" the characters from 1 are "01"
                // and those from 4 are "02.50", which gives 60 + 2.5 = 62.5.
                const double at = l.mid(1, 2).toInt() * 60 + l.mid(4, 5).toDouble();
                if (const SoundFile* f = d.sounds.file(s.songId))
                    EXPECT_NEAR(at, f->lineStarts.at(i - 1), 0.011);
            }
        } else {
            ++plain;
            EXPECT_EQ(lines.first(), s.title);
            EXPECT_FALSE(text.contains(QLatin1Char('[')));
        }
    }
    EXPECT_GT(timed, 5);
    EXPECT_GT(plain, 20);
    EXPECT_GT(none, 0);
}

TEST(SoundLibrary, TextsReadByThePlayersParserFollowTheSpeech)
{
    SandboxData& d = SandboxData::shared();
    ASSERT_TRUE(d.soundsReady) << d.soundError.toStdString();
    // One id with a chapter part and one without, to cover both places the spoken text can come
    // from.
    for (const QString& id : {QStringLiteral("1013"), QStringLiteral("1001_5001")}) {
        const CatalogueStory* s = nullptr;
        const CatalogueChapter* c = nullptr;
        ASSERT_TRUE(d.catalogue.findSound(id, &s, &c));
        const LrcParser::Result r = LrcParser::parse(d.sounds.textContent(id));
        // A chapter's own text goes before that of its story; the chapter pointer stays null when
        // the id names a story.
        const QStringList spoken = c ? c->text : s->text;
        if (s->kind == QLatin1String("song")) {
            ASSERT_TRUE(r.timed) << id.toStdString();
            ASSERT_EQ(r.lines.size(), spoken.size());
            const SoundFile* f = d.sounds.file(id);
            for (int i = 0; i < r.lines.size(); ++i) {
                EXPECT_EQ(r.lines.at(i).text, spoken.at(i));
                // The parser's rows hold whole seconds, cut and not rounded: a line that starts at
                // 3.87 is expected at 3.
                EXPECT_EQ(r.lines.at(i).seconds, int(f->lineStarts.at(i)));
            }
            // half a second into the second line, the second row is lit
            EXPECT_EQ(LrcParser::rowForPosition(r.lines, f->lineStarts.at(1) + 0.5), 1);
        } else {
            EXPECT_FALSE(r.timed) << id.toStdString();
            EXPECT_TRUE(r.plainLines.contains(spoken.first()));
        }
    }
}
