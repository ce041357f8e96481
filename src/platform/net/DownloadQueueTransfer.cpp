#include "platform/net/DownloadQueueTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include "platform/Log.h"
#include "platform/Paths.h"

using Kind = DownloadQueueRequest::FailureKind;

namespace {
constexpr qint64 kChunk = 256 * 1024;       // bytes read from the reply at once
constexpr qint64 kReadBuffer = 1024 * 1024;  // bytes Qt may hold before it stops reading the socket

// "content-length" -> "Content-Length"
QString canonicalHeaderName(const QByteArray& raw) {
  QString name = QString::fromLatin1(raw).toLower();
  bool up = true;
  for (QChar& c : name) {
    if (up) c = c.toUpper();
    up = (c == QLatin1Char('-'));
  }
  return name;
}

// "bytes 100-199/200" -> first byte 100, total 200 (-1 when "*"); false when unreadable.
bool parseContentRange(const QByteArray& value, qint64* first, qint64* total) {
  static const QRegularExpression re(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(QString::fromLatin1(value));
  if (!m.hasMatch()) return false;
  bool ok = false;
  *first = m.captured(1).toLongLong(&ok);
  if (!ok) return false;
  *total = m.captured(3) == QLatin1String("*") ? -1 : m.captured(3).toLongLong();
  return true;
}
}  // namespace

DownloadQueueTransfer::DownloadQueueTransfer(
    const Settings& settings, std::shared_ptr<DownloadQueueRequest::Progress> progress,
    std::function<QNetworkAccessManager*()> manager, QObject* parent)
    : QObject(parent), settings_(settings), progress_(std::move(progress)), manager_(std::move(manager)) {}

DownloadQueueTransfer::~DownloadQueueTransfer() {
  ended_ = true;
  dropReply();
  closeFile();
}

void DownloadQueueTransfer::begin() {
  buffer_.resize(kChunk);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &DownloadQueueTransfer::onTimeout);
  startAttempt();
}

bool DownloadQueueTransfer::abortForCancel() {
  if (ended_) return false;
  ended_ = true;
  if (timer_) timer_->stop();
  dropReply();
  closeFile();
  return true;
}

void DownloadQueueTransfer::startAttempt() {
  evaluated_ = false;
  status_ = 0;
  const QString temp = settings_.temporaryPath;
  Paths::makePrivateFolder(QFileInfo(temp).absolutePath());
  if (!settings_.allowResume || fromZero_) QFile::remove(temp);
  offset_ = QFileInfo::exists(temp) ? QFileInfo(temp).size() : 0;
  progress_->partialSize = offset_;
  progress_->bytesRead = 0;
  progress_->contentLength = -1;

  QNetworkRequest request(settings_.url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  // The file's own bytes: no transparent decompression that would change lengths.
  request.setRawHeader("Accept-Encoding", "identity");
  if (offset_ > 0) request.setRawHeader("Range", "bytes=" + QByteArray::number(offset_) + "-");

  reply_ = manager_()->get(request);
  reply_->setReadBufferSize(kReadBuffer);
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
    answerAccepted();
    touch();
  });
  connect(reply_, &QNetworkReply::readyRead, this, &DownloadQueueTransfer::onReadyRead);
  connect(reply_, &QNetworkReply::downloadProgress, this, [this] { touch(); });
  connect(reply_, &QNetworkReply::redirected, this, &DownloadQueueTransfer::onRedirected);
  connect(reply_, &QNetworkReply::finished, this, &DownloadQueueTransfer::onReplyFinished);
  touch();
  emit started(retryCount_);
}

void DownloadQueueTransfer::dropReply() {
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  reply->disconnect(this);
  if (reply->isRunning()) reply->abort();
  reply->deleteLater();
}

void DownloadQueueTransfer::closeFile() {
  if (!file_) return;
  file_->close();
  file_.reset();
}

void DownloadQueueTransfer::touch() {
  if (!timer_ || ended_) return;
  // A server may think long before the first byte of a large file (a cold
  // cache, a busy disk): until the answer has begun, only the generous wait
  // for it counts; the no-activity time counts from the answer on.
  const int ms = evaluated_ ? settings_.timeOutMs : qMax(settings_.timeOutMs, settings_.firstByteWaitMs);
  timer_->start(qMax(1, ms));
}

void DownloadQueueTransfer::startOverFromZero() {
  qCInfo(lcPlatform) << "download: the answer does not continue the partial file, starting over"
                     << settings_.url.toString();
  fromZero_ = true;
  dropReply();
  closeFile();
  startAttempt();
}

bool DownloadQueueTransfer::answerAccepted() {
  if (ended_ || !reply_) return false;
  if (evaluated_) return true;
  const QVariant statusAttr = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusAttr.isValid()) return true;  // nothing to look at yet
  const int status = statusAttr.toInt();
  if (status >= 300 && status < 400 && !reply_->isFinished()) return true;  // a redirect goes on
  evaluated_ = true;
  status_ = status;

  if (status == 416 && offset_ > 0 && !fromZero_) {
    // The partial file is not a prefix the server can continue.
    startOverFromZero();
    return false;
  }
  if (status < 200 || status >= 300) {
    fail(Kind::HttpStatus, QStringLiteral("HTTP status %1").arg(status));
    return false;
  }

  qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).isValid()
                         ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                         : -1;
  QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
  if (status == 206) {
    qint64 first = -1, total = -1;
    const bool readable = parseContentRange(reply_->rawHeader("Content-Range"), &first, &total);
    if (readable && first == offset_ && offset_ > 0) {
      mode = QIODevice::WriteOnly | QIODevice::Append;
    } else if (readable && first == 0) {
      offset_ = 0;  // the server sends the file from its start: replace the partial one
    } else if (!fromZero_) {
      startOverFromZero();
      return false;
    } else {
      fail(Kind::HttpStatus, QStringLiteral("unusable Content-Range"));
      return false;
    }
  } else {
    offset_ = 0;  // a whole answer replaces the partial file
  }
  // This answer fits the file: a retry after a time-out resumes it again.
  fromZero_ = false;
  progress_->partialSize = offset_;
  progress_->bytesRead = 0;
  progress_->contentLength = announced;
  if (announced > 0 && !withinLimit(offset_ + announced)) return false;

  file_ = std::make_unique<QFile>(settings_.temporaryPath);
  // A story the family downloaded is theirs alone, from its first byte on
  // (the finished file keeps the permissions when it is moved in place).
  constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (!file_->open(mode, ownerOnly) || !file_->setPermissions(ownerOnly)) {
    fail(Kind::FileError, QStringLiteral("cannot write %1: %2")
                              .arg(settings_.temporaryPath, file_->errorString()));
    return false;
  }
  md5_.reset();
  if (mode & QIODevice::Append) {
    // What an earlier attempt wrote is counted once, as this one goes on from it.
    QFile partial(settings_.temporaryPath);
    if (!partial.open(QIODevice::ReadOnly) || !md5_.addData(&partial)) {
      fail(Kind::FileError, QStringLiteral("cannot read %1: %2")
                                .arg(settings_.temporaryPath, partial.errorString()));
      return false;
    }
  }

  QMap<QString, QString> headers;
  for (const auto& pair : reply_->rawHeaderPairs())
    headers.insert(canonicalHeaderName(pair.first), QString::fromLatin1(pair.second));
  emit headersReceived(status, headers);
  return true;
}

bool DownloadQueueTransfer::writeAvailable() {
  while (reply_ && reply_->bytesAvailable() > 0) {
    const qint64 n = reply_->read(buffer_.data(), qint64(buffer_.size()));
    if (n <= 0) break;
    if (!withinLimit(offset_ + progress_->bytesRead.load() + n)) return false;
    if (file_->write(buffer_.data(), n) != n) {
      fail(Kind::FileError, QStringLiteral("cannot write %1: %2")
                                .arg(settings_.temporaryPath, file_->errorString()));
      return false;
    }
    md5_.addData(QByteArrayView(buffer_.data(), n));
    progress_->bytesRead += n;
  }
  // What has been counted is on disk: a quit or a crash in the middle of a
  // transfer leaves a partial file as long as the progress that was saved.
  if (file_) file_->flush();
  return true;
}

bool DownloadQueueTransfer::withinLimit(qint64 fileSize) {
  if (settings_.maxFileSize <= 0 || fileSize <= settings_.maxFileSize) return true;
  // Nothing of an answer that overflows is worth resuming from: the partial
  // file is gone before anyone hears of the failure.
  fail(Kind::TooLarge, QStringLiteral("the file would exceed %1 bytes").arg(settings_.maxFileSize),
       /*discardPartial=*/true);
  return false;
}

void DownloadQueueTransfer::onReadyRead() {
  const bool accepted = answerAccepted();
  touch();
  if (!accepted || !evaluated_) return;
  writeAvailable();
}

void DownloadQueueTransfer::onRedirected(const QUrl& url) {
  touch();
  emit willRedirect(url);
  if (reply_) emit reply_->redirectAllowed();
  emit redirected();
}

void DownloadQueueTransfer::onReplyFinished() {
  if (ended_ || !reply_) return;
  if (!answerAccepted()) return;
  if (!evaluated_) {
    // No answer at all: refused, reset, host not found ...
    fail(Kind::ConnectionFailure, reply_->errorString());
    return;
  }
  if (!writeAvailable()) return;
  if (reply_->error() != QNetworkReply::NoError) {
    fail(Kind::ConnectionFailure, reply_->errorString());
    return;
  }
  const qint64 announced = progress_->contentLength.load();
  if (announced >= 0 && progress_->bytesRead.load() != announced) {
    fail(Kind::ConnectionFailure, QStringLiteral("the answer ended after %1 of %2 bytes")
                                      .arg(progress_->bytesRead.load())
                                      .arg(announced));
    return;
  }
  complete();
}

void DownloadQueueTransfer::complete() {
  ended_ = true;
  timer_->stop();
  dropReply();
  const bool flushed = file_ && file_->flush();
  closeFile();
  const QString dest = settings_.destinationPath;
  bool moved = flushed;
  if (moved && !dest.isEmpty()) {
    Paths::makePrivateFolder(QFileInfo(dest).absolutePath());
    QFile::remove(dest);
    moved = QFile::rename(settings_.temporaryPath, dest);
  }
  if (!moved) {
    ended_ = false;  // let fail() report it
    fail(Kind::FileError, QStringLiteral("cannot move the download to %1").arg(dest));
    return;
  }
  emit finished(status_, QString::fromLatin1(md5_.result().toHex()));
}

void DownloadQueueTransfer::onTimeout() {
  if (ended_) return;
  const char* what = evaluated_ ? "no activity" : "no answer";
  dropReply();
  closeFile();  // what arrived stays in the temporary file for the next attempt
  if (retryCount_ < settings_.maxRetries) {
    ++retryCount_;
    qCInfo(lcPlatform) << "download:" << what << "starting again" << retryCount_
                       << settings_.url.toString();
    startAttempt();
    return;
  }
  fail(Kind::TimedOut, QStringLiteral("the transfer timed out"));
}

void DownloadQueueTransfer::fail(Kind kind, const QString& message, bool discardPartial) {
  if (ended_) return;
  ended_ = true;
  if (timer_) timer_->stop();
  dropReply();
  if (file_) file_->flush();
  closeFile();
  if (discardPartial) QFile::remove(settings_.temporaryPath);
  qCInfo(lcPlatform) << "download failed:" << DownloadQueueRequest::failureKindName(kind)
                     << message << settings_.url.toString();
  emit failed(int(kind), message, status_);
}
