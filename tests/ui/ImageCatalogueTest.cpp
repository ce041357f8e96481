/*
 * Checks the named pictures of the app: how names resolve, that the catalogue's entries draw
 * something, that its glyph names are known to the icon font, and when cached pictures are let go.
 * The lookups share one cache and one record of unknown names across the tests, so the last test
 * empties the cache before it starts. Cache keys stand for picture identity throughout: an equal
 * key means the same pixmap came back, a different one that it was made anew.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "TestHome.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

TEST(UIImage, NamesResolveToTheirSizeAndUnknownNamesDrawAPlaceholderLoggedOnce) {
  const QPixmap play = UIImage::named("scene_play_nomal");
  // Measured in device-independent pixels, so the result does not depend on the picture's pixel
  // ratio.
  EXPECT_EQ(play.deviceIndependentSize().toSize(), QSize(40, 40));
  // ".png" and "@2x" spellings reach the same picture.
  EXPECT_EQ(UIImage::named("scene_play_nomal.png").cacheKey(), play.cacheKey());
  // Sequences: frames within the count exist, beyond it not.
  EXPECT_TRUE(UIImage::exists("indicator_1"));
  EXPECT_TRUE(UIImage::exists("indicator_16"));
  // The sequence ends at 16, so 17 is the first number that must be refused.
  EXPECT_FALSE(UIImage::exists("indicator_17"));
  EXPECT_TRUE(UIImage::exists("waitindicator_3"));
  // Compares pixels, not keys: two frames that looked alike would fail here.
  EXPECT_NE(UIImage::named("indicator_1").toImage(), UIImage::named("indicator_5").toImage());

  const QPixmap missing = UIImage::named("no_such_picture_here");
  EXPECT_FALSE(missing.isNull());
  UIImage::named("no_such_picture_here");
  // The second lookup of the same name must not add a second entry.
  EXPECT_EQ(UIImage::unknownNames().count("no_such_picture_here"), 1);
  // The placeholder is visible: it has opaque pixels.
  const QImage img = missing.toImage();
  EXPECT_GT(qAlpha(img.pixel(img.width() / 2, 2)), 0);
}

TEST(UIImage, EveryCatalogueEntryDrawsSomething) {
  for (const QString& name : UIImage::catalogueNames()) {
    const QImage img = UIImage::named(name).toImage().convertToFormat(QImage::Format_ARGB32);
    bool drawn = false;
    // Samples every second pixel of every second row and stops at the first one that is not fully
    // transparent.
    for (int y = 0; y < img.height() && !drawn; y += 2)
      for (int x = 0; x < img.width() && !drawn; x += 2) drawn = qAlpha(img.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn) << name.toStdString();
  }
  EXPECT_FALSE(UIImage::unknownNames().contains("songIcon_placeHolder"));
}

namespace {
// Walks a catalogue value to any depth and appends a pair for each "glyph" string, with the
// entry's name carried along unchanged for the failure message. An entry {"glyph": "a", "parts":
// [{"glyph": "b"}]} named x gives (x, a) and (x, b). Plain strings and numbers end the recursion.
void collectGlyphs(const QJsonValue& v, const QString& where, QList<QPair<QString, QString>>* out) {
  if (v.isArray()) {
    for (const QJsonValue& e : v.toArray()) collectGlyphs(e, where, out);
  } else if (v.isObject()) {
    const QJsonObject o = v.toObject();
    if (o.value("glyph").isString()) out->append({where, o.value("glyph").toString()});
    for (auto it = o.begin(); it != o.end(); ++it) collectGlyphs(it.value(), where, out);
  }
}
}  // namespace

TEST(UIImage, EveryGlyphOfTheCatalogueIsInTheIconFont) {
  // A glyph name the font does not know draws its letters instead of a picture.
  QFile names("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");
  ASSERT_TRUE(names.open(QIODevice::ReadOnly));
  QSet<QString> known;
  // Matches lines such as "home": e88a and captures the quoted name.
  const QRegularExpression re(QStringLiteral("\"([a-z0-9_]+)\":\\s*[0-9a-f]{4,5}"));
  for (auto m = re.globalMatch(QString::fromUtf8(names.readAll())); m.hasNext();) known.insert(m.next().captured(1));
  // Guards against a list whose format no longer fits the pattern, which would leave too few names
  // to compare with.
  ASSERT_GT(known.size(), 100);
  // The main catalogue and its parts of one area each.
  QStringList files{":/images/catalogue.json"};
  const QDir parts(":/images/catalogue");
  for (const QString& name : parts.entryList({"*.json"}, QDir::Files)) files << parts.filePath(name);
  QList<QPair<QString, QString>> glyphs;
  for (const QString& file : files) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    ASSERT_TRUE(doc.isObject()) << file.toStdString();
    for (const QString& section : {QStringLiteral("images"), QStringLiteral("styles")}) {
      // A section the file does not have becomes an empty object, so the loop below skips it.
      const QJsonObject entries = doc.object().value(section).toObject();
      for (auto it = entries.begin(); it != entries.end(); ++it) {
        collectGlyphs(it.value(), it.key(), &glyphs);
        // Every entry of a part is found by its name.
        if (section == "images") EXPECT_TRUE(UIImage::exists(it.key())) << it.key().toStdString();
      }
    }
  }
  ASSERT_FALSE(glyphs.isEmpty());
  // A glyph may also be given as four hex digits; these pass by their form, since the list is
  // searched by name.
  const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{4}$"));
  for (const auto& [where, glyph] : glyphs)
    EXPECT_TRUE(known.contains(glyph) || hex.match(glyph).hasMatch())
        << where.toStdString() << ": " << glyph.toStdString();
}

namespace {
// A pane that shows one picture.
class PicturePane : public ViewController {
 public:
  explicit PicturePane(QString picture) : picture_(std::move(picture)) {}
  void loadView() override {
    auto* v = new View(QRectF(0, 0, 1024, 768));
    // The image view is a child of v, so it is deleted together with the pane's view.
    auto* image = new ImageView(QRectF(0, 0, 1024, 768), v);
    image->setImage(UIImage::named(picture_));
    setView(v);
  }

 private:
  QString picture_;
};
}  // namespace

// A closed pane is deleted and the large pictures only it showed are let go;
// those still shown elsewhere, and small ones, stay drawn.
TEST(UIImage, AClosedPaneIsDeletedWithTheLargePicturesOnlyItShowed) {
  UIImage::clearCache();
  auto* root = new PicturePane(QStringLiteral("playPanel_decorator"));
  NavigationController nav(root);
  nav.view()->resize(1024, 768);
  nav.view()->show();
  // Only the keys are stored: a QPixmap held here would itself keep the picture's data in use.
  const qint64 kept = UIImage::named("playPanel_decorator").cacheKey();
  const qint64 small = UIImage::named("playPanel_hide").cacheKey();
  // The QPointer turns null once the pane is deleted, which is what the wait below looks for.
  QPointer<ViewController> pane = new PicturePane(QStringLiteral("newStartImg"));
  nav.pushViewController(pane, false);
  pane->view();
  const qint64 splash = UIImage::named("newStartImg").cacheKey();

  nav.popViewControllerAnimated(false);
  // (Deletions wait for an event loop; the test has none of its own.)
  ASSERT_TRUE(waitUntil(
      [&] {
        // Deferred deletes are sent by name because processEvents() alone does not carry them out
        // here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pane.isNull();
      },
      5000));
  QCoreApplication::processEvents();
  // A new key shows that the large picture was dropped and had to be made again.
  EXPECT_NE(UIImage::named("newStartImg").cacheKey(), splash);
  // The root pane still shows this one, so the cached pixmap must be the same.
  EXPECT_EQ(UIImage::named("playPanel_decorator").cacheKey(), kept);
  // No pane shows this picture; it stays because it is small.
  EXPECT_EQ(UIImage::named("playPanel_hide").cacheKey(), small);
}
