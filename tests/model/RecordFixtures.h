#pragma once
#include <QJsonDocument>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "TestHome.h"

// A server answer from tests/fixtures/records as the API client hands it on:
// JSON turned into QVariant (null as a null QVariant). A file that is not
// JSON gives an invalid QVariant.
inline QVariant recordFixture(const QString& name) {
  return QJsonDocument::fromJson(readFixture(QStringLiteral("records/") + name)).toVariant();
}

inline QVariantMap resultOf(const QString& name) { return recordFixture(name).toMap().value("result").toMap(); }

inline QVariantList listOf(const QString& name, const QString& listKey) {
  return resultOf(name).value(listKey).toList();
}
