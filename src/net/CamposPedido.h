#pragma once

#include <QJsonObject>
#include <QString>

// The declared type of every field a terminal sends in a request's params,
// per operation, down to the lines, payments and orders inside it. A field
// that is there with another type (a number sent as text, an id with a
// fraction or out of range, a version below 0, null where a number goes) is
// refused before the operation runs, never read as if it were absent; a
// field that is absent keeps its fallback, as terminals of earlier versions
// leave some out. Fields an operation does not declare are not looked at.
//
// Empty when every declared field present has its type; otherwise the
// refusal, in the current language, naming the field (its path, and its name
// for people where it has one). Nothing is written for a refused request.
QString campoRecusado(const QString &op, const QJsonObject &params);
