#pragma once
#include <QObject>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"

class Button;
class StackedViewController;

// The door to the study room, a pane of the activity square: the scan button
// (opens the scanner), the family's own room and the rankings of all rooms,
// and how many rooms there are. Scanning and the own room need an account.
class ChildrenBookViewController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit ChildrenBookViewController(QObject* parent = nullptr);

  void scanAction();
  void goMyStudyRoom(Button* sender);
  void goMoreStudyRoom(Button* sender);
  void showLoginEnterMethod();
  void getMoreStudyRooms();

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

  // The container that holds this pane.
  StackedViewController* stack() const;

  qint64 studyRoomNum = 0;
  Button* scanBtn = nullptr;
  Button* NumberBtn = nullptr;
  Button* myRoomBtn = nullptr;
  Button* moreRoomBtn = nullptr;

 protected:
  void loadView() override;
  void viewDidLoad() override;
};
