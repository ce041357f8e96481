// A long message of the feedback chat: the chat pane opened on a stored reply
// that holds N numbers (each a link of its bubble), until its bubbles are
// laid out and painted once (BM_ChatPaneWithNumbers/N), beside Qt's own work
// for the same text: a QTextDocument of it laid out at the bubble's width and
// painted, without links (BM_QtTextDocumentWithNumbers/N), in the same run.
//
//   cmake -S . -B build-bench -G Ninja -DWENLO_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_chat_message && build-bench/bench/bench_chat_message
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <memory>

#include "app/AppCommandLine.h"
#include "messages/FeedbackController.h"
#include "model/FeedbackMessage.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/RichTextLabel.h"
#include "platform/ui/UIFont.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"

namespace {

// "请拨打 " and N eight-digit numbers, each a phone number to the chat.
QString numbers(int n) {
  QString text = QStringLiteral("请拨打");
  for (int i = 0; i < n; ++i) text += QStringLiteral(" %1").arg(10000000 + (i * 7919) % 89999999);
  return text;
}

void BM_ChatPaneWithNumbers(benchmark::State& state) {
  QTemporaryDir home;
  WLDBManager::resetShareInstance();
  Paths::setHome(home.path());
  UserDefaults::resetStandard();
  auto reply = FeedbackMessage::initWithDictionary(QVariantMap{{"reply_id", "1"},
                                                               {"reply_content", numbers(int(state.range(0)))},
                                                               {"guestbook_id", "1"},
                                                               {"user_id", "u"},
                                                               {"create_ts", "2026-01-01 10:00:00"}});
  QivDBUtil::addMessage(reply);
  int links = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto chat = std::make_unique<FeedbackController>(QRect(0, 0, 820, 709));
    chat->view()->resize(820, 709);
    chat->view()->grab();
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    links = chat->m_labelArray.isEmpty() || !chat->m_labelArray[0] ? 0 : int(chat->m_labelArray[0]->links().size());
  }
  state.counters["links"] = links;
  WLDBManager::resetShareInstance();
  Paths::setHome(QString());
}

void BM_QtTextDocumentWithNumbers(benchmark::State& state) {
  const QString text = numbers(int(state.range(0)));
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(UIFont::systemFont(20));
    doc.setTextWidth(631);
    doc.setPlainText(text);
    QImage page(631, qMin(4096, int(doc.size().height())), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter p(&page);
    doc.documentLayout()->draw(&p, QAbstractTextDocumentLayout::PaintContext());
    p.end();
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
}

BENCHMARK(BM_QtTextDocumentWithNumbers)->Arg(8000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChatPaneWithNumbers)->Arg(8000)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
  AppCommandLine::prepareProcess(argc, argv);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
