#pragma once
#include <QObject>
#include <QString>

#include "platform/net/XmlRpcConnectionDelegate.h"

// Sends one click-statistics record to the server ("qiv.eventLog") and
// forgets it: the answer is ignored and a failure is only logged and counted.
// A record is its own call's delegate and deletes itself when the call ends.
class QivStatClick : public QObject, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  static void event(const QString& eventid);
  static void event(const QString& eventid, const QString& tag);
  static void eventTagObjid(const QString& eventid, const QString& tag, const QString& objid);
  static void eventTagRefer(const QString& eventid, const QString& tag, const QString& refer);
  static void event(const QString& eventid, const QString& tag, const QString& refer,
                    const QString& objtype);
  static void event(const QString& eventid, const QString& tag, const QString& refer,
                    const QString& objtype, const QString& objid);

  QivStatClick() = default;
  // Fills the defaults ("audio" for an empty object type, "" for the rest)
  // and sends the record; deletes the record when it could not be sent.
  void sendEventLog();

  const QString& eventid() const { return eventid_; }
  void setEventid(const QString& v) { eventid_ = v; }
  const QString& tag() const { return tag_; }
  void setTag(const QString& v) { tag_ = v; }
  const QString& refer() const { return refer_; }
  void setRefer(const QString& v) { refer_ = v; }
  const QString& objtype() const { return objtype_; }
  void setObjtype(const QString& v) { objtype_ = v; }
  const QString& objid() const { return objid_; }
  void setObjid(const QString& v) { objid_ = v; }

  void requestDidReceiveResponse(const XmlRpcRequest& request,
                                 const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;

 private:
  QString eventid_, tag_, refer_, objtype_, objid_;
};
