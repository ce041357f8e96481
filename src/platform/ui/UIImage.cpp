#include "platform/ui/UIImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QWaitCondition>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/ui/DrawnPictureStore.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace {

qreal g_scale = 2.0;

struct Catalogue {
  QJsonObject images;
  QHash<QString, QColor> palette;
  QJsonObject styles;
};

void load(Catalogue& c);

// Read once, by whichever thread asks first (a read begun on a worker at
// start-up is waited for); read-only afterwards.
Catalogue& catalogue() {
  static Catalogue c;
  static std::once_flag once;
  std::call_once(once, [] { load(c); });
  return c;
}

void load(Catalogue& c) {
  QFile f(QStringLiteral(":/images/catalogue.json"));
  if (!f.open(QIODevice::ReadOnly)) {
    qCWarning(lcPlatform) << "picture catalogue missing";
    return;
  }
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
  if (!doc.isObject()) {
    qCWarning(lcPlatform) << "picture catalogue unreadable:" << err.errorString();
    return;
  }
  const QJsonObject root = doc.object();
  c.images = root.value("images").toObject();
  c.styles = root.value("styles").toObject();
  const QJsonObject pal = root.value("palette").toObject();
  for (auto it = pal.begin(); it != pal.end(); ++it) c.palette.insert(it.key(), UIColor::fromHex(it.value().toString()));
  // Further recipes of one area each under ":/images/catalogue/", merged in
  // name order (a name given twice keeps the later recipe).
  const QDir parts(QStringLiteral(":/images/catalogue"));
  for (const QString& name : parts.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
    QFile part(parts.filePath(name));
    const QJsonDocument pd = part.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(part.readAll()) : QJsonDocument();
    if (!pd.isObject()) {
      qCWarning(lcPlatform) << "picture catalogue part unreadable:" << name;
      continue;
    }
    const QJsonObject o = pd.object();
    for (const char* section : {"images", "styles"}) {
      QJsonObject& into = QLatin1String(section) == QLatin1String("images") ? c.images : c.styles;
      const QJsonObject add = o.value(QLatin1String(section)).toObject();
      for (auto it = add.begin(); it != add.end(); ++it) into.insert(it.key(), it.value());
    }
    const QJsonObject addPal = o.value("palette").toObject();
    for (auto it = addPal.begin(); it != addPal.end(); ++it)
      c.palette.insert(it.key(), UIColor::fromHex(it.value().toString()));
  }
}

// Glyph names of the icon font, from the font package's own name list (lines
// like `"name": e951,`); read when a picture first draws a glyph by name.
const QHash<QString, QChar>& iconCodepoints() {
  static QHash<QString, QChar> codepoints;
  static std::once_flag once;
  std::call_once(once, [] {
    QFile names(UIFont::iconNamesFile());
    if (!names.open(QIODevice::ReadOnly)) return;
    const QByteArray text = names.readAll();
    for (qsizetype at = 0; at < text.size();) {
      qsizetype end = text.indexOf('\n', at);
      if (end < 0) end = text.size();
      const QByteArray line = text.mid(at, end - at).trimmed();
      at = end + 1;
      // "name": hex
      if (!line.startsWith('"')) continue;
      const qsizetype close = line.indexOf('"', 1);
      if (close <= 1 || close + 1 >= line.size() || line[close + 1] != ':') continue;
      const QByteArray name = line.mid(1, close - 1);
      const bool plainName = std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
      });
      QByteArray hex = line.mid(close + 2).trimmed();
      if (hex.endsWith(',')) hex.chop(1);
      bool ok = false;
      const uint cp = hex.toUInt(&ok, 16);
      if (plainName && ok && hex.size() >= 4 && hex.size() <= 5 && cp <= 0xffff)
        codepoints.insert(QString::fromLatin1(name), QChar(cp));
    }
  });
  return codepoints;
}

QHash<QString, QPixmap>& cache() {
  static QHash<QString, QPixmap> c;
  return c;
}

QSet<QString>& unknown() {
  static QSet<QString> s;
  return s;
}

QString normalise(QString name) {
  name = name.trimmed();
  if (name.endsWith(".png", Qt::CaseInsensitive) || name.endsWith(".jpg", Qt::CaseInsensitive))
    name.chop(4);
  if (name.endsWith("@2x")) name.chop(3);
  return name;
}

QColor color(const QJsonValue& v, const QColor& fallback = QColor()) {
  if (!v.isString()) return fallback;
  const QString s = v.toString();
  if (s.startsWith('#')) return UIColor::fromHex(s);
  const auto& pal = catalogue().palette;
  auto it = pal.find(s);
  if (it != pal.end()) return *it;
  // "name/0.5": a palette colour at an alpha.
  const int slash = s.indexOf('/');
  if (slash > 0) {
    QColor c = color(QJsonValue(s.left(slash)), fallback);
    c.setAlphaF(s.mid(slash + 1).toDouble());
    return c;
  }
  return fallback;
}

QRectF rectOf(const QJsonValue& v, const QRectF& whole) {
  const QJsonArray a = v.toArray();
  if (a.size() != 4) return whole;
  return QRectF(whole.x() + a[0].toDouble(), whole.y() + a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

// Merges a recipe with its "style" and "base" entries (the recipe wins).
QJsonObject resolved(const QJsonObject& recipe, int depth = 0) {
  if (depth > 8) return recipe;
  QJsonObject out;
  const QString base = recipe.value("base").toString();
  if (!base.isEmpty()) {
    const QJsonValue b = catalogue().images.value(base);
    if (b.isObject()) out = resolved(b.toObject(), depth + 1);
  }
  const QString style = recipe.value("style").toString();
  if (!style.isEmpty()) {
    const QJsonObject s = resolved(catalogue().styles.value(style).toObject(), depth + 1);
    for (auto it = s.begin(); it != s.end(); ++it) out.insert(it.key(), it.value());
  }
  for (auto it = recipe.begin(); it != recipe.end(); ++it)
    if (it.key() != "base" && it.key() != "style") out.insert(it.key(), it.value());
  return out;
}

QPainterPath shapePath(const QJsonObject& l, const QRectF& r) {
  QPainterPath path;
  const QString shape = l.value("shape").toString();
  if (shape == "circle") {
    const qreal d = qMin(r.width(), r.height());
    path.addEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
  } else if (shape == "ellipse") {
    path.addEllipse(r);
  } else if (shape == "rounded") {
    const qreal rad = l.value("radius").toDouble(qMin(r.width(), r.height()) * 0.22);
    path.addRoundedRect(r, rad, rad);
  } else if (shape == "pill") {
    const qreal rad = qMin(r.width(), r.height()) / 2;
    path.addRoundedRect(r, rad, rad);
  } else if (shape == "rect") {
    path.addRect(r);
  } else if (shape == "cloud") {
    // A soft cloud: three overlapping circles over a rounded base.
    const qreal h = r.height();
    path.addRoundedRect(QRectF(r.x(), r.y() + h * 0.45, r.width(), h * 0.55), h * 0.27, h * 0.27);
    path.addEllipse(QRectF(r.x() + r.width() * 0.12, r.y() + h * 0.2, h * 0.6, h * 0.6));
    path.addEllipse(QRectF(r.x() + r.width() * 0.35, r.y(), h * 0.8, h * 0.8));
    path.addEllipse(QRectF(r.x() + r.width() * 0.62, r.y() + h * 0.25, h * 0.55, h * 0.55));
    path = path.simplified();
  }
  return path;
}

QBrush fillBrush(const QJsonValue& v, const QRectF& r) {
  if (v.isArray()) {
    const QJsonArray a = v.toArray();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    for (int i = 0; i < a.size(); ++i) g.setColorAt(a.size() == 1 ? 0 : qreal(i) / (a.size() - 1), color(a[i]));
    return QBrush(g);
  }
  const QColor c = color(v);
  return c.isValid() ? QBrush(c) : QBrush(Qt::NoBrush);
}

QString glyphText(const QString& glyph) {
  if (glyph.isEmpty()) return QString();
  const auto& cps = iconCodepoints();
  auto it = cps.find(glyph);
  if (it != cps.end()) return QString(*it);
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{4}$"));
  if (hex.match(glyph).hasMatch()) return QString(QChar(glyph.toUInt(nullptr, 16)));
  return glyph;  // the font's ligatures turn the name into the glyph
}

void paintLayer(QPainter& p, const QJsonObject& l, const QRectF& whole, int frame);

void paintLayers(QPainter& p, const QJsonObject& recipe, const QRectF& whole, int frame) {
  paintLayer(p, recipe, whole, frame);
  const QJsonArray layers = recipe.value("layers").toArray();
  for (const QJsonValue& v : layers) {
    const QJsonObject l = resolved(v.toObject());
    // A layer may show only in some frames of a sequence.
    const QJsonArray only = l.value("frames").toArray();
    if (!only.isEmpty()) {
      bool show = false;
      for (const QJsonValue& f : only) show = show || f.toInt() == frame;
      if (!show) continue;
    }
    paintLayer(p, l, rectOf(l.value("rect"), whole), frame);
    // Nested layers are drawn relative to their parent's rectangle.
  }
}

void paintDots(QPainter& p, const QJsonObject& d, const QRectF& r, int frame, int frames) {
  const int count = qMax(1, d.value("count").toInt(3));
  const QJsonArray colors = d.value("colors").toArray();
  const qreal radius = d.value("radius").toDouble(r.height() / 5);
  const qreal gap = d.value("gap").toDouble(radius);
  const QString mode = d.value("mode").toString("wave");
  const qreal total = count * 2 * radius + (count - 1) * gap;
  qreal x = r.center().x() - total / 2 + radius;
  p.setPen(Qt::NoPen);
  for (int i = 0; i < count; ++i) {
    QColor c = colors.isEmpty() ? QColor(94, 216, 219) : color(colors[i % colors.size()]);
    qreal rad = radius;
    qreal dy = 0;
    if (mode == "wave") {
      const qreal phase = (frames > 0 ? 2 * M_PI * frame / frames : 0) - i * (2 * M_PI / count) * 0.6;
      dy = -qMax<qreal>(0, qSin(phase)) * (r.height() / 2 - radius - 1);
    } else if (mode == "active") {
      const bool active = frames > 0 && (frame - 1) % count == i;
      rad = active ? radius * 1.35 : radius * 0.85;
      if (!active) c.setAlphaF(c.alphaF() * 0.55);
    }
    p.setBrush(c);
    p.drawEllipse(QPointF(x, r.center().y() + dy), rad, rad);
    x += 2 * radius + gap;
  }
}

void paintLayer(QPainter& p, const QJsonObject& l, const QRectF& r, int frame) {
  p.save();
  if (l.contains("opacity")) p.setOpacity(p.opacity() * l.value("opacity").toDouble(1));
  const qreal rotate = l.value("rotate").toDouble(0) + l.value("rotateStep").toDouble(0) * qMax(0, frame - 1);
  if (!qFuzzyIsNull(rotate)) {
    p.translate(r.center());
    p.rotate(rotate);
    p.translate(-r.center());
  }
  // Shape with an optional darker "lip" under it, for the friendly pressed-in look.
  const QPainterPath path = shapePath(l, r);
  if (!path.isEmpty()) {
    const QColor lip = color(l.value("lip"));
    if (lip.isValid()) {
      p.setPen(Qt::NoPen);
      p.setBrush(lip);
      p.drawPath(path.translated(0, l.value("lipHeight").toDouble(2)));
    }
    const QBrush brush = fillBrush(l.value("fill"), r);
    const QColor stroke = color(l.value("stroke"));
    const qreal sw = l.value("strokeWidth").toDouble(2);
    p.setPen(stroke.isValid() ? QPen(stroke, sw, l.value("dash").toBool() ? Qt::DashLine : Qt::SolidLine)
                              : QPen(Qt::NoPen));
    p.setBrush(brush);
    p.drawPath(path);
  }
  if (l.contains("svg")) {
    // Read through the picture formats' SVG reader, at the pixels it covers:
    // Qt's SVG library is loaded with the first SVG drawn, not at start.
    // The pixels are the layer's size at the painter's scale (a rotated
    // layer keeps its own proportions).
    QImageReader svg(QStringLiteral(":/images/") + l.value("svg").toString(), "svg");
    const QTransform t = p.deviceTransform();
    const QSize pixels(qRound(r.width() * std::hypot(t.m11(), t.m12())),
                       qRound(r.height() * std::hypot(t.m21(), t.m22())));
    if (!pixels.isEmpty()) {
      svg.setScaledSize(pixels);
      const QImage drawn = svg.read();
      if (drawn.isNull()) qCWarning(lcPlatform) << "SVG picture not read:" << svg.fileName() << svg.errorString();
      else p.drawImage(r, drawn);
    }
  }
  if (l.contains("dots")) {
    paintDots(p, l.value("dots").toObject(), r, frame, l.value("frameCount").toInt(0));
  }
  const QString glyph = glyphText(l.value("glyph").toString());
  if (!glyph.isEmpty()) {
    const QString family = UIFont::iconFamily();
    const qreal size = l.contains("glyphSize") ? l.value("glyphSize").toDouble()
                                               : qMin(r.width(), r.height()) * l.value("glyphScale").toDouble(0.62);
    QFont f(family.isEmpty() ? QStringLiteral("sans") : family);
    f.setPixelSize(qMax(1, qRound(size)));
    p.setFont(f);
    QPointF off;
    const QJsonArray o = l.value("glyphOffset").toArray();
    if (o.size() == 2) off = QPointF(o[0].toDouble(), o[1].toDouble());
    const QColor gc = color(l.value("glyphColor"), QColor(255, 255, 255));
    const QColor gs = color(l.value("glyphShadow"));
    if (gs.isValid()) {
      p.setPen(gs);
      p.drawText(r.translated(off + QPointF(0, size * 0.05)), Qt::AlignCenter, glyph);
    }
    p.setPen(gc);
    p.drawText(r.translated(off), Qt::AlignCenter, glyph);
  }
  const QString text = l.value("text").toString();
  if (!text.isEmpty()) {
    QFont f = l.value("bold").toBool() ? UIFont::boldSystemFont(l.value("textSize").toDouble(14))
                                       : UIFont::systemFont(l.value("textSize").toDouble(14));
    p.setFont(f);
    p.setPen(color(l.value("textColor"), QColor(120, 130, 140)));
    const QString align = l.value("align").toString("center");
    const int flags = (align == "left" ? Qt::AlignLeft : align == "right" ? Qt::AlignRight : Qt::AlignHCenter) |
                      Qt::AlignVCenter | Qt::TextWordWrap;
    p.drawText(r, flags, text);
  }
  p.restore();
}

QMutex g_watchMutex;
UIImage::Watch g_watch;

void tell(std::function<void(const QString&)> UIImage::Watch::*which, const QString& name) {
  std::function<void(const QString&)> f;
  {
    QMutexLocker lock(&g_watchMutex);
    f = g_watch.*which;
  }
  if (f) f(name);
}

// The pixels of a picture drawn at a size (points) and density.
QSize pixelSize(const QSize& size, qreal scale) {
  return QSize(qMax(1, qRound(size.width() * scale)), qMax(1, qRound(size.height() * scale)));
}

// Draws a recipe into an image; any thread may (the catalogue is read-only
// once read, and fonts work on every thread).
QImage draw(const QString& name, const QJsonObject& recipe, const QSize& size, int frame, qreal scale) {
  tell(&UIImage::Watch::drawn, name);
  const QSize px = pixelSize(size, scale);
  QImage pm(px, QImage::Format_ARGB32_Premultiplied);
  pm.fill(Qt::transparent);
  pm.setDevicePixelRatio(scale);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF whole(0, 0, size.width(), size.height());
  // Layers are given in the recipe's own size; scale them to the asked size.
  const QJsonArray ns = recipe.value("size").toArray();
  if (ns.size() == 2 && ns[0].toDouble() > 0 && ns[1].toDouble() > 0) {
    p.scale(size.width() / ns[0].toDouble(), size.height() / ns[1].toDouble());
    paintLayers(p, recipe, QRectF(0, 0, ns[0].toDouble(), ns[1].toDouble()), frame);
  } else {
    paintLayers(p, recipe, whole, frame);
  }
  p.end();
  return pm;
}

// A drawn picture as a pixmap, kept with its alpha channel even when every
// pixel is opaque (as drawn straight into a pixmap).
QPixmap toPixmap(QImage image) { return QPixmap::fromImage(std::move(image), Qt::NoOpaqueDetection); }

QPixmap render(const QString& name, const QJsonObject& recipe, const QSize& size, int frame, qreal scale = 0) {
  return toPixmap(draw(name, recipe, size, frame, scale > 0 ? scale : g_scale));
}

// A picture of the catalogue: read as an earlier run drew it, or drawn and
// kept for the runs after this one.
QImage drawKept(const QString& name, const QJsonObject& recipe, const QSize& size, int frame, qreal scale) {
  const QString key = QStringLiteral("%1@%2x%3*%4")
                          .arg(name)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(QString::number(scale, 'g', 17));
  QImage image = DrawnPictureStore::load(key, pixelSize(size, scale), scale);
  if (!image.isNull()) return image;
  image = draw(name, recipe, size, frame, scale);
  DrawnPictureStore::save(key, image);
  return image;
}

QSize sizeOf(const QJsonObject& recipe) {
  const QJsonArray a = recipe.value("size").toArray();
  if (a.size() == 2) return QSize(qMax(1, a[0].toInt()), qMax(1, a[1].toInt()));
  return QSize(44, 44);
}

// Finds the recipe of a name; frame is set for sequence names.
bool lookup(const QString& name, QJsonObject* recipe, int* frame) {
  const auto& images = catalogue().images;
  auto it = images.find(name);
  if (it != images.end() && it->isObject()) {
    *recipe = resolved(it->toObject());
    *frame = 0;
    return true;
  }
  static const QRegularExpression seq(QStringLiteral("^(.*_)(\\d+)$"));
  const auto m = seq.match(name);
  if (m.hasMatch()) {
    auto sit = images.find(m.captured(1) + "#");
    if (sit != images.end() && sit->isObject()) {
      const QJsonObject r = resolved(sit->toObject());
      const int n = m.captured(2).toInt();
      if (n >= 1 && n <= r.value("frameCount").toInt(0)) {
        *recipe = r;
        *frame = n;
        return true;
      }
    }
  }
  return false;
}

QString sizedKey(const QString& name, const QSize& size, qreal scale) {
  QString key = QStringLiteral("%1@%2x%3").arg(name).arg(size.width()).arg(size.height());
  if (!qFuzzyCompare(scale, g_scale)) key += QStringLiteral("*%1").arg(scale);
  return key;
}

// A picture asked to be drawn on a worker. Whichever thread claims it first
// draws it: the worker, or the main thread asking for it before the worker
// began (the worker then leaves it).
struct Prepared {
  QString name;
  QSize size;  // empty: the picture's own size
  qreal scale = 0;
  std::atomic<bool> claimed{false};
  QMutex mutex;
  QWaitCondition ready;
  bool finished = false;
  QImage image;  // null when the name is not in the catalogue
};

// By cache key; only the main thread reads and changes the table.
QHash<QString, std::shared_ptr<Prepared>>& prepared() {
  static QHash<QString, std::shared_ptr<Prepared>> p;
  return p;
}

// How many workers draw a prepared picture now (one no longer in the table,
// let go by clearCache, included).
QMutex g_drawingMutex;
QWaitCondition g_noneDrawing;
int g_drawing = 0;

// A prepared picture is a large one (a splash, a backdrop), read or drawn
// by a worker. When none of its pixels lets anything through, it is taken
// as a picture without alpha (the same bytes): painting it is then a copy of
// its lines instead of a blend.
void markIfOpaque(QImage& image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return;
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x)
      if (qAlpha(line[x]) != 255) return;
  }
  image.reinterpretAsFormat(QImage::Format_RGB32);
}

void drawPrepared(const std::shared_ptr<Prepared>& job) {
  {
    QMutexLocker lock(&g_drawingMutex);
    ++g_drawing;
  }
  if (!job->claimed.exchange(true)) {
    QImage image = UIImage::image(job->name, job->size, job->scale);
    markIfOpaque(image);
    QMutexLocker lock(&job->mutex);
    job->image = std::move(image);
    job->finished = true;
    job->ready.wakeAll();
  }
  QMutexLocker lock(&g_drawingMutex);
  if (--g_drawing == 0) g_noneDrawing.wakeAll();
}

// Drawing needs the application's font database, which goes as the
// application object ends: before it goes, pictures no worker began are left
// undrawn, and those still being drawn are waited for.
void finishPreparing() {
  for (const std::shared_ptr<Prepared>& job : std::as_const(prepared())) job->claimed.exchange(true);
  prepared().clear();
  {
    QMutexLocker lock(&g_drawingMutex);
    while (g_drawing > 0) g_noneDrawing.wait(&g_drawingMutex);
  }
  // The pictures those drawings kept are put in place.
  DrawnPictureStore::finishWriting();
}

void beginPreparing(const QString& key, const QString& name, const QSize& size, qreal scale) {
  static const bool finishedAtTheEnd = [] {
    qAddPostRoutine(finishPreparing);
    return true;
  }();
  Q_UNUSED(finishedAtTheEnd);
  auto& table = prepared();
  if (cache().contains(key) || table.contains(key)) return;
  auto job = std::make_shared<Prepared>();
  job->name = name;
  job->size = size;
  job->scale = scale;
  table.insert(key, job);
  Dispatch::global([job] { drawPrepared(job); });
}

// The picture prepared under a key, waited for if a worker is drawing it;
// nothing when none was prepared or the worker had not begun it (the caller
// draws it).
std::optional<QPixmap> takePrepared(const QString& key) {
  auto& table = prepared();
  const auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  const std::shared_ptr<Prepared> job = it.value();
  table.erase(it);
  if (!job->claimed.exchange(true)) return std::nullopt;
  QMutexLocker lock(&job->mutex);
  if (!job->finished) {
    lock.unlock();
    tell(&UIImage::Watch::waited, job->name);
    lock.relock();
    while (!job->finished) job->ready.wait(&job->mutex);
  }
  if (job->image.isNull()) return std::nullopt;
  return toPixmap(std::move(job->image));
}

}  // namespace

QPixmap UIImage::placeholder(const QSize& size) {
  const QString key = QStringLiteral("?placeholder:%1x%2").arg(size.width()).arg(size.height());
  auto it = cache().find(key);
  if (it != cache().end()) return *it;
  QJsonObject r{{"shape", "rounded"},
                {"radius", qMin(size.width(), size.height()) * 0.18},
                {"fill", "#FFE3EC"},
                {"stroke", "#FF4F8B"},
                {"dash", true},
                {"strokeWidth", 2},
                {"glyph", "help_outline"},
                {"glyphColor", "#FF4F8B"},
                {"glyphScale", 0.55}};
  const QPixmap pm = render(key, r, size, 0);
  cache().insert(key, pm);
  return pm;
}

QPixmap UIImage::named(const QString& rawName) {
  const QString name = normalise(rawName);
  auto it = cache().find(name);
  if (it != cache().end()) return *it;
  if (const auto ready = takePrepared(name)) {
    cache().insert(name, *ready);
    return *ready;
  }
  QJsonObject recipe;
  int frame = 0;
  if (!lookup(name, &recipe, &frame)) {
    if (!unknown().contains(name)) {
      unknown().insert(name);
      qCWarning(lcPlatform) << "no picture named" << name;
    }
    return placeholder(QSize(44, 44));
  }
  const QPixmap pm = toPixmap(drawKept(name, recipe, sizeOf(recipe), frame, g_scale));
  cache().insert(name, pm);
  return pm;
}

QPixmap UIImage::named(const QString& rawName, const QSize& size) { return named(rawName, size, g_scale); }

QPixmap UIImage::named(const QString& rawName, const QSize& size, qreal scale) {
  const QString name = normalise(rawName);
  QJsonObject recipe;
  int frame = 0;
  if (!lookup(name, &recipe, &frame)) {
    named(rawName);  // logs once
    return placeholder(size);
  }
  if (scale <= 0) scale = g_scale;
  const QString key = sizedKey(name, size, scale);
  auto it = cache().find(key);
  if (it != cache().end()) return *it;
  if (const auto ready = takePrepared(key)) {
    cache().insert(key, *ready);
    return *ready;
  }
  const QPixmap pm = toPixmap(drawKept(name, recipe, size, frame, scale));
  cache().insert(key, pm);
  return pm;
}

QImage UIImage::image(const QString& rawName, const QSize& size, qreal scale) {
  const QString name = normalise(rawName);
  QJsonObject recipe;
  int frame = 0;
  if (!lookup(name, &recipe, &frame)) return {};
  return drawKept(name, recipe, size.isEmpty() ? sizeOf(recipe) : size, frame, scale > 0 ? scale : g_scale);
}

bool UIImage::exists(const QString& name) {
  QJsonObject r;
  int f = 0;
  return lookup(normalise(name), &r, &f);
}

QSize UIImage::naturalSize(const QString& name) {
  QJsonObject r;
  int f = 0;
  return lookup(normalise(name), &r, &f) ? sizeOf(r) : QSize(44, 44);
}

QStringList UIImage::catalogueNames() {
  QStringList out;
  const auto& images = catalogue().images;
  for (auto it = images.begin(); it != images.end(); ++it) {
    if (it.key().endsWith('#')) {
      const int n = resolved(it->toObject()).value("frameCount").toInt(0);
      for (int i = 1; i <= n; ++i) out << it.key().chopped(1) + QString::number(i);
    } else {
      out << it.key();
    }
  }
  out.sort();
  return out;
}

QStringList UIImage::unknownNames() {
  QStringList l = unknown().values();
  l.sort();
  return l;
}

int UIImage::trimUnused(qint64 minBytes) {
  int gone = 0;
  // Prepared pictures nobody asked for (drawn for a size or density that did
  // not come) go the same way.
  for (auto it = prepared().begin(); it != prepared().end();) {
    Prepared& job = *it.value();
    QMutexLocker lock(&job.mutex);
    if (job.finished && job.image.sizeInBytes() >= minBytes) {
      lock.unlock();
      it = prepared().erase(it);
      ++gone;
    } else {
      ++it;
    }
  }
  for (auto it = cache().begin(); it != cache().end();) {
    const QPixmap& pm = it.value();
    const qint64 bytes = qint64(pm.width()) * pm.height() * qMax(1, pm.depth() / 8);
    if (bytes >= minBytes && pm.isDetached()) {
      it = cache().erase(it);
      ++gone;
    } else {
      ++it;
    }
  }
  return gone;
}

void UIImage::trimUnusedSoon() {
  static bool pending = false;
  if (pending || !QCoreApplication::instance()) return;
  pending = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    pending = false;
    trimUnused();
  });
}

QPixmap UIImage::fromRecipe(const QJsonObject& recipe, int frame) {
  const QJsonObject r = resolved(recipe);
  return render(QString(), r, sizeOf(r), frame);
}

QPixmap UIImage::darkened(const QPixmap& src, qreal amount) {
  if (src.isNull()) return src;
  QPixmap pm = src;
  QPainter p(&pm);
  p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  p.fillRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()), QColor::fromRgbF(0, 0, 0, amount));
  return pm;
}

QPixmap UIImage::tinted(const QPixmap& src, const QColor& c) {
  if (src.isNull()) return src;
  QPixmap pm = src;
  QPainter p(&pm);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()), c);
  return pm;
}

QColor UIImage::paletteColor(const QString& name) { return color(QJsonValue(name)); }

void UIImage::prepare(const QString& rawName, const QSize& size, qreal scale) {
  if (size.isEmpty()) return;
  if (scale <= 0) scale = g_scale;
  const QString name = normalise(rawName);
  beginPreparing(sizedKey(name, size, scale), name, size, scale);
}

void UIImage::prepare(const QString& rawName) {
  const QString name = normalise(rawName);
  beginPreparing(name, name, QSize(), g_scale);
}

void UIImage::setWatch(const Watch& watch) {
  QMutexLocker lock(&g_watchMutex);
  g_watch = watch;
}

// Pictures a worker still draws finish unseen.
void UIImage::clearCache() {
  cache().clear();
  prepared().clear();
}

void UIImage::setRenderScale(qreal s) {
  if (s > 0 && !qFuzzyCompare(s, g_scale)) {
    g_scale = s;
    clearCache();
  }
}

qreal UIImage::renderScale() { return g_scale; }
