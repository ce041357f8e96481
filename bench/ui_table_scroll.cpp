// Scrolling a 1,000-row table of story rows with pictures under the offscreen
// platform: each frame moves the offset by 37 points (about 2,200 points a
// second at 60 frames) and paints the table. Reports frame times.
//
// BM_ScrollStoryTable: a plain row of labels and pictures (the toolkit alone).
// BM_ScrollSceneSongCellTable: the app's own story row (SceneSongCell, list
// kind -4) filled from 1,000 stories, each fill asking the store as the lists
// do (favourites, downloaded folder, saved position of books).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <vector>

#include "app/AppCommandLine.h"
#include "app/AppDelegate.h"
#include "model/Song.h"
#include "platform/Paths.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"
#include "views/SceneSongCell.h"

namespace {

class StoryRow : public TableViewCell {
 public:
  StoryRow() : TableViewCell(Style::Default, "SongCell") {
    QWidget* c = contentView();
    cover = new ImageView(QRectF(20, 13, 88, 88), c);
    cover->setCornerRadius(15);
    mark = new ImageView(QRectF(130, 13, 17, 17), c);
    mark->setImage(UIImage::named("scene_songState_downloaded"));
    name = new Label(QRectF(152, 11.5, 560, 20), c);
    name->setFont(UIFont::boldSystemFont(18));
    name->setTextColor(UIColor::grey(0.45));
    age = new Label(QRectF(130, 39.5, 220, 20), c);
    age->setFont(UIFont::systemFont(13));
    age->setTextColor(UIColor::grey(0.52));
    chapters = new Label(QRectF(130, 59.5, 600, 20), c);
    chapters->setFont(UIFont::systemFont(13));
    chapters->setTextColor(UIColor::grey(0.52));
    auto* digup = new ImageView(QRectF(130, 87, 16, 14), c);
    digup->setImage(UIImage::named("scene_digup"));
    likes = new Label(QRectF(148, 87, 220, 14), c);
    likes->setFont(UIFont::systemFont(13));
    likes->setTextColor(UIColor::grey(0.52));
    play = new Button(QRectF(715, 0, 45, 114), c);
    download = new Button(QRectF(625, 0, 45, 114), c);
    more = new Button(QRectF(775, 0, 45, 114), c);
    more->setImage(UIImage::named("scene_moreBtnPanel_out"));
    auto* line = new View(QRectF(20, 113, 800, 1), c);
    line->setBackgroundColor(UIColor::rgb255(217, 238, 239));
  }
  void fill(qint64 row, const QString& coverUrl) {
    cover->setImageWithURL(coverUrl, UIImage::named("songIcon_placeHolder"));
    name->setText(QStringLiteral("第%1个好听的故事：小熊的月亮船").arg(row + 1));
    age->setText(QStringLiteral("%1-%2岁").arg(row % 4 + 1).arg(row % 4 + 5));
    chapters->setText(row % 3 == 0 ? QStringLiteral("共%1集").arg(row % 20 + 2) : QString());
    likes->setText(QString::number(row * 37 % 9000));
    play->setImage(UIImage::named(row == 3 ? "scene_play_selected" : "scene_play_nomal"));
    download->setImage(UIImage::named(row % 5 == 0 ? "scene_downloaded" : "scene_download"));
    mark->setVisible(row % 5 == 0);
  }
  ImageView* cover;
  ImageView* mark;
  Label *name, *age, *chapters, *likes;
  Button *play, *download, *more;
};

class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  QStringList covers;
  qint64 numberOfRowsInSection(TableView*, qint64) override { return 1000; }
  TableViewCell* cellForRowAtIndexPath(TableView* t, const IndexPath& p) override {
    auto* row = static_cast<StoryRow*>(t->dequeueReusableCellWithIdentifier("SongCell"));
    if (!row) row = new StoryRow;
    row->fill(p.row, covers[int(p.row % covers.size())]);
    return row;
  }
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 114; }
};

QStringList makeCovers(const QString& dir) {
  QStringList urls;
  const QColor colors[] = {QColor(169, 139, 255), QColor(124, 207, 91), QColor(94, 216, 219),
                           QColor(255, 173, 31), QColor(255, 126, 160)};
  for (int i = 0; i < 10; ++i) {
    // Covers as the server sends them: larger than the row shows them.
    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(colors[i % 5]);
    const QString path = dir + QStringLiteral("/cover%1.jpg").arg(i);
    img.save(path, "JPG");
    urls << QUrl::fromLocalFile(path).toString();
  }
  return urls;
}

// Loads the covers into the loader's memory, as after the first screenful.
void loadCovers(const QStringList& covers) {
  int loaded = 0;
  for (const QString& u : covers)
    ImageLoader::shared()->load(u, nullptr, [&](const QPixmap&, const QString&) { ++loaded; });
  while (loaded < covers.size()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Shows the rows in a table of the given height in a window, and scrolls it
// 37 points a frame back and forth: each frame's time, and the percentiles.
template <typename Rows>
void scrollFrames(benchmark::State& state, Rows& rows, qreal height) {
  Window window;
  auto* table = new TableView(QRectF(0, 0, 820, height), window.rootView());
  table->setDataSource(&rows);
  table->setTableDelegate(&rows);
  table->reloadData();
  window.show();
  QCoreApplication::processEvents();

  std::vector<double> frames;
  const qreal maxY = table->contentSize().height() - table->height();
  qreal y = 0;
  qreal step = 37;
  QElapsedTimer timer;
  for (auto _ : state) {
    y += step;
    if (y > maxY || y < 0) {
      step = -step;
      y = qBound<qreal>(0, y, maxY);
    }
    timer.start();
    table->setContentOffset(QPointF(0, y));
    table->repaint();
    const double ms = timer.nsecsElapsed() / 1e6;
    frames.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  std::sort(frames.begin(), frames.end());
  auto at = [&](double q) { return frames.empty() ? 0 : frames[size_t(q * (frames.size() - 1))]; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = frames.empty() ? 0 : frames.back();
  state.counters["rows_made"] = table->createdCellCount();
  delete table;
}

void BM_ScrollStoryTable(benchmark::State& state) {
  QTemporaryDir home;
  Paths::setHome(home.path());
  Rows rows;
  rows.covers = makeCovers(home.path());
  loadCovers(rows.covers);
  scrollFrames(state, rows, 624);
  Paths::setHome(QString());
}
BENCHMARK(BM_ScrollStoryTable)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

// The app's story row over a 1,000-story list.
class SongRows : public TableViewDataSource, public TableViewDelegate {
 public:
  QList<SongPtr> songs;
  qint64 numberOfRowsInSection(TableView*, qint64) override { return songs.size(); }
  TableViewCell* cellForRowAtIndexPath(TableView* t, const IndexPath& p) override {
    auto* row = static_cast<SceneSongCell*>(t->dequeueReusableCellWithIdentifier("SongCell"));
    if (!row) row = new SceneSongCell(TableViewCell::Style::Default, -4, "SongCell");
    row->setSongData(songs.at(p.row), nullptr, -4, p.row);
    return row;
  }
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 114; }
};

QList<SongPtr> makeStories(const QStringList& covers) {
  QList<SongPtr> out;
  for (int i = 0; i < 1000; ++i) {
    auto s = std::make_shared<Song>();
    s->sid = 100000 + i;
    s->songId = QString::number(s->sid);
    s->name = QStringLiteral("第%1个好听的故事：小熊的月亮船").arg(i + 1);
    s->ageLabel = QStringLiteral("%1~%2岁").arg(i % 4 + 1).arg(i % 4 + 5);
    s->faceUrl = covers[i % covers.size()];
    s->diggup_times = i * 37 % 9000;
    s->isMultichapter = i % 3 == 0;
    if (s->isMultichapter) s->chapterNumber = QString::number(i % 20 + 2);
    out << s;
  }
  // What a family's store holds: some favourites, downloads and positions.
  QivDBUtil::addSongsList(out);
  for (int i = 0; i < out.size(); i += 7) QivDBUtil::addSong(out[i], -4);
  for (int i = 1; i < out.size(); i += 5) QivDBUtil::addSong(out[i], -1);
  for (int i = 0; i < out.size(); i += 9)
    if (out[i]->isMultichapter) QivDBUtil::savePlayProgressForSong(out[i]->sid, 2, 0.5f);
  return out;
}

void BM_ScrollSceneSongCellTable(benchmark::State& state) {
  QTemporaryDir home;
  Paths::setHome(home.path());
  WLDBManager::resetShareInstance();
  SongRows rows;
  const QStringList covers = makeCovers(home.path());
  loadCovers(covers);
  rows.songs = makeStories(covers);
  scrollFrames(state, rows, 624 - 124);
  WLDBManager::resetShareInstance();
  Paths::setHome(QString());
}
// A story row ends its life with the list: 1,000 stories make a list of
// 114,000 points, scrolled end to end four times.
BENCHMARK(BM_ScrollSceneSongCellTable)->UseManualTime()->Iterations(12000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  AppCommandLine::prepareProcess(argc, argv);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
