// The API client's own work per call, without the network:
//  - BuildSignEncode: a request with 20 parameters gets its common parameters,
//    time stamp and signature (with the caller key derived anew), is written
//    as JSON, base64-encoded and wrapped in the XML-RPC call body;
//  - DecodeEnciphered100KB: an enciphered answer of about 100 KB (base64 of
//    AES-256-CBC) is read from the answer body, deciphered and parsed;
//  - DecodeBaseline100KB: the same answer through the bare pieces alone, as
//    the floor to read DecodeEnciphered100KB against: Qt's base64 decoder,
//    OpenSSL's AES (the platform's Crypto) and Qt's JSON parse into a
//    QJsonDocument.
//
//   cmake -S . -B build-bench -G Ninja -DWENLO_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_api_request_codec && build-bench/bench/bench_api_request_codec
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiWenloGetAudioListHelper.h"
#include "api/SecurityUtil.h"
#include "app/AppCommandLine.h"
#include "app/AppDelegate.h"
#include "api/ApiDeployment.h"
#include "api/QivBizUtil.h"
#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/XmlRpc.h"

namespace {

void BuildSignEncode(benchmark::State& state) {
  AppDelegate::shared()->selectedAPIURL = "http://127.0.0.1:8620/api.php";
  qint64 bytes = 0;
  for (auto _ : state) {
    ApiQivGeneralHelper call("request", "wenlo.getAudioList");
    for (int i = 0; i < 20; ++i)
      call.addParam(i % 2 ? QVariant(QStringLiteral("值%1").arg(i)) : QVariant(i * 1000), QStringLiteral("param_%1").arg(i));
    const QString payload = call.buildParams();
    const QByteArray body = XmlRpc::encodeCall(call.msgtype(), {payload});
    bytes += body.size();
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BuildSignEncode)->Unit(benchmark::kMicrosecond);

QByteArray encipheredAnswer(int targetBytes) {
  QVariantList audios;
  QString json;
  for (int i = 0; json.toUtf8().size() < targetBytes; ++i) {
    audios.append(QVariantMap{{"id", 10000 + i},
                              {"audio_name", QStringLiteral("小熊的第%1个故事").arg(i)},
                              {"audio_desc", QStringLiteral("一只小熊在森林里找朋友，遇见了兔子和松鼠。")},
                              {"face_url", QStringLiteral("/files/covers/%1.png").arg(i)},
                              {"play_url", QStringLiteral("/files/audio/%1.mp3").arg(i)},
                              {"duration", "03:21"},
                              {"age", "3-6"}});
    if (i % 20 == 0) json = ApiBaseHelper::jsonText({{"retcode", 0}, {"audios", audios}});
  }
  json = ApiBaseHelper::jsonText({{"retcode", 0}, {"audios", audios}});
  return SecurityUtil::encryptAESData(json)->toBase64();
}

void DecodeEnciphered100KB(benchmark::State& state) {
  const QByteArray body = encipheredAnswer(100 * 1024);
  for (auto _ : state) {
    ApiWenloGetAudioListHelper answer("response");
    answer.setResponse(XmlRpc::parseResponse(body));
    if (answer.checkHttpResponse() != 0 || answer.retcode() != 0) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(answer.result());
  }
  state.SetBytesProcessed(qint64(state.iterations()) * body.size());
  state.counters["body_bytes"] = double(body.size());
  state.counters["json_bytes"] = double(SecurityUtil::decodeBase64AndAESByString(body)->toUtf8().indexOf('\0'));
}
BENCHMARK(DecodeEnciphered100KB)->Unit(benchmark::kMicrosecond);

void DecodeBaseline100KB(benchmark::State& state) {
  const QByteArray body = encipheredAnswer(100 * 1024);
  QByteArray key = QivBizUtil::getCallerSecretKey().toUtf8();
  key.resize(32, '\0');
  QByteArray iv = QByteArray(ApiDeployment::aesInitialisationVector()).left(16);
  iv.resize(16, '\0');
  for (auto _ : state) {
    const QByteArray cipher = QByteArray::fromBase64(body);
    bool ok = false;
    QByteArray plain = Crypto::aesCbcDecrypt(cipher, key, iv, Crypto::Padding::None, &ok);
    plain.truncate(plain.indexOf('\0'));
    const QJsonDocument doc = QJsonDocument::fromJson(plain);
    if (!ok || !doc.isObject()) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(qint64(state.iterations()) * body.size());
}
BENCHMARK(DecodeBaseline100KB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  AppCommandLine::prepareProcess(argc, argv);
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  Paths::setHome(home.path());
  UserDefaults::resetStandard();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
