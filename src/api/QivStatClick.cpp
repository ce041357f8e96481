/*
 * Turns a click into a self-owned record and sends it as one call. The static shortcuts fill in
 * missing fields and end in the five-argument event, which creates the record on the heap and
 * starts sendEventLog. From then on the record lives until one of the three delegate callbacks, or
 * a failed start, schedules its deletion.
 */
#include "api/QivStatClick.h"

#include "api/ApiQivEventLogHelper.h"
#include "platform/Log.h"

void QivStatClick::event(const QString& eventid) { event(eventid, QString()); }

void QivStatClick::event(const QString& eventid, const QString& tag) {
  eventTagRefer(eventid, tag, QString());
}

void QivStatClick::eventTagObjid(const QString& eventid, const QString& tag, const QString& objid) {
  event(eventid, tag, QString(), QStringLiteral("audio"), objid);
}

void QivStatClick::eventTagRefer(const QString& eventid, const QString& tag, const QString& refer) {
  event(eventid, tag, refer, QStringLiteral("audio"));
}

void QivStatClick::event(const QString& eventid, const QString& tag, const QString& refer,
                         const QString& objtype) {
  event(eventid, tag, refer, objtype, QString());
}

void QivStatClick::event(const QString& eventid, const QString& tag, const QString& refer,
                         const QString& objtype, const QString& objid) {
  // No one else owns the record, so the pointer must not be kept after sendEventLog.
  auto* record = new QivStatClick();
  record->setEventid(eventid);
  record->setTag(tag);
  record->setRefer(refer);
  record->setObjtype(objtype);
  record->setObjid(objid);
  record->sendEventLog();
}

// Works only on a record made with new, since each way out ends in deleteLater.
void QivStatClick::sendEventLog() {
  if (objtype_.isEmpty()) objtype_ = QStringLiteral("audio");
  ApiQivEventLogHelper call(ApiBaseHelper::kRequestType);
  call.addParam(eventid_, QStringLiteral("event"));
  call.addParam(tag_, QStringLiteral("tag"));
  call.addParam(refer_, QStringLiteral("refer"));
  call.addParam(objtype_, QStringLiteral("obj_type"));
  call.addParam(objid_, QStringLiteral("obj_id"));
  if (!call.sendRequestWithXMLDelegate(this)) {
    qCWarning(lcApi) << "event" << eventid_ << "not sent: no API endpoint";
    deleteLater();
  }
}

void QivStatClick::requestDidReceiveResponse(const XmlRpcRequest& request,
                                             const XmlRpcResponse& response) {
  if (!response.isFault() && request.method() == ApiQivEventLogHelper::methodName()) {
    ApiQivEventLogHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);  // the answer is not read
  }
  // Runs for faults and foreign methods too. deleteLater waits for the event loop, so the calling
  // connection can still return through this delegate.
  deleteLater();
}

void QivStatClick::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  qCCritical(lcApi) << "send event error!";
  ApiBaseHelper::reportRequestFailure(error);
  deleteLater();
}

// Without the deletion here, a call that ends with no answer would leak its record.
void QivStatClick::requestDidFinishWithoutAnswer(const XmlRpcRequest&) { deleteLater(); }
