#pragma once
// Shared pieces of the API tests: a fixture with a fresh home and an
// in-process stand-in server on a free loopback port, and a delegate that
// records what reaches it.
#include <gtest/gtest.h>

#include <QList>
#include <QThread>

#include "SandboxServer.h"
#include "TestHome.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/XmlRpcConnectionDelegate.h"

struct RecordingDelegate : XmlRpcConnectionDelegate {
  struct Answer {
    XmlRpcRequest request;
    XmlRpcResponse response;
    QThread* thread = nullptr;
  };
  struct Failure {
    XmlRpcRequest request;
    NetworkError error;
    QThread* thread = nullptr;
  };
  QList<Answer> answers;
  QList<Failure> failures;
  QStringList order;  // "answer" / "failure" in arrival order

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override {
    answers.append({request, response, QThread::currentThread()});
    order.append("answer");
  }
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override {
    failures.append({request, error, QThread::currentThread()});
    order.append("failure");
  }
  int callbacks() const { return int(order.size()); }
};

inline const QString kTestDeviceId = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");

class ApiServerTest : public HomeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    AppDelegate::resetShared();
    AppDelegate::shared()->selectedAPIURL = server.apiUrl();
    UserDefaults::standard().setString(kTestDeviceId, "qiv_device_id");
    HttpClient::setReachableOverride(true);
  }
  void TearDown() override {
    HttpClient::setReachableOverride(std::nullopt);
    server.stop();
    AppDelegate::resetShared();
  }
  SandboxServer server;
};
