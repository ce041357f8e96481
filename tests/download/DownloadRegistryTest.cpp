#include "DownloadTestSupport.h"
#include "download/DownloadRegistry.h"

using RegistryTest = DownloadEngineTest;

namespace {
// The ids of the registered tasks' items, in the registry's order.
QStringList orderedIds(const DownloadRegistry& registry) {
  QStringList ids;
  for (const DownloaderPtr& t : registry.ordered()) ids << t->song()->songId;
  return ids;
}
}  // namespace

// Every way in and out of the registry keeps its two views in step: the
// order holds exactly the tasks found by id, and a task taken out by either
// view is gone from both.
TEST_F(RegistryTest, EveryChangeKeepsTheOrderAndTheIdsInStep) {
  DownloadRegistry& registry = app()->downloadRegistry();
  QHash<QString, SongPtr> items;
  QHash<QString, DownloaderPtr> tasks;
  auto registerItem = [&](const QString& id) {
    items[id] = story(id.toLongLong(), QStringLiteral("http://127.0.0.1:9/%1.mp3").arg(id));
    DownloaderPtr t = Downloader::initWithDownloadSong(items[id]);
    if (!tasks.contains(id)) tasks[id] = t;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    QStringList order;       // item ids in order afterwards
    QStringList registered;  // ids found by id afterwards
  };
  const std::vector<Step> steps = {
      {"three registered", [&] { for (const char* id : {"1", "2", "3"}) registerItem(id); }, {"1", "2", "3"},
       {"1", "2", "3"}},
      {"a second task for a registered item is not registered",
       [&] {
         registerItem("2");
         EXPECT_EQ(registry.value("2"), tasks["2"]);
       },
       {"1", "2", "3"}, {"1", "2", "3"}},
      {"no null task", [&] { EXPECT_FALSE(registry.insert("4", nullptr)); }, {"1", "2", "3"}, {"1", "2", "3"}},
      {"taken by id", [&] { EXPECT_EQ(registry.take("2"), tasks["2"]); }, {"1", "3"}, {"1", "3"}},
      {"an id without a task", [&] { EXPECT_EQ(registry.take("9"), nullptr); }, {"1", "3"}, {"1", "3"}},
      {"removed by its row", [&] { tasks["1"]->remove(); }, {"3"}, {"3"}},
      {"the first taken, though its item's id changed since",
       [&] {
         registerItem("5");
         items["3"]->songId = QStringLiteral("30");
         EXPECT_EQ(registry.takeFirst(), tasks["3"]);
         items["3"]->songId = QStringLiteral("3");
       },
       {"5"}, {"5"}},
      {"done", [&] { tasks["5"]->done(); }, {}, {}},
      {"cleared",
       [&] {
         for (const char* id : {"6", "7"}) registerItem(id);
         registry.clear();
       },
       {}, {}},
  };
  const QStringList everyId = {"1", "2", "3", "30", "4", "5", "6", "7", "9"};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(orderedIds(registry), step.order);
    EXPECT_EQ(registry.size(), step.order.size());
    QStringList found;
    for (const QString& id : everyId)
      if (registry.contains(id)) found << id;
    EXPECT_EQ(found, step.registered);
    for (const DownloaderPtr& t : registry.ordered()) EXPECT_EQ(registry.value(t->song()->songId), t);
  }
}
