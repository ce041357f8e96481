#pragma once
#include <QObject>
#include <QString>

// Tells the user, once a run, that the disk takes no more of the app's saves
// (it is full, or the home cannot be written): the transient centred message
// with kText, when StorageTrouble first reports, also when that was before
// the hub started watching. When it is the damaged story store that waits
// for room to be mended, the message says so (kStoreText) instead.
class StorageTroubleNotice : public QObject {
  Q_OBJECT
 public:
  static inline const QString kText = QStringLiteral("存储空间已满或无法写入，您的更改将不会被保存");
  static inline const QString kStoreText =
      QStringLiteral("存储空间已满，故事库暂时无法修复。您的故事都还在，请清理出一些空间后重新打开文乐故事");
  // Starts watching, for as long as owner lives.
  static void watch(QObject* owner);

 private:
  explicit StorageTroubleNotice(QObject* owner);
  void tell();
  bool told_ = false;
  bool toldOfStore_ = false;
};
