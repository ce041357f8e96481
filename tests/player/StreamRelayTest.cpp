// The relay between a story's server and the media backend, read as the
// backend reads it (HTTP on loopback, with and without ranges), against a
// server that behaves and one that misbehaves in each way it can.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <memory>

#include "LoopbackFileServer.h"
#include "TestHome.h"
#include "platform/multimedia/StreamRelay.h"

namespace {

using Mode = LoopbackFileServer::Mode;

QByteArray randomBody(qint64 size) {
  QByteArray body(size, Qt::Uninitialized);
  QRandomGenerator generator(7);
  for (qint64 i = 0; i < size; ++i) body[i] = char(generator.bounded(256));
  return body;
}

// What the backend got of one reading.
struct Reading {
  QByteArray bytes;
  int status = 0;
  QByteArray contentRange;
  bool ended = false;  // the relay closed the connection
};

// Reads the relay's address as the backend does, until the connection ends
// or `until` holds.
class Reader {
 public:
  explicit Reader(QNetworkAccessManager* network, const QUrl& url, qint64 from = -1) {
    QNetworkRequest request(url);
    if (from >= 0) request.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-');
    reply_.reset(network->get(request));
    QObject::connect(reply_.get(), &QNetworkReply::readyRead, [this] { reading.bytes += reply_->readAll(); });
    QObject::connect(reply_.get(), &QNetworkReply::metaDataChanged, [this] {
      reading.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      reading.contentRange = reply_->rawHeader("Content-Range");
    });
    QObject::connect(reply_.get(), &QNetworkReply::finished, [this] {
      reading.bytes += reply_->readAll();
      reading.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      reading.ended = true;
    });
  }
  Reading reading;

 private:
  std::unique_ptr<QNetworkReply> reply_;
};

struct Case {
  const char* name;
  Mode mode;
  qint64 modeBytes;  // share of the body in per mille, for the modes that cut it
  int modeTimes;     // 0: every answer
  Mode thenMode;
  // What the backend gets: the whole body, or its first `heldPerMille`.
  qint64 heldPerMille;
  bool fails;
  int requests;  // to the server, for one play-through
};

class StreamRelayServers : public ::testing::TestWithParam<Case> {};

TEST_P(StreamRelayServers, TheBackendGetsWhatCameOnceAndTheServerIsAskedAtMostThreeTimes) {
  const Case& c = GetParam();
  const QByteArray body = randomBody(200 * 1000);
  LoopbackFileServer server(body);
  const qint64 cut = body.size() * c.modeBytes / 1000;
  server.setMode(c.mode, cut, c.modeTimes);
  if (c.modeTimes > 0) server.setThenMode(c.thenMode);
  StreamRelay relay(QUrl(server.url(QStringLiteral("/files/item.mp3"))));
  QSignalSpy failed(&relay, &StreamRelay::failed);
  QNetworkAccessManager network;
  Reader reader(&network, relay.address());
  const qint64 held = body.size() * c.heldPerMille / 1000;
  ASSERT_TRUE(waitUntil([&] { return reader.reading.ended || (!failed.isEmpty() && held > 0 && reader.reading.bytes.size() >= held); },
                        20000));
  EXPECT_EQ(reader.reading.bytes.size(), held);
  EXPECT_TRUE(reader.reading.bytes == body.left(held)) << "the bytes differ";
  EXPECT_EQ(failed.size(), c.fails ? 1 : 0);
  EXPECT_EQ(relay.hasFailed(), c.fails);
  // A failed relay holds the connection open after what came: the backend
  // plays it out rather than failing at once. With nothing, it fails at once.
  EXPECT_EQ(reader.reading.ended, !c.fails || held == 0);
  if (held == 0) EXPECT_EQ(reader.reading.status, 500);
  EXPECT_EQ(relay.holdsWholeItem(), !c.fails);
  EXPECT_EQ(server.requestCount(), c.requests) << server.ranges().join(",").toStdString();

  // Read again (the item opened again, or the backend asking again): what
  // came is sent without asking the server.
  Reader again(&network, relay.address());
  ASSERT_TRUE(waitUntil([&] { return again.reading.ended || again.reading.bytes.size() >= held; }, 10000));
  EXPECT_TRUE(again.reading.bytes == body.left(held));
  EXPECT_EQ(server.requestCount(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, StreamRelayServers,
    ::testing::Values(
        Case{"Normal", Mode::Normal, 0, 0, Mode::Normal, 1000, false, 1},
        Case{"Chunked", Mode::Chunked, 0, 0, Mode::Normal, 1000, false, 1},
        // Closed early once, then served: it goes on from where it broke.
        Case{"ClosedEarlyOnce", Mode::CloseAt, 350, 1, Mode::Normal, 1000, false, 2},
        // Dropped after some bytes of every answer: each resume brings more.
        Case{"DroppedEveryTime", Mode::DropAfter, 300, 0, Mode::Normal, 900, true, 3},
        // Every answer ends at 35 %: three requests, then what came plays.
        Case{"ClosedEarlyAlways", Mode::CloseAt, 350, 0, Mode::Normal, 350, true, 3},
        // Resumed by a server that ignores ranges: the start is skipped.
        Case{"ResumedWithoutRanges", Mode::CloseAt, 350, 1, Mode::IgnoreRange, 1000, false, 2},
        // A server that answers another range than asked is not believed.
        Case{"ResumedAtAWrongRange", Mode::CloseAt, 350, 1, Mode::WrongRangeStart, 350, true, 3},
        Case{"ServerError", Mode::Status500, 0, 0, Mode::Normal, 0, true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The backend reads from a place (a seek): answered with that range, from
// what came or, well ahead of the transfer, from a transfer started there.
TEST(StreamRelay, AReadingFromAPlaceGetsThatRange) {
  const QByteArray body = randomBody(2 * 1000 * 1000);
  LoopbackFileServer server(body);
  StreamRelay relay(QUrl(server.url(QStringLiteral("/files/item.mp3"))));
  QNetworkAccessManager network;
  {
    Reader first(&network, relay.address());
    ASSERT_TRUE(waitUntil([&] { return first.reading.ended; }, 10000));
    ASSERT_EQ(first.reading.bytes.size(), body.size());
  }
  Reader within(&network, relay.address(), 1500000);
  ASSERT_TRUE(waitUntil([&] { return within.reading.ended; }, 10000));
  EXPECT_EQ(within.reading.status, 206);
  EXPECT_EQ(within.reading.contentRange, "bytes 1500000-1999999/2000000");
  EXPECT_TRUE(within.reading.bytes == body.mid(1500000));
  EXPECT_EQ(server.requestCount(), 1);

  // A slow server: a seek far ahead of what came does not wait for it.
  server.setPace(4000, 20);
  StreamRelay slow(QUrl(server.url(QStringLiteral("/files/item.mp3"))));
  Reader start(&network, slow.address());
  ASSERT_TRUE(waitUntil([&] { return start.reading.bytes.size() > 0; }, 10000));
  Reader ahead(&network, slow.address(), 1800000);
  ASSERT_TRUE(waitUntil([&] { return ahead.reading.bytes.size() >= 8000; }, 10000));
  EXPECT_TRUE(ahead.reading.bytes.left(8000) == body.mid(1800000, 8000));
  EXPECT_TRUE(server.ranges().contains(QStringLiteral("bytes=1800000-"))) << server.ranges().join(",").toStdString();

  Reader past(&network, relay.address(), body.size());
  ASSERT_TRUE(waitUntil([&] { return past.reading.ended; }, 10000));
  EXPECT_EQ(past.reading.status, 416);
}

// An item whose address sends it elsewhere is fetched from there, once.
TEST(StreamRelay, ARedirectIsFollowed) {
  const QByteArray body = randomBody(50 * 1000);
  LoopbackFileServer server(body);
  StreamRelay relay(QUrl(server.url(QStringLiteral("/redirect"))));
  QNetworkAccessManager network;
  Reader reader(&network, relay.address());
  ASSERT_TRUE(waitUntil([&] { return reader.reading.ended; }, 10000));
  EXPECT_EQ(reader.reading.status, 200);
  EXPECT_TRUE(reader.reading.bytes == body);
  EXPECT_EQ(server.paths(), QStringList{QStringLiteral("/file")});
  EXPECT_EQ(relay.requests(), 1);
}

// Only this process's address reads the item; a failed relay asked to try
// again fetches on from where it broke.
TEST(StreamRelay, AnotherPathGetsNothingAndAFailedRelayCanTryAgain) {
  const QByteArray body = randomBody(100 * 1000);
  LoopbackFileServer server(body);
  server.setMode(Mode::CloseAt, 40000);
  StreamRelay relay(QUrl(server.url(QStringLiteral("/files/item.mp3"))));
  QNetworkAccessManager network;
  QUrl other = relay.address();
  other.setPath(QStringLiteral("/0/item.mp3"));
  Reader stranger(&network, other);
  ASSERT_TRUE(waitUntil([&] { return stranger.reading.ended; }, 10000));
  EXPECT_EQ(stranger.reading.status, 404);
  EXPECT_TRUE(stranger.reading.bytes.isEmpty());
  EXPECT_EQ(server.requestCount(), 0);

  QSignalSpy failed(&relay, &StreamRelay::failed);
  Reader reader(&network, relay.address());
  ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty() && reader.reading.bytes.size() >= 40000; }, 10000));
  EXPECT_EQ(server.requestCount(), StreamRelay::kTries);
  server.setMode(Mode::Normal);
  relay.tryAgain();
  ASSERT_TRUE(waitUntil([&] { return reader.reading.ended; }, 10000));
  EXPECT_TRUE(reader.reading.bytes == body);
  EXPECT_EQ(server.requestCount(), StreamRelay::kTries + 1);
  EXPECT_TRUE(server.ranges().last() == QStringLiteral("bytes=40000-"));
}

}  // namespace
